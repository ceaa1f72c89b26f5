#include "firmware/window/FirmwareController.h"

#include <QLabel>
#include <QTime>
#include <memory>

#include "device/ExchangeMessages.h"
#include "device/LineSpeeds.h"
#include "firmware/UploadReport.h"
#include "firmware/window/FrmFWupdateUnit.h"
#include "firmware/window/FrmSelectVersUnit.h"
#include "ui/window/common/Prompts.h"
#include "ui_FrmFWupdateUnit.h"

FirmwareController::FirmwareController(MainView& view, WorkerOwner& owner,
                                       UploadBackupKeeper keepBackup, QObject* parent)
    : QObject(parent), m_view(view), m_owner(owner), m_keepBackup(std::move(keepBackup)) {}

void FirmwareController::stopUpload(bool atOnce) {
    if (m_upload) m_upload->StopRequested(atOnce);
}

bool FirmwareController::chooseLanguage() {
    auto dialog = std::make_unique<TFrmSelectVers>(m_view.window());
    const int choice = Prompts::current().execModal(dialog.get());
    FIsFwRus = dialog->fwRus();
    return choice == QDialog::Accepted;
}

void FirmwareController::BtnFwLoadClick() {
    if (m_view.speed() != kFirmwareSpeed) {
        m_view.showMessage(false, UploadSequence::SpeedRefusedMessage());
        return;
    }
    // The commands are disabled without a connection; a stray call has nothing to flash.
    if (!m_owner.worker()) return;
    if (!chooseLanguage()) return;

    auto upload = std::make_unique<TFrmFWupdate>(&m_owner, FIsFwRus, m_view.window());
    // An image without lines gives no block to write: nothing goes to the module either.
    if (upload->fwError() == kFwImageFailed || upload->BlockCount() == 0) {
        m_view.showMessage(true, UploadSequence::Message(kFwImageFailed));
        return;
    }
    // The dialog may have let a notification in that released the worker.
    if (!m_owner.worker()) {
        m_view.showMessage(true, UploadSequence::Message(kFwWorkerLost));
        return;
    }

    // A settings request still waiting would reach a module left in its bootloader by a
    // failed upload; the upload replaces what the user asked for before it.
    emit uploadStarting();
    const QString port = m_view.port();
    const quint64 worker = m_owner.worker()->Serial();
    upload->ShowModuleVersion(m_view.moduleVersion());
    // The module's settings are kept first: the upload leaves it with its firmware's defaults.
    m_upload = upload.get();
    if (worker == m_retryWorker)
        upload->UploadStarted(m_retryBackup);
    else
        upload->BackupStarted(m_keepBackup);
    upload->form()->Label1->setText(tr("ПОДГОТОВКА К ПРОШИВКЕ, ЖДИТЕ"));
    Prompts::current().execModal(upload.get());
    m_upload = nullptr;
    emit uploadWindowClosed();

    const int result = upload->fwError();
    const QString message = UploadSequence::Message(result);
    m_retryWorker = 0;
    if (result != kFwOk && upload->BootloaderGiven() && m_owner.worker()) {
        m_retryWorker = worker;
        m_retryBackup = upload->Backup();
    }
    if (result == kFwOk) {
        emit disconnectRequested();
        // Whatever was noted before (a write checked) is no longer what the module holds.
        m_view.showNotice(message + u' ' +
                          QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
        m_view.showMessage(false, message);
        // The one question; nothing is written without its Yes.
        if (Prompts::current().askYesNo(
                m_view.window(),
                tr("Записать в прибор резервную копию настроек, сохранённую перед прошивкой?\n\n"
                   "Программа подключится к прибору снова, запишет настройки и проверит их "
                   "чтением. «Нет» — прибор останется с настройками новой прошивки по "
                   "умолчанию; резервная копия хранится в истории настроек.")))
            emit restoreRequested(port);
    } else if (result == kFwBackupFailed) {
        QStringList lines = upload->Backup().lines;
        const QString first = lines.isEmpty() ? QString() : lines.takeFirst();
        m_view.showMessage(true, JoinMessage(first, {UploadNotStartedText()}), lines.join(u'\n'));
    } else if (m_owner.worker() && upload->DeviceGone()) {
        // Nothing more can go through a port whose adapter has gone.
        emit connectionLost(JoinMessage(message, {FailureCauseText(ExchangeFailure::DeviceGone)}),
                            failureDetails(*upload, false));
    } else if (!message.isEmpty()) {
        m_view.showMessage(true, message, failureDetails(*upload, m_owner.worker() != nullptr));
    }
}

QString FirmwareController::failureDetails(const TFrmFWupdate& upload, bool connected) const {
    if (!upload.BootloaderGiven()) return UploadNotStartedText();
    QStringList lines = UploadFailureDetails(upload.Upload(), RecoveryWayInWindow(connected));
    lines << upload.Backup().lines;
    return lines.join(u'\n');
}

void FirmwareController::mnuRecoverFWClick() {
    // The port is the recovery's alone: not while a connection holds it.
    if (m_owner.worker()) return;
    TConnect rec;
    if (!m_view.execConnectDialog(rec, true)) return;
    recoverFirmware(rec.port);
}

void FirmwareController::recoverFirmware(const QString& port) {
    if (m_owner.worker() || port.isEmpty()) return;
    if (!chooseLanguage()) return;

    auto upload = std::make_unique<TFrmFWupdate>(&m_owner, FIsFwRus, m_view.window());
    if (upload->fwError() == kFwImageFailed || upload->BlockCount() == 0) {
        m_view.showMessage(true, UploadSequence::Message(kFwImageFailed));
        return;
    }
    // An erase can leave the module without firmware: nothing goes out before the user agrees.
    const QString image = FIsFwRus ? tr("русскоязычной версией") : tr("англоязычной версией");
    if (!Prompts::current().askYesNo(
            m_view.window(),
            tr("Восстановить прошивку прибора на порту %1?\n\n"
               "Прибор, оставшийся в режиме загрузчика после прерванной прошивки, будет "
               "стёрт и прошит заново %2. Прибор, который отвечает своей прошивкой, не "
               "изменится.")
                .arg(port, image)))
        return;

    // The worker reports to the window's owner, as a connection's does: the check's
    // notifications go to the upload window, which runs the recovery.
    upload->RecoveryStarted();
    m_owner.start(port, kFirmwareSpeed);
    Prompts::current().execModal(upload.get());

    const int result = upload->fwError();
    QString message = upload->ResultMessage();
    if (result == kFwNotNeeded && upload->OrdinaryUploadFits())
        message += u'\n' + tr("Подключитесь к прибору и выберите «Прошивка → Загрузить».");
    else if (RecoverySequence::IsError(result) && result != kFwCheckFailed && m_owner.worker() &&
             upload->DeviceGone())
        message = JoinMessage(message, {FailureCauseText(ExchangeFailure::DeviceGone)});
    // Whatever the result, the recovery's port is given up: "+rb", then the module starts
    // what it holds.
    m_owner.release();
    m_view.showMessage(RecoverySequence::IsError(result), message);
}
