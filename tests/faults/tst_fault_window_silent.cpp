// A module that never says "OK" while the window connects: one that is silent, and one that
// runs its line at another speed. Through the real main window, its worker and the module
// simulator on a pseudo-terminal.
#include <QElapsedTimer>
#include <QTest>

#include "support/Heartbeat.h"
#include "support/TestText.h"
#include "support/WorkerRig.h"
#include "support/window/WindowRig.h"
#include "ui_MainFormUnit.h"

class tst_fault_window_silent : public QObject {
    Q_OBJECT

private slots:
    void noOk_duringVersionRead_exchangeErrorAndBackToDisconnected_data();
    void noOk_duringVersionRead_exchangeErrorAndBackToDisconnected();
};

void tst_fault_window_silent::noOk_duringVersionRead_exchangeErrorAndBackToDisconnected_data() {
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<bool>("garbled");  // the module hears garbage and answers garbage
    QTest::addColumn<int>("rightSpeedIndex");
    QTest::addColumn<QString>("cause");  // told beneath the message
    QTest::addColumn<QString>("offer");  // beneath the cause after a speed detection
    QTest::newRow("silent") << QStringList{"--no-pace", "--silent"} << false << kSpeed19200
                            << kCauseSilent << QString();
    QTest::newRow("module at 9600, program at 19200")
        << QStringList{"--no-pace", "--com", "2"} << true << kSpeed9600 << kCauseNoReply
        << QStringLiteral("Прибор отвечает на скорости 9600: подключитесь на этой скорости.");
}

void tst_fault_window_silent::noOk_duringVersionRead_exchangeErrorAndBackToDisconnected() {
    QFETCH(QStringList, simArgs);
    QFETCH(bool, garbled);
    QFETCH(int, rightSpeedIndex);
    QFETCH(QString, cause);
    QFETCH(QString, offer);
    WindowRig rig;
    const ExchangeTiming& timing = rig.timing();
    SimProcess sim(simArgs);
    QVERIFY(sim.start());

    Heartbeat heartbeat;
    QElapsedTimer clock;
    clock.start();
    rig.startConnecting(sim, kSpeed19200);
    QVERIFY(rig.window->Thread() != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.form()->ConnectBtn->isEnabled(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.prompts.messages.size(), 1,
                              FailingTransactionMs(timing) + DisconnectMs(timing));
    const qint64 elapsed = clock.elapsed();

    QCOMPARE(rig.prompts.messages.first().kind, MessageKind::Error);
    QCOMPARE(rig.prompts.lastMessage(),
             WithCause(kExchangeError, offer.isEmpty() ? cause : cause + u'\n' + offer));
    QCOMPARE(rig.disconnectedState(), QString());
    QVERIFY(!rig.window->Connected());
    QVERIFY2(elapsed < FailingTransactionMs(timing) + DisconnectMs(timing),
             qPrintable(QString::number(elapsed)));
    // The window went on handling events while the worker waited: never as long as one of
    // its waits.
    QVERIFY(heartbeat.beats() > 0);
    QVERIFY2(heartbeat.longestGapMs() < timing.replyMs,
             qPrintable(QString::number(heartbeat.longestGapMs())));

    // Four attempts of "+sp", one look for a bootloader ("+BL", which a module in normal mode
    // never gets while it cannot hear "+sp"), after garbage the detection's "+sp" at 9600, then
    // the disconnect's "+rb" at the speed the line was left at.
    const int expected = timing.attempts + 2 + (garbled ? 1 : 0);
    QVERIFY(sim.waitForReceived(expected, 2000));
    const QStringList lines = sim.received();
    QCOMPARE(lines.size(), expected);
    for (int i = 0; i < timing.attempts; ++i) QCOMPARE(lines[i] == QStringLiteral("+sp"), !garbled);
    QCOMPARE(lines[timing.attempts] == QStringLiteral("+BL"), !garbled);
    if (garbled) QCOMPARE(lines[timing.attempts + 1], QStringLiteral("+sp"));
    QCOMPARE(lines.last(), QStringLiteral("+rb"));

    // The same module, at the speed it runs at and answering again, connects.
    QVERIFY(sim.control("silent 0"));
    QVERIFY(rig.connectTo(sim, rightSpeedIndex));
    QCOMPARE(rig.probe().StatusPanel(1)->text(), kHealthyVersion);
    QCOMPARE(rig.prompts.messages.size(), 1);
    QCOMPARE(rig.connectsAgain(), QString());
}

QTEST_MAIN(tst_fault_window_silent)
#include "tst_fault_window_silent.moc"
