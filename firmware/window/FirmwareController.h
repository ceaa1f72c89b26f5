// The firmware controller of the main window: the upload command (speed check, language
// dialog, upload window, result message) and the recovery of a module left in its bootloader,
// on a port of its own. It keeps the window's IsFwRus.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "device/WorkerOwner.h"
#include "ui/window/common/MainView.h"

class TFrmFWupdate;

class FirmwareController : public QObject {
    Q_OBJECT

public:
    FirmwareController(MainView& view, WorkerOwner& owner, QObject* parent = nullptr);

    // Russian at the window's creation; after every language dialog its choice.
    bool IsFwRus() const { return FIsFwRus; }
    void FormCreate() { FIsFwRus = true; }

    void BtnFwLoadClick();
    // "Восстановить прошивку…": a module left in its bootloader, on a port from the connection
    // dialog; only while no worker exists.
    void mnuRecoverFWClick();
    // The recovery on port: language, question, check, upload.
    void recoverFirmware(const QString& port);

    // The upload window's modal run of the upload command is on (not a recovery's).
    bool uploading() const { return !m_upload.isNull(); }
    // The program is to end: the upload stops after the line in flight, or at once.
    void stopUpload(bool atOnce);

signals:
    // An upload is about to start: what the user asked of the module before it is dropped.
    void uploadStarting();
    // The upload window has closed; its result is told next.
    void uploadWindowClosed();
    // After a successful upload: the connection's disconnect, FConnected cleared, Tag 0.
    void disconnectRequested();
    // The adapter went away during the upload: the connection ends with message.
    void connectionLost(const QString& message);

private:
    // The language dialog; false when it was not confirmed.
    bool chooseLanguage();

    MainView& m_view;
    WorkerOwner& m_owner;
    bool FIsFwRus = true;
    QPointer<TFrmFWupdate> m_upload;  // while the upload command's modal run is on
};
