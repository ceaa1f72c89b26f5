// The connection controller of the main window: creates and releases the worker, follows its
// notifications and switches the window's commands with the state of the connection.
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>

#include "device/ConnectionSequence.h"
#include "device/ExchangeMessages.h"
#include "device/LineSpeeds.h"
#include "ui/ExchangeLog.h"
#include "ui/window/ConnectFormUnit.h"
#include "ui/window/ControlTag.h"
#include "ui/window/MainFormUnit.h"
#include "ui/window/Pictures.h"
#include "ui/window/Prompts.h"
#include "ui_ConnectFormUnit.h"
#include "ui_MainFormUnit.h"

void TMainForm::InitConnection() {
    // The clicks of ConnectBtn, mnuConn and mnuDisc are wired with the other commands; what
    // a click does depends on the tag alone.
    SetTag(ui->ConnectBtn, 0);
    SetConnectButton(false);
    // A late notification of a released worker is dropped by the owner: it must not act on
    // the connection that replaced it (a failure of the old one would tear the new one down),
    // nor bring up a message about an exchange the user has already left.
    connect(&m_owner, &WorkerOwner::notified, this, &TMainForm::WMDeviceEvent);
    connect(&m_owner, &WorkerOwner::progress, this, &TMainForm::ShowWaitProgress);
    m_owner.setLog([this](TCOMThread* sender, const QString& text, const QString& dir) {
        LogOn(sender, text, dir);
    });
}

void TMainForm::ShowWaitProgress(const WaitProgress& progress) {
    const QString note = m_owner.worker() ? WaitProgressText(progress) : QString();
    if (note == m_waitNote) return;
    if (note.isEmpty())
        ClearNotice(m_waitNote);
    else
        ShowNotice(note);
    m_waitNote = note;
}

int TMainForm::ConnectTag() const {
    return Tag(ui->ConnectBtn);
}

void TMainForm::SetConnectButton(bool connected) {
    ui->ConnectBtn->setIcon(Picture(connected ? 1 : 0));
    m_connectShown = connected;
    SetConnectButtonTip();
    ui->mnuConn->setEnabled(!connected);
    ui->mnuDisc->setEnabled(connected);
    // A recovery needs the port to itself: offered while no connection holds it.
    ui->mnuRecoverFW->setEnabled(!connected);
    for (QAction* action : {ui->BtnFromPCN, ui->BtnToPCN, ui->BtnDefSet, ui->mnuDefSet})
        action->setEnabled(connected);
    // The firmware commands depend on the version too; only the way off is common.
    if (!connected) SetFirmwareCommands(false);
}

void TMainForm::SetConnectButtonTip() {
    ui->ConnectBtn->setToolTip(m_connectShown ? tr("Отключение") : tr("Подключение"));
}

void TMainForm::ConnectBtnClick() {
    if (ConnectTag() == 0) {
        ConnectDevice();
    } else {
        DisconnectDevice();
        SetConnectedState(false);
    }
}

void TMainForm::ConnectDevice() {
    if (m_owner.worker()) return;
    TConnect rec;
    if (!ExecConnectDialog(rec)) return;
    m_connection.emplace(rec.speed == kFirmwareSpeed, true);
    m_owner.start(rec.port, rec.speed, m_timing);
}

void TMainForm::DisconnectDevice() {
    if (!m_owner.worker()) return;
    m_connection.reset();
    // Cuts a running exchange short: the user is not kept waiting for its retries.
    m_owner.release();
    // Every line of the connection, its "+rb" included, has been handed over by now.
    KeepConnectionLog();
    emit WorkerReleased();
    ShowWaitProgress({});
    ClearNotice(DetectingSpeedText());
    StatusPanel(0)->clear();
    StatusPanel(1)->clear();
    SetConnectButton(false);
}

bool TMainForm::ExecConnectDialog(TConnect& rec, bool firmwareSpeedOnly) {
    // The parent only places the dialog over this window; it is destroyed here in every case.
    std::unique_ptr<TConnectForm> dialog = std::make_unique<TConnectForm>(this);
    dialog->setIndSpeed(ui->SpeedCB->currentIndex());
    dialog->setCOM(FPort);
    if (firmwareSpeedOnly) dialog->setFirmwareSpeedOnly();
    dialog->setTiming(m_timing);
    // A detection from the dialog is logged as the connection's lines are.
    dialog->setLog([this](TCOMThread* sender, const QString& text, const QString& dir) {
        LogOn(sender, text, dir);
    });
    if (Prompts::current().execModal(dialog.get()) != QDialog::Accepted) return false;
    FPort = dialog->form()->PortCombo->currentText();
    bool ok = false;
    const int speed = dialog->form()->SpeedCombo->currentText().toInt(&ok, 10);
    if (!ok) return false;
    rec.port = FPort;
    rec.speed = speed;
    if (firmwareSpeedOnly) return true;
    FSpeed = speed;
    ui->SpeedCB->setCurrentIndex(dialog->IndSpeed());
    return true;
}

void TMainForm::WMDeviceEvent(const DeviceNotice& notice) {
    const int code = notice.code;
    if (m_owner.worker() && m_recovering) {
        if (code == ntPortOpened) BeginConnectionLog();
        return;
    }
    if (!m_owner.worker() || !m_connection) {
        // Without a worker only a failure has something to say.
        if (code == ntPortFailed) ShowMessage(true, PortFailedMessage({}, QString()));
        if (code == ntExchangeError) ShowMessage(true, ExchangeErrorMessage(ExchangeFailure::None));
        return;
    }
    const ConnectionSequence::Step step =
        m_connection->onNotification(code, ConnectionSequence::FactsOf(notice));
    if (step.portOpened) {
        ui->ConnectBtn->setEnabled(false);
        BeginConnectionLog();
    }
    if (step.versionRead) {
        m_lastVersion = step.version;
        StatusPanel(1)->setText(step.version);
        ui->GroupBox9->setVisible(!step.generation.verBef33);
        ui->GroupBox2->setVisible(step.generation.verBef33);
        m_owner.worker()->setVerBef33(step.generation.verBef33);
        SetConnectedState(true);
        SetFirmwareCommands(step.generation.canFlash);
    }
    // The next connection dialog proposes the speed the module answered at.
    if (step.foundSpeed > 0) ui->SpeedCB->setCurrentIndex(LineSpeedIndex(step.foundSpeed));
    if (step.command == cmdDetectSpeed) ShowNotice(DetectingSpeedText());
    if (step.state == ConnectionSequence::State::Lost) {
        DropConnection(step.message, step.mayBeInBootloader);
        return;
    }
    if (step.settingsRead) ApplyDeviceSettings(notice);
    if (step.command == cmdDetectSpeed)
        m_owner.give(WorkerCommand::DetectSpeed(step.skipSpeed));
    else if (step.command != 0)
        m_owner.give(WorkerCommand::Code(step.command));
}

void TMainForm::BeginConnectionLog() {
    // The owner has put the log receiver in place with this notification.
    FPort = m_owner.worker()->Port();
    StatusPanel(0)->setText(FPort);
    // The connection's own lines start here; they are kept in the history at its end.
    m_log->Drain();
    m_connectionLogStart = m_log->Count();
}

void TMainForm::DropConnection(const QString& message, bool offerRecovery) {
    DisconnectDevice();
    // A lost connection is no connection: the next click must connect again.
    SetConnectedState(false);
    if (!offerRecovery) {
        ShowMessage(true, message);
        return;
    }
    // Nothing has been sent that changes the module; its recovery is the user's own command.
    const QString port = FPort;
    const QString road =
        tr("Восстановить прошивку можно кнопкой ниже или в меню «Соединение» — "
           "прибор, который отвечает своей прошивкой, при этом не изменится.");
    if (Prompts::current().messageWithAction(this, MessageKind::Error, message + u'\n' + road,
                                             tr("Восстановить прошивку…")))
        RecoverFirmware(port);
}

void TMainForm::SetFirmwareCommands(bool enabled) {
    ui->BtnFwLoad->setEnabled(enabled);
    ui->mnuFW->setEnabled(enabled);
    ui->mnuFW->menuAction()->setEnabled(enabled);
}

void TMainForm::SetConnectedState(bool connected) {
    FConnected = connected;
    SetTag(ui->ConnectBtn, connected ? 1 : 0);
    ui->ConnectBtn->setEnabled(true);
    SetConnectButton(connected);
}

void TMainForm::mnuExitClick() {
    m_exiting = true;
    KeepHistory(HistoryEvent::Exit, CurrentSettings());
    DisconnectDevice();
    // Straight out of the message loop: the window's close, which writes "current.ini", is
    // not run on this road.
    QCoreApplication::exit(0);
}
