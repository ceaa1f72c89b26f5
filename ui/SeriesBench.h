// A bench of modules: one row per adapter, all running at once, each on a worker of its own;
// the labels the modules get, the counts of those done and failed, and the reports: the day's
// in the data folder and, when asked for, the run's own file, both written whole after every
// module. The window and ulvarn-cli drive the same bench.
//
//     SeriesBench bench(setup);
//     bench.countLabelsFrom("17");
//     for (const QString& port : ports) bench.addRow(port);
//     connect(&bench, &SeriesBench::finished, …);
//     bench.start();
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "ui/FileJobs.h"
#include "ui/SeriesJob.h"
#include "ui/SeriesLabels.h"
#include "ui/SeriesReport.h"
#include "ui/SeriesRow.h"

class SeriesBench : public QObject {
    Q_OBJECT

public:
    explicit SeriesBench(SeriesSetup setup, QObject* parent = nullptr);
    ~SeriesBench() override;

    const SeriesSetup& setup() const { return m_setup; }

    // The modules get the labels counted on from start; without it, those of their rows'
    // sources (typed), or none.
    void countLabelsFrom(const QString& start);
    // The label the next module gets when counting; empty otherwise.
    QString nextLabel() const { return m_labels ? m_labels->peek() : QString(); }
    // Where the day's report is kept (the data folder's by default).
    void setDayReportFolder(const QString& folder) { m_dayReport = SeriesDayReport(folder); }
    const SeriesDayReport& dayReport() const { return m_dayReport; }
    // The run's own report, written whole after each module; empty: none.
    void setRunReport(const QString& path) { m_runReport = path; }

    // A row for the adapter; labels gives its modules' labels unless they are counted.
    SeriesRow* addRow(const QString& port, SeriesRow::LabelSource labels = {});
    // Removes a row that does not work (idle, finished or stopped); false otherwise.
    bool removeRow(const QString& port);
    SeriesRow* row(const QString& port) const;
    QList<SeriesRow*> rows() const;

    // Starts every row that has not started yet.
    void start();
    // Stops every row; stopped() once all have.
    void stop();
    // A second stop: no row waits for the block on its line.
    void stopNow();

    // Modules that passed, and those that did not (failed or stopped), in this run.
    int done() const { return m_done; }
    int failed() const { return m_failed; }
    const QList<SeriesRecord>& records() const { return m_records; }
    // A row works on a module (a close asks first).
    bool working() const;

signals:
    void recordAdded(const SeriesRecord& record);
    // A report could not be written: what the user is told.
    void reportFailed(const QString& message);
    // Every row has stopped.
    void stopped();
    // Without the loop: every row has ended (finished or stopped). Both come once every record
    // and report is written.
    void finished();

private:
    void onModuleFinished(const SeriesRecord& record);
    void onRowEnded();

    SeriesSetup m_setup;
    std::optional<SeriesLabels> m_labels;
    SeriesDayReport m_dayReport;
    QString m_runReport;
    QList<SeriesRecord> m_records;
    int m_done = 0;
    int m_failed = 0;
    bool m_stopping = false;
    bool m_stoppedTold = false;
    // Shared by the file jobs of every row, which keep records into it at the same time;
    // before the file jobs, which use it until the last has run.
    SettingsHistory m_history;
    // The reports, one after another on a thread of their own.
    FileJobs m_files;
    // Each adapter's history records on a thread of its own, in the order its module made
    // them, so no module waits for another's disk; before the rows, which give them work.
    std::map<QString, std::unique_ptr<FileJobs>> m_rowFiles;
    // The records the reports do not hold yet, taken by the file thread all at once: modules
    // that end together cost one write of each report.
    struct Unreported {
        std::mutex lock;
        QList<SeriesRecord> records;
        QList<SeriesRecord> run;  // every record of the run, for its own report
        bool queued = false;
    };
    std::shared_ptr<Unreported> m_unreported = std::make_shared<Unreported>();
    std::vector<std::unique_ptr<SeriesRow>> m_rows;
};
