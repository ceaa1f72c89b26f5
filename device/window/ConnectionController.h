// The connection controller of the main window: creates and releases the worker (through the
// window's WorkerOwner), follows its notifications through the connection's course, decides the
// firmware generation from the version and switches the window's commands with the state of
// the connection. It keeps the connection's fields of the window: FConnected, FPort, FSpeed
// and ConnectBtn's Tag.
#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include "device/ConnectionSequence.h"
#include "device/WorkerOwner.h"
#include "ui/window/common/MainView.h"

class ConnectionController : public QObject {
    Q_OBJECT

public:
    ConnectionController(MainView& view, WorkerOwner& owner, QObject* parent = nullptr);

    bool connected() const { return FConnected; }
    QString port() const { return FPort; }
    // A loaded settings file's port serves the next connection dialog.
    void setPort(const QString& port) { FPort = port; }
    int speed() const { return FSpeed; }
    int connectTag() const;
    // The version of the module connected now, else of the one connected last.
    QString moduleVersion() const;
    // Where every line of the window's workers and of the dialog's detection is logged.
    void setLog(TLogNotify log);

    void ConnectBtnClick();
    void ConnectDevice();
    // A connection to port at speed without the dialog (the module after its upload).
    void connectTo(const QString& port, int speed);
    void DisconnectDevice();
    // The disconnect branch of ConnectBtnClick: DisconnectDevice, FConnected cleared, Tag 0.
    void endConnection();
    // firmwareSpeedOnly: the dialog of a recovery, at the speed of uploads only; the settings
    // speed list and FSpeed stay as they are.
    bool ExecConnectDialog(TConnect& rec, bool firmwareSpeedOnly = false);
    void WMDeviceEvent(const DeviceNotice& notice);
    // Ends the connection after a failure and tells the user why; offerRecovery: the module
    // may wait in its bootloader, the box offers its recovery, which starts on the same port.
    void dropConnection(const QString& message, bool offerRecovery = false);
    // The texts the controller set itself, in the current language.
    void retranslate();

signals:
    // A worker's port has opened (a recovery's too): its lines are logged from here on.
    void portOpened();
    // The module's settings were read; the notification carries them.
    void settingsRead(const DeviceNotice& read);
    // The user chose the recovery from the message of a failed connection.
    void recoveryRequested(const QString& port);

private:
    // After the worker has gone, whoever released it: the window shows no connection.
    void workerReleased();
    void beginConnectionLog(const DeviceNotice& notice);
    // Image, hint and the commands that go with the connection.
    void setConnectButton(bool connected);
    void setConnectButtonTip();
    // The connection flag, ConnectBtn's tag and the commands that go with them.
    void setConnectedState(bool connected);
    void setFirmwareCommands(bool enabled);
    // The attempt note of a reply awaited long, as the worker tells it.
    void showWaitProgress(const WaitProgress& progress);

    MainView& m_view;
    WorkerOwner& m_owner;
    const ConnectionControls m_controls;
    bool FConnected = false;
    QString FPort;
    int FSpeed = 0;
    TLogNotify m_log;
    // Where the connection of the current worker stands; none for a worker another part of
    // the window started (a recovery).
    std::optional<ConnectionSequence> m_connection;
    QString m_lastVersion;        // of the module connected last
    QString m_waitNote;           // the note ShowWaitProgress put up, empty when none
    bool m_connectShown = false;  // ConnectBtn offers the disconnect
};
