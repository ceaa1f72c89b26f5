#include "ui/FileJobs.h"

FileJobs::FileJobs(QObject* parent) : QObject(parent) {
    // One thread: the jobs run in the order given.
    m_pool.setMaxThreadCount(1);
}

FileJobs::~FileJobs() {
    m_pool.waitForDone();
}

void FileJobs::run(std::function<FileOutcome()> job, std::function<void(const FileOutcome&)> done) {
    ++m_pending;
    m_pool.start([this, job = std::move(job), done = std::move(done)] {
        const FileOutcome outcome = job();
        QMetaObject::invokeMethod(
            this,
            [this, done, outcome] {
                --m_pending;
                if (done) done(outcome);
                if (m_pending == 0) emit drained();
            },
            Qt::QueuedConnection);
    });
}
