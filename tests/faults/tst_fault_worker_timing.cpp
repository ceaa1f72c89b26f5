// Replies that come close to the worker's 5-second wait, on either side of it, through the
// real worker and the module simulator on a pseudo-terminal.
#include <QTest>

#include "FaultRig.h"

using namespace fault;

class tst_fault_worker_timing : public QObject {
    Q_OBJECT

private slots:
    void replyAfter4900ms_succeedsOnFirstAttempt();
    void replyAfter5100ms_completesSecondAttempt_duplicateAnswersALaterLine();
};

void tst_fault_worker_timing::replyAfter4900ms_succeedsOnFirstAttempt() {
    WorkerRig rig;
    QVERIFY(rig.open({"--no-pace", "--delay", "4900"}));
    qint64 elapsed = 0;
    QVERIFY(rig.run(cmdReadVersion, 2 * kAttemptMs + kSlackMs, &elapsed));

    QCOMPARE(rig.owner.codes(), (QList<int>{ntPortOpened, ntVersionRead}));
    QCOMPARE(rig.worker->DevVer(), kHealthyVersion);
    QCOMPARE(rig.sim->received(), (QStringList{"+sp", "+v"}));
    QVERIFY(rig.log.withMark(kMarkTimeout).isEmpty());
    QVERIFY2(elapsed < 2 * kAttemptMs + kSlackMs, qPrintable(QString::number(elapsed)));

    QVERIFY(rig.disconnect());
    QCOMPARE(ConnectsAgain(), QString());
}

// The module answers "+v" 5.1 s late, and answers its repetition too. The late "OK" completes
// the second attempt. The module answers in order, so the answer to the repetition comes
// next and, the port not being purged, is taken as the reply of the next line sent: from
// then on every line gets the answer to the line before it.
void tst_fault_worker_timing::replyAfter5100ms_completesSecondAttempt_duplicateAnswersALaterLine() {
    WorkerRig rig;
    QVERIFY(rig.open({"--no-pace", "--delay", "1000", "--par", "1020031", "--hs", "222"}));

    // "+sp" is answered after 1 s, the first "+v" after 5.1 s, its repetition after 2 s.
    rig.worker->setCommand(cmdReadVersion);
    QVERIFY(rig.sim->waitForReceived(1, 2000));
    QVERIFY(rig.sim->control("delay 5100"));
    QVERIFY(rig.sim->waitForReceived(2, 2000));
    QVERIFY(rig.sim->control("delay 2000"));
    QVERIFY(rig.owner.waitFor(ntVersionRead, 2 * kAttemptMs + 1000 + kSlackMs));
    QCOMPARE(rig.sim->received(), (QStringList{"+sp", "+v", "+v"}));
    QCOMPARE(rig.worker->DevVer(), kHealthyVersion);
    const QList<LogEntry> timedOut = rig.log.withMark(kMarkTimeout);
    QCOMPARE(timedOut.size(), 1);
    QCOMPARE(timedOut.first().text, QString());

    // Every reply now comes 3 s after its line, behind the answer to the repetition, which
    // arrives 2 s into the wait for "+p".
    QVERIFY(rig.sim->control("delay 3000"));
    QVERIFY(rig.idle(1000));
    rig.worker->setVerBef33(false);
    QVERIFY(rig.run(cmdReadSettings, 3 * kAttemptMs + kSlackMs));
    QCOMPARE(rig.owner.codes(), (QList<int>{ntPortOpened, ntVersionRead, ntSettingsRead}));
    QCOMPARE(rig.sim->received(), (QStringList{"+sp", "+v", "+v", "+p", "+r", "+h"}));
    QCOMPARE(rig.worker->StrPar(), kHealthyVersion);
    QCOMPARE(rig.worker->StrCom(), QString("1020031"));
    QCOMPARE(rig.worker->StrHS(), QString("3"));
    QCOMPARE(rig.log.withMark(kMarkTimeout).size(), 1);

    QVERIFY(rig.disconnect());
    QCOMPARE(ConnectsAgain(), QString());
}

QTEST_GUILESS_MAIN(tst_fault_worker_timing)
#include "tst_fault_worker_timing.moc"
