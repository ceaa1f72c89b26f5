/*
 * Runs one current worker and passes on what it posts. The receiver's signals go through private
 * slots that compare the source with the current worker's serial, which drops posts of replaced
 * workers. Tickets tell when the worker is idle: give() stores the newest, onIdle() the one that
 * ended, and equal values mean nothing is pending. release() blocks until the worker ends, while
 * retire() parks it in m_retiring for a timer to destroy.
 */
#include "device/WorkerOwner.h"

#include <algorithm>

WorkerOwner::WorkerOwner(QObject* parent) : QObject(parent) {
    connect(&m_receiver, &DeviceReceiver::notified, this, &WorkerOwner::onNotified);
    connect(&m_receiver, &DeviceReceiver::idle, this, &WorkerOwner::onIdle);
    connect(&m_receiver, &DeviceReceiver::progress, this, &WorkerOwner::onProgress);
}

WorkerOwner::~WorkerOwner() {
    abandon();
}

void WorkerOwner::abandon() {
    m_worker.reset();
    m_retiring.clear();
}

TCOMThread* WorkerOwner::start(const QString& port, int speed) {
    release();
    m_lastNotice = {};
    m_worker = std::make_unique<TCOMThread>(m_receiver.handle(), port, speed, true, m_timing);
    // The worker gives its cmdOpen the first ticket.
    m_givenTicket = 1;
    // Differs from the ticket above, so idle() stays false until the open has ended.
    m_endedTicket = 0;
    emit started();
    return m_worker.get();
}

void WorkerOwner::give(const WorkerCommand& command) {
    if (!m_worker) return;
    m_givenTicket = m_worker->Give(command);
}

void WorkerOwner::release() {
    if (!m_worker) return;
    // Cuts a running exchange short: nobody waits for its retries.
    m_worker->Give(WorkerCommand::disconnect());
    m_worker->WaitFor();
    m_worker.reset();
    // Cleared before the signal: a slot on released() finds no worker and an empty notice.
    m_lastNotice = {};
    emit released();
}

void WorkerOwner::retire(bool goodbye) {
    if (!m_worker) return;
    if (goodbye)
        m_worker->Give(WorkerCommand::disconnect());
    else
        m_worker->Terminate();
    // Read before the move below empties m_worker. A poll of 50 ms makes the timer look every 10
    // ms; under 5 ms the division gives 0, raised to 1.
    const int poll = m_worker->Timing().pollMs;
    m_retiring.push_back(std::move(m_worker));
    m_lastNotice = {};
    if (!m_reaper) {
        m_reaper = new QTimer(this);
        connect(m_reaper, &QTimer::timeout, this, &WorkerOwner::reapRetired);
    }
    // A worker ends within one poll after its last wait; "+rb" waits a little longer.
    m_reaper->start(std::max(1, poll / 5));
}

void WorkerOwner::reapRetired() {
    const auto ended =
        std::remove_if(m_retiring.begin(), m_retiring.end(),
                       [](const std::unique_ptr<TCOMThread>& w) { return w->Finished(); });
    if (ended == m_retiring.end()) return;
    // Destroys all that ended in this round, and one released() stands for them together.
    m_retiring.erase(ended, m_retiring.end());
    if (m_retiring.empty()) m_reaper->stop();
    emit released();
}

void WorkerOwner::onNotified(const DeviceNotice& notice) {
    if (notice.source != 0 && !current(notice.source)) return;
    // Stored before notified() is emitted, so its slots can already read lastNotice().
    if (notice.source != 0) m_lastNotice = notice;
    // Installed while the worker is idle: after the open, before the first exchanging command.
    if (notice.code == ntPortOpened && m_worker && m_log) m_worker->SetLog(m_log);
    emit notified(notice);
}

void WorkerOwner::onIdle(quint64 source, quint64 ticket) {
    if (!current(source)) return;
    m_endedTicket = ticket;
    // A slot on notified() may have given another command meanwhile: with ticket 3 given and 2
    // ended, nothing is told until 3 ends.
    if (idle()) emit commandEnded();
}

void WorkerOwner::onProgress(quint64 source, const WaitProgress& now) {
    if (current(source)) emit progress(now);
}
