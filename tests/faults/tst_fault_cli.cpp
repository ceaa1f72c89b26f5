// ulvarn-cli where a run goes wrong: a late answer, an interrupted upload and its recovery, an
// interrupted write, a port another program holds, a device the user may not open. The real
// binary against the module simulator on a pseudo-terminal, also run on a terminal of its own.
#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>

#include "device/COMUtils.h"
#include "settings/SettingsExchange.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsHistory.h"
#include "support/CliRun.h"
#include "support/FarSettings.h"
#include "support/HistoryRecords.h"
#include "support/SimProcess.h"
#include "support/TerminalRun.h"
#include "support/TestFiles.h"
#include "support/TestText.h"
#include "support/TestTiming.h"

namespace {

int CountPrefix(const QStringList& lines, const QString& prefix) {
    int count = 0;
    for (const QString& line : lines) count += line.startsWith(prefix) ? 1 : 0;
    return count;
}

void Interrupt(QProcess& process, int signal) {
    ::kill(static_cast<pid_t>(process.processId()), signal);
}

// What a terminal shows of the upload, line by line: a line that holds the progress bar
// (redrawn in place, each time from "\r[") holds nothing else but a "^C" the terminal echoed,
// and the last line is ended. The first line that breaks this, or an empty string.
QString BarLineFault(const QString& shown) {
    static const QRegularExpression barLine(
        QStringLiteral(R"(^(\r\[[#.]{40}\] \d+/\d+ \d+%( ~\d+:\d\d)? *)+(\^C)?$)"));
    if (!shown.endsWith(QStringLiteral("\r\n")))
        return QStringLiteral("(not ended) ") + shown.right(80);
    for (const QString& line : shown.chopped(2).split(QStringLiteral("\r\n"))) {
        if (line.contains(u'\r') && !barLine.match(line).hasMatch()) return line.right(120);
    }
    return {};
}

// The line shown after the last bar of the terminal, or an empty string.
QString LineAfterBar(const QString& shown) {
    const QStringList lines = shown.split(QStringLiteral("\r\n"));
    for (qsizetype i = lines.size() - 2; i >= 0; --i) {
        if (lines[i].startsWith(QStringLiteral("\r["))) return lines[i + 1];
    }
    return {};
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
    void flash_failure_tellsBlockBootloaderAndWayBack_data();
    void flash_failure_tellsBlockBootloaderAndWayBack();
    void flash_backupNotKept_nothingChangesTheModule_data();
    void flash_backupNotKept_nothingChangesTheModule();
    void flash_restoreNotConfirmed_flashedButNotRestored();
    void flash_interrupted_stopsAfterLineInFlightAndTellsRecovery_data();
    void flash_interrupted_stopsAfterLineInFlightAndTellsRecovery();
    void recover_flashesOnlyAModuleWhoseFirmwareIsSilent_data();
    void recover_flashesOnlyAModuleWhoseFirmwareIsSilent();
    void flash_secondInterruptOnUnansweredBlock_stopsAtOnce();
    void flash_onTerminal_barLineEndedBeforeNextMessage_data();
    void flash_onTerminal_barLineEndedBeforeNextMessage();
    void flash_terminalClosed_stopsAfterLineInFlightAndKeepsLog();
    void write_interrupted_tellsLinesSentAndKeepsThem_data();
    void write_interrupted_tellsLinesSentAndKeepsThem();
    void bootloaderModule_infoTellsRecoveryAndSendsNoBootLine();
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

// A failed upload keeps its message and tells beneath it which block was not written, whether
// the module now sits in its bootloader, the way back and where its settings were kept; the way
// told brings a module left in its bootloader back.
void tst_fault_cli::flash_failure_tellsBlockBootloaderAndWayBack_data() {
    QTest::addColumn<QStringList>("faults");  // the simulator's options
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("told");  // "PORT" and "BACKUP" stand for the run's
    QTest::addColumn<QString>("mode");      // the module's after the tool's "+rb"; empty: gone

    const QString left = QStringLiteral(
        "Прибор остался в режиме загрузчика: прошивка стёрта и записана не до конца, и после "
        "перезапуска он будет ждать новую.");
    const QString finish = QStringLiteral(
        "Чтобы закончить прошивку: ulvarn-cli flash --recover --port PORT --lang ru");
    const QString ifSilent = QStringLiteral(
        "Если прибор не отвечает своей прошивкой: ulvarn-cli flash --recover --port PORT --lang "
        "ru");
    const QString backup = QStringLiteral("Резервная копия настроек: BACKUP");
    const QString blockFailed = QStringLiteral("Ошибка записи очередного блока прошивки");
    QTest::newRow("block 17 refused on every send")
        << QStringList{"--reject-line", "+W0044 every"} << 12
        << QStringList{blockFailed, "Не записан блок 17 (+W0044); записано блоков: 16 из 286.",
                       left, finish, backup}
        << "boot";
    QTest::newRow("adapter pulled at the 50th block")
        << QStringList{"--vanish-after-blocks", "50"} << 12
        << QStringList{blockFailed,
                       kCauseGone,
                       "Не записан блок 50 (+W00C8); записано блоков: 49 из 286.",
                       left,
                       finish,
                       backup}
        << "";
    QTest::newRow("erase refused")
        << QStringList{"--reject-line", "+BE every"} << 11
        << QStringList{"Ошибка стирания прошивки",
                       "Прибор перешёл в режим загрузчика; стёрта ли прошивка, неизвестно.",
                       ifSilent, backup}
        << "normal";
    QTest::newRow("bootloader silent")
        << QStringList{"--bl-silent"} << 10
        << QStringList{"Ошибка перехода к бутлоадеру",
                       "Прибор, возможно, перешёл в режим загрузчика: команда +BL могла до него "
                       "дойти.",
                       ifSilent, backup}
        << "normal";
}

void tst_fault_cli::flash_failure_tellsBlockBootloaderAndWayBack() {
    QFETCH(QStringList, faults);
    QFETCH(int, status);
    QFETCH(QStringList, told);
    QFETCH(QString, mode);
    SimProcess sim(QStringList{"--no-pace"} + faults);
    QVERIFY(sim.start());
    const CliRun run =
        RunCli({"flash", "--port", sim.portName(), "--lang", "ru", "--timing", kShortCliTiming});
    QVERIFY(run.finished);
    QCOMPARE(run.status, status);
    QList<HistoryEntry> backups = HistoryOf(sim.portName());
    backups.removeIf([](const HistoryEntry& e) { return e.event != HistoryEvent::Backup; });
    QCOMPARE(backups.size(), 1);
    told.replaceInStrings(QStringLiteral("PORT"), sim.portName());
    told.replaceInStrings(QStringLiteral("BACKUP"), backups.first().path);
    QStringList err = Lines(run.err);
    err.removeIf([](const QString& line) { return line.startsWith(u"Нет ответа от прибора: "); });
    QCOMPARE(err, told);
    if (mode.isEmpty()) return;
    QVERIFY(sim.waitForReceivedLine(QStringLiteral("+rb"), 5000));
    QCOMPARE(sim.state().value(QStringLiteral("mode")), mode);
    if (mode != u"boot") return;

    // The way told, once the module takes its blocks again.
    QVERIFY(sim.control(QStringLiteral("reject-line ")));
    QStringList way = told.filter(QStringLiteral("ulvarn-cli flash --recover"))
                          .first()
                          .section(QStringLiteral(": ulvarn-cli "), 1)
                          .split(u' ');
    const CliRun recover = RunCli(way << QStringLiteral("--timing") << kShortCliTiming);
    QVERIFY(recover.finished);
    QVERIFY2(recover.status == 0, qPrintable(recover.err));
    QCOMPARE(sim.image(), EmbeddedImage(QStringLiteral("FirmwareRus")));
}

// Without its backup the upload does not start: a read that cannot be decoded, or a history
// that cannot be written, stops the tool before "+BL", and it says how to flash without one.
void tst_fault_cli::flash_backupNotKept_nothingChangesTheModule_data() {
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<bool>("historyBlocked");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("first");  // the first line of the message

    QTest::newRow("settings reply not decodable")
        << QStringList{"--par", "1Z20321"} << false << 5
        << "Резервная копия настроек не сохранена: ответ прибора не читается.";
    QTest::newRow("history folder cannot be made")
        << QStringList{} << true << 6 << "Резервная копия настроек не сохранена (";
}

void tst_fault_cli::flash_backupNotKept_nothingChangesTheModule() {
    QFETCH(QStringList, simArgs);
    QFETCH(bool, historyBlocked);
    QFETCH(int, status);
    QFETCH(QString, first);
    SimProcess sim(QStringList{"--no-pace"} + simArgs);
    QVERIFY(sim.start());
    // A file where the data folder would be: nobody, root included, makes a folder inside it.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    if (historyBlocked) {
        QVERIFY(WriteAll(path("data"), "not a folder"));
        qputenv("XDG_DATA_HOME", path("data").toLocal8Bit());
    }
    const CliRun run =
        RunCli({"flash", "--port", sim.portName(), "--lang", "ru", "--timing", kShortCliTiming});
    qputenv("XDG_DATA_HOME", dataHome);
    QVERIFY(run.finished);
    QCOMPARE(run.status, status);
    const QStringList err = Lines(run.err);
    QVERIFY2(err.value(0).startsWith(first), qPrintable(run.err));
    QCOMPARE(err.last(), QStringLiteral("Прошивка не начата: в прибор ничего не отправлено. "
                                        "Прошить без резервной копии: добавьте --no-backup"));
    QVERIFY(sim.waitForReceivedLine(QStringLiteral("+rb"), 5000));
    QCOMPARE(sim.received(), (QStringList{"+sp", "+v", "+p", "+r", "+h", "+rb"}));
    QCOMPARE(sim.state().value(QStringLiteral("mode")), QStringLiteral("normal"));
}

// The upload succeeded, but the module does not keep what is written back: the tool's own
// status says so, beside the command that writes the backup by hand.
void tst_fault_cli::flash_restoreNotConfirmed_flashedButNotRestored() {
    SimProcess sim(
        {"--no-pace", "--par", "41115C0", "--hs", "1F7", "--flash-resets", "--ignore-writes"});
    QVERIFY(sim.start());
    const CliRun run = RunCli({"flash", "--port", sim.portName(), "--lang", "ru", "--restore",
                               "--timing", kShortCliTiming});
    QVERIFY(run.finished);
    QCOMPARE(run.status, 16);
    QVERIFY2(Lines(run.out).contains(QStringLiteral("Прошивка прошла успешно")),
             qPrintable(run.out));
    QCOMPARE(sim.image(), EmbeddedImage(QStringLiteral("FirmwareRus")));
    const QStringList err = Lines(run.err);
    QCOMPARE(err.first(), QStringLiteral("Считанные настройки отличаются от записанных:"));
    QCOMPARE(err.value(err.size() - 2),
             QStringLiteral(
                 "Прошивка прошла успешно, но резервная копия настроек не записана обратно."));
    const QString told = QStringLiteral("Записать её: ulvarn-cli ");
    QVERIFY2(err.last().startsWith(told), qPrintable(run.err));

    QVERIFY(sim.control(QStringLiteral("ignore-writes 0")));
    const CliRun byHand = RunCli(err.last().mid(told.size()).split(u' '));
    QVERIFY2(byHand.finished && byHand.status == 0, qPrintable(byHand.err));
    QCOMPARE(sim.state().value(QStringLiteral("par")), QStringLiteral("41115C0"));
    QCOMPARE(sim.state().value(QStringLiteral("hs")), QStringLiteral("1F7"));
}

// Ctrl+C, a shutdown's SIGTERM or a logout's SIGHUP during an upload: the block on the line is
// finished, nothing more is written, the module gets its "+rb", the log is kept, and the user
// learns how far it got and how to end it.
void tst_fault_cli::flash_interrupted_stopsAfterLineInFlightAndTellsRecovery_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void tst_fault_cli::flash_interrupted_stopsAfterLineInFlightAndTellsRecovery() {
    QFETCH(int, signal);
    SimProcess sim;  // at the line's own pace: the upload takes long enough to interrupt
    QVERIFY(sim.start());
    const CliRun run =
        RunCli({"flash", "--port", sim.portName(), "--lang", "en", "--log", path("x.log")},
               [&](QProcess& process) {
                   QTRY_VERIFY_WITH_TIMEOUT(CountPrefix(sim.received(), "+W") >= 10, 20000);
                   Interrupt(process, signal);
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

    // Without block 0 the module restarted into its bootloader; the command told completes it.
    QCOMPARE(sim.state().value(QStringLiteral("mode")), QStringLiteral("boot"));
    QVERIFY(sim.control(QStringLiteral("no-pace 1")));
    const CliRun recover = RunCli({"flash", "--recover", "--port", sim.portName(), "--lang", "en",
                                   "--timing", kShortCliTiming});
    QVERIFY(recover.finished);
    QVERIFY2(recover.status == 0, qPrintable(recover.err));
    QCOMPARE(sim.image(), EmbeddedImage(QStringLiteral("FirmwareEng")));
}

// The recovery checks first whether the module answers as its firmware does. Only a module
// whose firmware is silent (one left in its bootloader) gets "+BL", the erase and the blocks; a
// working one is refused, which keeps the version rule of the ordinary upload.
void tst_fault_cli::recover_flashesOnlyAModuleWhoseFirmwareIsSilent_data() {
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("told");  // on stderr, each in a line of its own
    QTest::addColumn<QStringList>("sent");  // "+sp" times attempts, then these

    const QString notNeeded =
        QStringLiteral("Восстановление прошивки не нужно: прибор отвечает своей прошивкой");
    QTest::newRow("left in its bootloader") << QStringList{"--no-pace", "--left-in-boot"} << 0
                                            << QStringList{} << QStringList{"+BL", "+BE"};
    QTest::newRow("version 046: refused, no upload for it")
        << QStringList{"--no-pace", "--version", "VER 02.001.046"} << 8
        << QStringList{notNeeded, "Версия прибора: VER 02.001.046",
                       "Прошивка невозможна: прошивать можно только версии ниже 046."}
        << QStringList{"+v", "+rb"};
    QTest::newRow("version 033: refused, the ordinary upload named")
        << QStringList{"--no-pace"} << 8
        << QStringList{notNeeded, "Версия прибора: VER 02.001.033",
                       "Прошейте его обычной загрузкой прошивки.",
                       "Обычная загрузка прошивки: ulvarn-cli flash --port PORT --lang ru|en"}
        << QStringList{"+v", "+rb"};
    QTest::newRow("+sp confirmed, empty version: refused")
        << QStringList{"--no-pace", "--version="} << 8
        << QStringList{notNeeded, kCauseNoVersion,
                       "Прошивка невозможна, пока прибор не сообщает свою версию."}
        << QStringList{"+v", "+rb"};
}

void tst_fault_cli::recover_flashesOnlyAModuleWhoseFirmwareIsSilent() {
    QFETCH(QStringList, simArgs);
    QFETCH(int, status);
    QFETCH(QStringList, told);
    QFETCH(QStringList, sent);
    SimProcess sim(simArgs);
    QVERIFY(sim.start());
    const QString mode = sim.state().value(QStringLiteral("mode"));

    const CliRun run = RunCli({"flash", "--recover", "--port", sim.portName(), "--lang", "ru",
                               "--timing", kShortCliTiming});
    QVERIFY(run.finished);
    QVERIFY2(run.status == status, qPrintable(run.err));
    QStringList err = Lines(run.err);
    err.removeIf([](const QString& line) { return line.startsWith(u"Нет ответа от прибора: "); });
    told.replaceInStrings(QStringLiteral("PORT"), sim.portName());
    QCOMPARE(err, told);
    QVERIFY(sim.waitForReceivedLine(QStringLiteral("+rb"), 5000));
    const QStringList lines = sim.received();
    const int checks = status == 0 ? kShortTiming.attempts : 1;
    QCOMPARE(lines.mid(0, checks), QStringList(checks, QStringLiteral("+sp")));
    QCOMPARE(lines.mid(checks, sent.size()), sent);
    if (status != 0) {
        // Nothing of it changed the module.
        QCOMPARE(lines.size(), checks + sent.size());
        QCOMPARE(sim.state().value(QStringLiteral("mode")), mode);
        QCOMPARE(sim.image(), QByteArray());
        return;
    }
    // Blocks 1 … 285, block 0 last, then "+rb": the module runs the image.
    QCOMPARE(lines.size(), checks + 2 + 286 + 1);
    QVERIFY(lines.at(checks + 2 + 285).startsWith(QStringLiteral("+W0000:")));
    QCOMPARE(lines.last(), QStringLiteral("+rb"));
    QCOMPARE(sim.image(), EmbeddedImage(QStringLiteral("FirmwareRus")));
    QCOMPARE(sim.state().value(QStringLiteral("mode")), QStringLiteral("normal"));
}

// The first Ctrl+C waits for the block on the line; when that block gets no answer, a second
// one stops at once: no repetition of the block, "+rb", the interrupt's status.
void tst_fault_cli::flash_secondInterruptOnUnansweredBlock_stopsAtOnce() {
    // Block 2 is answered long after the protocol's 5 s of each attempt.
    SimProcess sim({"--no-pace", "--late-line", "+W0008: 60000"});
    QVERIFY(sim.start());
    const CliRun run =
        RunCli({"flash", "--port", sim.portName(), "--lang", "ru", "--log", path("x.log")},
               [&](QProcess& process) {
                   QTRY_VERIFY_WITH_TIMEOUT(CountPrefix(sim.received(), "+W0008:") == 1, 20000);
                   Interrupt(process, SIGINT);
                   QVERIFY(!process.waitForFinished(500));
                   Interrupt(process, SIGINT);
               });
    QVERIFY(run.finished);
    QCOMPARE(run.status, 13);
    QVERIFY(sim.waitForReceivedLine(QStringLiteral("+rb"), 5000));
    const QStringList sent = sim.received();
    QCOMPARE(CountPrefix(sent, "+W0008:"), 1);
    QCOMPARE(sent.last(), QStringLiteral("+rb"));
    QVERIFY2(run.err.contains(QStringLiteral("записано блоков 1 из 286, блок 0 не записан")),
             qPrintable(run.err));
}

// On a terminal the bar is redrawn in place on a line of its own: that line is ended before
// the next message and at the end, whether the upload finished or Ctrl+C typed on the terminal
// stopped it.
void tst_fault_cli::flash_onTerminal_barLineEndedBeforeNextMessage_data() {
    QTest::addColumn<bool>("stop");
    QTest::addColumn<QString>("next");  // the line after the last bar
    QTest::newRow("finished") << false << "Прошивка прошла успешно";
    QTest::newRow("stopped") << true << "Остановлено по запросу пользователя";
}

void tst_fault_cli::flash_onTerminal_barLineEndedBeforeNextMessage() {
    QFETCH(bool, stop);
    QFETCH(QString, next);
    // At the line's pace when it is to be stopped: long enough to type Ctrl+C half-way.
    SimProcess sim(stop ? QStringList{} : QStringList{"--no-pace"});
    QVERIFY(sim.start());
    TerminalRun run({"flash", "--port", sim.portName(), "--lang", "ru"});
    QVERIFY(run.started());
    if (stop) {
        QVERIFY(run.showUntil([&] { return CountPrefix(sim.received(), "+W") >= 10; }, 20000));
        run.type("\x03");
    }
    QCOMPARE(run.finish(), stop ? 13 : 0);
    const QString shown = run.shown();
    QVERIFY2(shown.contains(QStringLiteral("] 286/286")) != stop, qPrintable(shown.right(300)));
    const QString fault = BarLineFault(shown);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QCOMPARE(LineAfterBar(shown), next);
}

// A closed terminal hangs the tool up in the middle of an upload: it stops as Ctrl+C stops it,
// after the block on the line, with "+rb" and its log, although nobody sees it any more.
void tst_fault_cli::flash_terminalClosed_stopsAfterLineInFlightAndKeepsLog() {
    SimProcess sim;
    QVERIFY(sim.start());
    TerminalRun run({"flash", "--port", sim.portName(), "--lang", "ru", "--log", path("x.log")});
    QVERIFY(run.started());
    QVERIFY(run.showUntil([&] { return CountPrefix(sim.received(), "+W") >= 10; }, 20000));
    run.hangUp();
    QCOMPARE(run.finish(), 13);
    QVERIFY(sim.waitForReceivedLine(QStringLiteral("+rb"), 5000));
    const QStringList sent = sim.received();
    QCOMPARE(sent.last(), QStringLiteral("+rb"));
    QCOMPARE(CountPrefix(sent, "+W0000:"), 0);
    const QByteArray log = ReadAll(path("x.log"));
    QVERIFY(log.contains("#com<<-: +rb"));
    QCOMPARE(log.count("#com<<-: +W"), CountPrefix(sent, "+W"));
}

// A write stopped part-way leaves the module with the lines that went and its old values for
// the others: the tool names both, says the module may hold a mix, and keeps what was being
// written with the exchange that shows how far it got in the history.
void tst_fault_cli::write_interrupted_tellsLinesSentAndKeepsThem_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("onTheLine");  // the line whose answer is awaited at the signal
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QStringList>("notSent");
    // FarFromDefaults for the newer generation, against the simulator's defaults.
    QTest::newRow("SIGTERM after +h=")
        << SIGTERM << "+h=" << QStringList{"+r=1", "+h=1F7"} << QStringList{"+p=41115C0"};
    QTest::newRow("SIGHUP after +r=")
        << SIGHUP << "+r=" << QStringList{"+r=1"} << QStringList{"+h=1F7", "+p=41115C0"};
    QTest::newRow("SIGINT after +p=")
        << SIGINT << "+p=" << QStringList{"+r=1", "+h=1F7", "+p=41115C0"} << QStringList{};
}

void tst_fault_cli::write_interrupted_tellsLinesSentAndKeepsThem() {
    QFETCH(int, signal);
    QFETCH(QString, onTheLine);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, notSent);
    qputenv("XDG_DATA_HOME", m_dir->filePath(QStringLiteral("data")).toLocal8Bit());
    const QString job = path("job.ini");
    QVERIFY(!SaveSettings(job, QStringLiteral("COM1"), FarFromDefaults()));
    // The line's answer comes late, well within its 5 s: the signal meets it on the line.
    SimProcess sim({"--no-pace", "--late-line", onTheLine + QStringLiteral(" 3000")});
    QVERIFY(sim.start());
    const QMap<QString, QString> before = sim.state();
    const CliRun run = RunCli({"write", "--port", sim.portName(), job}, [&](QProcess& process) {
        QTRY_VERIFY_WITH_TIMEOUT(CountPrefix(sim.received(), onTheLine) == 1, 20000);
        Interrupt(process, signal);
    });
    QVERIFY(run.finished);
    QCOMPARE(run.status, 13);
    QStringList expected{QStringLiteral("Остановлено по запросу пользователя"),
                         QStringLiteral("Отправлены в прибор: ") + sent.join(QStringLiteral(", "))};
    if (!notSent.isEmpty())
        expected << QStringLiteral("Не отправлены: ") + notSent.join(QStringLiteral(", "));
    expected << QStringLiteral(
        "В приборе теперь может быть смесь новых и прежних настроек: запишите файл ещё раз");
    QCOMPARE(Lines(run.err), expected);

    QVERIFY(sim.waitForReceivedLine(QStringLiteral("+rb"), 5000));
    QCOMPARE(sim.received().last(), QStringLiteral("+rb"));
    QCOMPARE(sim.received().filter(QRegularExpression(QStringLiteral("^\\+[rhp]="))), sent);
    // The lines that went hold their new values, the others the old ones.
    const QMap<QString, QString> after = sim.state();
    const DeviceStrings written = PlanWrite(FarFromDefaults(), false).strings;
    QCOMPARE(after.value("com"), written.StrCom);
    QCOMPARE(after.value("hs"), sent.size() > 1 ? written.StrHS : before.value("hs"));
    QCOMPARE(after.value("par"), notSent.isEmpty() ? written.StrPar : before.value("par"));

    // Both may carry the same millisecond: the log first by its kind, not by its name.
    QList<HistoryEntry> kept = HistoryOf(sim.portName());
    qunsetenv("XDG_DATA_HOME");
    std::stable_partition(kept.begin(), kept.end(),
                          [](const HistoryEntry& e) { return e.event == HistoryEvent::Log; });
    QCOMPARE(kept.size(), 2);
    QCOMPARE(kept[0].event, HistoryEvent::Log);
    QCOMPARE(kept[1].event, HistoryEvent::Write);
    const QByteArray log = ReadAll(kept[0].path);
    for (const QString& line : sent)
        QVERIFY2(log.contains("#com<<-: " + line.toLatin1()), log.constData());
    QVERIFY(log.contains("#com<<-: +rb"));
    QVERIFY(ReadAll(kept[1].path).contains("[formCommon]"));
}

// A module left in its bootloader: a plain command only tells so and names the recovery,
// sending nothing that changes the module; the recovery then completes the upload.
void tst_fault_cli::bootloaderModule_infoTellsRecoveryAndSendsNoBootLine() {
    SimProcess sim({"--no-pace", "--left-in-boot"});
    QVERIFY(sim.start());

    const CliRun info = RunCli({"info", "--port", sim.portName(), "--timing", kShortCliTiming});
    QVERIFY(info.finished);
    QCOMPARE(info.status, 4);
    QStringList err = Lines(info.err);
    err.removeIf([](const QString& line) { return line.startsWith(u"Нет ответа от прибора: "); });
    QCOMPARE(err, (QStringList{kExchangeError, kCauseNoReply, kNoneAnswered, kBootloaderHint,
                               "Восстановить прошивку: ulvarn-cli flash --recover --port " +
                                   sim.portName() + " --lang ru|en"}));
    // The tool's "+rb" went out at the detection's last speed: garbage to the module.
    QVERIFY(MarkAfterRun(sim));
    for (const QString& line : sim.received())
        QVERIFY2(line != u"+BL" && line != u"+BE" && !line.startsWith(u"+W"), qPrintable(line));
    QCOMPARE(sim.state().value(QStringLiteral("mode")), QStringLiteral("boot"));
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
    process.setProcessEnvironment(CliEnvironment());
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
