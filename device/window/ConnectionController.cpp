#include "device/window/ConnectionController.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QWidget>

#include "device/ExchangeMessages.h"
#include "device/LineSpeeds.h"
#include "ui/window/common/ControlTag.h"
#include "ui/window/common/Pictures.h"
#include "ui/window/common/Prompts.h"

ConnectionController::ConnectionController(MainView& view, WorkerOwner& owner, QObject* parent)
    : QObject(parent), m_view(view), m_owner(owner), m_controls(view.controls()) {
    // The clicks of ConnectBtn, mnuConn and mnuDisc are wired by the window; what a click does
    // depends on the tag alone.
    SetTag(m_controls.ConnectBtn, 0);
    setConnectButton(false);
    // A late notification of a released worker is dropped by the owner: it must not act on
    // the connection that replaced it (a failure of the old one would tear the new one down),
    // nor bring up a message about an exchange the user has already left.
    connect(&m_owner, &WorkerOwner::notified, this, &ConnectionController::WMDeviceEvent);
    connect(&m_owner, &WorkerOwner::progress, this, &ConnectionController::showWaitProgress);
    connect(&m_owner, &WorkerOwner::released, this, &ConnectionController::workerReleased);
}

void ConnectionController::setLog(TLogNotify log) {
    m_log = log;
    m_owner.setLog(std::move(log));
}

int ConnectionController::connectTag() const {
    return Tag(m_controls.ConnectBtn);
}

QString ConnectionController::moduleVersion() const {
    return m_owner.worker() ? m_owner.lastNotice().version : m_lastVersion;
}

void ConnectionController::showWaitProgress(const WaitProgress& progress) {
    const QString note = m_owner.worker() ? WaitProgressText(progress) : QString();
    if (note == m_waitNote) return;
    if (note.isEmpty())
        m_view.clearNotice(m_waitNote);
    else
        m_view.showNotice(note);
    m_waitNote = note;
}

void ConnectionController::setConnectButton(bool connected) {
    const ConnectionControls& c = m_controls;
    c.ConnectBtn->setIcon(Picture(connected ? 1 : 0));
    m_connectShown = connected;
    setConnectButtonTip();
    c.mnuConn->setEnabled(!connected);
    c.mnuDisc->setEnabled(connected);
    // A recovery needs the port to itself: offered while no connection holds it.
    c.mnuRecoverFW->setEnabled(!connected);
    for (QAction* action : {c.BtnFromPCN, c.BtnToPCN, c.BtnDefSet, c.mnuDefSet})
        action->setEnabled(connected);
    // The firmware commands depend on the version too; only the way off is common.
    if (!connected) setFirmwareCommands(false);
}

void ConnectionController::setConnectButtonTip() {
    m_controls.ConnectBtn->setToolTip(m_connectShown ? tr("Отключение") : tr("Подключение"));
}

void ConnectionController::retranslate() {
    setConnectButtonTip();
}

void ConnectionController::ConnectBtnClick() {
    if (connectTag() == 0)
        ConnectDevice();
    else
        endConnection();
}

void ConnectionController::ConnectDevice() {
    if (m_owner.worker()) return;
    TConnect rec;
    if (!ExecConnectDialog(rec)) return;
    connectTo(rec.port, rec.speed);
}

void ConnectionController::connectTo(const QString& port, int speed) {
    if (m_owner.worker() || port.isEmpty()) return;
    m_connection.emplace(speed == kFirmwareSpeed, true);
    m_owner.start(port, speed);
}

void ConnectionController::DisconnectDevice() {
    if (!m_owner.worker()) return;
    m_connection.reset();
    // Cuts a running exchange short: the user is not kept waiting for its retries. The window
    // shows the end once the owner says the worker has gone.
    m_owner.release();
}

void ConnectionController::endConnection() {
    DisconnectDevice();
    setConnectedState(false);
}

void ConnectionController::workerReleased() {
    m_connection.reset();
    showWaitProgress({});
    m_view.clearNotice(DetectingSpeedText());
    m_view.setStatusPanel(kPortPanel, QString());
    m_view.setStatusPanel(kVersionPanel, QString());
    setConnectButton(false);
}

bool ConnectionController::ExecConnectDialog(TConnect& rec, bool firmwareSpeedOnly) {
    QComboBox* speedList = WidgetsOf(m_view.settingsControls(), EntryId::SpeedCB).list;
    ConnectDialogSetup setup;
    setup.IndSpeed = speedList->currentIndex();
    setup.COM = FPort;
    setup.firmwareSpeedOnly = firmwareSpeedOnly;
    setup.timing = m_owner.timing();
    // A detection from the dialog is logged as the connection's lines are.
    setup.log = m_log;
    ConnectDialogChoice choice;
    if (!m_view.runConnectDialog(setup, choice)) return false;
    FPort = choice.port;
    bool ok = false;
    const int speed = choice.speedText.toInt(&ok, 10);
    if (!ok) return false;
    rec.port = FPort;
    rec.speed = speed;
    if (firmwareSpeedOnly) return true;
    FSpeed = speed;
    speedList->setCurrentIndex(choice.IndSpeed);
    return true;
}

void ConnectionController::WMDeviceEvent(const DeviceNotice& notice) {
    const int code = notice.code;
    if (!m_connection) {
        // A worker the connection did not start (a recovery's): its port shows all the same,
        // and its notifications are for the part that started it.
        if (m_owner.worker()) {
            if (code == ntPortOpened) beginConnectionLog(notice);
            return;
        }
        // Without a worker only a failure has something to say.
        if (code == ntPortFailed) m_view.showMessage(true, PortFailedMessage({}, QString()));
        if (code == ntExchangeError)
            m_view.showMessage(true, ExchangeErrorMessage(ExchangeFailure::None));
        return;
    }
    const ConnectionSequence::Step step =
        m_connection->onNotification(code, ConnectionSequence::FactsOf(notice));
    if (step.portOpened) {
        m_controls.ConnectBtn->setEnabled(false);
        beginConnectionLog(notice);
    }
    if (step.versionRead) {
        m_lastVersion = step.version;
        m_view.setStatusPanel(kVersionPanel, step.version);
        m_controls.GroupBox9->setVisible(!step.generation.verBef33);
        m_controls.GroupBox2->setVisible(step.generation.verBef33);
        m_owner.worker()->setVerBef33(step.generation.verBef33);
        setConnectedState(true);
        setFirmwareCommands(step.generation.canFlash);
    }
    // The next connection dialog proposes the speed the module answered at.
    if (step.foundSpeed > 0)
        WidgetsOf(m_view.settingsControls(), EntryId::SpeedCB)
            .list->setCurrentIndex(LineSpeedIndex(step.foundSpeed));
    if (step.command == cmdDetectSpeed) m_view.showNotice(DetectingSpeedText());
    if (step.state == ConnectionSequence::State::Lost) {
        dropConnection(step.message, step.mayBeInBootloader);
        return;
    }
    if (step.settingsRead) emit settingsRead(notice);
    if (step.command == cmdDetectSpeed)
        m_owner.give(WorkerCommand::detectSpeed(step.skipSpeed));
    else if (step.command != 0)
        m_owner.give(WorkerCommand::of(step.command));
}

void ConnectionController::beginConnectionLog(const DeviceNotice& notice) {
    // The owner has put the log receiver in place with this notification.
    FPort = notice.port;
    m_view.setStatusPanel(kPortPanel, FPort);
    emit portOpened();
}

void ConnectionController::dropConnection(const QString& message, bool offerRecovery) {
    DisconnectDevice();
    // A lost connection is no connection: the next click must connect again.
    setConnectedState(false);
    if (!offerRecovery) {
        m_view.showMessage(true, message);
        return;
    }
    // Nothing has been sent that changes the module; its recovery is the user's own command.
    const QString port = FPort;
    const QString road =
        tr("Восстановить прошивку можно кнопкой ниже или в меню «Соединение» — "
           "прибор, который отвечает своей прошивкой, при этом не изменится.");
    if (Prompts::current().messageWithAction(m_view.window(), MessageKind::Error,
                                             message + u'\n' + road, tr("Восстановить прошивку…")))
        emit recoveryRequested(port);
}

void ConnectionController::setFirmwareCommands(bool enabled) {
    m_controls.BtnFwLoad->setEnabled(enabled);
    m_controls.mnuFW->setEnabled(enabled);
    m_controls.mnuFW->menuAction()->setEnabled(enabled);
}

void ConnectionController::setConnectedState(bool connected) {
    FConnected = connected;
    SetTag(m_controls.ConnectBtn, connected ? 1 : 0);
    m_controls.ConnectBtn->setEnabled(true);
    setConnectButton(connected);
}
