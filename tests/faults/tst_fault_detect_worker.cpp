// The worker's speed detection and the progress of a long reply wait, against the module
// simulator at each of its line speeds on a pseudo-terminal.
#include <QTest>

#include "device/LineSpeeds.h"
#include "support/Heartbeat.h"
#include "support/LogRecorder.h"
#include "support/TestText.h"
#include "support/WorkerRig.h"

namespace {

// How many "+sp" a detection sends before the module's speed answers, the skipped one left out.
int ProbesUntil(int moduleSpeed, int skipSpeed) {
    int probes = 0;
    for (const int speed : kDetectionOrder) {
        if (speed == skipSpeed) continue;
        ++probes;
        if (speed == moduleSpeed) break;
    }
    return probes;
}

}  // namespace

class tst_fault_detect_worker : public QObject {
    Q_OBJECT

private slots:
    void detect_findsModuleSpeed_andLeavesLineThere_data();
    void detect_findsModuleSpeed_andLeavesLineThere();
    void detect_noSpeedAnswers_reportsNone_data();
    void detect_noSpeedAnswers_reportsNone();
    void detect_deviceGone_stopsAndSaysSo();
    void detect_cutShortByDisconnect_postsNothing();
    void progress_followsAttemptsOfOneTransaction();
};

void tst_fault_detect_worker::detect_findsModuleSpeed_andLeavesLineThere_data() {
    QTest::addColumn<int>("moduleIndex");
    QTest::addColumn<int>("openSpeed");
    QTest::addColumn<int>("skipSpeed");
    // After a failed connection at another speed, which the detection leaves out.
    QTest::newRow("1200, failed at 19200") << 0 << 19200 << 19200;
    QTest::newRow("2400, failed at 1200") << 1 << 1200 << 1200;
    QTest::newRow("9600, failed at 2400") << 2 << 2400 << 2400;
    QTest::newRow("19200, failed at 9600") << 3 << 9600 << 9600;
    // On request every speed is tried, the one the port was opened at too.
    QTest::newRow("1200, all tried") << 0 << 19200 << 0;
    QTest::newRow("19200, all tried") << 3 << 19200 << 0;
}

void tst_fault_detect_worker::detect_findsModuleSpeed_andLeavesLineThere() {
    QFETCH(int, moduleIndex);
    QFETCH(int, openSpeed);
    QFETCH(int, skipSpeed);
    const int moduleSpeed = LineSpeedAt(moduleIndex);
    WorkerRig rig;
    QVERIFY(rig.open({"--no-pace", "--com", QString::number(moduleIndex)}, openSpeed));
    QVERIFY(rig.run(WorkerCommand::detectSpeed(skipSpeed), 5000));
    QCOMPARE(rig.owner.codes(), (QList<int>{ntPortOpened, ntSpeedDetected}));
    QCOMPARE(rig.worker->DetectedSpeed(), moduleSpeed);
    QCOMPARE(rig.owner.last().detectedSpeed, moduleSpeed);

    // One "+sp" per speed tried; only the last was heard as sent.
    const int probes = ProbesUntil(moduleSpeed, skipSpeed);
    QVERIFY(rig.sim->waitForReceived(probes, 2000));
    QStringList lines = rig.sim->received();
    QCOMPARE(lines.size(), probes);
    QCOMPARE(lines.last(), QStringLiteral("+sp"));
    for (int i = 0; i + 1 < probes; ++i) QVERIFY(lines[i] != QStringLiteral("+sp"));
    QCOMPARE(rig.log.withMark(kMarkLineSpeed).size(), probes);

    // The line stays at the speed found: the module hears what follows.
    QVERIFY(rig.run(cmdReadVersion, 5000));
    QCOMPARE(rig.owner.codes().last(), ntVersionRead);
    QCOMPARE(rig.worker->DevVer(), kHealthyVersion);
    QVERIFY(rig.disconnect());
    QVERIFY(rig.sim->waitForReceivedLine(QStringLiteral("+rb"), 2000));
}

void tst_fault_detect_worker::detect_noSpeedAnswers_reportsNone_data() {
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<int>("skipSpeed");
    QTest::addColumn<int>("probes");
    QTest::newRow("silent, all tried") << QStringList{"--no-pace", "--silent"} << 0 << 4;
    QTest::newRow("silent, one left out") << QStringList{"--no-pace", "--silent"} << 19200 << 3;
    // At its own speed the module answers, but never "OK".
    QTest::newRow("lower-case ok") << QStringList{"--no-pace", "--lower-ok"} << 0 << 4;
}

void tst_fault_detect_worker::detect_noSpeedAnswers_reportsNone() {
    QFETCH(QStringList, simArgs);
    QFETCH(int, skipSpeed);
    QFETCH(int, probes);
    WorkerRig rig;
    QVERIFY(rig.open(simArgs));
    QVERIFY(rig.run(WorkerCommand::detectSpeed(skipSpeed), 5000));
    QCOMPARE(rig.owner.codes(), (QList<int>{ntPortOpened, ntSpeedDetected}));
    QCOMPARE(rig.worker->DetectedSpeed(), 0);
    QVERIFY(!rig.worker->DeviceGone());
    QCOMPARE(rig.owner.last().detectedSpeed, 0);
    QVERIFY(rig.sim->waitForReceived(probes, 2000));
    QCOMPARE(rig.sim->received().size(), probes);
    QCOMPARE(rig.log.withMark(kMarkTimeout).size(), probes);
    QVERIFY(rig.disconnect());
}

void tst_fault_detect_worker::detect_deviceGone_stopsAndSaysSo() {
    WorkerRig rig;
    // The second probe pulls the adapter out.
    QVERIFY(rig.open({"--no-pace", "--com", "0", "--vanish-after-lines", "2"}));
    QVERIFY(rig.run(cmdDetectSpeed, 5000));
    QCOMPARE(rig.owner.codes(), (QList<int>{ntPortOpened, ntSpeedDetected}));
    QCOMPARE(rig.worker->DetectedSpeed(), 0);
    QVERIFY(rig.worker->DeviceGone());
    QCOMPARE(rig.worker->LastFailure(), ExchangeFailure::DeviceGone);
    QVERIFY(rig.owner.last().deviceGone);
    QCOMPARE(rig.owner.last().failure, ExchangeFailure::DeviceGone);
    // Nothing is sent to a device that has gone.
    QCOMPARE(rig.log.withMark(kMarkSent).size(), 2);
    QVERIFY(rig.disconnect());
}

void tst_fault_detect_worker::detect_cutShortByDisconnect_postsNothing() {
    WorkerRig rig;
    // Long probes, so the disconnect surely meets the detection running.
    rig.timing.probeMs = 5000;
    QVERIFY(rig.open({"--no-pace", "--silent"}));
    rig.worker->setCommand(cmdDetectSpeed);
    QVERIFY(rig.sim->waitForReceived(1, 5000));
    qint64 elapsed = 0;
    QVERIFY(rig.disconnect(&elapsed));
    QVERIFY2(elapsed < rig.timing.probeMs, qPrintable(QString::number(elapsed)));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(rig.owner.codes(), QList<int>{ntPortOpened});
    // The first probe, then straight to "+rb".
    QVERIFY(rig.sim->waitForReceivedLine(QStringLiteral("+rb"), 2000));
    QCOMPARE(rig.sim->received(), (QStringList{"+sp", "+rb"}));
}

void tst_fault_detect_worker::progress_followsAttemptsOfOneTransaction() {
    WorkerRig rig;
    rig.timing = {3, 600, 200, 100, 20};
    QVERIFY(rig.open({"--no-pace", "--silent"}));
    QCOMPARE(rig.worker->Progress().transaction, quint64(0));

    rig.worker->setCommand(cmdReadVersion);
    QVERIFY(QTest::qWaitFor([&] { return rig.worker->Progress().attempt == 1; }, 2000));
    const WaitProgress first = rig.worker->Progress();
    QVERIFY(first.transaction != 0);
    QCOMPARE(first.attempts, 3);
    QVERIFY(QTest::qWaitFor([&] { return rig.worker->Progress().attempt == 3; }, 3000));
    const WaitProgress third = rig.worker->Progress();
    // The same transaction, its wait counted from the first send.
    QCOMPARE(third.transaction, first.transaction);
    QVERIFY2(third.waitedMs >= 2 * rig.timing.replyMs, qPrintable(QString::number(third.waitedMs)));
    QVERIFY(rig.idle(5000));
    QCOMPARE(rig.owner.codes().last(), ntExchangeError);
    QCOMPARE(rig.worker->Progress().transaction, quint64(0));
    // The owner was told once the wait had lasted (in the second attempt), at the third, and
    // at its end: no poll of its own is needed.
    QList<int> told;
    for (const WaitProgress& progress : rig.owner.progress()) {
        told << progress.attempt;
        if (progress.transaction != 0) QCOMPARE(progress.transaction, first.transaction);
    }
    QCOMPARE(told, (QList<int>{2, 3, 0}));

    // The next transaction is told apart from the last.
    rig.worker->setCommand(cmdReadVersion);
    QVERIFY(QTest::qWaitFor([&] { return rig.worker->Progress().transaction != 0; }, 2000));
    QVERIFY(rig.worker->Progress().transaction != first.transaction);
    QVERIFY(rig.disconnect());
}

QTEST_MAIN(tst_fault_detect_worker)
#include "tst_fault_detect_worker.moc"
