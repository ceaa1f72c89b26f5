// Replies of odd shape: far more than one read delivers, and "ok" in the wrong case, through
// the real worker and the module simulator on a pseudo-terminal.
#include <QTest>

#include "FaultRig.h"

using namespace fault;

class tst_fault_worker_replies : public QObject {
    Q_OBJECT

private slots:
    void floodBeyondOneRead_everyByteReachesTheReply();
    void lowerCaseOkOnly_failsAfterRetries_bootloaderTakesAnyByte();
};

void tst_fault_worker_replies::floodBeyondOneRead_everyByteReachesTheReply() {
    constexpr int kNoise = 40000;  // one read delivers at most 32768 bytes
    WorkerRig rig;
    QVERIFY(rig.open({"--no-pace", "--delay", "500"}));
    rig.worker->setCommand(cmdReadVersion);
    QVERIFY(rig.sim->waitForReceived(1, 2000));
    QVERIFY(rig.sim->control(QStringLiteral("flood %1").arg(kNoise)));
    QVERIFY(rig.idle(2 * kAttemptMs + kSlackMs));

    QCOMPARE(rig.owner.codes(), (QList<int>{ntPortOpened, ntVersionRead}));
    QCOMPARE(rig.sim->received(), (QStringList{"+sp", "+v"}));
    const QString version = rig.worker->DevVer();
    QCOMPARE(version.size(), kNoise + kHealthyVersion.size());
    QVERIFY(version.endsWith(kHealthyVersion));
    QVERIFY(rig.log.withMark(kMarkTimeout).isEmpty());
    const QList<LogEntry> replies = rig.log.withMark(kMarkReply);
    QCOMPARE(replies.size(), 2);
    QCOMPARE(replies.last().text, version + QStringLiteral("OK"));

    // The line is clean again: the next command reads the version alone.
    QVERIFY(rig.sim->control("delay 0"));
    QVERIFY(rig.run(cmdReadVersion, 10000));
    QCOMPARE(rig.worker->DevVer(), kHealthyVersion);

    QVERIFY(rig.disconnect());
    QCOMPARE(ConnectsAgain(), QString());
}

void tst_fault_worker_replies::lowerCaseOkOnly_failsAfterRetries_bootloaderTakesAnyByte() {
    WorkerRig rig;
    QVERIFY(rig.open({"--no-pace", "--lower-ok"}));
    qint64 elapsed = 0;
    QVERIFY(rig.run(cmdReadVersion, kFailingTransactionMs + kAttemptMs, &elapsed));

    QCOMPARE(rig.owner.codes(), (QList<int>{ntPortOpened, ntExchangeError}));
    QCOMPARE(rig.sim->received(), QStringList(kAttempts, QStringLiteral("+sp")));
    const QList<LogEntry> timedOut = rig.log.withMark(kMarkTimeout);
    QCOMPARE(timedOut.size(), kAttempts);
    for (const LogEntry& entry : timedOut) QCOMPARE(entry.text, QString("\r\nok\r\n"));
    QVERIFY(rig.log.withMark(kMarkReply).isEmpty());
    QVERIFY2(elapsed < kFailingTransactionMs, qPrintable(QString::number(elapsed)));

    QVERIFY(rig.run(cmdBootloader, 2000));
    QCOMPARE(rig.upload.codes(), QList<int>{ntBootOk});
    QCOMPARE(rig.sim->received().constLast(), QStringLiteral("+BL"));

    QVERIFY(rig.disconnect());
    QCOMPARE(ConnectsAgain(), QString());
}

QTEST_GUILESS_MAIN(tst_fault_worker_replies)
#include "tst_fault_worker_replies.moc"
