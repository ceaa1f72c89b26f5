// Firmware uploads that fail at each stage, the device going away as a pulled-out adapter
// does: the right message, block 0 never written, the connection kept while the module may
// still be there and dropped at once when the adapter has gone, and nothing waiting longer
// than the worker's time-outs. Through the real main
// window, the upload window, the worker and the module simulator on a pseudo-terminal.
#include <QElapsedTimer>
#include <QProgressBar>
#include <QTest>

#include "device/COMUtils.h"
#include "firmware/window/FrmFWupdateUnit.h"
#include "support/Heartbeat.h"
#include "support/TestFiles.h"
#include "support/TestText.h"
#include "support/window/WindowRig.h"
#include "ui_FrmFWupdateUnit.h"
#include "ui_MainFormUnit.h"

class tst_fault_upload : public QObject {
    Q_OBJECT

private slots:
    void failure_neverWritesBlock0_data();
    void failure_neverWritesBlock0();
    void lateOrRefusedBlockAnswers_resultAsTheModuleAnswered_data();
    void lateOrRefusedBlockAnswers_resultAsTheModuleAnswered();
    void moduleInBootloader_connectOnlyTells_recoveryFromTheMessageCompletes();
};

void tst_fault_upload::failure_neverWritesBlock0_data() {
    QTest::addColumn<QString>("fault");  // control line given before the upload
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("stepToEndMs");   // from the last step handed over to the result
    QTest::addColumn<QString>("lastLine");  // the last line the module took; a prefix
    QTest::addColumn<bool>("kept");         // the connection stays

    // The timing of the test's worker. No bound leaves room for one more reply wait: a step
    // that waited one out shows.
    const ExchangeTiming timing = kShortTiming;
    const QString eraseFailed = QStringLiteral("Ошибка стирания прошивки");
    const QString blockFailed = QStringLiteral("Ошибка записи очередного блока прошивки");
    QTest::newRow("no answer to +BL")
        << "bl-silent 1"
        << "Ошибка перехода к бутлоадеру" << timing.bootMs + timing.replyMs << "+BL" << true;
    // A vanished device is seen at once: no attempt waits out its time.
    // The backup's read ("+p", "+r", "+h") comes before "+BL".
    QTest::newRow("device gone at +BE")
        << "vanish-after-lines 5" << WithCause(eraseFailed, kCauseGone)
        << timing.bootMs + timing.replyMs << "+BE" << false;
    QTest::newRow("device gone at block 1")
        << "vanish-after-blocks 1" << WithCause(blockFailed, kCauseGone) << timing.replyMs
        << "+W0004:" << false;
    QTest::newRow("device gone at block 285, the last before block 0")
        << "vanish-after-blocks 285" << WithCause(blockFailed, kCauseGone) << timing.replyMs
        << "+W0474:" << false;
}

void tst_fault_upload::failure_neverWritesBlock0() {
    QFETCH(QString, fault);
    QFETCH(QString, message);
    QFETCH(int, stepToEndMs);
    QFETCH(QString, lastLine);
    QFETCH(bool, kept);
    WindowRig rig(kShortTiming);
    rig.prompts.onDialog("TFrmSelectVers", [](QDialog*) { return int(QDialog::Accepted); });
    QElapsedTimer sinceStep;
    qint64 stepToEnd = -1;
    rig.prompts.onDialog("TFrmFWupdate", [&](QDialog* dialog) {
        auto* upload = static_cast<TFrmFWupdate*>(dialog);
        QObject::connect(upload->form()->ProgressBar1, &QProgressBar::valueChanged, upload,
                         [&] { sinceStep.restart(); });
        sinceStep.start();
        const int result = upload->exec();
        stepToEnd = sinceStep.elapsed();
        return result;
    });
    SimProcess sim({"--no-pace"});
    QVERIFY(rig.connectTo(sim));
    const qsizetype linesBefore = sim.received().size();
    QVERIFY(sim.control(fault));

    Heartbeat heartbeat;
    rig.form()->BtnFwLoad->trigger();

    QCOMPARE(rig.prompts.messages.size(), 1);
    QCOMPARE(rig.prompts.messages.first().kind, MessageKind::Error);
    QCOMPARE(rig.prompts.lastMessage(), message);
    QVERIFY2(stepToEnd >= 0 && stepToEnd < stepToEndMs, qPrintable(QString::number(stepToEnd)));
    QVERIFY2(heartbeat.longestGapMs() < rig.timing().replyMs,
             qPrintable(QString::number(heartbeat.longestGapMs())));
    const QStringList sent = sim.received().mid(linesBefore);
    QVERIFY(!sent.isEmpty());
    QVERIFY2(sent.last().startsWith(lastLine), qPrintable(sent.last().left(10)));
    for (const QString& line : sent) QVERIFY2(!line.startsWith("+W0000:"), "block 0 written");

    if (!kept) {
        // Nothing more can go through the port: the window shows it disconnected.
        QCOMPARE(rig.disconnectedState(), QString());
        QCOMPARE(rig.connectsAgain(), QString());
        return;
    }
    // As far as the program knows the module is still connected, and a new upload could
    // start; leaving it takes no longer than the disconnect's own wait.
    QVERIFY(rig.window->Thread() != nullptr);
    QVERIFY(rig.window->Connected());
    QCOMPARE(rig.probe().ConnectTag(), 1);
    QVERIFY(rig.form()->BtnFwLoad->isEnabled());
    QElapsedTimer clock;
    clock.start();
    rig.form()->ConnectBtn->trigger();
    QVERIFY2(clock.elapsed() < DisconnectMs(rig.timing()),
             qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(rig.disconnectedState(), QString());
    QCOMPARE(rig.prompts.messages.size(), 1);

    QCOMPARE(rig.connectsAgain(), QString());
}

// Answers that come after their wait has run out, on one send of a block or on every one, and
// refusals. An answer owed to an earlier send is never taken for a later block's: taking it
// would carry the upload on, one answer behind, to a success over a module that refused a
// block. Block 285 is the last before block 0.
void tst_fault_upload::lateOrRefusedBlockAnswers_resultAsTheModuleAnswered_data() {
    QTest::addColumn<QStringList>("faults");  // the simulator's options
    QTest::addColumn<bool>("succeeds");
    // Lines that go out a known number of times: "prefix=count".
    QTest::addColumn<QStringList>("sends");

    const ExchangeTiming timing = kShortTiming;
    const QString beyondWait = QString::number(timing.replyMs * 3 / 2);
    const QString refusedEverySend = QString::number(timing.attempts);
    QTest::newRow("block 285 late on every send, block 0 refused")
        << QStringList{"--late-line", "+W0474: " + beyondWait + " every", "--reject-line",
                       "+W0000:"}
        << false << QStringList{"+W0474:=2", "+W0000:=" + refusedEverySend};
    QTest::newRow("block 1 late once, block 2 refused")
        << QStringList{"--late-line", "+W0004: " + beyondWait, "--reject-line", "+W0008:"} << false
        << QStringList{"+W0004:=2", "+W0008:=" + refusedEverySend,
                       "+W=" + QString::number(2 + timing.attempts)};
    QTest::newRow("block 285 late once") << QStringList{"--late-line", "+W0474: " + beyondWait}
                                         << true << QStringList{"+W0474:=2", "+W0000:=1"};
    QTest::newRow("block 1 refused once, then taken")
        << QStringList{"--reject-line", "+W0004: 1"} << true
        << QStringList{"+W0004:=2", "+W0000:=1"};
}

void tst_fault_upload::lateOrRefusedBlockAnswers_resultAsTheModuleAnswered() {
    QFETCH(QStringList, faults);
    QFETCH(bool, succeeds);
    QFETCH(QStringList, sends);
    WindowRig rig(kShortTiming);
    rig.prompts.onDialog("TFrmSelectVers", [](QDialog*) { return int(QDialog::Accepted); });
    SimProcess sim(QStringList{"--no-pace"} + faults);
    QVERIFY(rig.connectTo(sim));
    const qsizetype before = sim.received().size();
    rig.prompts.answerQuestion(false);  // the backup stays in the history

    rig.form()->BtnFwLoad->trigger();

    QCOMPARE(rig.prompts.messages.size(), 1);
    QCOMPARE(rig.prompts.lastMessage(),
             succeeds ? QStringLiteral("Прошивка прошла успешно")
                      : QStringLiteral("Ошибка записи очередного блока прошивки"));
    QCOMPARE(rig.prompts.messages.first().kind,
             succeeds ? MessageKind::Information : MessageKind::Error);
    const QStringList sent = sim.received().mid(before);
    QCOMPARE(SendCountsDiffer(sent, sends), QString());
    QCOMPARE(sim.image() == EmbeddedImage(QStringLiteral("FirmwareRus")), succeeds);
    if (succeeds) {
        QCOMPARE(rig.disconnectedState(), QString());
    } else {
        QVERIFY(rig.window->Thread() != nullptr);
        QVERIFY(rig.window->Connected());
    }
}

// A module left in its bootloader by an upload cut short answers "+sp" without "OK" at every
// speed. The connection sends it nothing that changes it, says it may wait in its bootloader
// and offers the recovery in its message; the recovery asks first, finds no firmware answering,
// and the upload brings the module back.
void tst_fault_upload::moduleInBootloader_connectOnlyTells_recoveryFromTheMessageCompletes() {
    WindowRig rig;
    const ExchangeTiming& timing = rig.timing();
    SimProcess sim({"--no-pace", "--left-in-boot"});
    QVERIFY(sim.start());
    QStringList beforeQuestion;
    rig.prompts.onDialog("TFrmSelectVers", [&](QDialog*) {
        beforeQuestion = sim.received();
        return int(QDialog::Accepted);
    });
    rig.prompts.answerAction(true);

    rig.startConnecting(sim);
    // The failed connection, its detection, the recovery's check and the upload.
    QTRY_COMPARE_WITH_TIMEOUT(rig.prompts.messages.size(), 2,
                              2 * FailingTransactionMs(timing) + kConnectMs);
    const ScriptedPrompts::Shown failed = rig.prompts.messages.first();
    QCOMPARE(failed.kind, MessageKind::Error);
    QVERIFY2(failed.text.startsWith(WithCause(
                 kExchangeError, kCauseNoReply + u'\n' + kNoneAnswered + u'\n' + kBootloaderHint)),
             qPrintable(failed.text));
    QCOMPARE(failed.action, QStringLiteral("Восстановить прошивку…"));
    // Until the user asked, nothing but the connection's own lines went out.
    QVERIFY(!beforeQuestion.isEmpty());
    for (const QString& line : beforeQuestion)
        QVERIFY2(line != u"+BL" && line != u"+BE" && !line.startsWith(u"+W"), qPrintable(line));
    QCOMPARE(rig.prompts.questions.size(), 1);
    QVERIFY2(rig.prompts.questions.first().contains(sim.portName()),
             qPrintable(rig.prompts.questions.first()));

    QCOMPARE(rig.prompts.messages.last().kind, MessageKind::Information);
    QCOMPARE(rig.prompts.lastMessage(), QStringLiteral("Прошивка прошла успешно"));
    QVERIFY(sim.waitForReceivedLine(QStringLiteral("+rb"), 5000));
    // The check (the connection's "+sp"), then "+BL", "+BE", blocks 1 … 285, block 0 last.
    const QStringList sent = sim.received();
    const qsizetype boot = sent.indexOf(QStringLiteral("+BL"));
    QCOMPARE(sent.count(QStringLiteral("+BL")), 1);
    QCOMPARE(sent.mid(boot - timing.attempts, timing.attempts),
             QStringList(timing.attempts, QStringLiteral("+sp")));
    QCOMPARE(sent.at(boot + 1), QStringLiteral("+BE"));
    QVERIFY(sent.at(boot + 2).startsWith(QStringLiteral("+W0004:")));
    QVERIFY(sent.at(boot + 286).startsWith(QStringLiteral("+W0474:")));
    QVERIFY(sent.at(boot + 287).startsWith(QStringLiteral("+W0000:")));
    QCOMPARE(sent.mid(boot + 288), QStringList{"+rb"});
    QCOMPARE(sim.state().value("mode"), QStringLiteral("normal"));
    QCOMPARE(sim.image(), EmbeddedImage(QStringLiteral("FirmwareRus")));
    QCOMPARE(rig.disconnectedState(), QString());
    QCOMPARE(rig.connectsAgain(), QString());
}

QTEST_MAIN(tst_fault_upload)
#include "tst_fault_upload.moc"
