// ulvarn-cli where a run goes wrong: a late answer, an interrupted upload and its recovery, a
// port another program holds, a device the user may not open. The real binary against the
// module simulator on a pseudo-terminal.
#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "device/COMUtils.h"
#include "support/CliRun.h"
#include "support/SimProcess.h"
#include "support/TestFiles.h"
#include "support/TestTiming.h"

namespace {

int CountPrefix(const QStringList& lines, const QString& prefix) {
    int count = 0;
    for (const QString& line : lines) count += line.startsWith(prefix) ? 1 : 0;
    return count;
}

// Puts the simulated module into its bootloader, as an upload cut short leaves it.
bool EnterBootloader(SimProcess& sim) {
    PortHandle handle = INVALID_PORT_HANDLE;
    if (!OpenPort(sim.portName().toStdString(), 19200, handle)) return false;
    const bool written = WritePortText(handle, "+BL\r") == 4;
    ClosePort(handle);
    return written && sim.waitForReceivedLine(QStringLiteral("+BL"), 5000) &&
           sim.state().value(QStringLiteral("mode")) == u"boot";
}

}  // namespace

class tst_fault_cli : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void flash_lateOrRefusedAnswers_resultAsTheModuleAnswered_data();
    void flash_lateOrRefusedAnswers_resultAsTheModuleAnswered();
    void read_lateOrRefusedAnswers_valuesTheModuleHolds_data();
    void read_lateOrRefusedAnswers_valuesTheModuleHolds();
    void flash_onTerminal_attemptNotesStartOnLinesOfTheirOwn();
    void flash_interrupted_stopsAfterLineInFlightAndTellsRecovery();
    void bootloaderModule_infoTellsRecovery_recoverCompletesUpload();
    void portHeldExclusively_reportedBusyAndLockKept();
    void accessDenied_remedyFitsTheDevice_data();
    void accessDenied_remedyFitsTheDevice();
    void history_readAndWriteKept_listedNewestFirst();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_fault_cli::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_fault_cli::cleanup() {
    m_dir.reset();
}

// Late by more than the worker's wait: the answer to each send comes while the next one waits.
const QString kBeyondWait = QString::number(kShortTiming.replyMs * 3 / 2);

// Answers that come after their wait has run out, on one send of a block or on every one, and
// refusals. An answer owed to an earlier send is never taken for a later block's: the upload
// fails where the module refused a block, and block 0 is never taken. Block 285 is the last
// before block 0.
void tst_fault_cli::flash_lateOrRefusedAnswers_resultAsTheModuleAnswered_data() {
    QTest::addColumn<QStringList>("faults");  // the simulator's options
    QTest::addColumn<int>("status");
    // Lines that go out a known number of times: "prefix=count".
    QTest::addColumn<QStringList>("sends");

    const QString refusedEverySend = QString::number(kShortTiming.attempts);
    QTest::newRow("block 285 late on every send, block 0 refused")
        << QStringList{"--late-line", "+W0474: " + kBeyondWait + " every", "--reject-line",
                       "+W0000:"}
        << 12 << QStringList{"+W0474:=2", "+W0000:=" + refusedEverySend};
    QTest::newRow("block 1 late once, block 2 refused")
        << QStringList{"--late-line", "+W0004: " + kBeyondWait, "--reject-line", "+W0008:"} << 12
        << QStringList{"+W0004:=2", "+W0008:=" + refusedEverySend,
                       "+W=" + QString::number(2 + kShortTiming.attempts)};
    QTest::newRow("block 285 late once") << QStringList{"--late-line", "+W0474: " + kBeyondWait}
                                         << 0 << QStringList{"+W0474:=2", "+W0000:=1"};
    QTest::newRow("block 1 refused once, then taken")
        << QStringList{"--reject-line", "+W0004: 1"} << 0 << QStringList{"+W0004:=2", "+W0000:=1"};
}

void tst_fault_cli::flash_lateOrRefusedAnswers_resultAsTheModuleAnswered() {
    QFETCH(QStringList, faults);
    QFETCH(int, status);
    QFETCH(QStringList, sends);
    SimProcess sim(QStringList{"--no-pace"} + faults);
    QVERIFY(sim.start());
    const CliRun run = RunCli({"flash", "--port", sim.portName(), "--lang", "ru", "--log",
                               path("x.log"), "--timing", kShortCliTiming});
    QVERIFY(run.finished);
    QCOMPARE(run.status, status);
    if (status == 0) {
        QVERIFY2(run.out.contains(QStringLiteral("Прошивка прошла успешно")), qPrintable(run.out));
        QCOMPARE(sim.image(), EmbeddedImage(QStringLiteral("FirmwareRus")));
    } else {
        // Beside the notes of the attempts awaited long.
        QStringList err = Lines(run.err);
        err.removeIf(
            [](const QString& line) { return line.startsWith(u"Нет ответа от прибора: "); });
        QCOMPARE(err.value(0), QStringLiteral("Ошибка записи очередного блока прошивки"));
        QVERIFY(!run.out.contains(QStringLiteral("Прошивка прошла успешно")));
        QVERIFY(sim.image() != EmbeddedImage(QStringLiteral("FirmwareRus")));
        // The answers owed to the repeats are in the log, as late ones.
        QVERIFY(ReadAll(path("x.log")).contains("@com->> late: OK"));
    }
    QVERIFY(sim.waitForReceivedLine(QStringLiteral("+rb"), 5000));
    const QStringList sent = sim.received();
    QCOMPARE(sent.last(), QStringLiteral("+rb"));
    QCOMPARE(SendCountsDiffer(sent, sends), QString());
}

// A reply late on every send of a line, or refused once: `read` prints what the module holds,
// as it does for the same module answering at once.
void tst_fault_cli::read_lateOrRefusedAnswers_valuesTheModuleHolds_data() {
    QTest::addColumn<QString>("fault");  // the simulator's control line
    QTest::newRow("+r late on every send") << "late-line +r " + kBeyondWait + " every";
    QTest::newRow("+p late on two sends") << "late-line +p " + kBeyondWait + " 2";
    QTest::newRow("+r refused once") << "reject-line +r 1";
}

void tst_fault_cli::read_lateOrRefusedAnswers_valuesTheModuleHolds() {
    QFETCH(QString, fault);
    SimProcess sim({"--no-pace", "--par", "1020031", "--hs", "456"});
    QVERIFY(sim.start());
    const QStringList read{"read", "--port", sim.portName(), "--timing", kShortCliTiming};
    const CliRun healthy = RunCli(read);
    QVERIFY(healthy.finished);
    QCOMPARE(healthy.status, 0);
    QVERIFY(sim.control(fault));

    const CliRun run = RunCli(read);
    QVERIFY(run.finished);
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QCOMPARE(run.out, healthy.out);
}

// On a terminal the progress bar is redrawn in place; a note of an answer awaited long, on
// stderr, ends the bar's line first instead of running on after it, and the bar goes on below.
void tst_fault_cli::flash_onTerminal_attemptNotesStartOnLinesOfTheirOwn() {
    SimProcess sim(
        {"--no-pace", "--late-line", QStringLiteral("+W0004: %1").arg(kShortTiming.replyMs + 300)});
    QVERIFY(sim.start());
    const CliRun run = RunCliOnTerminal({"flash", "--port", sim.portName(), "--lang", "ru", "--log",
                                         path("x.log"), "--timing", kShortCliTiming});
    QVERIFY(run.finished);
    QCOMPARE(run.status, 0);
    const QString shown = run.out;
    const qsizetype at = shown.indexOf(QStringLiteral("Нет ответа от прибора: попытка "));
    QVERIFY2(at > 0, qPrintable(shown));
    QVERIFY2(shown.at(at - 1) == u'\n', qPrintable(shown.mid(at - 60, 120)));
    QVERIFY2(shown.indexOf(QStringLiteral("\r["), at) > at, qPrintable(shown.mid(at)));
    QVERIFY(shown.contains(QStringLiteral("\nПрошивка прошла успешно\n")));
}

// Ctrl+C during an upload: the block on the line is finished, nothing more is written, the
// module gets its "+rb", the log is kept, and the user learns how far it got and how to end it.
void tst_fault_cli::flash_interrupted_stopsAfterLineInFlightAndTellsRecovery() {
    SimProcess sim;  // at the line's own pace: the upload takes long enough to interrupt
    QVERIFY(sim.start());
    const CliRun run =
        RunCli({"flash", "--port", sim.portName(), "--lang", "en", "--log", path("x.log")},
               [&sim](QProcess& process) {
                   QTRY_VERIFY_WITH_TIMEOUT(CountPrefix(sim.received(), "+W") >= 10, 20000);
                   ::kill(static_cast<pid_t>(process.processId()), SIGINT);
               });
    QVERIFY(run.finished);
    QCOMPARE(run.status, 13);
    const QStringList err = Lines(run.err);
    QVERIFY2(err.filter(QStringLiteral("Прошивка остановлена: записано блоков")).size() == 1,
             qPrintable(run.err));
    QVERIFY2(
        run.err.contains(QStringLiteral("ulvarn-cli flash --recover --port ") + sim.portName()),
        qPrintable(run.err));
    QVERIFY(sim.waitForReceivedLine(QStringLiteral("+rb"), 5000));
    const QStringList sent = sim.received();
    QCOMPARE(sent.last(), QStringLiteral("+rb"));
    QCOMPARE(CountPrefix(sent, "+W0000:"), 0);
    // Every block sent was answered before the stop: the count told is the count on the line.
    const int blocks = CountPrefix(sent, "+W");
    QVERIFY2(err.filter(QStringLiteral("записано блоков %1 из 286").arg(blocks)).size() == 1,
             qPrintable(run.err));
    const QByteArray log = ReadAll(path("x.log"));
    QVERIFY(log.contains("#com<<-: +rb"));
    QCOMPARE(log.count("#com<<-: +W"), blocks);
}

// A module left in its bootloader answers "+BL" but not "+sp": the tool says so and how to
// finish the upload, and --recover does it from "+BL" on.
void tst_fault_cli::bootloaderModule_infoTellsRecovery_recoverCompletesUpload() {
    SimProcess sim({"--no-pace"});
    QVERIFY(sim.start());
    QVERIFY(EnterBootloader(sim));

    const CliRun info = RunCli({"info", "--port", sim.portName(), "--timing", kShortCliTiming});
    QVERIFY(info.finished);
    QCOMPARE(info.status, 4);
    QStringList err = Lines(info.err);
    err.removeIf([](const QString& line) { return line.startsWith(u"Нет ответа от прибора: "); });
    QCOMPARE(err.value(0), QStringLiteral("Ошибка обмена с прибором"));
    QVERIFY2(info.err.contains(QStringLiteral("отвечает только загрузчику")), qPrintable(info.err));
    QVERIFY2(
        info.err.contains(QStringLiteral("ulvarn-cli flash --recover --port ") + sim.portName()),
        qPrintable(info.err));

    const qsizetype before = sim.received().size();
    const CliRun flash = RunCli({"flash", "--recover", "--port", sim.portName(), "--lang", "ru"});
    QVERIFY(flash.finished);
    QVERIFY2(flash.status == 0, qPrintable(flash.err));
    QVERIFY(sim.waitForReceivedLine(QStringLiteral("+rb"), 5000));
    const QStringList sent = sim.received().mid(before);
    QCOMPARE(sent.mid(0, 2), (QStringList{"+BL", "+BE"}));
    QCOMPARE(sent.size(), 2 + 286 + 1);
    QCOMPARE(sim.image(), EmbeddedImage(QStringLiteral("FirmwareRus")));
}

// Root passes a terminal's exclusive mode when it opens it: the tool must still see that
// another program holds the port, say it is busy and leave that program's lock as it was.
void tst_fault_cli::portHeldExclusively_reportedBusyAndLockKept() {
    SimProcess sim({"--no-pace"});
    QVERIFY(sim.start());
    const int holder = ::open(sim.devicePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    QVERIFY(holder >= 0);
    QCOMPARE(::ioctl(holder, TIOCEXCL), 0);

    const CliRun run = RunCli({"info", "--port", sim.portName()});
    QVERIFY(run.finished);
    QCOMPARE(run.status, 3);
    QVERIFY2(Lines(run.err).value(1).contains(QStringLiteral("занят другой программой")),
             qPrintable(run.err));
    int exclusive = 0;
    QCOMPARE(::ioctl(holder, TIOCGEXCL, &exclusive), 0);
    QCOMPARE(exclusive, 1);
    QVERIFY(sim.received().isEmpty());
    ::close(holder);
}

// A device the user may not open: joining a group is proposed only when the device's group
// grants reading and writing and is not root's; otherwise only the administrator can help.
void tst_fault_cli::accessDenied_remedyFitsTheDevice_data() {
    QTest::addColumn<QString>("group");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("remedy");
    QTest::newRow("root's, for root alone")
        << "root" << 0600 << "Открыть его может только администратор";
    QTest::newRow("root's group, read-write")
        << "root" << 0660 << "Открыть его может только администратор";
    QTest::newRow("dialout, read only")
        << "dialout" << 0640 << "Открыть его может только администратор";
    QTest::newRow("dialout, read-write")
        << "dialout" << 0660 << "Добавьте пользователя в группу «dialout»";
}

void tst_fault_cli::accessDenied_remedyFitsTheDevice() {
    QFETCH(QString, group);
    QFETCH(int, mode);
    QFETCH(QString, remedy);
    if (::geteuid() != 0) QSKIP("needs root to make device nodes and run as another user");
    const ::group* entry = ::getgrnam(group.toLocal8Bit().constData());
    if (entry == nullptr) QSKIP("no such group on this system");

    // A terminal device node of our own, the simulator's pty under another name.
    SimProcess sim({"--no-pace"});
    QVERIFY(sim.start());
    struct stat pty {};
    QCOMPARE(::stat(sim.devicePath().toLocal8Bit().constData(), &pty), 0);
    QVERIFY(QFile::setPermissions(
        m_dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                           QFileDevice::ReadOther | QFileDevice::ExeOther));
    const QByteArray node = path("ttyTest0").toLocal8Bit();
    QCOMPARE(::mknod(node.constData(), S_IFCHR | static_cast<mode_t>(mode), pty.st_rdev), 0);
    QCOMPARE(::chmod(node.constData(), static_cast<mode_t>(mode)), 0);
    QCOMPARE(::chown(node.constData(), 0, entry->gr_gid), 0);

    QProcess process;
    process.start(QStringLiteral("runuser"), {"-u", "nobody", "--", QStringLiteral(ULVARN_CLI_PATH),
                                              "info", "--port", QString::fromLocal8Bit(node)});
    QVERIFY(process.waitForFinished(30000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitCode(), 3);
    QVERIFY2(err.contains(QStringLiteral("Нет прав на доступ к устройству ") +
                          QString::fromLocal8Bit(node)),
             qPrintable(err));
    QVERIFY2(err.contains(remedy), qPrintable(err));
    QVERIFY2(!err.contains(QStringLiteral("группу «root»")), qPrintable(err));
    QVERIFY(sim.received().isEmpty());
}

// The command-line tool keeps what it read and wrote in the window's history, and lists it.
void tst_fault_cli::history_readAndWriteKept_listedNewestFirst() {
    qputenv("XDG_DATA_HOME", m_dir->filePath(QStringLiteral("data")).toLocal8Bit());
    SimProcess sim({"--no-pace"});
    QVERIFY(sim.start());
    const CliRun read = RunCli({"read", "--port", sim.portName()});
    QVERIFY2(read.finished && read.status == 0, qPrintable(read.err));
    const CliRun defaults = RunCli({"defaults", "--out", path("job.ini")});
    QVERIFY2(defaults.finished && defaults.status == 0, qPrintable(defaults.err));
    const CliRun write = RunCli({"write", "--port", sim.portName(), path("job.ini")});
    QVERIFY2(write.finished && write.status == 0, qPrintable(write.err));

    const CliRun history = RunCli({"history"});
    qunsetenv("XDG_DATA_HOME");
    QVERIFY(history.finished);
    QCOMPARE(history.status, 0);
    const QStringList lines = Lines(history.out);
    QCOMPARE(lines.size(), 2);
    const QStringList newest = lines[0].split(u'\t');
    const QStringList oldest = lines[1].split(u'\t');
    QCOMPARE(newest.value(1), QStringLiteral("Запись в прибор"));
    QCOMPARE(oldest.value(1), QStringLiteral("Чтение из прибора"));
    QCOMPARE(newest.value(2), sim.portName());
    QCOMPARE(oldest.value(3), QStringLiteral("VER 02.001.033"));
    QVERIFY(newest.value(0) >= oldest.value(0));
    QVERIFY(QFile::exists(newest.value(4)));
    QVERIFY(ReadAll(newest.value(4)).contains("[formCommon]"));
}

QTEST_GUILESS_MAIN(tst_fault_cli)
#include "tst_fault_cli.moc"
