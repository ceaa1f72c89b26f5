// Pieces shared by the fault tests: time bounds derived from the worker's time-outs, a log
// recorder, a heartbeat that shows the UI thread kept running, and a worker on a simulator.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <memory>
#include <mutex>

#include "device/COMThreadUnit.h"
#include "support/NotificationRecorder.h"
#include "support/SimProcess.h"

namespace fault {

constexpr int kAttemptMs = 5000;
constexpr int kAttempts = 4;
// Slack for a loaded machine on top of what the time-outs allow.
constexpr int kSlackMs = 3000;
// A transaction that never gets "OK": four attempts of five seconds.
constexpr int kFailingTransactionMs = kAttempts * kAttemptMs + kSlackMs;
// "+rb" waits 100 ms; closing the port must not add a wait of its own.
constexpr int kDisconnectMs = 100 + kSlackMs;

const QString kHealthyVersion = QStringLiteral("VER 02.001.033");

// Waits short enough for tests that do not measure the protocol's own schedule.
constexpr ExchangeTiming kShortTiming{4, 1000, 200, 100, 50};

struct LogEntry {
    QString mark;
    QString text;
};

// What the worker logs; written on the worker's thread, read on the test's.
class LogRecorder {
public:
    void install(TCOMThread& worker) {
        worker.SetLog([this](TCOMThread*, const QString& text, const QString& mark) {
            std::lock_guard lock(m_lock);
            m_entries.append({mark, text});
        });
    }
    QList<LogEntry> entries() const {
        std::lock_guard lock(m_lock);
        return m_entries;
    }
    QList<LogEntry> withMark(const QString& mark) const {
        QList<LogEntry> result;
        for (const LogEntry& e : entries())
            if (e.mark == mark) result.append(e);
        return result;
    }

private:
    mutable std::mutex m_lock;
    QList<LogEntry> m_entries;
};

// Counts the turns of the UI thread's event loop through a short timer, and the longest
// time between two of them: a blocked UI thread shows up as a long gap.
class Heartbeat {
public:
    Heartbeat() {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longestGapMs = std::max(m_longestGapMs, m_sinceLast.restart());
            ++m_beats;
        });
        m_sinceLast.start();
        m_timer.start();
    }
    int beats() const { return m_beats; }
    qint64 longestGapMs() const { return m_longestGapMs; }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    qint64 m_longestGapMs = 0;
    int m_beats = 0;
};

// A simulator and a worker that has opened its port, log installed, upload notifications
// going to their own recorder.
class WorkerRig {
public:
    bool open(const QStringList& simArgs, int speed = 19200) {
        sim = std::make_unique<SimProcess>(simArgs);
        if (!sim->start()) return false;
        worker = std::make_unique<TCOMThread>(owner.handle(), sim->portName(), speed, true, timing);
        if (!owner.waitFor(ntPortOpened)) return false;
        log.install(*worker);
        worker->setHfwUpgrade(upload.handle());
        return true;
    }
    // Waits until the worker is idle, then delivers what it posted.
    bool idle(int timeoutMs) {
        const bool done = QTest::qWaitFor([this] { return !worker->Busy(); }, timeoutMs);
        QCoreApplication::sendPostedEvents();
        return done;
    }
    // Writes code; true when the worker is idle again within timeoutMs. elapsedMs gets the
    // time the command took.
    bool run(int code, int timeoutMs, qint64* elapsedMs = nullptr) {
        QElapsedTimer clock;
        clock.start();
        worker->setCommand(code);
        const bool done = idle(timeoutMs);
        if (elapsedMs) *elapsedMs = clock.elapsed();
        return done;
    }
    // Sends cmdDisconnect and waits for the end; true when it ended within the bound.
    bool disconnect(qint64* elapsedMs = nullptr) {
        QElapsedTimer clock;
        clock.start();
        worker->setCommand(cmdDisconnect);
        const bool ended = worker->WaitFor(kFailingTransactionMs + kDisconnectMs);
        if (elapsedMs) *elapsedMs = clock.elapsed();
        worker.reset();
        return ended;
    }

    ExchangeTiming timing;  // the protocol's unless a test shortens it before open()
    NotificationRecorder owner;
    NotificationRecorder upload;
    LogRecorder log;
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<TCOMThread> worker;
};

// The program can still talk to a healthy module: a new worker on a new simulator opens
// its port and reads the version. Empty when it could, else what went wrong.
inline QString ConnectsAgain() {
    WorkerRig rig;
    if (!rig.open({QStringLiteral("--no-pace")})) return QStringLiteral("port not opened");
    if (!rig.run(cmdReadVersion, 10000)) return QStringLiteral("version read did not end");
    if (rig.owner.codes() != QList<int>{ntPortOpened, ntVersionRead})
        return QStringLiteral("notifications: %1").arg(rig.owner.codes().size());
    if (rig.worker->DevVer() != kHealthyVersion)
        return QStringLiteral("version ") + rig.worker->DevVer();
    if (!rig.disconnect()) return QStringLiteral("disconnect did not end");
    return {};
}

}  // namespace fault
