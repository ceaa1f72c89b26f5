// One module's course on a bench of modules, as plain code: connect, keep the module's settings
// as its backup, flash it if asked, write the profile, read it back and compare, then the
// result with its cause on one line. A bench row (SeriesRow) drives its worker with it; it never
// touches the worker itself.
//
// Order: the connection's course ("+sp", "+v", "+p", "+r", "+h" on the newer generation); after
// bytes without "OK" the connection's speed detection and, when a speed answered, the
// connection again at that speed. The settings read is the module's backup, kept before
// anything goes to the module. With an image, at the firmware speed and below version 046: the
// upload ("+BL", "+BE", blocks 1 … n−1, block 0), "+rb" and the connection again, as the new
// firmware may be of the other generation. Then the write ("+r=", "+h=", "+p=") and, when
// asked, the read back. Nothing that changes the module goes out before its backup is kept.
#pragma once

#include <QString>
#include <optional>

#include "device/ConnectionSequence.h"
#include "device/DeviceNotice.h"
#include "device/LineSpeeds.h"
#include "device/WorkerCommand.h"
#include "firmware/UploadSequence.h"
#include "settings/SettingsModel.h"

class SeriesSequence {
public:
    enum class Stage {
        Connecting,
        DetectingSpeed,
        ReadingBackup,  // the first settings read: the module's backup
        Flashing,
        Reconnecting,  // after the upload, to learn the new firmware's generation
        Writing,
        Verifying,
        Done,
    };
    enum class Outcome { None, Passed, Failed, Stopped };

    struct Plan {
        DeviceSettings profile;
        int blockCount = 0;  // the image's block lines; 0: no upload
        bool verify = true;
        int speed = kFirmwareSpeed;  // of the first connection
        QString port;                // named in the recovery's command
    };

    struct Step {
        Stage stage = Stage::Connecting;
        // Start a worker at this speed now, once the current one (if any) has been released
        // with "+rb"; its cmdOpen follows. 0: none.
        int startSpeed = 0;
        // The worker command to give now; code 0 for none.
        WorkerCommand command;
        // An upload step instead: the command goes with the upload's receiver, a block's line
        // taken by its number.
        std::optional<UploadSequence::Step> upload;
        // Write the worker's verBef33 before the command.
        bool setVerBef33 = false;
        bool verBef33 = false;
        // The module has answered with its version for the first time: it gets its label now.
        bool moduleFound = false;
        // The module's settings: keep them as its backup now, then call onBackupKept.
        std::optional<DeviceSettings> backup;
        // The profile has gone to the module whole: keep it in the history now.
        bool written = false;
        int position = 0;  // the upload's progress
        int maximum = 0;
        bool finished = false;
        Outcome outcome = Outcome::None;
        QString cause;  // when finished with a failure or a stop: the stage and why, one line
    };

    explicit SeriesSequence(Plan plan);

    // The first step: a worker at the plan's speed.
    Step start();
    // A notification to the worker's owner.
    Step onOwnerNotification(const DeviceNotice& notice);
    // A notification to the upload's receiver.
    Step onUploadNotification(const DeviceNotice& notice);
    // The owner's last command has ended; the write posts nothing when it succeeds.
    Step onCommandEnded();
    // After a step with a backup: error empty when it was kept, else why not (nothing is
    // sent to a module whose settings are not kept).
    Step onBackupKept(const QString& error);
    // The operator's stop. During the upload the block on the line is answered first (the
    // next upload notification ends the course); a second stop ends it at once.
    Step stop();
    // The worker reported nothing within the longest its command can take.
    Step onNoOutcome();

    Stage stage() const { return m_stage; }
    bool finished() const { return m_stage == Stage::Done; }
    Outcome outcome() const { return m_outcome; }
    const QString& cause() const { return m_cause; }
    // The version read first; after an upload, "first → now" when the firmware changed it.
    QString version() const;
    bool verBef33() const { return m_verBef33; }
    // The speed of the worker now.
    int speed() const { return m_speed; }
    // The backup, once read.
    const std::optional<DeviceSettings>& backup() const { return m_backup; }
    bool stopping() const { return m_stopping; }

    // What the operator sees of a stage: "Подключение", "Запись настроек", …
    static QString StageText(Stage stage);
    // "Успешно", "Ошибка", "Остановлено".
    static QString OutcomeText(Outcome outcome);

private:
    Step current() const;
    Step finish(Outcome outcome, const QString& why);
    Step fail(const QString& why) { return finish(Outcome::Failed, why); }
    Step connectAt(int speed, Stage stage);
    Step afterConnection(const ConnectionSequence::Step& connection, const DeviceNotice& notice);
    Step writeProfile();
    Step verify(const DeviceNotice& notice);
    Step uploadStep(const UploadSequence::Step& step);

    Plan m_plan;
    Stage m_stage = Stage::Connecting;
    ConnectionSequence m_connection{true, true};
    std::optional<UploadSequence> m_upload;
    Outcome m_outcome = Outcome::None;
    QString m_cause;
    int m_speed = kFirmwareSpeed;
    bool m_detected = false;  // the speed detection has run once
    bool m_found = false;     // the module has answered with its version
    QString m_firstVersion;
    QString m_version;
    bool m_verBef33 = false;
    std::optional<DeviceSettings> m_backup;
    bool m_stopping = false;
    int m_blocksWritten = 0;
    bool m_deviceGone = false;  // the last failed upload step saw the adapter go
};
