// Lines the module does not answer, as on a cable that loses them: the worker repeats each
// line up to three times, through the real worker and the module simulator.
#include <QMap>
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

// A lost answer cannot be told from one that is still to come (a module just past the time-out
// on every send looks the same), so the answer a repeat is owed stays owed: the next line's
// first sends pay it, and that line takes one wait more for each answer lost. Never an answer
// of another line: every value is the module's. A module silent for a whole transaction owes
// nothing more, and the line is in step again.
void tst_fault_worker_drop::firstRepliesDropped() {
    QFETCH(int, dropped);
    QFETCH(int, code);
    WorkerRig rig;
    QVERIFY(rig.open({"--no-pace", "--drop", QString::number(dropped)}));

    const ExchangeTiming& timing = rig.timing;
    // A wait for each answer lost and one for each answer its repeats are owed.
    const int waits = code == ntVersionRead ? 2 * dropped : timing.attempts;
    qint64 elapsed = 0;
    QVERIFY(rig.run(cmdReadVersion, (waits + 1) * timing.replyMs + kSlackMs, &elapsed));
    QCOMPARE(rig.owner.codes(), (QList<int>{ntPortOpened, code}));
    QStringList lines(std::min(dropped + 1, timing.attempts), QStringLiteral("+sp"));
    if (code == ntVersionRead) lines << QStringList(dropped + 1, QStringLiteral("+v"));
    QCOMPARE(rig.sim->received(), lines);
    QCOMPARE(rig.log.withMark(kMarkTimeout).size(), waits);
    QVERIFY2(elapsed < (waits + 1) * timing.replyMs, qPrintable(QString::number(elapsed)));
    if (code == ntVersionRead) QCOMPARE(rig.worker->DevVer(), kHealthyVersion);

    // The same worker goes on with the next command, its values the module's.
    rig.owner.clear();
    rig.worker->setVerBef33(false);
    QVERIFY(rig.run(cmdReadSettings, FailingTransactionMs(timing) * 3));
    QCOMPARE(rig.owner.codes(), QList<int>{ntSettingsRead});
    const QMap<QString, QString> state = rig.sim->state();
    QCOMPARE(rig.worker->StrPar(), state.value("par"));
    QCOMPARE(rig.worker->StrCom(), state.value("com"));
    QCOMPARE(rig.worker->StrHS(), state.value("hs"));

    // After a whole transaction of silence each line gets its answer at once.
    QVERIFY(rig.sim->control("silent 1"));
    QVERIFY(rig.run(cmdReadVersion, FailingTransactionMs(timing)));
    QVERIFY(rig.sim->control("silent 0"));
    const qsizetype sentBefore = rig.sim->received().size();
    rig.log.take();
    rig.owner.clear();
    QVERIFY(rig.run(cmdReadVersion));
    QCOMPARE(rig.owner.codes(), QList<int>{ntVersionRead});
    QCOMPARE(rig.sim->received().mid(sentBefore), (QStringList{"+sp", "+v"}));
    QVERIFY(rig.log.withMark(kMarkTimeout).isEmpty());
    QVERIFY(rig.log.withMark(kMarkStale).isEmpty());

    QVERIFY(rig.disconnect());
    QCOMPARE(ConnectsAgain(), QString());
}

QTEST_GUILESS_MAIN(tst_fault_worker_drop)
#include "tst_fault_worker_drop.moc"
