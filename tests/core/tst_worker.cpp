// The exchange worker against the module simulator on a real pseudo-terminal, through the
// same port functions the program uses.
#include <QElapsedTimer>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <thread>

#include "device/AnswerMatcher.h"
#include "device/COMThreadUnit.h"
#include "support/LogRecorder.h"
#include "support/NotificationRecorder.h"
#include "support/SimProcess.h"
#include "support/TestTiming.h"
#include "support/WorkerRig.h"

namespace {

// A block line the simulator accepts: address 0, 64 zero bytes, XOR checksum 00.
const QString kBlockLine = QStringLiteral("+W0000:") + QString(128, u'0') + QStringLiteral(":00");
// Stands in a data row for the rig's upload recorder.
constexpr ReceiverHandle kUploadRecorder = ~ReceiverHandle(0);

}  // namespace

Q_DECLARE_METATYPE(WorkerCommand)

class tst_worker : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void commands_sendTheirLinesAndNotify_data();
    void commands_sendTheirLinesAndNotify();
    void readVersion_repliesBecomeDevVer_data();
    void readVersion_repliesBecomeDevVer();
    void readSettings_storesRepliesAsReceived_data();
    void readSettings_storesRepliesAsReceived();
    void lineEndsAfterTheirOk_areNoLateAnswer();
    void onlyLineEnds_data();
    void onlyLineEnds();
    void writeSettings_consumesStringsAndPostsNothing();
    void bootloader_anyByteCountsAsAnswer_data();
    void bootloader_anyByteCountsAsAnswer();
    void oneExchange_logsMarksInOrderOnWorkerThread();
    void cyrillicText_goesOutInAnsiCodePageAndComesBack();

    void secondCode_replacesFirstBeforeTaken();
    void slotWrittenWhileRunning_doesNotChangeRunningCommand();
    void unknownCode_staysInSlotAndDoesNothing();
    void openWhileOpen_postsPortFailedAndKeepsPort();
    void missingPort_postsPortFailedWithNotFound();
    void disconnect_sendsRbThenEndsAndClosesPort();
    void disconnectWithoutPortOrLog_endsWithoutNotification();
    void destroyingIdleWorker_endsAndReleasesPort();
    void goneReceiver_notificationDroppedWorkerGoesOn();

    void silentModule_sendsFourTimesThenExchangeError();

private:
    // A simulator with args and a worker that has opened its port at speed, log installed.
    bool openWorker(const QStringList& args, int speed = 19200) { return m_rig->open(args, speed); }
    // Writes code and waits until the worker is idle again, its notifications delivered.
    bool run(int code, int timeoutMs = kCommandMs) { return m_rig->run(code, timeoutMs); }
    bool idle(int timeoutMs = kCommandMs) { return m_rig->idle(timeoutMs); }
    // Nothing creates this file in the fresh temporary directory, so opening the path must fail as
    // not found.
    QString missingPortPath() const { return m_dir->filePath(QStringLiteral("ttyNone0")); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<WorkerRig> m_rig;
    // Parts of m_rig, by the names the cases use.
    NotificationRecorder* m_owner = nullptr;
    NotificationRecorder* m_fw = nullptr;  // the upload window's notifications
    // Like the two pointers above, it does not own its target: init() sets it, and it is invalid
    // once cleanup() has reset m_rig.
    LogRecorder* m_log = nullptr;
};

// Qt Test calls this before each test and each data row, so recorders, log and simulator start
// empty and the cases can compare whole lists.
void tst_worker::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_rig = std::make_unique<WorkerRig>();
    m_owner = &m_rig->owner;
    m_fw = &m_rig->upload;
    m_log = &m_rig->log;
}

void tst_worker::cleanup() {
    // The rig goes first, which leaves m_owner, m_fw and m_log dangling until the next init().
    m_rig.reset();
    m_dir.reset();
}

void tst_worker::commands_sendTheirLinesAndNotify_data() {
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<bool>("verBef33");
    QTest::addColumn<QList<WorkerCommand>>("commands");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QList<int>>("ownerCodes");
    QTest::addColumn<QList<int>>("fwCodes");

    const QStringList older{"--no-pace", "--version", "VER 02.001.032"};
    const QStringList newer{"--no-pace", "--version", "VER 02.001.033"};
    const WorkerCommand write = WorkerCommand::writeSettings({"3", "PARAM", "HS9"});
    // The upload's receiver is the rig's, whose handle the test knows only once it runs.
    const ReceiverHandle upload = kUploadRecorder;
    QTest::newRow("read version") << newer << false
                                  << QList<WorkerCommand>{WorkerCommand::readVersion()}
                                  << QStringList{"+sp", "+v"}
                                  << QList<int>{ntPortOpened, ntVersionRead} << QList<int>{};
    QTest::newRow("read settings, newer")
        << newer << false << QList<WorkerCommand>{WorkerCommand::readSettings()}
        << QStringList{"+p", "+r", "+h"} << QList<int>{ntPortOpened, ntSettingsRead}
        << QList<int>{};
    QTest::newRow("read settings, older never asks for +h")
        << older << true << QList<WorkerCommand>{WorkerCommand::readSettings()}
        << QStringList{"+p", "+r"} << QList<int>{ntPortOpened, ntSettingsRead} << QList<int>{};
    QTest::newRow("write settings, newer")
        << newer << false << QList<WorkerCommand>{write}
        << QStringList{"+r=3", "+h=HS9", "+p=PARAM"} << QList<int>{ntPortOpened} << QList<int>{};
    QTest::newRow("write settings, older")
        << older << true << QList<WorkerCommand>{write} << QStringList{"+r=3", "+p=PARAM"}
        << QList<int>{ntPortOpened} << QList<int>{};
    QTest::newRow("firmware upload to the upload window")
        << newer << false
        << QList<WorkerCommand>{WorkerCommand::bootloader(upload), WorkerCommand::erase(upload),
                                WorkerCommand::writeBlock(kBlockLine, upload)}
        << QStringList{"+BL", "+BE", kBlockLine} << QList<int>{ntPortOpened}
        << QList<int>{ntBootOk, ntEraseOk, ntBlockOk};
}

void tst_worker::commands_sendTheirLinesAndNotify() {
    QFETCH(QStringList, simArgs);
    QFETCH(bool, verBef33);
    QFETCH(QList<WorkerCommand>, commands);
    QFETCH(QStringList, lines);
    QFETCH(QList<int>, ownerCodes);
    QFETCH(QList<int>, fwCodes);

    QVERIFY(openWorker(simArgs));
    m_rig->worker->setVerBef33(verBef33);
    for (WorkerCommand command : commands) {
        if (command.upload == kUploadRecorder) command.upload = m_fw->handle();
        QVERIFY(m_rig->run(command));
    }

    QCOMPARE(m_rig->sim->received(), lines);
    QCOMPARE(m_owner->codes(), ownerCodes);
    QCOMPARE(m_fw->codes(), fwCodes);
    QVERIFY(!m_log->marks().contains(kMarkTimeout));
}

void tst_worker::readVersion_repliesBecomeDevVer_data() {
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("devVer");

    QTest::newRow("plain") << QStringList{"--no-pace"} << 19200 << int(ntVersionRead)
                           << "VER 02.001.033";
    QTest::newRow("OK split over two reads") << QStringList{"--no-pace", "--split-ok"} << 19200
                                             << int(ntVersionRead) << "VER 02.001.033";
    // Line ends and "OK" alone count as no version and give an error, while in the next row blanks
    // count as content and are trimmed to an empty version that still succeeds.
    QTest::newRow("only CR, LF and OK is an error")
        << QStringList{"--no-pace", "--version", ""} << 19200 << int(ntExchangeError) << "";
    QTest::newRow("blanks and OK give an empty version")
        << QStringList{"--no-pace", "--version", "   "} << 19200 << int(ntVersionRead) << "";
    QTest::newRow("control characters trimmed at both ends")
        << QStringList{"--no-pace", "--version", "\t\x01 VER 02.001.033 \x1f"} << 19200
        << int(ntVersionRead) << "VER 02.001.033";
    // Removing "ok", "Ok" and "oK" wherever they stand, even between the digits, leaves VER
    // 02.001.033.
    QTest::newRow("every case of ok removed")
        << QStringList{"--no-pace", "--version", "okVER 02.Ok001.oK033"} << 19200
        << int(ntVersionRead) << "VER 02.001.033";
    // "OK" is cut out of the reply rather than ending it, so the XY read together with it stays
    // attached to the version.
    QTest::newRow("bytes after OK in the same read belong to the reply")
        << QStringList{"--no-pace", "--garbage-after", "XY"} << 19200 << int(ntVersionRead)
        << "VER 02.001.033XY";
    // At 1200 baud the trailing bytes arrive over 80 ms after the "K": a later read.
    QTest::newRow("bytes after a later read start the next reply")
        << QStringList{"--ignore-speed", "--garbage-after", "\\r\\n\\r\\n\\r\\n\\r\\nZZ"} << 1200
        << int(ntVersionRead) << "ZZVER 02.001.033";
}

void tst_worker::readVersion_repliesBecomeDevVer() {
    QFETCH(QStringList, simArgs);
    QFETCH(int, speed);
    QFETCH(int, code);
    QFETCH(QString, devVer);

    QVERIFY(openWorker(simArgs, speed));
    QVERIFY(run(cmdReadVersion));
    // This holds for the error row too: +v goes out once, so an answer without content is reported
    // at once and not asked for again.
    QCOMPARE(m_rig->sim->received(), (QStringList{"+sp", "+v"}));
    QCOMPARE(m_owner->codes(), (QList<int>{ntPortOpened, code}));
    QCOMPARE(m_rig->worker->DevVer(), devVer);
}

// No row gives the simulator a value for +r, so the expected "3" is its own default.
void tst_worker::readSettings_storesRepliesAsReceived_data() {
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<bool>("verBef33");
    QTest::addColumn<QString>("strPar");
    QTest::addColumn<QString>("strCom");
    QTest::addColumn<QString>("strHS");

    QTest::newRow("newer") << QStringList{"--no-pace", "--par", "0123", "--hs", "456"} << false
                           << "0123"
                           << "3"
                           << "456";
    // The simulator does have a value for +h here, so an empty StrHS shows that the worker did not
    // ask for it.
    QTest::newRow("older leaves StrHS empty")
        << QStringList{"--no-pace", "--version", "VER 02.001.032", "--par", "0123", "--hs", "456"}
        << true << "0123"
        << "3"
        << "";
    // An empty answer to +p is a valid setting and still ends in ntSettingsRead, unlike an empty
    // answer to +v, which is an error.
    QTest::newRow("+p answered with OK only")
        << QStringList{"--no-pace", "--par", "", "--hs", "456"} << false << ""
        << "3"
        << "456";
}

void tst_worker::readSettings_storesRepliesAsReceived() {
    QFETCH(QStringList, simArgs);
    QFETCH(bool, verBef33);
    QFETCH(QString, strPar);
    QFETCH(QString, strCom);
    QFETCH(QString, strHS);

    QVERIFY(openWorker(simArgs));
    m_rig->worker->setVerBef33(verBef33);
    m_rig->worker->setStrPar("stale");
    m_rig->worker->setStrCom("stale");
    m_rig->worker->setStrHS("stale");
    QVERIFY(run(cmdReadSettings));
    QCOMPARE(m_owner->codes(), (QList<int>{ntPortOpened, ntSettingsRead}));
    QCOMPARE(m_rig->worker->StrPar(), strPar);
    QCOMPARE(m_rig->worker->StrCom(), strCom);
    QCOMPARE(m_rig->worker->StrHS(), strHS);
    // The notification carries them, with the generation they were read for.
    const DeviceNotice read = m_owner->last();
    QCOMPARE(read.strings, (DeviceStrings{strCom, strPar, strHS}));
    QCOMPARE(read.verBef33, verBef33);
    QCOMPARE(read.source, m_rig->worker->Serial());
}

// At 1200 baud the line end after an "OK" comes 8 ms or more after it, often in a later read
// than the "OK", or after the next line has gone: it ends that reply, it is no late answer in
// the log. Each reply's end is one more chance for it to come apart.
void tst_worker::lineEndsAfterTheirOk_areNoLateAnswer() {
    QVERIFY(openWorker({"--ignore-speed", "--par", "0123", "--hs", "456"}, 1200));
    QVERIFY(run(cmdReadVersion));
    // The version read makes 2 exchanges and each settings read 3, so 14 replies in all have the
    // chance to split from their line end.
    for (int i = 0; i < 4; ++i) QVERIFY(run(cmdReadSettings));
    // A line end carried over into the next reply must not become part of the stored value either.
    QCOMPARE(m_rig->worker->StrPar(), QString("0123"));
    QCOMPARE(m_rig->worker->StrHS(), QString("456"));
    QCOMPARE(m_log->withMark(kMarkStale).size(), 0);
}

void tst_worker::onlyLineEnds_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("onlyLineEnds");
    QTest::newRow("CR LF") << QByteArray("\r\n") << 64 << true;
    QTest::newRow("LF") << QByteArray("\n") << 64 << true;
    // Empty input is not "only line ends": at least one must be there.
    QTest::newRow("nothing") << QByteArray() << 64 << false;
    QTest::newRow("a late answer") << QByteArray("\r\nOK\r\n") << 64 << false;
    QTest::newRow("a blank") << QByteArray("\r\n \r\n") << 64 << false;
    // Four bytes go into an assembly limited to 2. Although all of them are line ends, overrunning
    // the limit makes the answer false.
    QTest::newRow("line ends beyond the limit") << QByteArray("\r\n\r\n") << 2 << false;
}

void tst_worker::onlyLineEnds() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, limit);
    QFETCH(bool, onlyLineEnds);
    // Bytes that come while no line waits, as before a line goes out.
    AnswerMatcher matcher(3, static_cast<std::size_t>(limit));
    matcher.feed(bytes.toStdString());
    QCOMPARE(matcher.takeLoose().onlyLineEnds(), onlyLineEnds);
}

void tst_worker::writeSettings_consumesStringsAndPostsNothing() {
    QVERIFY(openWorker({"--no-pace"}));
    m_rig->worker->setVerBef33(false);
    // Its end is told all the same, after the notifications it did not post.
    QVERIFY(m_rig->run(WorkerCommand::writeSettings({"2", "4321", "789"})));

    QCOMPARE(m_rig->worker->StrCom(), QString());
    QCOMPARE(m_rig->worker->StrHS(), QString());
    QCOMPARE(m_rig->worker->StrPar(), QString());
    const QMap<QString, QString> state = m_rig->sim->state();
    QCOMPARE(state.value("com"), QString("2"));
    QCOMPARE(state.value("hs"), QString("789"));
    QCOMPARE(state.value("par"), QString("4321"));
    // A notification still on its way would have been delivered by now with the next one.
    QVERIFY(run(cmdReadVersion));
    QCOMPARE(m_owner->codes(), (QList<int>{ntPortOpened, ntVersionRead}));
}

void tst_worker::bootloader_anyByteCountsAsAnswer_data() {
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<int>("code");
    QTest::addColumn<LogEntry>("replyLog");

    QTest::newRow("OK") << QStringList{"--no-pace"} << int(ntBootOk) << LogEntry{kMarkReply, "OK"};
    // The code and the log mark say different things. One byte is enough for ntBootOk, but without
    // an "OK" the wait still runs out, so the entry is a timeout.
    QTest::newRow("a single NUL byte, seen as a blank")
        << QStringList{"--no-pace", "--reply-to-bl-with", "\\0"} << int(ntBootOk)
        << LogEntry{kMarkTimeout, " "};
    // Completing a reply needs upper-case "OK", although "ok" in any case is removed from a
    // version. The unfinished reply is logged with its line ends.
    QTest::newRow("lower-case ok never completes a reply")
        << QStringList{"--no-pace", "--lower-ok"} << int(ntBootOk)
        << LogEntry{kMarkTimeout, "\r\nok\r\n"};
    QTest::newRow("silence") << QStringList{"--no-pace", "--bl-silent"} << int(ntBootFailed)
                             << LogEntry{kMarkTimeout, ""};
}

void tst_worker::bootloader_anyByteCountsAsAnswer() {
    QFETCH(QStringList, simArgs);
    QFETCH(int, code);
    QFETCH(LogEntry, replyLog);

    QVERIFY(openWorker(simArgs));
    QElapsedTimer clock;
    // Started before the command is written. A later start could measure less than the full wait
    // and fail the lower bound below.
    clock.start();
    // Written directly instead of through run(), so that the clock stops at the notification and
    // not when the worker is idle.
    m_rig->worker->setCommand(cmdBootloader);
    QVERIFY(m_fw->waitFor(code));
    const qint64 elapsed = clock.elapsed();
    QVERIFY(idle());

    QCOMPARE(m_fw->codes(), QList<int>{code});
    QCOMPARE(m_owner->codes(), QList<int>{ntPortOpened});
    QCOMPARE(m_rig->sim->received(), QStringList{"+BL"});
    // Separator, sent line and reply make 3 entries, so even on silence +BL goes out only once and
    // is not repeated.
    QCOMPARE(m_log->entries().size(), 3);
    QCOMPARE(m_log->entries().last(), replyLog);
    // A wait that found no "OK" ran its whole 200 ms.
    if (replyLog.mark == kMarkTimeout)
        QVERIFY2(elapsed >= m_rig->timing.bootMs, qPrintable(QString::number(elapsed)));
}

void tst_worker::oneExchange_logsMarksInOrderOnWorkerThread() {
    QVERIFY(openWorker({"--no-pace"}));
    QVERIFY(run(cmdReadVersion));
    // A completed reply is logged without line ends but with its "OK", while DevVer has the "OK"
    // removed.
    const QList<LogEntry> expected{
        {kMarkSeparator, ""}, {kMarkSent, "+sp"}, {kMarkReply, "OK"},
        {kMarkSeparator, ""}, {kMarkSent, "+v"},  {kMarkReply, "VER 02.001.033OK"},
    };
    QCOMPARE(m_log->entries(), expected);
    // The log is called from the worker's thread, so whatever is installed as the log must cope
    // with calls from outside the main thread.
    for (std::thread::id id : m_log->threads()) QVERIFY(id != std::this_thread::get_id());
}

void tst_worker::cyrillicText_goesOutInAnsiCodePageAndComesBack() {
    if (!QStringDecoder("windows-1251").isValid()) QSKIP("no Windows-1251 converter in this Qt");
    QVERIFY(openWorker({"--no-pace"}));
    m_rig->worker->setVerBef33(true);
    QVERIFY(m_rig->run(WorkerCommand::writeSettings({"3", QStringLiteral("Пар"), {}})));
    QCOMPARE(m_rig->sim->transcript().last().bytes, QByteArray("+p=\xCF\xE0\xF0"));
    QVERIFY(run(cmdReadSettings));
    QCOMPARE(m_rig->worker->StrPar(), QStringLiteral("Пар"));
}

void tst_worker::secondCode_replacesFirstBeforeTaken() {
    // The 300 ms delay keeps the first command running long enough for both later codes to be
    // written meanwhile.
    QVERIFY(openWorker({"--no-pace", "--delay", "300"}));
    m_rig->worker->setCommand(cmdReadVersion);
    // The slot reads 0 once the worker has taken the code. Without this wait the next setCommand()
    // could replace cmdReadVersion itself.
    QTRY_COMPARE(m_rig->worker->Command(), 0);
    QVERIFY(m_rig->worker->Busy());
    m_rig->worker->setCommand(cmdBootloader);
    m_rig->worker->setCommand(cmdReadSettings);
    QVERIFY(m_owner->waitFor(ntSettingsRead, kCommandMs));
    QVERIFY(idle());

    // No +BL appears: cmdBootloader was overwritten by cmdReadSettings while waiting in the slot,
    // and it leaves neither a line nor a notification.
    QCOMPARE(m_rig->sim->received(), (QStringList{"+sp", "+v", "+p", "+r", "+h"}));
    QCOMPARE(m_owner->codes(), (QList<int>{ntPortOpened, ntVersionRead, ntSettingsRead}));
    QVERIFY(!m_rig->worker->Terminated());
}

void tst_worker::slotWrittenWhileRunning_doesNotChangeRunningCommand() {
    QVERIFY(openWorker({"--no-pace", "--delay", "300"}));
    m_rig->worker->setVerBef33(false);
    m_rig->worker->Give(WorkerCommand::writeSettings({"3", "P1", "HS1"}));
    QTRY_COMPARE(m_rig->worker->Command(), 0);
    QCOMPARE(m_rig->worker->StrPar(), QString());
    m_rig->worker->setVerBef33(true);
    m_rig->worker->setStrHS("HS2");
    m_rig->worker->setStrPar("P2");
    QVERIFY(idle());

    QCOMPARE(m_rig->sim->received(), (QStringList{"+r=3", "+h=HS1", "+p=P1"}));
    QCOMPARE(m_rig->worker->StrPar(), QString("P2"));
    QCOMPARE(m_owner->codes(), QList<int>{ntPortOpened});
}

void tst_worker::unknownCode_staysInSlotAndDoesNothing() {
    QVERIFY(openWorker({"--no-pace"}));
    m_rig->worker->setCommand(4);
    // Several turns of the loop go by; the code is never taken.
    QVERIFY(!QTest::qWaitFor(
        [&] { return m_rig->worker->Command() != 4 || !m_log->entries().isEmpty(); }, 300));
    QCOMPARE(m_rig->worker->Command(), 4);
    // Busy() stays false although the slot is not empty, so it alone does not tell that a code has
    // been taken.
    QVERIFY(!m_rig->worker->Busy());
    QVERIFY(m_rig->sim->received().isEmpty());
    QCOMPARE(m_owner->codes(), QList<int>{ntPortOpened});

    // A known code simply overwrites the stuck one, and the worker carries on as usual.
    QVERIFY(run(cmdReadVersion));
    QCOMPARE(m_owner->codes(), (QList<int>{ntPortOpened, ntVersionRead}));
}

void tst_worker::openWhileOpen_postsPortFailedAndKeepsPort() {
    QVERIFY(openWorker({"--no-pace"}));
    // The second open is refused with ntPortFailed, so that code does not prove the port is
    // closed. The version read below still works on the first one.
    QVERIFY(run(cmdOpen));
    QCOMPARE(m_owner->codes(), (QList<int>{ntPortOpened, ntPortFailed}));
    QVERIFY(run(cmdReadVersion));
    QCOMPARE(m_owner->codes(), (QList<int>{ntPortOpened, ntPortFailed, ntVersionRead}));
    QCOMPARE(m_rig->worker->DevVer(), QString("VER 02.001.033"));
}

void tst_worker::missingPort_postsPortFailedWithNotFound() {
    // Built directly, without a simulator behind the path. The worker tries to open the port by
    // itself, with no command written.
    TCOMThread worker(m_owner->handle(), missingPortPath(), 19200, true, kShortTiming);
    QVERIFY(m_owner->waitFor(ntPortFailed));
    QCOMPARE(m_owner->codes(), QList<int>{ntPortFailed});
    QCOMPARE(worker.OpenError().kind, PortErrorKind::NotFound);
    // A failed open does not end the thread, so its owner still has to end it by cmdDisconnect or
    // by destroying it.
    QVERIFY(!worker.Finished());
}

void tst_worker::disconnect_sendsRbThenEndsAndClosesPort() {
    QVERIFY(openWorker({"--no-pace"}));
    m_rig->worker->setCommand(cmdDisconnect);
    // This command ends the thread, so the test waits for that end instead of for an idle worker
    // as run() does.
    QVERIFY(m_rig->worker->WaitFor(DisconnectMs(m_rig->timing)));
    QVERIFY(m_rig->worker->Finished());
    QCOMPARE(m_rig->sim->received(), QStringList{"+rb"});
    const QList<LogEntry> expected{{kMarkSeparator, ""}, {kMarkSent, "+rb"}, {kMarkReply, "OK"}};
    QCOMPARE(m_log->entries(), expected);

    PortHandle handle = INVALID_PORT_HANDLE;
    // Opening the same port from the test checks that the worker has let go of it. The handle then
    // belongs to the test, which must close it.
    QVERIFY(OpenPort(m_rig->sim->portName().toStdString(), 19200, handle));
    ClosePort(handle);
    // Delivers whatever is still queued for the recorder, so that an unwanted notification would
    // show in the list below.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(m_owner->codes(), QList<int>{ntPortOpened});
}

void tst_worker::disconnectWithoutPortOrLog_endsWithoutNotification() {
    TCOMThread worker(m_owner->handle(), missingPortPath(), 19200, true, kShortTiming);
    QVERIFY(m_owner->waitFor(ntPortFailed));
    worker.setCommand(cmdDisconnect);
    QVERIFY(worker.WaitFor(DisconnectMs(worker.Timing())));
    QVERIFY(worker.Terminated());
    // The slot is empty again, so the command was taken and carried out although there was no port
    // to send +rb on.
    QCOMPARE(worker.Command(), 0);
    // Waits up to 200 ms for a second notification, which must not come: ending is not reported to
    // the owner.
    QVERIFY(!m_owner->waitForCount(2, 200));
    QCOMPARE(m_owner->codes(), QList<int>{ntPortFailed});
}

void tst_worker::destroyingIdleWorker_endsAndReleasesPort() {
    QVERIFY(openWorker({"--no-pace"}));
    // Destroying the worker ends its thread but, unlike cmdDisconnect, sends no +rb, as the empty
    // list of received lines shows.
    m_rig->worker.reset();
    PortHandle handle = INVALID_PORT_HANDLE;
    QVERIFY(OpenPort(m_rig->sim->portName().toStdString(), 19200, handle));
    ClosePort(handle);
    QVERIFY(m_rig->sim->received().isEmpty());
}

void tst_worker::goneReceiver_notificationDroppedWorkerGoesOn() {
    auto gone = std::make_unique<NotificationRecorder>();
    const ReceiverHandle goneHandle = gone->handle();
    gone.reset();

    TCOMThread worker(goneHandle, missingPortPath(), 19200, true, kShortTiming);
    QTRY_VERIFY(!worker.Busy());

    // A receiver deleted with the notification already queued for it.
    auto late = std::make_unique<NotificationRecorder>();
    worker.Give(WorkerCommand::bootloader(late->handle()));
    QTRY_VERIFY_WITH_TIMEOUT(!worker.Busy(), 2000);
    late.reset();
    QCoreApplication::processEvents();

    worker.Give(WorkerCommand::bootloader(m_owner->handle()));
    QVERIFY(m_owner->waitFor(ntBootFailed));
    QCOMPARE(m_owner->codes(), QList<int>{ntBootFailed});
}

// The one run of the full retry path at the protocol's timing: four attempts of 5 s each.
void tst_worker::silentModule_sendsFourTimesThenExchangeError() {
    const ExchangeTiming timing = kProtocolTiming;
    m_rig->timing = timing;
    QVERIFY(openWorker({"--no-pace", "--silent"}));
    m_rig->worker->setVerBef33(false);
    QVERIFY(
        m_rig->run(WorkerCommand::writeSettings({"3", "P", "HS"}), FailingTransactionMs(timing)));

    QCOMPARE(m_owner->codes(), (QList<int>{ntPortOpened, ntExchangeError}));
    const QList<SimProcess::Line> lines = m_rig->sim->transcript();
    QCOMPARE(lines.size(), timing.attempts);
    for (int i = 0; i < lines.size(); ++i) {
        QCOMPARE(lines[i].bytes, QByteArray("+r=3"));
        if (i == 0) continue;
        // Each attempt waits its whole reply wait before the line goes again.
        const qint64 gap = lines[i].ms - lines[i - 1].ms;
        QVERIFY2(gap >= timing.replyMs - 2 * timing.pollMs && gap <= timing.replyMs + 1000,
                 qPrintable(QString::number(gap)));
    }
    QList<LogEntry> expected;
    for (int i = 0; i < timing.attempts; ++i) {
        expected << LogEntry{kMarkSeparator, ""} << LogEntry{kMarkSent, "+r=3"}
                 << LogEntry{kMarkTimeout, ""};
    }
    QCOMPARE(m_log->entries(), expected);
    QCOMPARE(m_rig->worker->StrHS(), QString());
    // A wait that lasts is told to the owner once it is due, then at every attempt, and its end.
    QList<int> told;
    for (const WaitProgress& progress : m_owner->progress()) told << progress.attempt;
    QCOMPARE(told, (QList<int>{1, 2, 3, 4, 0}));
    QVERIFY(m_owner->progress().first().waitedMs > kWaitNoticeAfterMs);
    QCOMPARE(m_owner->progress().last().transaction, quint64(0));
}

QTEST_GUILESS_MAIN(tst_worker)
#include "tst_worker.moc"
