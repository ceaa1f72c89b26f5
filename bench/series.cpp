// The bench of modules against 1, 4, 8 and 16 simulators pacing every byte at 19200 baud, with
// the protocol's waits: how long N modules take next to one (the lines are independent, so
// the program must not serialise them: goal at most 1.1 × the time of one), for the settings
// alone and with an upload first; how late the event loop that drives every row runs meanwhile
// (a 5 ms timer's lateness; goal under 50 ms at 16), and how much memory each adapter costs
// (VmRSS at its highest during the run against before it; goal under 2 MiB), with a history
// as full as it gets. Then 1 and 16 through the bench window itself (offscreen, its history
// empty), whose rows redraw as they go: how late its event loop runs. Figures only; --window
// runs the window's alone.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "support/FarSettings.h"
#include "support/SeriesRig.h"
#include "support/window/ScriptedPrompts.h"
#include "ui/window/SeriesFormUnit.h"
#include "ui_SeriesFormUnit.h"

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

// A 5 ms timer's lateness and the highest memory while it runs.
struct LoopWatch {
    LoopWatch() {
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [this] {
            late.push_back(std::max(0.0, tick.nsecsElapsed() / 1e6 - kTickMs));
            tick.restart();
            highest = std::max(highest, RssKiB());
        });
    }
    void start() {
        before = highest = RssKiB();
        tick.start();
        ticker.start(kTickMs);
    }
    void stopInto(Run& run, int modules) {
        ticker.stop();
        std::sort(late.begin(), late.end());
        if (!late.empty()) {
            run.worstLateMs = late.back();
            run.lateP99Ms = late[std::min(late.size() - 1, late.size() * 99 / 100)];
        }
        run.rssGrowthKiB = double(highest - before) / modules;
    }
    qint64 before = 0;
    qint64 highest = 0;
    std::vector<double> late;
    QElapsedTimer tick;
    QTimer ticker;
};

// Runs the event loop freely until ready() holds. QTest::qWaitFor sleeps 10 ms between its
// looks, and a row waiting for its next block would pay that sleep on every block.
bool RunUntil(const std::function<bool()>& ready, int timeoutMs) {
    QEventLoop loop;
    QTimer look;
    look.callOnTimeout([&] {
        if (ready()) loop.quit();
    });
    look.start(20);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!ready()) loop.exec();
    return ready();
}

// The bench window with a row ticked per simulator, started as the operator starts it; ends
// once every module has its line in the report.
Run RunWindow(int modules, bool flash) {
    Run run;
    SeriesRig rig;  // its simulators
    for (int i = 0; i < modules; ++i) {
        if (!rig.addSim({"--erase-ms", "0"})) {
            std::fprintf(stderr, "a simulator did not start\n");
            return run;
        }
    }
    ScriptedPrompts prompts;  // the flash's question answered Yes
    TSeriesForm window([] { return FarFromDefaults(); });
    window.setExchangeTiming(kProtocolTiming);
    window.show();
    window.refreshPorts();
    for (const auto& sim : rig.sims) {
        SeriesRowView* view = window.rowView(sim->portName());
        if (!view) {
            std::fprintf(stderr, "the window lists no %s\n", qPrintable(sim->portName()));
            return run;
        }
        view->findChild<QCheckBox*>(QStringLiteral("Tick"))->setChecked(true);
    }
    window.form()->CBImage->setCurrentIndex(flash ? 1 : 0);
    LoopWatch watch;
    QElapsedTimer clock;
    watch.start();
    clock.start();
    window.form()->BtnStart->click();
    run.ok = window.bench() &&
             RunUntil([&] { return window.bench()->records().size() == modules; }, 600000);
    run.seconds = clock.nsecsElapsed() / 1e9;
    watch.stopInto(run, modules);
    if (run.ok && window.bench()->done() != modules) {
        std::fprintf(stderr, "%d of %d modules passed\n", window.bench()->done(), modules);
        run.ok = false;
    }
    bool stopped = false;
    window.stopForExit([&] { stopped = true; });
    if (!RunUntil([&] { return stopped; }, 60000)) std::fprintf(stderr, "the rows did not stop\n");
    return run;
}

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
    LoopWatch watch;
    rig.makeBench();
    QElapsedTimer clock;
    watch.start();
    clock.start();
    run.ok = rig.runToEnd(600000);
    run.seconds = clock.nsecsElapsed() / 1e9;
    watch.stopInto(run, modules);
    if (run.ok && rig.bench->done() != modules) {
        std::fprintf(stderr, "%d of %d modules passed\n", rig.bench->done(), modules);
        run.ok = false;
    }
    return run;
}

// A table row; the first run of a kind (one module) is what the others are measured against.
void PrintRow(const Run& run, bool flash, int modules, double& one) {
    const char* kind = flash ? "upload + settings" : "settings";
    if (!run.ok) {
        std::printf("| %s | %d | failed |  |  |  |  |\n", kind, modules);
        return;
    }
    if (modules == 1) one = run.seconds;
    std::printf("| %s | %d | %.2f s | %.3f | %.1f ms | %.1f ms | %.0f KiB |\n", kind, modules,
                run.seconds, one > 0 ? run.seconds / one : 0.0, run.worstLateMs, run.lateP99Ms,
                run.rssGrowthKiB);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
    // The window keeps its history and report in the data folder: a folder of the run's own.
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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
    // --window: the window's figures alone.
    const bool windowOnly = app.arguments().contains(QStringLiteral("--window"));
    if (!windowOnly)
        std::printf(
            "| job | N | time | N modules / one | loop late, worst | 99%% | memory per adapter "
            "|\n");
    if (!windowOnly) std::printf("|---|---|---|---|---|---|---|\n");
    for (const bool flash : {false, true}) {
        if (windowOnly) break;
        double one = 0;
        for (const int n : {1, 4, 8, 16}) {
            PrintRow(RunBench(n, flash, image.blockLines, history), flash, n, one);
        }
    }
    std::printf(
        "\n| the window | N | time | N modules / one | loop late, worst | 99%% | memory per "
        "adapter |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const bool flash : {false, true}) {
        double one = 0;
        for (const int n : {1, 16}) {
            PrintRow(RunWindow(n, flash), flash, n, one);
        }
    }
    return 0;
}
