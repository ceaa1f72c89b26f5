// File work of a bench of modules (history records, reports) on a thread of its own, one job
// after another in the order given, so that the thread that drives every worker never waits
// for a disk (a save is flushed to it, which takes milliseconds on real ones); each job's
// outcome comes back on the thread that gave it.
#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <functional>

struct FileOutcome {
    QString path;   // what the job made
    QString error;  // why it failed, for the user; empty when it did not
};

class FileJobs : public QObject {
    Q_OBJECT

public:
    explicit FileJobs(QObject* parent = nullptr);
    // Waits for every job given: nothing to be kept is lost.
    ~FileJobs() override;

    // job runs on the file thread; done, when given, on this object's thread after it.
    void run(std::function<FileOutcome()> job, std::function<void(const FileOutcome&)> done = {});
    // Every job given has run and its done has been called.
    bool idle() const { return m_pending == 0; }

signals:
    // idle() has come to hold.
    void drained();

private:
    QThreadPool m_pool;
    int m_pending = 0;
};
