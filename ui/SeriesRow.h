// One adapter of a bench of modules: its worker, held through an owner of its own, driven
// through SeriesSequence for each module, and the wait for the next module between them
// (NextModuleWatch). Nothing is shared with another row but the history it keeps the backups
// and logs in; its report lines go to whoever listens (the bench, which holds the rows).
//
//     SeriesRow row(port, setup, [&] { return labels.take(); }, {&jobs, &history});
//     connect(&row, &SeriesRow::moduleFinished, …);
//     row.start();
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

#include "device/DeviceReceiver.h"
#include "device/WorkerOwner.h"
#include "settings/SettingsHistory.h"
#include "ui/ExchangeLog.h"
#include "ui/FileJobs.h"
#include "ui/NextModuleWatch.h"
#include "ui/SeriesJob.h"
#include "ui/SeriesReport.h"
#include "ui/SeriesSequence.h"

class SeriesRow : public QObject {
    Q_OBJECT

public:
    enum class Phase {
        Idle,      // not started
        Working,   // a module's course runs
        Waiting,   // for the next module: the last one has to go and a new one to answer
        Finished,  // without the loop: its module is done and the port closed
        Stopped,   // stopped on request: the port closed
    };
    // The module's label, asked for when it has answered with its version.
    using LabelSource = std::function<QString()>;
    // Where a row keeps its backups and logs: the history (shared with the other rows), written
    // on the row's file thread in the order its records are made.
    struct Records {
        FileJobs* jobs = nullptr;
        SettingsHistory* history = nullptr;  // used on file threads only
    };

    SeriesRow(QString port, SeriesSetup setup, LabelSource labels, Records records,
              QObject* parent = nullptr);
    ~SeriesRow() override;

    // "Подключите следующий прибор", while the row waits for it.
    static QString NextModuleText();
    // The module just done has been taken off the adapter.
    static QString ModuleGoneText();

    const QString& port() const { return m_port; }
    Phase phase() const { return m_phase; }
    // The running course's stage; Done between modules.
    SeriesSequence::Stage stage() const;
    // The label of the module at work, or of the last one.
    const QString& label() const { return m_label; }
    int position() const { return m_position; }
    int maximum() const { return m_maximum; }
    // The last module's line of the report.
    const std::optional<SeriesRecord>& last() const { return m_last; }
    // A stop was asked for and the row has not stopped yet.
    bool stopping() const { return m_stopRequested && m_phase != Phase::Stopped; }

    // A module's course now: at the start, or while the row waits, by hand.
    void start();
    // Ends the row cleanly: the line in flight finishes (during an upload the block on the line
    // is answered first), the module gets "+rb" and the port is closed; stopped() then.
    void stop();
    // A second stop: the block on the line is not waited for.
    void stopNow();

signals:
    // Anything the row shows has changed.
    void changed();
    void stageEntered(SeriesSequence::Stage stage);
    // The module has answered: its label and version.
    void moduleFound(const QString& label, const QString& version);
    void backupKept(const QString& path);
    void progress(int position, int maximum);
    // A module's course has ended, its line of the report with it.
    void moduleFinished(const SeriesRecord& record);
    // The row waits for the next module ("Подключите следующий прибор").
    void waitingForNext();
    void moduleGone();
    void finished();  // without the loop: done, the port closed
    void stopped();

private:
    enum class Mode { None, Job, Probe };

    void beginCourse();
    void apply(const SeriesSequence::Step& step);
    void give(const WorkerCommand& command, int transactions);
    void startWorker(int speed);
    // Retires the worker (with "+rb" unless goodbye is false), then runs next once it has
    // ended; runs next at once when there is none.
    void afterRelease(bool goodbye, std::function<void()> next);
    void onReleased();
    void onNotified(const DeviceNotice& notice);
    void onUploadNotified(const DeviceNotice& notice);
    void onCommandEnded();
    void onGuard();
    void keepBackup(const DeviceSettings& set);
    void keepWrite();
    void finishModule();
    void afterModule();
    void afterRecords();
    void startWaiting();
    void startProbing();
    void probe();
    void onProbeNotice(const DeviceNotice& notice);
    void heard(NextModuleWatch::Heard heard);
    void enter(Phase phase);

    const QString m_port;
    const SeriesSetup m_setup;
    const LabelSource m_labels;
    Phase m_phase = Phase::Idle;
    Mode m_mode = Mode::None;
    bool m_stopRequested = false;
    std::optional<SeriesSequence> m_sequence;
    SeriesSequence::Stage m_shownStage = SeriesSequence::Stage::Done;
    std::optional<NextModuleWatch> m_watch;
    QElapsedTimer m_clock;
    QString m_label;
    QString m_backupPath;
    int m_position = 0;
    int m_maximum = 0;
    std::optional<SeriesRecord> m_last;
    std::function<void()> m_next;  // what follows the release of the worker
    int m_course = 0;              // counts the modules' courses
    const Records m_records;
    QTimer m_guard;
    QTimer m_probeTimer;
    ExchangeLog m_log;  // the module's exchange, kept in the history when it ends
    DeviceReceiver m_upload;
    WorkerOwner m_owner;  // last: its worker ends before what it reports to
};
