#include "firmware/window/FrmFWupdateUnit.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include "device/WorkerOwner.h"
#include "firmware/FirmwareBlocks.h"
#include "firmware/UploadReport.h"
#include "ui/window/common/AppFont.h"
#include "ui/window/common/WindowFrame.h"
#include "ui_FrmFWupdateUnit.h"

namespace {

constexpr int kClientWidth = 533;
constexpr int kClientHeight = 149;

}  // namespace

TFrmFWupdate::TFrmFWupdate(WorkerOwner* owner, bool isFwRus, QWidget* parent)
    : QDialog(parent),
      ui(std::make_unique<Ui::TFrmFWupdate>()),
      m_owner(owner),
      m_isFwRus(isFwRus) {
    ui->setupUi(this);
    // A dialog frame with a caption only: no system menu, no close, minimise or maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    CentreFrameOn(this, parent);
    setFont(TahomaOfHeight(font(), 11));
    setFixedSize(kClientWidth, kClientHeight);
    ui->Label1->setFont(TahomaOfHeight(font(), 21));
    ui->Label1->clear();
    // Smooth green bar on the button shadow colour, no text in it.
    ui->ProgressBar1->setStyleSheet(
        QStringLiteral("QProgressBar { border: none; background-color: palette(dark); }"
                       "QProgressBar::chunk { background-color: #008000; }"));
    ui->ProgressBar1->setGeometry(0, kClientHeight - 41, kClientWidth, 41);
    ui->ProgressBar1->setRange(0, 100);
    ui->ProgressBar1->setValue(0);
    // Under X11 the flags above still get a title bar with all three buttons (openbox keeps
    // them whatever the hints say), so there the window draws its title bar itself.
    UseTitleBarWithoutButtons(this);

    if (m_owner) {
        connect(m_owner, &WorkerOwner::released, this, &TFrmFWupdate::WorkerReleased);
        // A recovery's check comes to the worker's owner.
        connect(m_owner, &WorkerOwner::notified, this, &TFrmFWupdate::OwnerEvent);
    }
    connect(&m_receiver, &DeviceReceiver::notified, this, &TFrmFWupdate::Notified);
    connect(this, &QDialog::finished, this, &TFrmFWupdate::FormClose);
    FormCreate();
}

TFrmFWupdate::~TFrmFWupdate() = default;

void TFrmFWupdate::FormCreate() {
    FError = kFwOk;
    FwPreparation prepared = PrepareFirmware(FirmwareImageName(m_isFwRus));
    if (prepared.fwError != kFwPrepared) {
        // The user's message is fixed; what was wrong goes to the diagnostics.
        qWarning("firmware image %s: line %d: %s", qPrintable(FirmwareImageName(m_isFwRus)),
                 prepared.line, qPrintable(prepared.reason));
        FError = kFwImageFailed;
        return;
    }
    Fw_str = std::move(prepared.lines);
    m_sequence = UploadSequence(static_cast<int>(Fw_str.size()));
    m_figures = UploadFigures(static_cast<int>(Fw_str.size()));
    ui->ImageLabel->setText(UploadImageText(m_isFwRus, QString()));
}

void TFrmFWupdate::ShowModuleVersion(const QString& version) {
    ui->ImageLabel->setText(UploadImageText(m_isFwRus, version));
}

void TFrmFWupdate::UploadStarted() {
    const UploadSequence::Step step = m_sequence.start();
    m_running = step.command != 0;
    Give(step);
}

void TFrmFWupdate::UploadStarted(const UploadBackupNote& kept) {
    m_backup = kept;
    ui->FiguresLabel->setText(tr("Резервная копия настроек сохранена перед прошлой попыткой"));
    UploadStarted();
}

void TFrmFWupdate::BackupStarted(UploadBackupKeeper keep) {
    if (Fw_str.isEmpty()) return;
    m_keep = std::move(keep);
    m_backupReading = true;
    m_running = true;
    ui->FiguresLabel->setText(tr("Резервная копия настроек: чтение из прибора…"));
    // A command given before the upload (the connection's first read) ends first: its
    // notification is the main window's, and the next read is the backup's.
    if (m_owner)
        connect(m_owner, &WorkerOwner::commandEnded, this, &TFrmFWupdate::GiveBackupRead,
                Qt::UniqueConnection);
    GiveBackupRead();
}

void TFrmFWupdate::GiveBackupRead() {
    if (!m_running || !m_backupReading || m_backupGiven) return;
    if (Worker() == nullptr || !m_owner->idle()) return;
    m_backupGiven = true;
    m_owner->give(WorkerCommand::readSettings());
}

void TFrmFWupdate::BackupRead(const DeviceNotice& notice) {
    // A failed read ends the connection, and with it the window (WorkerReleased).
    if (!m_backupGiven || notice.code != ntSettingsRead) return;
    m_backupReading = false;
    if (StoppedHere()) return;
    m_backup = m_keep ? m_keep(notice) : UploadBackupNote{};
    if (!m_backup.kept) {
        Finish(kFwBackupFailed);
        return;
    }
    ui->FiguresLabel->setText(tr("Резервная копия настроек сохранена в истории"));
    UploadStarted();
}

void TFrmFWupdate::RecoveryStarted() {
    m_recovery.emplace(static_cast<int>(Fw_str.size()));
    m_running = !Fw_str.isEmpty();
    ui->Label1->setText(tr("ПРОВЕРКА ПРИБОРА, ЖДИТЕ"));
}

void TFrmFWupdate::OwnerEvent(const DeviceNotice& notice) {
    if (m_running && m_backupReading) {
        BackupRead(notice);
        return;
    }
    if (!m_running || !m_recovery) return;
    if (Worker() == nullptr) return;
    m_deviceGone = notice.deviceGone;
    const RecoverySequence::Step step =
        m_recovery->onOwnerNotification(notice.code, ConnectionSequence::FactsOf(notice));
    if (step.finished) {
        m_resultMessage = step.message;
        m_ordinaryUpload = step.ordinaryUpload;
        Finish(step.result);
        return;
    }
    // The module's firmware did not answer: the bootloader is reached from here on.
    if (step.uploading) ui->Label1->setText(tr("ПОДГОТОВКА К ПРОШИВКЕ, ЖДИТЕ"));
    Give(step);
}

QString TFrmFWupdate::ResultMessage() const {
    return m_resultMessage.isEmpty() ? UploadSequence::Message(FError) : m_resultMessage;
}

void TFrmFWupdate::FormClose() {
    // Closed by anything but a result of its own: the upload stops here and is no success.
    if (m_running) {
        m_running = false;
        FError = kFwInterrupted;
    }
    Fw_str.clear();
}

void TFrmFWupdate::BuildFwLines(QStringList& list) {
    ::BuildFwLines(list);
}

quint8 TFrmFWupdate::BlockChecksum(const QString& block) {
    return ::BlockChecksum(block);
}

void TFrmFWupdate::Notified(const DeviceNotice& notice) {
    if (m_inStep) {
        // Not expected (the worker is idle while a handler runs), but never handled inside
        // another handler: it goes to the back of the queue instead.
        QMetaObject::invokeMethod(
            this, [this, notice] { Notified(notice); }, Qt::QueuedConnection);
        return;
    }
    if (m_running) m_deviceGone = notice.deviceGone;
    WMDeviceEvent(notice.code);
}

void TFrmFWupdate::closeEvent(QCloseEvent* e) {
    if (m_running) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void TFrmFWupdate::changeEvent(QEvent* e) {
    QDialog::changeEvent(e);
    // Some window managers still minimise through a window menu, and take the main window
    // with the upload window: the program would vanish while the upload runs. Restored once
    // the window system's change has been handled.
    if (e->type() == QEvent::WindowStateChange && m_running && isMinimized())
        QTimer::singleShot(0, this, [this] {
            if (m_running && isMinimized()) showNormal();
        });
}

void TFrmFWupdate::keyPressEvent(QKeyEvent* e) {
    if (m_running && e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TFrmFWupdate::reject() {
    if (m_running) return;
    QDialog::reject();
}

void TFrmFWupdate::Finish(int result) {
    FError = result;
    m_running = false;
    done(QDialog::Accepted);
}

void TFrmFWupdate::StopRequested(bool atOnce) {
    if (!m_running) return;
    m_stopAsked = true;
    if (atOnce) Finish(kFwInterrupted);
}

bool TFrmFWupdate::StoppedHere() {
    if (!m_stopAsked || !m_running) return false;
    Finish(kFwInterrupted);
    return true;
}

void TFrmFWupdate::WorkerReleased() {
    if (m_running) Finish(kFwWorkerLost);
}

TCOMThread* TFrmFWupdate::Worker() {
    TCOMThread* worker = m_owner ? m_owner->worker() : nullptr;
    if (worker == nullptr) Finish(kFwWorkerLost);
    return worker;
}

void TFrmFWupdate::Give(const UploadSequence::Step& step) {
    if (step.command == 0 || !m_owner) return;
    if (step.command == cmdBootloader) m_bootGiven = true;
    m_owner->give(UploadSequence::commandOf(step, Fw_str, Handle()));
}

void TFrmFWupdate::ShowProgress(const UploadSequence::Step& step) {
    if (step.writing) {
        ui->Label1->setText(tr("ИДЕТ ПРОШИВКА, ЖДИТЕ"));
        repaint();
    }
    if (step.maximum > 0) {
        ui->ProgressBar1->setMaximum(step.maximum);
        ui->ProgressBar1->setValue(step.position);
    }
    m_figures.follow(step);
    if (const QString figures = m_figures.text(); !figures.isEmpty())
        ui->FiguresLabel->setText(figures);
}

void TFrmFWupdate::WMDeviceEvent(int code) {
    // Only an upload in progress has a command in flight; anything else is stale.
    if (!m_running) return;
    if (Worker() == nullptr) return;
    const UploadSequence::Step step =
        m_recovery ? m_recovery->onUploadNotification(code) : m_sequence.onNotification(code);
    if (step.finished) {
        Finish(step.result);
        return;
    }
    // The line in flight has its answer: nothing more goes to the module.
    if (StoppedHere()) return;
    ShowProgress(step);
    if (step.command == cmdWriteBlock) {
        // Between intermediate blocks the bar and the text get their repaint.
        if (!step.writing && step.block != 0) {
            m_inStep = true;
            QCoreApplication::processEvents();
            m_inStep = false;
            // The pending events may have taken the worker away, ended the upload or asked
            // for its stop.
            if (!m_running || StoppedHere()) return;
            if (Worker() == nullptr) return;
        }
    }
    Give(step);
}
