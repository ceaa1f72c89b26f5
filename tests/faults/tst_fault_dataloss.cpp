// Nothing the user has is lost when something fails: a log save that fails keeps the file it
// would have replaced, a "current.ini" that cannot be written keeps the window and its
// connection, and the lines of an exchange that ends in a lost device all reach the log pane.
// Through the real main window, its worker and the module simulator on a pseudo-terminal.
#include <sys/resource.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "support/Heartbeat.h"
#include "support/TestFiles.h"
#include "support/TestText.h"
#include "support/window/WindowRig.h"
#include "ui/ExchangeLog.h"
#include "ui_MainFormUnit.h"

namespace {

QStringList PaneLines(const ExchangeLog* log) {
    QStringList lines;
    for (int i = 0; i < log->Count(); ++i) lines << Unstamped(log->Line(i));
    return lines;
}

// The three lines of one attempt whose wait ran out with nothing received.
QStringList Unanswered(const QString& line) {
    return {QStringLiteral("$$$: "), QStringLiteral("#com<<-: ") + line,
            QStringLiteral("@com->> >>: ")};
}

}  // namespace

class tst_fault_dataloss : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void currentIniSaveFails_closeRefusedConnectionKept_exitStillEnds();
    void logSaveFails_previousFileKeptByteForByte();
    void deviceGone_midSettingsExchange_everyLoggedLineReachesPane_data();
    void deviceGone_midSettingsExchange_everyLoggedLineReachesPane();
    void deviceGone_whileIdle_connectionEndsAtOnce();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_ini;
};

void tst_fault_dataloss::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Whatever an earlier run left beside the executable must not decide this one's start.
    m_ini = QCoreApplication::applicationDirPath() + "/current.ini";
    if (QFileInfo(m_ini).isDir()) QVERIFY(QDir(m_ini).removeRecursively());
    QFile::remove(m_ini);
    QCOMPARE(WindowRig().probe().CurrentIniPath(), m_ini);
}

void tst_fault_dataloss::cleanup() {
    if (QFileInfo(m_ini).isDir()) QDir(m_ini).removeRecursively();
    m_dir.reset();
}

void tst_fault_dataloss::currentIniSaveFails_closeRefusedConnectionKept_exitStillEnds() {
    WindowRig rig;
    SimProcess sim({"--no-pace"});
    QVERIFY(rig.connectTo(sim));
    const qsizetype linesBefore = sim.received().size();
    QVERIFY(WriteAll(m_ini, "[Other]\r\nkept=1\r\n"));
    const QByteArray previous = ReadAll(m_ini);

    // A full disk, the one failure another folder would not get round.
    {
        FileSizeLimit full(previous.size() + 8);
        QVERIFY(!rig.window->close());
    }
    QVERIFY(rig.window->isVisible());
    QCOMPARE(rig.prompts.messages.size(), 1);
    QCOMPARE(rig.prompts.messages.first().kind, MessageKind::Error);
    // The failure names the file; a line of its own beneath it says how to leave anyway.
    const QStringList paragraphs = rig.prompts.lastMessage().split("\n\n");
    QCOMPARE(paragraphs.size(), 2);
    QVERIFY2(paragraphs[0].startsWith("Не удалось сохранить файл настроек " +
                                      QDir::toNativeSeparators(m_ini) + ": "),
             qPrintable(paragraphs[0]));
    QCOMPARE(paragraphs[1], "Пункт меню «Файл → Выход» завершает программу без сохранения.");
    QCOMPARE(ReadAll(m_ini), previous);

    // The connection is up and works: a settings read goes out and is decoded.
    QVERIFY(rig.window->Thread() != nullptr);
    QVERIFY(rig.window->Connected());
    QCOMPARE(rig.probe().ConnectTag(), 1);
    rig.form()->BtnFromPCN->trigger();
    QVERIFY(sim.waitForReceived(int(linesBefore + 3), 5000));
    QVERIFY(rig.settled(5000));
    QCOMPARE(sim.received().mid(linesBefore), (QStringList{"+p", "+r", "+h"}));
    QCOMPARE(rig.prompts.messages.size(), 1);

    QCOMPARE(rig.connectsAgain(), QString());

    // "Выход" disconnects and ends the event loop; it writes no file, so it reports nothing.
    QTimer::singleShot(0, rig.form()->mnuExit, &QAction::trigger);
    QEventLoop loop;
    QTimer::singleShot(FailingTransactionMs(rig.timing()), &loop, [&loop] { loop.exit(1); });
    QCOMPARE(loop.exec(), 0);
    QVERIFY(rig.window->Thread() == nullptr);
    QVERIFY(rig.healthy->waitForReceivedLine("+rb", 2000));
    QCOMPARE(rig.prompts.messages.size(), 1);
}

// Whether a save that fails before it starts leaves an unrelated file alone is covered by
// the log pane's own tests; here the save fails half-way over the file it replaces.
void tst_fault_dataloss::logSaveFails_previousFileKeptByteForByte() {
    WindowRig rig;
    SimProcess sim({"--no-pace"});
    QVERIFY(rig.connectTo(sim));
    const ExchangeLog* log = rig.probe().LogStore();
    QTRY_VERIFY_WITH_TIMEOUT(log->Count() >= 15, 2000);
    const QStringList shown = PaneLines(log);

    const QString path = m_dir->filePath("trace.log");
    const QByteArray previous = "2001.01.01 00:00:00.000 $$$: \r\nthe previous log\r\n";
    QVERIFY(WriteAll(path, previous));
    const QStringList entries = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden);
    rig.prompts.answerSave(path);
    rig.prompts.answerQuestion(true);
    {
        FileSizeLimit full(64);
        rig.window->mnuSaveClick();
    }

    QCOMPARE(rig.prompts.questions, QStringList{"Файл существует. Заменить?"});
    QCOMPARE(ReadAll(path), previous);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden), entries);
    QCOMPARE(rig.prompts.messages.size(), 1);
    QCOMPARE(rig.prompts.messages.first().kind, MessageKind::Error);
    QVERIFY2(rig.prompts.lastMessage().contains(QDir::toNativeSeparators(path)),
             qPrintable(rig.prompts.lastMessage()));
    QCOMPARE(PaneLines(log).mid(0, shown.size()), shown);

    // With room on the disk the same save replaces the file with the whole log.
    rig.prompts.answerSave(path);
    rig.window->mnuSaveClick();
    QCOMPARE(rig.prompts.messages.size(), 1);
    const QStringList saved = QString::fromLatin1(ReadAll(path)).split("\r\n");
    QCOMPARE(saved.size(), log->Count() + 1);
    QCOMPARE(Unstamped(saved.first()), shown.first());

    QCOMPARE(rig.connectsAgain(), QString());
}

void tst_fault_dataloss::deviceGone_midSettingsExchange_everyLoggedLineReachesPane_data() {
    QTest::addColumn<bool>("write");
    QTest::addColumn<QString>("answered");  // the line the module answers, then the one it
    QTest::addColumn<QString>("reply");     // takes before the device is gone
    QTest::addColumn<QString>("lost");
    QTest::newRow("settings read") << false << "+p"
                                   << "1020321OK"
                                   << "+r";
    QTest::newRow("settings write") << true << "+r=3"
                                    << "OK"
                                    << "+h=222";
}

// Like an adapter pulled out: the device goes away right after it has taken a line.
void tst_fault_dataloss::deviceGone_midSettingsExchange_everyLoggedLineReachesPane() {
    QFETCH(bool, write);
    QFETCH(QString, answered);
    QFETCH(QString, reply);
    QFETCH(QString, lost);
    WindowRig rig;
    SimProcess sim({"--no-pace"});
    QVERIFY(rig.connectTo(sim));
    const qsizetype linesBefore = sim.received().size();
    const ExchangeLog* log = rig.probe().LogStore();
    QTRY_COMPARE_WITH_TIMEOUT(log->Count(), 3 * int(linesBefore), 2000);
    const QStringList shownBefore = PaneLines(log);

    QVERIFY(sim.control("vanish-after-lines 2"));
    const ExchangeTiming& timing = rig.timing();
    Heartbeat heartbeat;
    QElapsedTimer clock;
    clock.start();
    (write ? rig.form()->BtnToPCN : rig.form()->BtnFromPCN)->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(rig.prompts.messages.size(), 1,
                              FailingTransactionMs(timing) + DisconnectMs(timing));
    const qint64 elapsed = clock.elapsed();

    QCOMPARE(rig.prompts.messages.first().kind, MessageKind::Error);
    QCOMPARE(rig.prompts.lastMessage(), WithCause(kExchangeError, kCauseGone));
    QCOMPARE(rig.disconnectedState(), QString());
    // Seen at once: no attempt waits out its wait.
    QVERIFY2(elapsed < timing.replyMs, qPrintable(QString::number(elapsed)));
    QVERIFY2(heartbeat.longestGapMs() < timing.replyMs,
             qPrintable(QString::number(heartbeat.longestGapMs())));
    QCOMPARE(sim.received().mid(linesBefore), (QStringList{answered, lost}));

    // The answered line and one unanswered attempt; nothing more goes into the void, not even
    // the disconnect's "+rb".
    QStringList expected = shownBefore;
    expected << "$$$: "
             << "#com<<-: " + answered << "@com->>: " + reply;
    expected << Unanswered(lost);
    QTRY_COMPARE_WITH_TIMEOUT(log->Count(), int(expected.size()), 2000);
    QCOMPARE(PaneLines(log), expected);

    QCOMPARE(rig.connectsAgain(), QString());
}

// Pulled out while nothing is exchanged: the window does not wait for the next command to
// find out.
void tst_fault_dataloss::deviceGone_whileIdle_connectionEndsAtOnce() {
    WindowRig rig;
    SimProcess sim({"--no-pace"});
    QVERIFY(rig.connectTo(sim));
    const qsizetype linesBefore = sim.received().size();

    QVERIFY(sim.control("vanish-after-lines 0"));
    QTRY_COMPARE_WITH_TIMEOUT(rig.prompts.messages.size(), 1, DisconnectMs(rig.timing()));
    QCOMPARE(rig.prompts.messages.first().kind, MessageKind::Error);
    QCOMPARE(rig.prompts.lastMessage(), WithCause(kExchangeError, kCauseGone));
    QCOMPARE(rig.disconnectedState(), QString());
    QCOMPARE(sim.received().size(), linesBefore);
    QCOMPARE(rig.connectsAgain(), QString());
}

QTEST_MAIN(tst_fault_dataloss)
#include "tst_fault_dataloss.moc"
