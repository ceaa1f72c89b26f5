// A worker on its own simulator, as the worker's tests and benchmarks use it: the port
// opened, the log recorded, the owner's and the upload window's notifications going to
// recorders of their own. The worker's properties are the test's to set: HfwUpgrade names
// the upload recorder.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <memory>

#include "device/COMThreadUnit.h"
#include "firmware/UploadSequence.h"
#include "support/LogRecorder.h"
#include "support/NotificationRecorder.h"
#include "support/SimProcess.h"
#include "support/TestTiming.h"

// The simulator's version unless it is given another.
inline const QString kHealthyVersion = QStringLiteral("VER 02.001.033");

// Long enough for a command that waits out no time-out, on a loaded machine.
inline constexpr int kCommandMs = 10000;

class WorkerRig {
public:
    // Starts a simulator with simArgs and a worker on its port at speed; true once the port
    // is open.
    bool open(const QStringList& simArgs, int speed = 19200) {
        sim = std::make_unique<SimProcess>(simArgs);
        if (!sim->start()) return false;
        worker = std::make_unique<TCOMThread>(owner.handle(), sim->portName(), speed, true, timing);
        if (!owner.waitFor(ntPortOpened)) return false;
        log.install(*worker);
        worker->setHfwUpgrade(upload.handle());
        return true;
    }
    // Waits until the worker has told the owner that the command given last has ended: what
    // it posted for it has been delivered by then.
    bool idle(int timeoutMs = kCommandMs) {
        return owner.waitForEnd(worker->LastTicket(), timeoutMs);
    }
    // Gives the command; true when it has ended within timeoutMs. elapsedMs gets the time the
    // command took.
    bool run(const WorkerCommand& command, int timeoutMs = kCommandMs,
             qint64* elapsedMs = nullptr) {
        QElapsedTimer clock;
        clock.start();
        worker->Give(command);
        const bool done = idle(timeoutMs);
        if (elapsedMs) *elapsedMs = clock.elapsed();
        return done;
    }
    // Writes code alone into the slot, the command taking the parameters the worker's
    // properties hold.
    bool run(int code, int timeoutMs = kCommandMs, qint64* elapsedMs = nullptr) {
        QElapsedTimer clock;
        clock.start();
        worker->setCommand(code);
        const bool done = idle(timeoutMs);
        if (elapsedMs) *elapsedMs = clock.elapsed();
        return done;
    }
    // Uploads lines (block lines, block 0 first) through the worker as the upload window and
    // the command-line tool do; the sequence's result, -1 when a step got no notification
    // within the time a failing transaction takes.
    int runUpload(const QStringList& lines) {
        UploadSequence sequence(static_cast<int>(lines.size()));
        UploadSequence::Step step = sequence.start();
        while (!step.finished) {
            const qsizetype before = upload.codes().size();
            worker->Give(UploadSequence::commandOf(step, lines, upload.handle()));
            if (!upload.waitForCount(static_cast<int>(before) + 1, FailingTransactionMs(timing)))
                return -1;
            step = sequence.onNotification(upload.codes().last());
        }
        return step.result;
    }
    // Sends cmdDisconnect and waits for the end; true when it ended within the bound.
    bool disconnect(qint64* elapsedMs = nullptr) {
        QElapsedTimer clock;
        clock.start();
        worker->Give(WorkerCommand::disconnect());
        const bool ended = worker->WaitFor(FailingTransactionMs(timing) + DisconnectMs(timing));
        if (elapsedMs) *elapsedMs = clock.elapsed();
        worker.reset();
        return ended;
    }

    // Short unless the test measures the protocol's schedule; set before open().
    ExchangeTiming timing = kShortTiming;
    NotificationRecorder owner;
    NotificationRecorder upload;
    LogRecorder log;
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<TCOMThread> worker;  // last: ends before what it reports to
};

// The program can still talk to a healthy module: a new worker on a new simulator opens
// its port and reads the version. Empty when it could, else what went wrong.
inline QString ConnectsAgain() {
    WorkerRig rig;
    if (!rig.open({QStringLiteral("--no-pace")})) return QStringLiteral("port not opened");
    if (!rig.run(cmdReadVersion)) return QStringLiteral("version read did not end");
    if (rig.owner.codes() != QList<int>{ntPortOpened, ntVersionRead})
        return QStringLiteral("notifications: %1").arg(rig.owner.codes().size());
    if (rig.owner.last().version != kHealthyVersion)
        return QStringLiteral("version ") + rig.owner.last().version;
    if (!rig.disconnect()) return QStringLiteral("disconnect did not end");
    return {};
}
