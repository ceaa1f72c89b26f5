// Replies that come close to the worker's 5-second wait, on either side of it, through the
// real worker and the module simulator on a pseudo-terminal. The protocol's own waits: they
// are what is measured.
#include <QTest>

#include "support/WorkerRig.h"

namespace {

constexpr ExchangeTiming kTiming = kProtocolTiming;
// 100 ms inside the wait and 100 ms beyond it.
constexpr int kJustInMs = kTiming.replyMs - 100;
constexpr int kJustLateMs = kTiming.replyMs + 100;

}  // namespace

class tst_fault_worker_timing : public QObject {
    Q_OBJECT

private slots:
    void replyAfter4900ms_succeedsOnFirstAttempt();
    void replyAfter5100ms_completesSecondAttempt_lateAnswerNeverShifts();
};

void tst_fault_worker_timing::replyAfter4900ms_succeedsOnFirstAttempt() {
    WorkerRig rig;
    rig.timing = kTiming;
    QVERIFY(rig.open({"--no-pace", "--delay", QString::number(kJustInMs)}));
    qint64 elapsed = 0;
    QVERIFY(rig.run(cmdReadVersion, 2 * kTiming.replyMs + kSlackMs, &elapsed));

    QCOMPARE(rig.owner.codes(), (QList<int>{ntPortOpened, ntVersionRead}));
    QCOMPARE(rig.worker->DevVer(), kHealthyVersion);
    QCOMPARE(rig.sim->received(), (QStringList{"+sp", "+v"}));
    QVERIFY(rig.log.withMark(kMarkTimeout).isEmpty());
    QVERIFY2(elapsed < 2 * kTiming.replyMs + kSlackMs, qPrintable(QString::number(elapsed)));

    QVERIFY(rig.disconnect());
    QCOMPARE(ConnectsAgain(), QString());
}

// The module answers the first "+v" 5.1 s late, after the worker has sent it again, and then
// answers the repetition too. The late answer is the line's own and completes the second
// attempt; the answer to the repetition belongs to no line sent afterwards: it is logged as
// late, and every later line gets its own answer. The window gives the next command at once,
// as here.
void tst_fault_worker_timing::replyAfter5100ms_completesSecondAttempt_lateAnswerNeverShifts() {
    WorkerRig rig;
    rig.timing = kTiming;
    QVERIFY(rig.open({"--late-line", QStringLiteral("+v %1").arg(kJustLateMs), "--par", "1020031",
                      "--hs", "222"}));

    rig.worker->setVerBef33(false);
    rig.worker->setCommand(cmdReadVersion);
    QVERIFY(rig.owner.waitFor(ntVersionRead, 2 * kTiming.replyMs + kSlackMs));
    rig.worker->setCommand(cmdReadSettings);
    QVERIFY(rig.idle(kTiming.replyMs));

    QCOMPARE(rig.owner.codes(), (QList<int>{ntPortOpened, ntVersionRead, ntSettingsRead}));
    QCOMPARE(rig.worker->DevVer(), kHealthyVersion);
    QCOMPARE(rig.sim->received(), (QStringList{"+sp", "+v", "+v", "+p", "+r", "+h"}));
    QCOMPARE(rig.worker->StrPar(), QString("1020031"));
    QCOMPARE(rig.worker->StrCom(), QString("3"));
    QCOMPARE(rig.worker->StrHS(), QString("222"));
    QCOMPARE(rig.log.withMark(kMarkTimeout).size(), 1);
    // Each line's reply is its own answer, in the order sent.
    QStringList replies;
    for (const LogEntry& entry : rig.log.withMark(kMarkReply)) replies << entry.text;
    QCOMPARE(replies, (QStringList{"OK", kHealthyVersion + "OK", "1020031OK", "3OK", "222OK"}));
    const QList<LogEntry> late = rig.log.withMark(kMarkStale);
    QCOMPARE(late.size(), 1);
    QVERIFY2(late.first().text.contains(kHealthyVersion + "\r\nOK"),
             qPrintable(late.first().text.toLatin1().toPercentEncoding()));
    // It comes after the line's reply, not in place of a later one.
    const QList<LogEntry> all = rig.log.entries();
    QVERIFY(all.indexOf(late.first()) > all.indexOf(LogEntry{kMarkReply, kHealthyVersion + "OK"}));

    QVERIFY(rig.disconnect());
    QCOMPARE(ConnectsAgain(), QString());
}

QTEST_GUILESS_MAIN(tst_fault_worker_timing)
#include "tst_fault_worker_timing.moc"
