// How long a speed detection takes: from the write of cmdDetectSpeed to the arrival of
// ntSpeedDetected, against a simulator that paces every byte at the line's speed, for each
// speed the module runs at and each speed the port starts at. After a failed connection the
// starting speed is left out; on request (the connection dialog, "ulvarn-cli detect") all
// four are tried. A module that answers at no speed is the worst case.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "device/COMThreadUnit.h"
#include "device/LineSpeeds.h"
#include "support/NotificationRecorder.h"
#include "support/SimProcess.h"

namespace {

constexpr int kRuns = 5;

struct Figures {
    double medianMs = -1;
    double worstMs = -1;
    int found = -1;  // the speed the last run found
};

// kRuns detections on a port opened at startSpeed; each on a worker of its own, released with
// the program's disconnect as the dialog and the tool release theirs.
Figures Measure(const QStringList& simArgs, int startSpeed, int skipSpeed) {
    SimProcess sim(simArgs);
    Figures figures;
    if (!sim.start()) return figures;
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        NotificationRecorder owner;
        auto worker =
            std::make_unique<TCOMThread>(owner.handle(), sim.portName(), startSpeed, true);
        if (!owner.waitFor(ntPortOpened, 5000)) return figures;
        QElapsedTimer clock;
        clock.start();
        worker->Give(WorkerCommand::detectSpeed(skipSpeed));
        if (!owner.waitFor(ntSpeedDetected, 10000)) return figures;
        times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        figures.found = owner.last().detectedSpeed;
        worker->Give(WorkerCommand::disconnect());
        worker->WaitFor(5000);
    }
    std::sort(times.begin(), times.end());
    figures.medianMs = times[times.size() / 2];
    figures.worstMs = times.back();
    return figures;
}

QStringList ModuleAt(int index) {
    return {QStringLiteral("--com"), QString::number(index)};
}

double g_worst = 0;
QString g_worstCase;

void Row(const char* label, int startSpeed, const Figures& f, const QString& what) {
    if (f.medianMs < 0) {
        std::printf("  %-28s %6d  failed to measure\n", label, startSpeed);
        return;
    }
    std::printf("  %-28s %6d %10.1f %10.1f %8d\n", label, startSpeed, f.medianMs, f.worstMs,
                f.found);
    if (f.worstMs > g_worst) {
        g_worst = f.worstMs;
        g_worstCase = what;
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::printf(
        "speed detection, paced simulator, %d runs per row (ms from the command to "
        "the result)\n\n",
        kRuns);
    std::printf("  %-28s %6s %10s %10s %8s\n", "module", "start", "median", "worst", "found");

    std::printf("after a failed connection (the starting speed left out):\n");
    for (std::size_t m = 0; m < kLineSpeeds.size(); ++m) {
        for (const int start : kLineSpeeds) {
            if (start == kLineSpeeds[m]) continue;
            const QByteArray label = QByteArray::number(kLineSpeeds[m]);
            Row(label.constData(), start, Measure(ModuleAt(static_cast<int>(m)), start, start),
                QStringLiteral("module %1, start %2").arg(kLineSpeeds[m]).arg(start));
        }
    }
    std::printf("on request (all four tried; opened at %d):\n", kFirmwareSpeed);
    for (std::size_t m = 0; m < kLineSpeeds.size(); ++m) {
        const QByteArray label = QByteArray::number(kLineSpeeds[m]);
        Row(label.constData(), kFirmwareSpeed,
            Measure(ModuleAt(static_cast<int>(m)), kFirmwareSpeed, 0),
            QStringLiteral("module %1, on request").arg(kLineSpeeds[m]));
    }
    std::printf("no speed answers:\n");
    Row("silent, after a failure", 9600, Measure({QStringLiteral("--silent")}, 9600, 9600),
        QStringLiteral("silent module, after a failure"));
    Row("silent, on request", kFirmwareSpeed,
        Measure({QStringLiteral("--silent")}, kFirmwareSpeed, 0),
        QStringLiteral("silent module, on request"));

    std::printf("\nworst: %.1f ms (%s); goal 1500 ms\n", g_worst, qPrintable(g_worstCase));
    return 0;
}
