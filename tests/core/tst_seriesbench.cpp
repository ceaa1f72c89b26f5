// The bench of modules against simulators on real pseudo-terminals, several at once: each module
// gets the profile exactly, its former settings are kept as its labelled backup before anything
// is sent, and the report and the history hold every module; between modules a row waits for
// the next one without a line that changes a module, and starts by itself or by hand; a stop
// ends every row cleanly.
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "device/WorkerOwner.h"
#include "settings/IniFile.h"
#include "settings/SettingsFile.h"
#include "support/SeriesRig.h"
#include "support/TestFiles.h"
#include "support/WorkerRig.h"

namespace {

// The settings a history record holds.
DeviceSettings RecordedSettings(const QString& path) {
    QString port;
    DeviceSettings set = DeviceSettings::Defaults();
    LoadSettings(path, port, set);
    return set;
}

QList<HistoryEntry> EntriesOf(const QList<HistoryEntry>& all, HistoryEvent event,
                              const QString& port) {
    QList<HistoryEntry> found;
    for (const HistoryEntry& entry : all) {
        if (entry.event == event && entry.port == port) found << entry;
    }
    return found;
}

// The lines after the last "+rb" before index end, or all of them up to it.
QStringList LinesBetween(const QStringList& lines, qsizetype from, qsizetype to) {
    return lines.mid(from, to - from);
}

}  // namespace

class tst_seriesbench : public QObject {
    Q_OBJECT

private slots:
    void severalAdapters_eachModuleGetsTheProfile_backupFirst_reportAndHistoryHoldIt();
    void loop_moduleSwapped_nextStartsByItself_probesChangeNothing();
    void loop_adapterPulledAndPluggedBack_nextModuleStarts();
    void waiting_startByHand_runsTheModuleThere();
    void stop_duringUpload_blockAnsweredThenRbAndPortClosed();
    void stop_whileWaiting_noLineToTheModule();
};

void tst_seriesbench::
    severalAdapters_eachModuleGetsTheProfile_backupFirst_reportAndHistoryHoldIt() {
    SeriesRig rig;
    struct Module {
        QStringList args;
        DeviceStrings former;
        bool older;
    };
    const Module modules[] = {
        {{"--par", "0010121", "--hs", "ABC"}, {"3", "0010121", "ABC"}, false},
        {{"--version", "VER 02.001.032", "--par", "30111141"}, {"3", "30111141", ""}, true},
        {{}, {"3", "1020321", "222"}, false},
    };
    for (const Module& module : modules)
        QVERIFY(rig.addSim(QStringList{"--no-pace"} + module.args));
    rig.makeBench(QStringLiteral("A-08"));
    QVERIFY(rig.runToEnd());

    QCOMPARE(rig.bench->done(), 3);
    QCOMPARE(rig.bench->failed(), 0);
    QStringList labels;
    const QList<HistoryEntry> history = rig.history();
    for (int i = 0; i < 3; ++i) {
        SimProcess& sim = *rig.sims[i];
        const bool older = modules[i].older;
        const QMap<QString, QString> state = sim.state();
        const QMap<QString, QString> wanted = ProfileState(older);
        for (auto it = wanted.begin(); it != wanted.end(); ++it)
            QCOMPARE(state.value(it.key()), it.value());
        const SeriesRecord* record = rig.recordOf(sim.portName());
        QVERIFY(record);
        QCOMPARE(record->outcome, SeriesSequence::Outcome::Passed);
        QVERIFY(record->cause.isEmpty());
        labels << record->label;

        // The backup: the former settings, labelled, kept before the write went out.
        const QList<HistoryEntry> backups =
            EntriesOf(history, HistoryEvent::Backup, sim.portName());
        const QList<HistoryEntry> writes = EntriesOf(history, HistoryEvent::Write, sim.portName());
        QCOMPARE(backups.size(), 1);
        QCOMPARE(writes.size(), 1);
        QCOMPARE(backups.first().label, record->label);
        QCOMPARE(writes.first().label, record->label);
        QCOMPARE(record->backup, backups.first().path);
        QVERIFY(backups.first().time <= writes.first().time);
        DeviceSettings former = DeviceSettings::Defaults();
        QVERIFY(DecodeSettings(modules[i].former, older, former).ok());
        QCOMPARE(RecordedSettings(backups.first().path), former);
        QCOMPARE(record->settingsBefore, SettingsBeforeText(former, older));
        QCOMPARE(RecordedSettings(writes.first().path), FarFromDefaults());
        QCOMPARE(EntriesOf(history, HistoryEvent::Log, sim.portName()).size(), 1);
        // The module's exchange ends with the program's disconnect.
        QCOMPARE(sim.received().last(), QStringLiteral("+rb"));
    }
    labels.sort();
    QCOMPARE(labels, (QStringList{"A-08", "A-09", "A-10"}));
    for (SeriesRow* row : rig.bench->rows()) QCOMPARE(row->phase(), SeriesRow::Phase::Finished);

    // The day's report: the header and the three modules in the order they ended.
    const QByteArray report =
        ReadAll(rig.bench->dayReport().pathOf(rig.bench->records().first().time.date()));
    QCOMPARE(report, SeriesReportCsv(rig.bench->records()));
}

// The operator takes the module off (it falls silent) and plugs in another one: the row starts
// again by itself. While it waits, the module gets nothing but "+sp" and "+v".
void tst_seriesbench::loop_moduleSwapped_nextStartsByItself_probesChangeNothing() {
    SeriesRig rig;
    rig.setup.loop = true;
    // The module stays at the line's speed after its "+rb": what it hears reads as lines.
    rig.setup.profile.SpeedCB.setIndex(3);
    SimProcess* sim = rig.addSim({"--no-pace", "--par", "0010121"});
    QVERIFY(sim);
    rig.makeBench(QStringLiteral("5"));
    SeriesRow* row = rig.bench->rows().first();
    QSignalSpy waiting(row, &SeriesRow::waitingForNext);
    QSignalSpy gone(row, &SeriesRow::moduleGone);
    QSignalSpy finished(row, &SeriesRow::moduleFinished);
    rig.bench->start();
    QVERIFY(waiting.wait(kModuleMs));
    QCOMPARE(row->phase(), SeriesRow::Phase::Waiting);
    const qsizetype firstDone = sim->received().lastIndexOf("+rb");
    QVERIFY(firstDone > 0);
    // Still there: probes go on, and the row keeps waiting.
    QVERIFY(sim->waitForReceived(int(firstDone) + 5, 5000));
    QCOMPARE(row->phase(), SeriesRow::Phase::Waiting);
    QVERIFY(gone.isEmpty());

    QVERIFY(sim->control("silent 1"));
    QVERIFY(gone.wait(5000));
    QVERIFY(sim->control("par 1111111"));
    QVERIFY(sim->control("hs 222"));
    QVERIFY(sim->control("silent 0"));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, kModuleMs);
    QTRY_COMPARE_WITH_TIMEOUT(waiting.size(), 2, kModuleMs);

    const QStringList lines = sim->received();
    const qsizetype secondRead = lines.indexOf("+p", int(firstDone));
    QVERIFY(secondRead > firstDone);
    for (const QString& line : LinesBetween(lines, firstDone + 1, secondRead)) {
        QVERIFY2(line == u"+sp" || line == u"+v", qPrintable(line));
    }
    const SeriesRecord* second = rig.recordOf(sim->portName(), 1);
    QVERIFY(second);
    QCOMPARE(second->label, QStringLiteral("6"));
    QCOMPARE(second->outcome, SeriesSequence::Outcome::Passed);
    DeviceSettings former = DeviceSettings::Defaults();
    QVERIFY(DecodeSettings({"3", "1111111", "222"}, false, former).ok());
    QCOMPARE(RecordedSettings(second->backup), former);
    QCOMPARE(sim->state().value("par"), ProfileState(false).value("par"));
    rig.bench->stop();
}

// A USB adapter that powers its module: pulled, the module is gone with it; plugged back with
// another module, the row starts again.
void tst_seriesbench::loop_adapterPulledAndPluggedBack_nextModuleStarts() {
    SeriesRig rig;
    rig.setup.loop = true;
    const QString name = QStringLiteral("ttyULVS%1").arg(QCoreApplication::applicationPid());
    QVERIFY(rig.addSim({"--no-pace", "--name", name}));
    rig.makeBench();
    SeriesRow* row = rig.bench->rows().first();
    QSignalSpy waiting(row, &SeriesRow::waitingForNext);
    QSignalSpy gone(row, &SeriesRow::moduleGone);
    QSignalSpy finished(row, &SeriesRow::moduleFinished);
    rig.bench->start();
    QVERIFY(waiting.wait(kModuleMs));
    QVERIFY(rig.sims.front()->control("vanish-after-lines 0"));
    // The probe may find the port gone while the control line is still being answered.
    QTRY_VERIFY_WITH_TIMEOUT(!gone.isEmpty(), 5000);
    rig.sims.front()->stop();
    QVERIFY(rig.addSim({"--no-pace", "--name", name, "--version", "VER 02.001.032"}));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, kModuleMs);
    const SeriesRecord* second = rig.recordOf(name, 1);
    QVERIFY(second);
    QCOMPARE(second->outcome, SeriesSequence::Outcome::Passed);
    QCOMPARE(second->version, QStringLiteral("VER 02.001.032"));
    QCOMPARE(rig.sims.back()->state().value("par"), ProfileState(true).value("par"));
    rig.bench->stop();
}

// Enter or the row's button: the module that is there gets its course without waiting for a
// swap.
void tst_seriesbench::waiting_startByHand_runsTheModuleThere() {
    SeriesRig rig;
    rig.setup.loop = true;
    QVERIFY(rig.addSim({"--no-pace"}));
    rig.makeBench();
    SeriesRow* row = rig.bench->rows().first();
    QSignalSpy waiting(row, &SeriesRow::waitingForNext);
    QSignalSpy finished(row, &SeriesRow::moduleFinished);
    rig.bench->start();
    QVERIFY(waiting.wait(kModuleMs));
    row->start();
    QCOMPARE(row->phase(), SeriesRow::Phase::Working);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, kModuleMs);
    QCOMPARE(rig.bench->done(), 2);
    QCOMPARE(rig.recordOf(rig.sims.front()->portName(), 1)->label, QStringLiteral("2"));
    rig.bench->stop();
}

// Stop during an upload: the block on the line is answered, no other goes, the module gets its
// "+rb" and the port is closed; the report says how far the upload got and how to recover.
void tst_seriesbench::stop_duringUpload_blockAnsweredThenRbAndPortClosed() {
    SeriesRig rig;
    const SeriesImage image = PrepareSeriesImage(true);
    QVERIFY(image.ok());
    rig.setup.blockLines = image.blockLines;
    // At the line's own pace, so that the stop finds a block on the line.
    SimProcess* sim = rig.addSim({"--version", "VER 02.001.032"});
    QVERIFY(sim);
    rig.makeBench();
    SeriesRow* row = rig.bench->rows().first();
    QSignalSpy stopped(rig.bench.get(), &SeriesBench::stopped);
    connect(row, &SeriesRow::progress, this, [&](int position) {
        if (position == 10) QTimer::singleShot(0, rig.bench.get(), [&] { rig.bench->stop(); });
    });
    rig.bench->start();
    QVERIFY(stopped.wait(kModuleMs));
    QCOMPARE(row->phase(), SeriesRow::Phase::Stopped);

    const QStringList lines = sim->received();
    QCOMPARE(lines.last(), QStringLiteral("+rb"));
    const qsizetype blocks = std::count_if(lines.begin(), lines.end(),
                                           [](const QString& l) { return l.startsWith("+W"); });
    const SeriesRecord* record = rig.recordOf(sim->portName());
    QVERIFY(record);
    QCOMPARE(record->outcome, SeriesSequence::Outcome::Stopped);
    QVERIFY2(record->cause.contains(QStringLiteral("записано блоков %1 из %2, блок 0 не записан")
                                        .arg(blocks)
                                        .arg(image.blockLines.size())),
             qPrintable(QString::number(blocks) + " on the line: " + record->cause));
    QVERIFY(record->cause.contains("ulvarn-cli flash --recover --port " + sim->portName()));
    QCOMPARE(sim->state().value("mode"), QStringLiteral("boot"));
    // Closed: another owner opens it.
    WorkerOwner owner;
    QSignalSpy notified(&owner, &WorkerOwner::notified);
    owner.setTiming(kSeriesTiming);
    owner.start(sim->portName(), 19200);
    QVERIFY(notified.wait(kCommandMs));
    QCOMPARE(notified.first().first().value<DeviceNotice>().code, ntPortOpened);
    owner.retire(false);
    QSignalSpy released(&owner, &WorkerOwner::released);
    QVERIFY(released.wait(kCommandMs));
}

void tst_seriesbench::stop_whileWaiting_noLineToTheModule() {
    SeriesRig rig;
    rig.setup.loop = true;
    rig.setup.profile.SpeedCB.setIndex(3);
    SimProcess* sim = rig.addSim({"--no-pace"});
    QVERIFY(sim);
    rig.makeBench();
    SeriesRow* row = rig.bench->rows().first();
    QSignalSpy waiting(row, &SeriesRow::waitingForNext);
    QSignalSpy stopped(rig.bench.get(), &SeriesBench::stopped);
    rig.bench->start();
    QVERIFY(waiting.wait(kModuleMs));
    const qsizetype done = sim->received().lastIndexOf("+rb");
    QVERIFY(sim->waitForReceived(int(done) + 3, 5000));
    rig.bench->stop();
    QVERIFY(stopped.wait(kCommandMs));
    QCOMPARE(row->phase(), SeriesRow::Phase::Stopped);
    QCOMPARE(rig.bench->records().size(), 1);
    for (const QString& line : sim->received().mid(done + 1))
        QVERIFY2(line == u"+sp" || line == u"+v", qPrintable(line));
}

QTEST_GUILESS_MAIN(tst_seriesbench)
#include "tst_seriesbench.moc"
