/*
 * Ties the rows, the label counter and the report files together. A row that ends a module hands
 * its record to onModuleFinished, which counts it and sees that a file job is queued; the job
 * writes the day's report and, if set, the run's own, taking the records from m_unreported under
 * its mutex. Rows ending, the file queue draining and stop() all lead to onRowEnded, which alone
 * emits stopped() and finished(), and only while m_files is idle.
 */
#include "ui/SeriesBench.h"

#include <QCoreApplication>
#include <QDir>
#include <algorithm>

// The folder is read from m_setup because setup has been moved from by then; m_setup must stay
// declared before m_history.
SeriesBench::SeriesBench(SeriesSetup setup, QObject* parent)
    : QObject(parent), m_setup(std::move(setup)), m_history(m_setup.historyFolder) {
    connect(&m_files, &FileJobs::drained, this, &SeriesBench::onRowEnded);
}

SeriesBench::~SeriesBench() = default;

void SeriesBench::countLabelsFrom(const QString& start) {
    m_labels.emplace(start);
}

SeriesRow* SeriesBench::addRow(const QString& port, SeriesRow::LabelSource labels) {
    if (SeriesRow* existing = row(port)) return existing;
    // Counted labels are handed out in the order the modules answer, whichever row they are on.
    SeriesRow::LabelSource source = [this, labels] {
        // Asked at each call, so countLabelsFrom also takes effect on rows added before it.
        if (m_labels) return m_labels->take();
        return labels ? labels() : QString();
    };
    // Kept by port and left in place by removeRow, so a row added again on the same port goes on
    // with the same queue.
    std::unique_ptr<FileJobs>& files = m_rowFiles[port];
    if (!files) files = std::make_unique<FileJobs>();
    m_rows.push_back(std::make_unique<SeriesRow>(port, m_setup, std::move(source),
                                                 SeriesRow::Records{files.get(), &m_history}));
    SeriesRow* added = m_rows.back().get();
    connect(added, &SeriesRow::moduleFinished, this, &SeriesBench::onModuleFinished);
    connect(added, &SeriesRow::finished, this, &SeriesBench::onRowEnded);
    connect(added, &SeriesRow::stopped, this, &SeriesBench::onRowEnded);
    return added;
}

bool SeriesBench::removeRow(const QString& port) {
    const auto it = std::find_if(m_rows.begin(), m_rows.end(),
                                 [&](const auto& r) { return r->port() == port; });
    if (it == m_rows.end()) return false;
    const SeriesRow::Phase phase = (*it)->phase();
    if (phase != SeriesRow::Phase::Idle && phase != SeriesRow::Phase::Finished &&
        phase != SeriesRow::Phase::Stopped)
        return false;
    // Destroys the row, so pointers to it from addRow, row or rows are dead afterwards.
    m_rows.erase(it);
    return true;
}

SeriesRow* SeriesBench::row(const QString& port) const {
    for (const auto& r : m_rows) {
        if (r->port() == port) return r.get();
    }
    return nullptr;
}

QList<SeriesRow*> SeriesBench::rows() const {
    QList<SeriesRow*> all;
    for (const auto& r : m_rows) all << r.get();
    return all;
}

void SeriesBench::start() {
    m_stopping = false;
    for (const auto& r : m_rows) {
        if (r->phase() == SeriesRow::Phase::Idle) r->start();
    }
}

void SeriesBench::stop() {
    m_stopping = true;
    m_stoppedTold = false;
    for (SeriesRow* r : rows()) r->stop();
    // With no rows no signal would lead there, so the check is made here too; an empty bench
    // passes it, and stopped() comes at once if m_files is idle.
    onRowEnded();
}

void SeriesBench::stopNow() {
    m_stopping = true;
    for (SeriesRow* r : rows()) r->stopNow();
}

bool SeriesBench::working() const {
    return std::any_of(m_rows.begin(), m_rows.end(),
                       [](const auto& r) { return r->phase() == SeriesRow::Phase::Working; });
}

void SeriesBench::onModuleFinished(const SeriesRecord& record) {
    m_records << record;
    if (record.outcome == SeriesSequence::Outcome::Passed)
        ++m_done;
    else
        ++m_failed;
    emit recordAdded(record);
    {
        std::lock_guard lock(m_unreported->lock);
        m_unreported->records << record;
        m_unreported->run << record;
        // A job still waiting will take this record too: three modules ending before it runs make
        // one job with three records.
        if (m_unreported->queued) return;
        m_unreported->queued = true;
    }
    // Copies for the file thread, so the job does not read the bench's own fields.
    const std::shared_ptr<Unreported> unreported = m_unreported;
    const SeriesDayReport day = m_dayReport;
    const QString runReport = m_runReport;
    m_files.run(
        [unreported, day, runReport] {
            QList<SeriesRecord> records;
            QList<SeriesRecord> run;
            {
                std::lock_guard lock(unreported->lock);
                records.swap(unreported->records);
                run = unreported->run;
                // Cleared under the same lock as the swap, so a record coming later queues a new
                // job instead of relying on one that has already taken its records.
                unreported->queued = false;
            }
            std::optional<FileError> error = SeriesDayReport(day).Append(records);
            if (!runReport.isEmpty()) {
                if (std::optional<FileError> failed = SaveSeriesReport(runReport, run))
                    error = failed;
            }
            if (!error) return FileOutcome{};
            return FileOutcome{
                {},
                QCoreApplication::translate("SeriesBench", "Отчёт не записан (%1): %2")
                    .arg(QDir::toNativeSeparators(error->path), error->reason)};
        },
        [this](const FileOutcome& written) {
            if (!written.error.isEmpty()) emit reportFailed(written.error);
        });
}

void SeriesBench::onRowEnded() {
    const auto ended = [](SeriesRow::Phase phase) {
        return phase == SeriesRow::Phase::Finished || phase == SeriesRow::Phase::Stopped;
    };
    if (!m_files.idle() || !std::all_of(m_rows.begin(), m_rows.end(),
                                        [&](const auto& r) { return ended(r->phase()); }))
        return;
    if (m_stopping) {
        const bool allStopped = std::all_of(m_rows.begin(), m_rows.end(), [](const auto& r) {
            return r->phase() == SeriesRow::Phase::Stopped;
        });
        if (allStopped && !m_stoppedTold) {
            // The check can pass again after the last row has stopped, for instance when the file
            // queue drains; the flag keeps stopped() to one for each stop().
            m_stoppedTold = true;
            emit stopped();
        }
        return;
    }
    emit finished();
}
