// The firmware controller of the main window: the upload command (speed check, language
// dialog, the module's settings kept as a backup, upload window, result message, the offer to
// write the backup back) and the recovery of a module left in its bootloader, on a port of its
// own. It keeps the window's IsFwRus.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "device/WorkerOwner.h"
#include "firmware/window/FrmFWupdateUnit.h"
#include "ui/window/common/MainView.h"

class FirmwareController : public QObject {
    Q_OBJECT

public:
    // keepBackup keeps the module's settings read before each upload; without a backup kept
    // there is no upload.
    FirmwareController(MainView& view, WorkerOwner& owner, UploadBackupKeeper keepBackup,
                       QObject* parent = nullptr);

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
    // The settings read the owner tells now is the upload's backup, not the window's to show.
    bool takesSettingsRead() const { return m_upload && m_upload->TakesSettingsRead(); }
    // The program is to end: the upload stops after the line in flight, or at once.
    void stopUpload(bool atOnce);

signals:
    // An upload is about to start: what the user asked of the module before it is dropped.
    void uploadStarting();
    // The upload window has closed; its result is told next.
    void uploadWindowClosed();
    // After a successful upload: the connection's disconnect, FConnected cleared, Tag 0.
    void disconnectRequested();
    // The adapter went away during the upload: the connection ends, then message is shown
    // with details beneath it.
    void connectionLost(const QString& message, const QString& details);
    // After a successful upload the user asked for the backup back: connect again to port
    // once the new firmware runs, write the backup in its generation and check it.
    void restoreRequested(const QString& port);

private:
    // The language dialog; false when it was not confirmed.
    bool chooseLanguage();
    // What an upload that did not succeed leaves beneath its message: the block, the
    // bootloader's state, the way back, where the backup is.
    QString failureDetails(const TFrmFWupdate& upload, bool connected) const;

    MainView& m_view;
    WorkerOwner& m_owner;
    UploadBackupKeeper m_keepBackup;
    // An upload over this worker failed after "+BL": the next one uses the backup it kept.
    quint64 m_retryWorker = 0;
    UploadBackupNote m_retryBackup;
    bool FIsFwRus = true;
    QPointer<TFrmFWupdate> m_upload;  // while the upload command's modal run is on
};
