// Replies of odd shape: far more than one read delivers, and "ok" in the wrong case, through
// the real worker and the module simulator on a pseudo-terminal.
#include <QTest>

#include "support/WorkerRig.h"

class tst_fault_worker_replies : public QObject {
    Q_OBJECT

private slots:
    void floodBeyondOneRead_everyByteReachesTheReply();
    void lowerCaseOkOnly_failsAfterRetries_bootloaderTakesAnyByte();
    void streamBeyondBound_keepsAtMost64KiB_data();
    void streamBeyondBound_keepsAtMost64KiB();
};

void tst_fault_worker_replies::floodBeyondOneRead_everyByteReachesTheReply() {
    constexpr int kNoise = 40000;  // one read delivers at most 32768 bytes
    WorkerRig rig;
    QVERIFY(rig.open({"--no-pace", "--delay", "500"}));
    rig.worker->setCommand(cmdReadVersion);
    QVERIFY(rig.sim->waitForReceived(1, 2000));
    QVERIFY(rig.sim->control(QStringLiteral("flood %1").arg(kNoise)));
    QVERIFY(rig.idle(2 * rig.timing.replyMs + kSlackMs));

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
    QVERIFY(rig.run(cmdReadVersion));
    QCOMPARE(rig.worker->DevVer(), kHealthyVersion);

    QVERIFY(rig.disconnect());
    QCOMPARE(ConnectsAgain(), QString());
}

void tst_fault_worker_replies::lowerCaseOkOnly_failsAfterRetries_bootloaderTakesAnyByte() {
    WorkerRig rig;
    const ExchangeTiming& timing = rig.timing;
    QVERIFY(rig.open({"--no-pace", "--lower-ok"}));
    qint64 elapsed = 0;
    QVERIFY(rig.run(cmdReadVersion, FailingTransactionMs(timing) + timing.replyMs, &elapsed));

    QCOMPARE(rig.owner.codes(), (QList<int>{ntPortOpened, ntExchangeError}));
    QCOMPARE(rig.sim->received(), QStringList(timing.attempts, QStringLiteral("+sp")));
    const QList<LogEntry> timedOut = rig.log.withMark(kMarkTimeout);
    QCOMPARE(timedOut.size(), timing.attempts);
    for (const LogEntry& entry : timedOut) QCOMPARE(entry.text, QString("\r\nok\r\n"));
    QVERIFY(rig.log.withMark(kMarkReply).isEmpty());
    QVERIFY2(elapsed < FailingTransactionMs(timing), qPrintable(QString::number(elapsed)));

    QVERIFY(rig.run(cmdBootloader, 2000));
    QCOMPARE(rig.upload.codes(), QList<int>{ntBootOk});
    QCOMPARE(rig.sim->received().constLast(), QStringLiteral("+BL"));

    QVERIFY(rig.disconnect());
    QCOMPARE(ConnectsAgain(), QString());
}

// A device that sends faster than any serial line (a pseudo-terminal, a USB device without a
// line speed) must not fill the memory: one reply keeps at most 64 KiB, the rest is counted
// and the log says how much was dropped. An "OK" beyond the bound still completes the reply.
void tst_fault_worker_replies::streamBeyondBound_keepsAtMost64KiB_data() {
    QTest::addColumn<bool>("ok");  // the stream ends in the module's answer, else in "ok"
    QTest::newRow("answer after the stream") << true;
    QTest::newRow("no answer at all") << false;
}

void tst_fault_worker_replies::streamBeyondBound_keepsAtMost64KiB() {
    QFETCH(bool, ok);
    constexpr int kBound = 64 * 1024;
    constexpr int kNoise = 3'000'000;
    WorkerRig rig;
    QStringList args{"--no-pace", "--delay", "300"};
    if (!ok) args << "--lower-ok";
    QVERIFY(rig.open(args));
    rig.worker->setCommand(cmdReadVersion);
    QVERIFY(rig.sim->waitForReceived(1, 2000));
    QVERIFY(rig.sim->control(QStringLiteral("flood %1").arg(kNoise)));
    QVERIFY(rig.idle(FailingTransactionMs(rig.timing)));

    // The flood goes with the answer to the line after the one already taken.
    int noted = 0;
    for (const LogEntry& entry : rig.log.withMark(ok ? kMarkReply : kMarkTimeout)) {
        QVERIFY2(entry.text.size() <= kBound + 64, qPrintable(QString::number(entry.text.size())));
        if (entry.text.endsWith(QStringLiteral(" байт отброшено]"))) ++noted;
    }
    // Without an answer a slow machine may still be taking the flood when the next attempt
    // waits: each attempt's reply is bounded on its own, so more than one may say so.
    if (ok)
        QCOMPARE(noted, 1);
    else
        QVERIFY2(noted >= 1, qPrintable(QString::number(noted)));
    if (ok) {
        QCOMPARE(rig.owner.codes(), (QList<int>{ntPortOpened, ntVersionRead}));
        QVERIFY(rig.worker->DevVer().size() <= kBound);
    } else {
        QCOMPARE(rig.owner.codes(), (QList<int>{ntPortOpened, ntExchangeError}));
        QCOMPARE(rig.worker->LastFailure(), ExchangeFailure::NoConfirmation);
    }

    QVERIFY(rig.disconnect());
    QCOMPARE(ConnectsAgain(), QString());
}

QTEST_GUILESS_MAIN(tst_fault_worker_replies)
#include "tst_fault_worker_replies.moc"
