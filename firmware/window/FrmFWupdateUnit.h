// The firmware upload window: prepares the block lines of the chosen image when it is
// created, then drives the module's bootloader one worker notification at a time and
// closes itself with the result code fwError.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "device/DeviceReceiver.h"
#include "firmware/RecoverySequence.h"
#include "firmware/UploadFigures.h"
#include "firmware/UploadSequence.h"

namespace Ui {
class TFrmFWupdate;
}
class TCOMThread;
class WorkerOwner;

// What the part that keeps the history made of the module's settings read before an upload.
struct UploadBackupNote {
    bool kept = false;
    // Kept: where ("Резервная копия настроек сохранена: PATH"); else why not, a line each.
    QStringList lines;
};
// Keeps a settings read (a notice of ntSettingsRead) as the module's backup.
using UploadBackupKeeper = std::function<UploadBackupNote(const DeviceNotice&)>;

// fwError values; 0 to 4 are the upload sequence's results, as the main window reports them.
enum : int {
    kFwOk = UploadSequence::Ok,
    kFwImageFailed = UploadSequence::ImageFailed,
    kFwBootFailed = UploadSequence::BootFailed,
    kFwEraseFailed = UploadSequence::EraseFailed,
    kFwBlockFailed = UploadSequence::BlockFailed,
    // The main window released its worker while the upload was running.
    kFwWorkerLost = UploadSequence::WorkerLost,
    // The window was closed while the upload ran (it ignores every close request).
    kFwInterrupted = UploadSequence::Interrupted,
    // A recovery found the module's firmware answering and changed nothing.
    kFwNotNeeded = RecoverySequence::NotNeeded,
    // A recovery's port could not be opened, or its adapter went away during the check.
    kFwPortFailed = RecoverySequence::PortFailed,
    kFwCheckFailed = RecoverySequence::CheckFailed,
    // The module's settings could not be read or kept as its backup: nothing more was sent.
    kFwBackupFailed = 10,
};

class TFrmFWupdate : public QDialog {
    Q_OBJECT

public:
    // Runs FormCreate with the image isFwRus chooses; the worker is reached through owner at
    // each step, and the upload ends when owner releases it. The parent only places the window.
    explicit TFrmFWupdate(WorkerOwner* owner, bool isFwRus = true, QWidget* parent = nullptr);
    ~TFrmFWupdate() override;

    Ui::TFrmFWupdate* form() const { return ui.get(); }  // the designed controls

    int fwError() const { return FError; }
    // The prepared block lines (until the window has closed) and how many there were.
    const QStringList& FwLines() const { return Fw_str; }
    int BlockCount() const { return m_sequence.blockCount(); }
    // The receiver handle the worker posts the upload's notifications to; the same for
    // the window's whole life.
    ReceiverHandle Handle() const { return m_receiver.handle(); }
    // The bootloader command has been given and no result is set yet.
    bool Running() const { return m_running; }
    // Starts the sequence: the bootloader command goes to the worker, its notifications to
    // this window.
    void UploadStarted();
    // Reads the module's settings first, once the worker has ended what it was given before,
    // and hands the read to keep; the sequence starts only when keep has kept it. Otherwise
    // the window ends with kFwBackupFailed and nothing more goes to the module.
    void BackupStarted(UploadBackupKeeper keep);
    // Starts the sequence with the backup an earlier attempt kept: after a failed upload the
    // module may sit in its bootloader, which does not give its settings.
    void UploadStarted(const UploadBackupNote& kept);
    // The backup's read has been given: every settings read of the owner from now on is the
    // window's, not the main window's to show.
    bool TakesSettingsRead() const { return m_backupGiven; }
    // What keep said of the backup; empty before it was asked.
    const UploadBackupNote& Backup() const { return m_backup; }
    // "+BL" went to the worker.
    bool BootloaderGiven() const { return m_bootGiven; }
    // The image line beside the version the module gave.
    void ShowModuleVersion(const QString& version);
    // Where the upload stands: the block that failed, what the module was sent and answered.
    const UploadSequence& Upload() const { return m_recovery ? m_recovery->upload() : m_sequence; }
    // Starts a recovery instead: the worker, created to open the port, reports to its owner,
    // whose notifications come to OwnerEvent; the check comes first, and the upload follows
    // only for a module whose firmware does not answer.
    void RecoveryStarted();
    void OwnerEvent(const DeviceNotice& notice);
    // What the main window tells of the result.
    QString ResultMessage() const;
    // A recovery that ended at its check found the module's firmware answering, with a version
    // the ordinary upload takes.
    bool OrdinaryUploadFits() const { return m_ordinaryUpload; }
    // The last notification of the upload or its check said the device behind the port has
    // gone.
    bool DeviceGone() const { return m_deviceGone; }

    void WMDeviceEvent(int code);
    // The program is to end: the upload stops once the line in flight is answered (its
    // notification has come), or at once; either way with kFwInterrupted.
    void StopRequested(bool atOnce);

    // The block preparation's steps, as plain functions of the list.
    static void BuildFwLines(QStringList& list);
    static quint8 BlockChecksum(const QString& block);

protected:
    // While the upload runs the window cannot be closed: neither the window system's close
    // request nor Escape may end it.
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    // Nor may it be minimised.
    void changeEvent(QEvent* e) override;

public slots:
    void reject() override;

private:
    void FormCreate();
    void FormClose();
    // Sets the result and ends the modal run.
    void Finish(int result);
    void WorkerReleased();
    // A notification of the upload's receiver; never handled inside another's handler.
    void Notified(const DeviceNotice& notice);
    // The owner's worker; without one the upload ends with kFwWorkerLost.
    TCOMThread* Worker();
    // Ends the upload when a stop was asked for; true when it did.
    bool StoppedHere();
    // Shows where the upload stands after a step.
    void ShowProgress(const UploadSequence::Step& step);
    // Gives the step's command, with a block's line.
    void Give(const UploadSequence::Step& step);
    // The backup's read, once the worker is idle.
    void GiveBackupRead();
    void BackupRead(const DeviceNotice& notice);

    std::unique_ptr<Ui::TFrmFWupdate> ui;
    QPointer<WorkerOwner> m_owner;
    bool m_isFwRus = true;
    int FError = kFwOk;
    QStringList Fw_str;
    // Which command follows which notification; shared with the command-line tool.
    UploadSequence m_sequence{0};
    UploadFigures m_figures{0};
    UploadBackupKeeper m_keep;
    UploadBackupNote m_backup;
    bool m_backupReading = false;  // the backup comes before "+BL"
    bool m_backupGiven = false;
    bool m_bootGiven = false;
    std::optional<RecoverySequence> m_recovery;  // a recovery, which holds its own upload
    QString m_resultMessage;                     // the recovery's, when it ended at its check
    bool m_ordinaryUpload = false;
    bool m_running = false;
    bool m_inStep = false;  // a handler is letting pending events run
    bool m_stopAsked = false;
    bool m_deviceGone = false;
    DeviceReceiver m_receiver;
};
