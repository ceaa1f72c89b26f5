/*
 * Turns the worker's asynchronous notices into blocking calls. The constructor queues what the
 * owner and the upload receiver report in two boxes, then starts the worker. The run methods give
 * a command and let Wait spin a local event loop until the box it watches has a notice, the
 * command ends, the guard runs out or enough interrupts have come. A notice left in a box is what
 * the next wait on that box returns, at once. Sent lines are gathered under a lock, apart from the
 * boxes.
 */
#include "cli/Session.h"

#include <QEventLoop>
#include <QTimer>

#include "cli/Output.h"
#include "device/ExchangeMessages.h"
#include "ui/ExchangeLog.h"
#include "ui/TerminationSignals.h"

namespace {

constexpr int kOpenGuardMs = 10000;

}  // namespace

Session::Session(const QString& port, int speed, ExchangeLog* log, ExchangeTiming timing)
    : m_log(log), m_timing(timing) {
    // Connected before any wait adds its own handler, so a notice is already in its box when the
    // loop is told to quit.
    QObject::connect(&m_owner, &WorkerOwner::notified,
                     [this](const DeviceNotice& notice) { m_ownerBox.enqueue(notice); });
    QObject::connect(&m_upload, &DeviceReceiver::notified,
                     [this](const DeviceNotice& notice) { m_uploadBox.enqueue(notice); });
    QObject::connect(&m_owner, &WorkerOwner::progress,
                     [this](const WaitProgress& progress) { ReportProgress(progress); });
    m_owner.setLog([this](TCOMThread*, const QString& aLog, const QString& aDir) {
        // Sent lines are kept even when no log was given.
        if (aDir == QLatin1String(kMarkSent)) {
            std::lock_guard lock(m_sentLock);
            m_sent << aLog;
        }
        if (m_log) m_log->Log(aLog, aDir);
    });
    m_owner.setTiming(timing);
    m_owner.start(port, speed);
}

Session::~Session() {
    Disconnect();
}

Session::Outcome Session::Open() {
    return Wait(m_ownerBox, kOpenGuardMs, false);
}

QStringList Session::SentLines() const {
    std::lock_guard lock(m_sentLock);
    return m_sent;
}

Session::Outcome Session::Run(const WorkerCommand& command) {
    m_owner.give(command);
    // The guard grows with the command: three transactions get three times TransactionMs() plus
    // the 10000 ms margin.
    return Wait(m_ownerBox, GuardFor(command.transactions()), false);
}

Session::Outcome Session::RunUntilIdle(const WorkerCommand& command) {
    m_owner.give(command);
    return Wait(m_ownerBox, GuardFor(command.transactions()), true);
}

Session::Outcome Session::RunUpload(const WorkerCommand& command, int transactions) {
    m_owner.give(command);
    return WaitUpload(transactions);
}

Session::Outcome Session::WaitUpload(int transactions) {
    return Wait(m_uploadBox, GuardFor(transactions), false, 2);
}

Session::Outcome Session::Wait(QQueue<DeviceNotice>& box, int guardMs, bool untilIdle,
                               int interruptsToEnd) {
    const TerminationSignals& interrupts = TerminationSignals::instance();
    const auto interrupted = [&] { return interrupts.count() >= interruptsToEnd; };
    QEventLoop loop;
    bool idle = false;
    // An interrupt or the guard ends the wait only once what the worker posted before it has
    // been taken: its end is queued behind that, so a result that is in always wins.
    bool ended = false;
    bool ending = false;
    const auto endBehindPosted = [&] {
        if (ending) return;
        ending = true;
        QMetaObject::invokeMethod(
            &loop,
            [&] {
                ended = true;
                loop.quit();
            },
            Qt::QueuedConnection);
    };
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, endBehindPosted);
    QObject::connect(&interrupts, &TerminationSignals::arrived, &loop, [&] {
        if (interrupted()) endBehindPosted();
    });
    // Either source wakes the loop; a notice for the other box leaves this one empty, so the while
    // below resumes the wait.
    const auto quitOnNotice = [&] { loop.quit(); };
    QObject::connect(&m_owner, &WorkerOwner::notified, &loop, quitOnNotice);
    QObject::connect(&m_upload, &DeviceReceiver::notified, &loop, quitOnNotice);
    if (untilIdle) {
        QObject::connect(&m_owner, &WorkerOwner::commandEnded, &loop, [&] {
            idle = true;
            loop.quit();
        });
    }
    guard.start(guardMs);
    // An interrupt counted before the connection above would not be signalled again here, so the
    // count is checked once by hand.
    if (interrupted()) endBehindPosted();
    while (box.isEmpty() && !idle && !ended) loop.exec();
    // Braced initializers run left to right: the code is read from the head before dequeue removes
    // it.
    if (!box.isEmpty()) return {box.head().code, box.dequeue()};
    if (idle) return {kIdle, {}};
    return {interrupted() ? kInterrupted : kNoOutcome, {}};
}

void Session::ReportProgress(const WaitProgress& now) {
    const QString note = WaitProgressText(now);
    if (note.isEmpty()) return;
    if (now.transaction == m_reported.transaction && now.attempt == m_reported.attempt) return;
    m_reported = now;
    Err(note);
}

void Session::Disconnect() {
    if (!m_owner.worker()) return;
    // Cuts a command still running short, as the window's disconnect does.
    m_owner.release();
    // Drained only after the release, so lines logged while the worker was ending are included.
    if (m_log) m_log->Drain();
}
