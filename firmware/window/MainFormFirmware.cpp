// The main window's firmware upload command: speed check, language dialog, upload window,
// result message and, after a success, the disconnect. Beside it the recovery of a module left
// in its bootloader, on a port of its own.
#include <QLabel>
#include <memory>

#include "device/ExchangeMessages.h"
#include "device/LineSpeeds.h"
#include "firmware/window/FrmFWupdateUnit.h"
#include "firmware/window/FrmSelectVersUnit.h"
#include "settings/window/SettingsRequests.h"
#include "ui/window/ConnectFormUnit.h"
#include "ui/window/MainFormUnit.h"
#include "ui/window/Prompts.h"
#include "ui_FrmFWupdateUnit.h"

// BtnFwLoad and mnuLoadFW are wired with the other commands.
void TMainForm::InitFirmware() {}

void TMainForm::BtnFwLoadClick() {
    if (FSpeed != kFirmwareSpeed) {
        ShowMessage(false, UploadSequence::SpeedRefusedMessage());
        return;
    }
    // The commands are disabled without a connection; a stray call has nothing to flash.
    if (!Thread()) return;

    int choice = QDialog::Rejected;
    {
        auto dialog = std::make_unique<TFrmSelectVers>(this);
        choice = Prompts::current().execModal(dialog.get());
        FIsFwRus = dialog->fwRus();
    }
    if (choice != QDialog::Accepted) return;

    auto upload = std::make_unique<TFrmFWupdate>(&m_owner, FIsFwRus, this);
    connect(this, &TMainForm::UploadStopRequested, upload.get(), &TFrmFWupdate::StopRequested);
    // An image without lines gives no block to write: nothing goes to the module either.
    if (upload->fwError() == kFwImageFailed || upload->BlockCount() == 0) {
        ShowMessage(true, UploadSequence::Message(kFwImageFailed));
        return;
    }
    // The dialog may have let a notification in that released the worker.
    if (!Thread()) {
        ShowMessage(true, UploadSequence::Message(kFwWorkerLost));
        return;
    }

    // A settings request still waiting would reach a module left in its bootloader by a
    // failed upload; the upload replaces what the user asked for before it.
    m_settingsRequests->Clear();
    upload->UploadStarted();
    upload->form()->Label1->setText(tr("ПОДГОТОВКА К ПРОШИВКЕ, ЖДИТЕ"));
    m_uploading = true;
    Prompts::current().execModal(upload.get());
    m_uploading = false;
    // A signal came during the upload and waited for its line in flight; the outcome is then
    // told on standard error.
    if (m_leaveAfterUpload) LeaveOnSignal();

    const int result = upload->fwError();
    const QString message = UploadSequence::Message(result);
    if (result == kFwOk) {
        DisconnectDevice();
        SetConnectedState(false);
        ShowMessage(false, message);
    } else if (Thread() && upload->DeviceGone()) {
        // Nothing more can go through a port whose adapter has gone.
        DropConnection(JoinMessage(message, {FailureCauseText(ExchangeFailure::DeviceGone)}));
    } else if (!message.isEmpty()) {
        ShowMessage(true, message);
    }
}

void TMainForm::mnuRecoverFWClick() {
    // The port is the recovery's alone: not while a connection holds it.
    if (Thread()) return;
    TConnect rec;
    if (!ExecConnectDialog(rec, true)) return;
    RecoverFirmware(rec.port);
}

void TMainForm::RecoverFirmware(const QString& port) {
    if (Thread() || port.isEmpty()) return;

    int choice = QDialog::Rejected;
    {
        auto dialog = std::make_unique<TFrmSelectVers>(this);
        choice = Prompts::current().execModal(dialog.get());
        FIsFwRus = dialog->fwRus();
    }
    if (choice != QDialog::Accepted) return;

    auto upload = std::make_unique<TFrmFWupdate>(&m_owner, FIsFwRus, this);
    connect(this, &TMainForm::UploadStopRequested, upload.get(), &TFrmFWupdate::StopRequested);
    if (upload->fwError() == kFwImageFailed || upload->BlockCount() == 0) {
        ShowMessage(true, UploadSequence::Message(kFwImageFailed));
        return;
    }
    // An erase can leave the module without firmware: nothing goes out before the user agrees.
    const QString image = FIsFwRus ? tr("русскоязычной версией") : tr("англоязычной версией");
    if (!Prompts::current().askYesNo(
            this, tr("Восстановить прошивку прибора на порту %1?\n\n"
                     "Прибор, оставшийся в режиме загрузчика после прерванной прошивки, будет "
                     "стёрт и прошит заново %2. Прибор, который отвечает своей прошивкой, не "
                     "изменится.")
                      .arg(port, image)))
        return;

    // The worker reports to this window as a connection's does; the check's notifications
    // go to the upload window, which runs the recovery.
    m_recovering = true;
    upload->RecoveryStarted();
    m_owner.start(port, kFirmwareSpeed, m_timing);
    Prompts::current().execModal(upload.get());
    m_recovering = false;

    const int result = upload->fwError();
    QString message = upload->ResultMessage();
    if (result == kFwNotNeeded && upload->OrdinaryUploadFits())
        message += u'\n' + tr("Подключитесь к прибору и выберите «Прошивка → Загрузить».");
    else if (RecoverySequence::IsError(result) && result != kFwCheckFailed && Thread() &&
             upload->DeviceGone())
        message = JoinMessage(message, {FailureCauseText(ExchangeFailure::DeviceGone)});
    // Whatever the result, the recovery's port is given up: "+rb", then the module starts
    // what it holds.
    DisconnectDevice();
    ShowMessage(RecoverySequence::IsError(result), message);
}
