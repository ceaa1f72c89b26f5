// How much the worker adds to the line's own time: a series of cmdReadSettings against a
// simulator that answers at once but paces every byte at 19200 baud. For each command it
// prints the time from the write of Command to the notification's arrival next to the time
// the bytes themselves need on the wire. A worker that slept fixed 50 ms steps would show
// 50-150 ms of difference per command; one that wakes on bytes shows a few.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "device/COMThreadUnit.h"
#include "support/LogRecorder.h"
#include "support/NotificationRecorder.h"
#include "support/TestTiming.h"
#include "support/WorkerRig.h"

namespace {

constexpr int kSpeed = 19200;
constexpr int kCommands = 20;
constexpr int kBitsPerByte = 10;

// Bytes of the replies logged since the last call, up to their "OK", as the simulator frames
// them: CR LF, the value, CR LF, "OK". The worker has logged each reply without CR and LF, "OK"
// still in it.
int TakeReplyBytes(LogRecorder& log) {
    int bytes = 0;
    for (const LogEntry& entry : log.take()) {
        if (entry.mark != QLatin1String(kMarkReply)) continue;
        bytes += static_cast<int>(entry.text.size()) + (entry.text == QLatin1String("OK") ? 2 : 4);
    }
    return bytes;
}

// Runs the event loop until the recorder gets code; the time of its arrival in ns since
// clock started, or -1 when it did not come within timeoutMs.
qint64 WaitForCode(NotificationRecorder& recorder, int code, const QElapsedTimer& clock,
                   int timeoutMs) {
    QEventLoop loop;
    qint64 arrived = -1;
    QObject::connect(&recorder, &NotificationRecorder::received, &loop, [&](int got) {
        if (got != code) return;
        arrived = clock.nsecsElapsed();
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return arrived;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The program as it runs: the protocol's waits.
    WorkerRig rig;
    rig.timing = kProtocolTiming;
    if (!rig.open({"--turnaround-ms", "0"}, kSpeed)) {
        std::fprintf(stderr, "the simulator did not start or its port did not open\n");
        return 1;
    }
    TCOMThread& worker = *rig.worker;
    worker.setVerBef33(false);
    QElapsedTimer clock;
    clock.start();

    const int sentBytes = 3 * 3;  // "+p", "+r", "+h", each with CR
    std::printf("cmdReadSettings at %d baud, paced simulator, turnaround 0 ms\n", kSpeed);
    std::printf("%4s %12s %12s %12s\n", "n", "command ms", "wire ms", "extra ms");
    double sum = 0;
    double worst = 0;
    for (int i = 1; i <= kCommands; ++i) {
        const qint64 start = clock.nsecsElapsed();
        worker.Give(WorkerCommand::readSettings());
        const qint64 arrived =
            WaitForCode(rig.owner, ntSettingsRead, clock, FailingTransactionMs(rig.timing));
        if (arrived < 0) {
            std::fprintf(stderr, "command %d: no ntSettingsRead\n", i);
            return 1;
        }
        const double commandMs = (arrived - start) / 1e6;
        const int bytes = sentBytes + TakeReplyBytes(rig.log);
        const double wireMs = bytes * kBitsPerByte * 1000.0 / kSpeed;
        const double extra = commandMs - wireMs;
        sum += extra;
        worst = std::max(worst, extra);
        std::printf("%4d %12.2f %12.2f %12.2f\n", i, commandMs, wireMs, extra);
    }
    std::printf("extra over the wire time: mean %.2f ms, max %.2f ms\n", sum / kCommands, worst);

    rig.disconnect();
    return 0;
}
