// Lines the module does not answer, as on a cable that loses them: the worker repeats each
// line up to three times, through the real worker and the module simulator.
#include <QTest>

#include "support/WorkerRig.h"

class tst_fault_worker_drop : public QObject {
    Q_OBJECT

private slots:
    void firstRepliesDropped_data();
    void firstRepliesDropped();
};

void tst_fault_worker_drop::firstRepliesDropped_data() {
    QTest::addColumn<int>("dropped");
    QTest::addColumn<int>("code");
    QTest::newRow("1 dropped: second send answered") << 1 << int(ntVersionRead);
    QTest::newRow("2 dropped: third send answered") << 2 << int(ntVersionRead);
    QTest::newRow("3 dropped: last send answered") << 3 << int(ntVersionRead);
    QTest::newRow("4 dropped: every attempt lost") << 4 << int(ntExchangeError);
}

void tst_fault_worker_drop::firstRepliesDropped() {
    QFETCH(int, dropped);
    QFETCH(int, code);
    WorkerRig rig;
    QVERIFY(rig.open({"--no-pace", "--drop", QString::number(dropped)}));

    const ExchangeTiming& timing = rig.timing;
    qint64 elapsed = 0;
    QVERIFY(rig.run(cmdReadVersion, FailingTransactionMs(timing), &elapsed));
    QCOMPARE(rig.owner.codes(), (QList<int>{ntPortOpened, code}));
    const int sends = std::min(dropped + 1, timing.attempts);
    QStringList lines(sends, QStringLiteral("+sp"));
    if (code == ntVersionRead) lines << "+v";
    QCOMPARE(rig.sim->received(), lines);
    QCOMPARE(rig.log.withMark(kMarkTimeout).size(), dropped);
    // Each lost answer costs one wait, and only one: not a wait more.
    QVERIFY2(elapsed < (dropped + 1) * timing.replyMs, qPrintable(QString::number(elapsed)));
    if (code == ntVersionRead) QCOMPARE(rig.worker->DevVer(), kHealthyVersion);

    // The same worker goes on with the next command.
    rig.owner.clear();
    QVERIFY(rig.run(cmdReadVersion));
    QCOMPARE(rig.owner.codes(), QList<int>{ntVersionRead});
    QCOMPARE(rig.worker->DevVer(), kHealthyVersion);

    QVERIFY(rig.disconnect());
    QCOMPARE(ConnectsAgain(), QString());
}

QTEST_GUILESS_MAIN(tst_fault_worker_drop)
#include "tst_fault_worker_drop.moc"
