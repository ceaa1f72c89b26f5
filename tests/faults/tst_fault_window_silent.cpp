// A module that never says "OK" while the window connects: one that is silent, one that runs
// its line at another speed, one that gives no version, one left in its bootloader. None of
// them is sent a line that changes it. Through the real main window, its worker and the module
// simulator on a pseudo-terminal.
#include <QElapsedTimer>
#include <QTest>

#include "support/CliRun.h"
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
    void versionReadFails_atFirmwareSpeed_sendsNothingThatChangesTheModule_data();
    void versionReadFails_atFirmwareSpeed_sendsNothingThatChangesTheModule();
};

namespace {

const QString kRecoverButton = QStringLiteral("Восстановить прошивку…");

}  // namespace

void tst_fault_window_silent::noOk_duringVersionRead_exchangeErrorAndBackToDisconnected_data() {
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<bool>("garbled");  // the module hears garbage and answers garbage
    QTest::addColumn<int>("rightSpeedIndex");
    QTest::addColumn<QString>("cause");  // told beneath the message
    QTest::addColumn<QString>("offer");  // beneath the cause after a speed detection
    QTest::addColumn<bool>("hint");      // the bootloader hint and the recovery's button
    QTest::newRow("silent") << QStringList{"--no-pace", "--silent"} << false << kSpeed19200
                            << kCauseSilent << QString() << true;
    QTest::newRow("module at 9600, program at 19200")
        << QStringList{"--no-pace", "--com", "2"} << true << kSpeed9600 << kCauseNoReply
        << QStringLiteral("Прибор отвечает на скорости 9600: подключитесь на этой скорости.")
        << false;
}

void tst_fault_window_silent::noOk_duringVersionRead_exchangeErrorAndBackToDisconnected() {
    QFETCH(QStringList, simArgs);
    QFETCH(bool, garbled);
    QFETCH(int, rightSpeedIndex);
    QFETCH(QString, cause);
    QFETCH(QString, offer);
    QFETCH(bool, hint);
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
    const QString told = WithCause(kExchangeError, offer.isEmpty() ? cause : cause + u'\n' + offer);
    if (hint) {
        QVERIFY2(rig.prompts.lastMessage().startsWith(told + u'\n' + kBootloaderHint + u'\n'),
                 qPrintable(rig.prompts.lastMessage()));
        QCOMPARE(rig.prompts.messages.first().action, kRecoverButton);
    } else {
        QCOMPARE(rig.prompts.lastMessage(), told);
        QCOMPARE(rig.prompts.messages.first().action, QString());
    }
    QCOMPARE(rig.disconnectedState(), QString());
    QVERIFY(!rig.window->Connected());
    QVERIFY2(elapsed < FailingTransactionMs(timing) + DisconnectMs(timing),
             qPrintable(QString::number(elapsed)));
    // The window went on handling events while the worker waited: never as long as one of
    // its waits.
    QVERIFY(heartbeat.beats() > 0);
    QVERIFY2(heartbeat.longestGapMs() < timing.replyMs,
             qPrintable(QString::number(heartbeat.longestGapMs())));

    // Four attempts of "+sp", after garbage the detection's "+sp" at 9600, then the
    // disconnect's "+rb" at the speed the line was left at; no "+BL", which would switch a
    // module whose answers are lost into its bootloader.
    const int expected = timing.attempts + 1 + (garbled ? 1 : 0);
    QVERIFY(sim.waitForReceived(expected, 2000));
    const QStringList lines = sim.received();
    QCOMPARE(lines.size(), expected);
    for (int i = 0; i < timing.attempts; ++i) QCOMPARE(lines[i] == QStringLiteral("+sp"), !garbled);
    if (garbled) QCOMPARE(lines[timing.attempts], QStringLiteral("+sp"));
    QCOMPARE(lines.last(), QStringLiteral("+rb"));
    QCOMPARE(sim.state().value("mode"), QStringLiteral("normal"));

    // The same module, at the speed it runs at and answering again, connects.
    QVERIFY(sim.control("silent 0"));
    QVERIFY(rig.connectTo(sim, rightSpeedIndex));
    QCOMPARE(rig.probe().StatusPanel(1)->text(), kHealthyVersion);
    QCOMPARE(rig.prompts.messages.size(), 1);
    QCOMPARE(rig.connectsAgain(), QString());
}

// At the firmware speed a module may confirm "+sp" and then give no version, or answer nothing
// with "OK" at all, as one left in its bootloader does. The connection fails with its message
// and says what may be the cause; nothing it sends changes the module.
void tst_fault_window_silent::
    versionReadFails_atFirmwareSpeed_sendsNothingThatChangesTheModule_data() {
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QString>("told");  // the message; with the hint, its start
    QTest::addColumn<bool>("hint");     // the bootloader hint and the recovery's button
    QTest::addColumn<int>("versions");  // "+v" lines after the one "+sp"; 0: "+sp" unconfirmed
    QTest::addColumn<QString>("mode");  // the module's afterwards, as before

    const ExchangeTiming timing = kShortTiming;
    const QString noVersion = WithCause(kExchangeError, kCauseNoVersion);
    QTest::newRow("empty +v") << QStringList{"--no-pace", "--version="} << noVersion << false << 1
                              << "normal";
    QTest::newRow("+v answered without OK") << QStringList{"--no-pace", "--reject-line", "+v"}
                                            << noVersion << false << timing.attempts << "normal";
    QTest::newRow("+v never answered in time")
        << QStringList{"--no-pace", "--late-line", "+v 60000"} << noVersion << false
        << timing.attempts << "normal";
    QTest::newRow("left in its bootloader")
        << QStringList{"--no-pace", "--left-in-boot"}
        << WithCause(kExchangeError,
                     kCauseNoReply + u'\n' + kNoneAnswered + u'\n' + kBootloaderHint + u'\n')
        << true << 0 << "boot";
}

void tst_fault_window_silent::versionReadFails_atFirmwareSpeed_sendsNothingThatChangesTheModule() {
    QFETCH(QStringList, simArgs);
    QFETCH(QString, told);
    QFETCH(bool, hint);
    QFETCH(int, versions);
    QFETCH(QString, mode);
    WindowRig rig;
    const ExchangeTiming& timing = rig.timing();
    SimProcess sim(simArgs);
    QVERIFY(sim.start());

    rig.startConnecting(sim, kSpeed19200);
    QTRY_COMPARE_WITH_TIMEOUT(rig.prompts.messages.size(), 1,
                              FailingTransactionMs(timing) + kConnectMs);
    const ScriptedPrompts::Shown shown = rig.prompts.messages.first();
    QCOMPARE(shown.kind, MessageKind::Error);
    if (hint) {
        QVERIFY2(shown.text.startsWith(told), qPrintable(shown.text));
        QCOMPARE(shown.action, kRecoverButton);
    } else {
        QCOMPARE(shown.text, told);
        QCOMPARE(shown.action, QString());
    }
    QCOMPARE(rig.disconnectedState(), QString());

    // After a detection the disconnect's "+rb" goes at its last speed, garbage to the module:
    // a line of the test's own then follows whatever the window sent.
    if (versions > 0)
        QVERIFY(sim.waitForReceivedLine(QStringLiteral("+rb"), 5000));
    else
        QVERIFY(MarkAfterRun(sim));
    const QStringList lines = sim.received();
    for (const QString& line : lines)
        QVERIFY2(line != u"+BL" && line != u"+BE" && !line.startsWith(u"+W"), qPrintable(line));
    if (versions > 0) {
        // "+sp" confirmed the speed: no detection follows.
        QCOMPARE(lines, (QStringList{"+sp"} + QStringList(versions, QStringLiteral("+v")) +
                         QStringList{"+rb"}));
    }
    QCOMPARE(sim.state().value("mode"), mode);
}

QTEST_MAIN(tst_fault_window_silent)
#include "tst_fault_window_silent.moc"
