#include "firmware/window/FrmFWupdateUnit.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include "device/COMThreadUnit.h"
#include "firmware/FirmwareBlocks.h"
#include "ui/window/AppFont.h"
#include "ui/window/MainFormUnit.h"
#include "ui/window/WindowFrame.h"
#include "ui_FrmFWupdateUnit.h"

namespace {

constexpr int kClientWidth = 533;
constexpr int kClientHeight = 149;

}  // namespace

TFrmFWupdate::TFrmFWupdate(TMainForm* mainForm, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFrmFWupdate>()), m_main(mainForm) {
    ui->setupUi(this);
    // A dialog frame with a caption only: no system menu, no close, minimise or maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    CentreFrameOn(this, parent ? parent : mainForm);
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

    if (m_main) {
        connect(m_main, &TMainForm::WorkerReleased, this, &TFrmFWupdate::WorkerReleased);
        connect(m_main, &TMainForm::UploadStopRequested, this, &TFrmFWupdate::StopRequested);
    }
    connect(this, &QDialog::finished, this, &TFrmFWupdate::FormClose);
    FormCreate();
}

TFrmFWupdate::~TFrmFWupdate() = default;

void TFrmFWupdate::FormCreate() {
    FError = kFwOk;
    const bool isFwRus = m_main ? m_main->IsFwRus() : true;
    FwPreparation prepared = PrepareFirmware(FirmwareImageName(isFwRus));
    if (prepared.fwError != kFwPrepared) {
        // The user's message is fixed; what was wrong goes to the diagnostics.
        qWarning("firmware image %s: line %d: %s", qPrintable(FirmwareImageName(isFwRus)),
                 prepared.line, qPrintable(prepared.reason));
        FError = kFwImageFailed;
        return;
    }
    Fw_str = std::move(prepared.lines);
    m_sequence = UploadSequence(static_cast<int>(Fw_str.size()));
}

int TFrmFWupdate::UploadStarted() {
    const UploadSequence::Step step = m_sequence.start();
    m_running = step.command != 0;
    return step.command;
}

void TFrmFWupdate::RecoveryStarted() {
    m_recovery.emplace(static_cast<int>(Fw_str.size()));
    m_running = !Fw_str.isEmpty();
    ui->Label1->setText(tr("ПРОВЕРКА ПРИБОРА, ЖДИТЕ"));
}

void TFrmFWupdate::OwnerEvent(int code) {
    if (!m_running || !m_recovery) return;
    TCOMThread* worker = Worker();
    if (worker == nullptr) return;
    const RecoverySequence::Step step =
        m_recovery->onOwnerNotification(code, ConnectionSequence::FactsOf(*worker));
    if (step.finished) {
        m_resultMessage = step.message;
        m_ordinaryUpload = step.ordinaryUpload;
        Finish(step.result);
        return;
    }
    // The module's firmware did not answer: the bootloader is reached from here on.
    if (step.uploading) ui->Label1->setText(tr("ПОДГОТОВКА К ПРОШИВКЕ, ЖДИТЕ"));
    Give(worker, step);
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

bool TFrmFWupdate::event(QEvent* e) {
    if (e->type() == DeviceEvent::eventType()) {
        const int code = static_cast<DeviceEvent*>(e)->code();
        if (m_inStep) {
            // Not expected (the worker is idle while a handler runs), but never handled
            // inside another handler: it goes to the back of the queue instead.
            QCoreApplication::postEvent(this, new DeviceEvent(code));
        } else {
            WMDeviceEvent(code);
        }
        return true;
    }
    return QDialog::event(e);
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
    TCOMThread* worker = m_main ? m_main->Thread() : nullptr;
    if (worker == nullptr) Finish(kFwWorkerLost);
    return worker;
}

void TFrmFWupdate::WriteBlock(TCOMThread* worker, int index) {
    worker->setStrFw(Fw_str.at(index));
    worker->setCommand(cmdWriteBlock);
}

void TFrmFWupdate::Give(TCOMThread* worker, const UploadSequence::Step& step) {
    if (step.command == cmdWriteBlock)
        WriteBlock(worker, step.block);
    else if (step.command != 0)
        worker->setCommand(step.command);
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
}

void TFrmFWupdate::WMDeviceEvent(int code) {
    // Only an upload in progress has a command in flight; anything else is stale.
    if (!m_running) return;
    TCOMThread* worker = Worker();
    if (worker == nullptr) return;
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
            if ((worker = Worker()) == nullptr) return;
        }
    }
    Give(worker, step);
}
