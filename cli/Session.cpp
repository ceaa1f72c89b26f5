#include "cli/Session.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "cli/Output.h"
#include "device/ExchangeMessages.h"
#include "ui/ExchangeLog.h"
#include "ui/TerminationSignals.h"

namespace {

constexpr int kOpenGuardMs = 10000;
constexpr int kIdlePollMs = 20;
constexpr int kProgressPollMs = 100;

}  // namespace

bool Mailbox::event(QEvent* e) {
    if (e->type() == DeviceEvent::eventType()) {
        m_codes.enqueue(static_cast<DeviceEvent*>(e)->code());
        emit arrived();
        return true;
    }
    return QObject::event(e);
}

Session::Session(const QString& port, int speed, ExchangeLog* log, ExchangeTiming timing)
    : m_log(log),
      m_worker(std::make_unique<TCOMThread>(m_owner.handle(), port, speed, true, timing)) {}

Session::~Session() {
    Disconnect();
}

int Session::Open() {
    return Wait(m_owner, kOpenGuardMs, false);
}

void Session::InstallLog() {
    m_worker->SetLog([this](TCOMThread*, const QString& aLog, const QString& aDir) {
        if (aDir == QLatin1String(kMarkSent)) {
            std::lock_guard lock(m_sentLock);
            m_sent << aLog;
        }
        if (m_log) m_log->Log(aLog, aDir);
    });
}

QStringList Session::SentLines() const {
    std::lock_guard lock(m_sentLock);
    return m_sent;
}

int Session::TransactionsOf(int command) {
    switch (command) {
        case cmdReadVersion:
            return 2;  // "+sp", "+v"
        case cmdReadSettings:
        case cmdWriteSettings:
            return 3;  // "+p", "+r", "+h"
        default:
            return 1;
    }
}

int Session::Run(int command) {
    m_worker->setCommand(command);
    return Wait(m_owner, GuardFor(TransactionsOf(command)), false);
}

int Session::RunUntilIdle(int command) {
    m_worker->setCommand(command);
    return Wait(m_owner, GuardFor(TransactionsOf(command)), true);
}

int Session::WaitUpload(int transactions) {
    return Wait(m_upload, GuardFor(transactions), false, 2);
}

int Session::Wait(Mailbox& box, int guardMs, bool untilIdle, int interruptsToEnd) {
    const TerminationSignals& interrupts = TerminationSignals::instance();
    const auto interrupted = [&] { return interrupts.count() >= interruptsToEnd; };
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&box, &Mailbox::arrived, &loop, &QEventLoop::quit);
    QObject::connect(&interrupts, &TerminationSignals::arrived, &loop, &QEventLoop::quit);
    QTimer poll;
    bool idle = false;
    if (untilIdle) {
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (m_worker->Busy()) return;
            idle = true;
            loop.quit();
        });
        poll.start(kIdlePollMs);
    }
    // A reply awaited long is told once per attempt, as the window's status bar tells it.
    QTimer progress;
    QObject::connect(&progress, &QTimer::timeout, &loop, [this] { ReportProgress(); });
    progress.start(kProgressPollMs);
    guard.start(guardMs);
    while (box.empty() && !idle && guard.isActive() && !interrupted()) loop.exec();
    // A failure is posted before the worker turns idle, and an outcome may be on its way when
    // the interrupt comes: what the worker has posted is taken first, so a result that is in
    // is never reported as stopped.
    if (box.empty()) QCoreApplication::sendPostedEvents(&box, DeviceEvent::eventType());
    if (box.empty() && !idle && interrupted()) return kInterrupted;
    if (!box.empty()) return box.take();
    return idle ? kIdle : kNoOutcome;
}

void Session::ReportProgress() {
    const WaitProgress now = m_worker->Progress();
    const QString note = WaitProgressText(now);
    if (note.isEmpty()) return;
    if (now.transaction == m_reported.transaction && now.attempt == m_reported.attempt) return;
    m_reported = now;
    Err(note);
}

void Session::Disconnect() {
    if (!m_worker) return;
    // Cuts a command still running short, as the window's disconnect does.
    m_worker->setCommand(cmdDisconnect);
    m_worker->WaitFor();
    m_worker.reset();
    if (m_log) m_log->Drain();
}
