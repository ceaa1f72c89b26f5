// A bench of modules over simulators, as the series' tests, the fault table and the benchmark
// use it: a simulator per adapter, the bench's history and day report in a folder of the test's
// own, the profile far from every default, and the worker's short timing with short probes.
//
//     SeriesRig rig;
//     SimProcess* sim = rig.addSim({"--no-pace"});
//     rig.makeBench();
//     QVERIFY(rig.runToEnd());
#pragma once

#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "device/DeviceStrings.h"
#include "settings/DeviceCodec.h"
#include "settings/SettingsHistory.h"
#include "support/FarSettings.h"
#include "support/SimProcess.h"
#include "support/TestTiming.h"
#include "ui/SeriesBench.h"

// kShortTiming with probes of 60 ms: a row waiting for its next module looks every 180 ms and
// takes a module for gone after 600 ms of silence.
inline constexpr ExchangeTiming kSeriesTiming{4, 1000, 200, 100, 50, 60};

// A module's course at kSeriesTiming ends within this, a failing one included: a connection
// that waits out its attempts, a detection, an upload of the embedded image unpaced.
inline constexpr int kModuleMs = 3 * FailingTransactionMs(kSeriesTiming) + 30000;

// The simulator's settings strings for the profile in the generation.
inline QMap<QString, QString> ProfileState(bool verBef33) {
    const DeviceStrings strings = EncodeSettings(FarFromDefaults(), verBef33);
    QMap<QString, QString> state{{"par", strings.StrPar}, {"com", strings.StrCom}};
    if (!verBef33) state.insert("hs", strings.StrHS);
    return state;
}

class SeriesRig {
public:
    SeriesRig() {
        setup.profile = FarFromDefaults();
        setup.timing = kSeriesTiming;
        setup.historyFolder = dir.filePath(QStringLiteral("history"));
    }

    // A started simulator for one more adapter; nullptr when it did not start.
    SimProcess* addSim(const QStringList& args) {
        sims.push_back(std::make_unique<SimProcess>(args));
        return sims.back()->start() ? sims.back().get() : nullptr;
    }

    // The bench with a row per simulator, in the order added; labels counted from start.
    SeriesBench& makeBench(const QString& start = QStringLiteral("1")) {
        bench = std::make_unique<SeriesBench>(setup);
        bench->setDayReportFolder(dir.filePath(QStringLiteral("series")));
        if (!start.isEmpty()) bench->countLabelsFrom(start);
        for (const auto& sim : sims) bench->addRow(sim->portName());
        return *bench;
    }

    // Starts the bench and waits until every row has ended.
    bool runToEnd(int timeoutMs = kModuleMs) {
        QSignalSpy ended(bench.get(), &SeriesBench::finished);
        bench->start();
        return ended.wait(timeoutMs);
    }

    // The record of the port's module (the first one, or the n-th).
    const SeriesRecord* recordOf(const QString& port, int n = 0) const {
        for (const SeriesRecord& record : bench->records()) {
            if (record.adapter == port && n-- == 0) return &record;
        }
        return nullptr;
    }

    QList<HistoryEntry> history() const { return SettingsHistory(setup.historyFolder).List(); }

    QTemporaryDir dir;
    SeriesSetup setup;
    std::vector<std::unique_ptr<SimProcess>> sims;
    std::unique_ptr<SeriesBench> bench;  // last: its rows end before the simulators
};
