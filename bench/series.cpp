// The bench of modules against 1, 4, 8 and 16 simulators pacing every byte at 19200 baud, with
// the protocol's waits: how long N modules take next to one (the lines are independent, so
// the program must not serialise them: goal at most 1.1 × the time of one), for the settings
// alone and with an upload first; how late the event loop that drives every row runs meanwhile
// (a 5 ms timer's lateness; goal under 50 ms at 16), and how much memory each adapter costs
// (VmRSS at its highest during the run against before it; goal under 2 MiB), with a history
// as full as it gets. Figures only.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "support/SeriesRig.h"

namespace {

constexpr int kTickMs = 5;

qint64 RssKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

struct Run {
    bool ok = false;
    double seconds = 0;
    double worstLateMs = 0;
    double lateP99Ms = 0;
    double rssGrowthKiB = 0;
};

Run RunBench(int modules, bool flash, const QStringList& image, const QString& history) {
    Run run;
    SeriesRig rig;
    rig.setup.timing = kProtocolTiming;
    rig.setup.historyFolder = history;
    if (flash) rig.setup.blockLines = image;
    for (int i = 0; i < modules; ++i) {
        if (!rig.addSim({"--erase-ms", "0"})) {
            std::fprintf(stderr, "a simulator did not start\n");
            return run;
        }
    }
    const qint64 before = RssKiB();
    qint64 highest = before;
    std::vector<double> late;
    QElapsedTimer tick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        late.push_back(std::max(0.0, tick.nsecsElapsed() / 1e6 - kTickMs));
        tick.restart();
        highest = std::max(highest, RssKiB());
    });
    rig.makeBench();
    QElapsedTimer clock;
    clock.start();
    tick.start();
    ticker.start(kTickMs);
    run.ok = rig.runToEnd(600000);
    run.seconds = clock.nsecsElapsed() / 1e9;
    ticker.stop();
    if (run.ok && rig.bench->done() != modules) {
        std::fprintf(stderr, "%d of %d modules passed\n", rig.bench->done(), modules);
        run.ok = false;
    }
    std::sort(late.begin(), late.end());
    if (!late.empty()) {
        run.worstLateMs = late.back();
        run.lateP99Ms = late[std::min(late.size() - 1, late.size() * 99 / 100)];
    }
    run.rssGrowthKiB = double(highest - before);
    return run;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const SeriesImage image = PrepareSeriesImage(true);
    if (!image.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(image.error));
        return 1;
    }
    // A history as full as a working bench keeps it: each record the modules add makes the
    // oldest go, as in use.
    QTemporaryDir folder;
    const QString history = folder.filePath(QStringLiteral("history"));
    SettingsHistory full(history);
    const QDateTime start = QDateTime::currentDateTime().addDays(-30);
    for (int i = 0; i < SettingsHistory::kDefaultLimit; ++i)
        full.Record(HistoryEvent::Read, QStringLiteral("ttyUSB0"), QStringLiteral("VER 02.001.033"),
                    DeviceSettings::Defaults(), start.addSecs(i));
    std::printf(
        "| job | N | time | N modules / one | loop late, worst | 99%% | memory per adapter |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const bool flash : {false, true}) {
        double one = 0;
        for (const int n : {1, 4, 8, 16}) {
            const Run run = RunBench(n, flash, image.blockLines, history);
            if (!run.ok) {
                std::printf("| %s | %d | failed |  |  |  |  |\n",
                            flash ? "upload + settings" : "settings", n);
                continue;
            }
            if (n == 1) one = run.seconds;
            std::printf("| %s | %d | %.2f s | %.3f | %.1f ms | %.1f ms | %.0f KiB |\n",
                        flash ? "upload + settings" : "settings", n, run.seconds,
                        one > 0 ? run.seconds / one : 0.0, run.worstLateMs, run.lateP99Ms,
                        run.rssGrowthKiB / n);
            std::fflush(stdout);
        }
    }
    return 0;
}
