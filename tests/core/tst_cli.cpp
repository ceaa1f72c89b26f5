// ulvarn-cli as an installer runs it: the real binary against the module simulator on a
// pseudo-terminal, judged by its exit status, its output, the files it writes and what the
// simulated module received and holds.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "device/COMUtils.h"
#include "settings/DeviceCodec.h"
#include "settings/IniFile.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsHistory.h"
#include "support/CliRun.h"
#include "support/FarSettings.h"
#include "support/FileKinds.h"
#include "support/HistoryRecords.h"
#include "support/SimProcess.h"
#include "support/TestFiles.h"
#include "support/TestTiming.h"

namespace {

// What the settings window's "Сохранить" writes for the module's strings, decoded onto the
// defaults.
QByteArray WindowSave(const QString& path, const QString& port, const DeviceStrings& strings,
                      bool verBef33) {
    // Decoding starts from the defaults, so an entry the strings do not carry, such as the tone
    // lengths of an older module, keeps its default in the file. A failed decoding or save gives
    // empty bytes, which the caller has to rule out before it compares. SaveSettings returns
    // something true on failure, hence the test without a negation.
    DeviceSettings set = DeviceSettings::Defaults();
    if (!DecodeSettings(strings, verBef33, set).ok()) return {};
    if (SaveSettings(path, port, set)) return {};
    return ReadAll(path);
}

using Held = QMap<QString, QString>;  // what SimProcess::state() gives

// A macro and not a function, because QVERIFY returns from the function it stands in: inside a
// helper the test would run on after a failed run. The argument is used several times, so pass a
// variable and not the call to RunCli, which would start the program again. The do-while makes it
// one statement.
#define RUN_OK(run)                                                                             \
    do {                                                                                        \
        QVERIFY((run).finished);                                                                \
        QVERIFY2((run).status == 0,                                                             \
                 qPrintable(QStringLiteral("status %1: %2").arg((run).status).arg((run).err))); \
    } while (false)

}  // namespace

// Qt Test runs init and cleanup around each test function and around each row of its data, so no
// row sees the files or the simulated module of another. Most tests start the simulator, run the
// program to its end, and then compare its status and output with the lines the simulator received
// and the settings it holds.
class tst_cli : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void refusedBeforeConnecting_sendsNothing_data();
    void refusedBeforeConnecting_sendsNothing();
    void usageError_wholeStandardErrorWithHelpHint_data();
    void usageError_wholeStandardErrorWithHelpHint();
    void smallestValidValues_accepted_data();
    void smallestValidValues_accepted();
    void ports_listsTheSimulatedPort();
    void info_tellsGenerationAndFlashing_data();
    void info_tellsGenerationAndFlashing();
    void read_outMatchesTheWindowsSave_data();
    void read_outMatchesTheWindowsSave();
    void read_unreadableReply_givesReadError();
    void write_moduleHoldsFileAndReadsBackEqual_data();
    void write_moduleHoldsFileAndReadsBackEqual();
    void write_readBackDiffers_namesEntries();
    void write_incompleteFile_sendsNoSettings_data();
    void write_incompleteFile_sendsNoSettings();
    void write_fileWithoutSettings_sendsNothing();
    void read_outOverFileTooBigToKeep_sendsNothing();
    void otherUser_outWhereOnlyTheFileMayBeWritten_data();
    void otherUser_outWhereOnlyTheFileMayBeWritten();
    void defaults_writesTheProgramsDefaultFile();
    void flash_moduleHoldsImageByteForByte_data();
    void flash_moduleHoldsImageByteForByte();
    void flash_backupKept_restoreWritesItBackAndChecks_data();
    void flash_backupKept_restoreWritesItBackAndChecks();
    void flash_withoutRestore_leftAsNewFirmwareStarts_writeBackNamed();
    void flash_refusedVersion_sendsNoBootloader();
    void flash_silentBootloader_givesBootError();
    void portFailure_showsSystemReason_data();
    void portFailure_showsSystemReason();
    void log_linesInProgramFormatInCodePage();
    void silentModule_exchangeErrorAfterRetriesLogged();

private:
    // Gives the result back instead of checking it here, where a failed check would leave this
    // helper alone; callers wrap it in QVERIFY so that the test stops without a simulator.
    bool startSim(const QStringList& args);
    QString path(const QString& name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
    // Null in a test that needs no module, such as the usage errors and the defaults file.
    std::unique_ptr<SimProcess> m_sim;
};

void tst_cli::init() {
    // A failed check in init makes Qt Test skip the test function, so no test runs with a folder
    // that could not be made.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_cli::cleanup() {
    // Stops this row's simulator, if one was started, before its folder is deleted.
    m_sim.reset();
    m_dir.reset();
}

bool tst_cli::startSim(const QStringList& args) {
    m_sim = std::make_unique<SimProcess>(args);
    return m_sim->start();
}

void tst_cli::refusedBeforeConnecting_sendsNothing_data() {
    QTest::addColumn<QStringList>("args");  // "PORT" stands for the simulator's port
    // 2 is a command line that is wrong in itself, 6 a file that cannot be written or used, 8 a
    // flashing that is refused. The rows hold the line between them: a name ending in a separator
    // is 2, while a name taken by an existing folder is 6.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    QTest::newRow("no command") << QStringList{} << 2 << "Не указана команда";
    QTest::newRow("unknown command")
        << QStringList{"frobnicate", "--port", "PORT"} << 2 << "Неизвестная команда: frobnicate";
    QTest::newRow("unknown option") << QStringList{"info", "--port", "PORT", "--baud", "19200"} << 2
                                    << "Неизвестный параметр команды info: --baud";
    // --out exists, but for other commands; for info it is refused with the same words as an
    // option nobody knows.
    QTest::newRow("option of another command")
        << QStringList{"info", "--port", "PORT", "--out", "x.ini"} << 2
        << "Неизвестный параметр команды info: --out";
    QTest::newRow("missing --port")
        << QStringList{"read", "--speed", "19200"} << 2 << "Не указан порт (--port)";
    QTest::newRow("option without value")
        << QStringList{"info", "--port"} << 2 << "Не указано значение параметра --port";
    QTest::newRow("option twice") << QStringList{"info", "--port", "PORT", "--port", "PORT"} << 2
                                  << "Параметр --port указан дважды";
    QTest::newRow("speed the dialog does not offer")
        << QStringList{"info", "--port", "PORT", "--speed", "4800"} << 2
        << "Недопустимая скорость: 4800";
    // Also the form with an equals sign, which has to be split before the value can be judged.
    QTest::newRow("speed not a number") << QStringList{"read", "--port", "PORT", "--speed=fast"}
                                        << 2 << "Недопустимая скорость: fast";
    QTest::newRow("bad --lang") << QStringList{"flash", "--port", "PORT", "--lang", "de"} << 2
                                << "Недопустимый язык прошивки: de";
    QTest::newRow("missing --lang")
        << QStringList{"flash", "--port", "PORT"} << 2 << "Не указан язык прошивки";
    QTest::newRow("write without file")
        << QStringList{"write", "--port", "PORT"} << 2 << "Не указан файл настроек";
    // A file that is not there counts as a wrong command line, status 2; a file that is there but
    // cannot be used gives 6, as in write_incompleteFile_sendsNoSettings.
    QTest::newRow("write of missing file")
        << QStringList{"write", "--port", "PORT", "DIR/none.ini"} << 2 << "Файл настроек не найден";
    QTest::newRow("extra argument")
        << QStringList{"read", "--port", "PORT", "extra"} << 2 << "Лишний аргумент: extra";
    QTest::newRow("defaults without --out")
        << QStringList{"defaults"} << 2 << "Не указан файл (--out)";
    QTest::newRow("--out into a missing folder")
        << QStringList{"read", "--port", "PORT", "--out", "DIR/no/such/x.ini"} << 6
        << "Не удалось записать файл";
    QTest::newRow("--log into a missing folder")
        << QStringList{"info", "--port", "PORT", "--log", "DIR/no/such/x.log"} << 6
        << "Не удалось записать файл";
    // Not "DIR/.ini", nor "DIR.ini" beside the folder.
    const QString endsInSeparator = QStringLiteral("оканчивается разделителем папок");
    QTest::newRow("--out ending in a separator")
        << QStringList{"read", "--port", "PORT", "--out", "DIR/"} << 2 << endsInSeparator;
    QTest::newRow("defaults --out ending in a separator")
        << QStringList{"defaults", "--out=DIR/"} << 2 << endsInSeparator;
    QTest::newRow("--log ending in a separator")
        << QStringList{"info", "--port", "PORT", "--log", "DIR/x.log/"} << 2 << endsInSeparator;
    QTest::newRow("write of a name ending in a separator")
        << QStringList{"write", "--port", "PORT", "DIR/"} << 2 << endsInSeparator;
    const QString folder = QStringLiteral("имя занято папкой");
    QTest::newRow("--out naming a folder")
        << QStringList{"read", "--port", "PORT", "--out", "DIR"} << 6 << folder;
    // "DIR/." does not end in a separator, so it gets past that check and has to be caught as a
    // folder.
    QTest::newRow("defaults --out naming a folder")
        << QStringList{"defaults", "--out", "DIR/."} << 6 << folder;
    QTest::newRow("flash below 19200")
        << QStringList{"flash", "--port", "PORT", "--lang", "ru", "--speed", "9600"} << 8
        << "Прошивка возможна только на скорости 19200";
    // A module in its bootloader answers no read: a recovery has no backup to write back.
    QTest::newRow("flash --restore --recover")
        << QStringList{"flash", "--port", "PORT", "--lang", "ru", "--restore", "--recover"} << 2
        << "--restore записывает резервную копию, а с --recover её нет";
    QTest::newRow("flash --restore --no-backup")
        << QStringList{"flash", "--port", "PORT", "--lang", "ru", "--no-backup", "--restore"} << 2
        << "--restore записывает резервную копию, а с --no-backup её нет";
    // A bootloader answers no detection: nothing goes out to find one.
    QTest::newRow("recovery at the detected speed")
        << QStringList{"flash", "--recover", "--port", "PORT", "--lang", "ru", "--speed", "auto"}
        << 2 << "--speed auto не применяется с --recover";
    // The file is missing as well, but the message has to be about the option, which is judged
    // first.
    QTest::newRow("--json of a command without it")
        << QStringList{"write", "--port", "PORT", "--json", "DIR/none.ini"} << 2
        << "Неизвестный параметр команды write: --json";
}

void tst_cli::refusedBeforeConnecting_sendsNothing() {
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, message);

    // The simulator runs although nothing should reach it: its list of received lines is what
    // proves that.
    QVERIFY(startSim({"--no-pace"}));
    for (QString& arg : args) {
        // The match is case-sensitive, so "--port" stays as it is. PORT is replaced before DIR, so
        // a folder path that happens to contain "PORT" is not changed.
        arg.replace(QStringLiteral("PORT"), m_sim->portName());
        arg.replace(QStringLiteral("DIR"), m_dir->path());
    }
    const CliRun run = RunCli(args);
    // Removed at once: a save beside the test's folder would outlive it.
    const bool besideTheFolder = QFile::remove(m_dir->path() + QStringLiteral(".ini"));
    QVERIFY(run.finished);
    QCOMPARE(run.status, status);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    // The one "+v" is the mark put in after the run. A run that had reached the module would have
    // left its own lines, beginning with "+sp", ahead of it. Waiting for the mark also means that
    // the list is looked at after whatever the run could have sent.
    QVERIFY(MarkAfterRun(*m_sim));
    QCOMPARE(m_sim->received(), QStringList{"+v"});
    // Nothing was saved anywhere, under any name.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{});
    QVERIFY(!besideTheFolder);
}

// A usage error says what is wrong and where the help is, in one language, and nothing else.
void tst_cli::usageError_wholeStandardErrorWithHelpHint_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("err");
    const QString hint = QStringLiteral("Справка: ulvarn-cli --help\n");
    const QString englishHint = QStringLiteral("Help: ulvarn-cli --help\n");
    // Ahead of the command --lang chooses the program's own language; after flash it chooses the
    // firmware's. The two rows give the same wrong value in the two places and get different
    // messages.
    QTest::newRow("bad --lang") << QStringList{"--lang", "de", "info", "--port", "ttyNONE"}
                                << "Недопустимый язык программы: de (допустимы ru, en)\n" + hint;
    QTest::newRow("bad --lang of flash")
        << QStringList{"flash", "--port", "ttyNONE", "--lang", "de"}
        << "Недопустимый язык прошивки: de (допустимы ru, en)\n" + hint;
    QTest::newRow("bad --speed")
        << QStringList{"info", "--port", "ttyNONE", "--speed", "4800"}
        << "Недопустимая скорость: 4800 (допустимы 1200, 2400, 9600, 19200, auto)\n" + hint;
    QTest::newRow("missing --port") << QStringList{"read"} << "Не указан порт (--port)\n" + hint;
    // The five numbers are attempts, reply wait, bootloader wait, disconnect wait and poll
    // interval, the last four in milliseconds. Here the attempts are 0, one below the least that
    // smallestValidValues_accepted uses.
    QTest::newRow("--timing below its least")
        << QStringList{"info", "--port", "ttyNONE", "--timing", "0,1000,200,100,50"}
        << "Недопустимое значение --timing: 0,1000,200,100,50\n" + hint;
    // Both meanings of --lang in one command line: the first makes the messages English, the
    // second is the one refused. Reading the second as the program's language would give another
    // message.
    QTest::newRow("English, bad --lang of flash")
        << QStringList{"--lang", "en", "flash", "--port", "ttyNONE", "--lang", "de"}
        << "Invalid firmware language: de (ru or en)\n" + englishHint;
    QTest::newRow("English, bad --speed")
        << QStringList{"--ui-lang", "en", "info", "--port", "ttyNONE", "--speed", "4800"}
        << "Invalid speed: 4800 (1200, 2400, 9600, 19200 or auto)\n" + englishHint;
    QTest::newRow("English, missing --port")
        << QStringList{"--ui-lang=en", "read"} << "No port given (--port)\n" + englishHint;
    // The choice is refused as a whole: message and hint both in Russian.
    QTest::newRow("English chosen twice") << QStringList{"--lang", "en", "info", "--ui-lang", "en"}
                                          << "Параметр --ui-lang указан дважды\n" + hint;
    // The first --ui-lang is complete and asks for English, but the second lacks its value, so the
    // whole choice is dropped and the Russian default speaks.
    QTest::newRow("English chosen, then no value")
        << QStringList{"--ui-lang", "en", "info", "--ui-lang"}
        << "Не указано значение параметра --ui-lang\n" + hint;
}

void tst_cli::usageError_wholeStandardErrorWithHelpHint() {
    QFETCH(QStringList, args);
    QFETCH(QString, err);
    // No simulator is started: the check of the command line has to come before the port, or the
    // rows naming ttyNONE would end in status 3, the port that cannot be opened.
    const CliRun run = RunCli(args);
    QVERIFY(run.finished);
    QCOMPARE(run.status, 2);
    // Compared whole, not searched, so a second message, a missing hint or a line in the other
    // language fails the row.
    QCOMPARE(run.err, err);
    QCOMPARE(run.out, QString());
}

// The least value each numeric option allows is taken: the command goes to the module.
void tst_cli::smallestValidValues_accepted_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("sim");
    QTest::addColumn<bool>("succeeds");  // the values leave the exchange room to succeed
    // --com 0 sets the simulated module to 1200 baud too, so that both ends talk at the same
    // speed. This row leaves the simulator's pacing on.
    QTest::newRow("--speed 1200") << QStringList{"--speed", "1200"} << QStringList{"--com", "0"}
                                  << true;
    QTest::newRow("one attempt") << QStringList{"--timing", "1,1000,200,100,50"}
                                 << QStringList{"--no-pace"} << true;
    // A module cannot answer within 1 ms: taken all the same, the exchange then fails.
    QTest::newRow("1 ms reply") << QStringList{"--timing", "4,1,200,100,50"}
                                << QStringList{"--no-pace"} << false;
    QTest::newRow("1 ms bootloader wait")
        << QStringList{"--timing", "4,1000,1,100,50"} << QStringList{"--no-pace"} << true;
    QTest::newRow("1 ms disconnect wait")
        << QStringList{"--timing", "4,1000,200,1,50"} << QStringList{"--no-pace"} << true;
    QTest::newRow("1 ms polls") << QStringList{"--timing", "4,1000,200,100,1"}
                                << QStringList{"--no-pace"} << true;
}

void tst_cli::smallestValidValues_accepted() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, sim);
    QFETCH(bool, succeeds);
    QVERIFY(startSim(sim));
    const CliRun run = RunCli(QStringList{"info", "--port", m_sim->portName()} + args);
    QVERIFY(run.finished);
    // Status 2 and the help hint mark a refused value. These two checks hold for the row whose
    // exchange fails as well: there the value is taken and the failure comes later, from the
    // module's side.
    QVERIFY2(run.status != 2, qPrintable(run.err));
    QVERIFY2(!run.err.contains(QStringLiteral("Справка")), qPrintable(run.err));
    // Proof that the value was not just parsed: the first line of the exchange has arrived at the
    // module.
    QVERIFY(m_sim->waitForReceivedLine(QStringLiteral("+sp"), 5000));
    if (succeeds) {
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains(QStringLiteral("Версия: VER 02.001.033")), qPrintable(run.out));
    }
}

// A stray file (here: only the port) would reset the module to "no choice" everywhere and to
// 1200 baud; nobody looks before a batch write, so nothing is sent.
void tst_cli::write_fileWithoutSettings_sendsNothing() {
    QVERIFY(startSim({"--no-pace"}));
    // A well-formed file with a known section, so it is the lack of settings that is refused here
    // and not a fault in the format.
    QVERIFY(WriteAll(path("port-only.ini"), "[Connect]\r\nComPort=COM3\r\n"));
    const CliRun run = RunCli({"write", "--port", m_sim->portName(), path("port-only.ini")});
    QVERIFY(run.finished);
    QCOMPARE(run.status, 6);
    QVERIFY2(run.err.contains(QStringLiteral("нет настроек")), qPrintable(run.err));
    QVERIFY(MarkAfterRun(*m_sim));
    QCOMPARE(m_sim->received(), QStringList{"+v"});
}

// The other sections of an old settings file are kept by a save, so one that cannot be read
// is not replaced: found out before the module is read, not after.
void tst_cli::read_outOverFileTooBigToKeep_sendsNothing() {
    QVERIFY(startSim({"--no-pace"}));
    // 17 << 20 is 17825792 bytes, one MiB above the 16 MiB the message names. The fill is one long
    // comment line, so the size is the one thing wrong with the file.
    QVERIFY(WriteAll(path("big.ini"), "[Other]\r\n" + QByteArray(17 << 20, ';')));
    const QString before = files::StateOf(path("big.ini"));
    const CliRun run = RunCli({"read", "--port", m_sim->portName(), "--out", path("big.ini")});
    QVERIFY(run.finished);
    QCOMPARE(run.status, 6);
    QCOMPARE(
        Lines(run.err).value(0),
        QStringLiteral("Не удалось записать файл %1: файл больше 16 МиБ").arg(path("big.ini")));
    QVERIFY(MarkAfterRun(*m_sim));
    QCOMPARE(m_sim->received(), QStringList{"+v"});
    // Neither cut short nor replaced: the state taken before the run still fits.
    QCOMPARE(files::StateOf(path("big.ini")), before);
}

void tst_cli::otherUser_outWhereOnlyTheFileMayBeWritten_data() {
    QTest::addColumn<QString>("name");  // in DIR
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("its writable file in a folder it cannot write: overwritten in place")
        << "locked/kept.ini" << 0 << "";
    QTest::newRow("a new file in a folder it cannot write")
        << "locked/new.ini" << 6 << "папка защищена от записи";
    // Anyone may create files in a sticky folder, but a file can be renamed or deleted just by its
    // owner, the folder's owner or root. So this file can be neither written to nor replaced by a
    // new one.
    QTest::newRow("root's file in a shared sticky folder")
        << "shared/roots.ini" << 6 << "файл защищён от записи";
}

// Run as an unprivileged user, whom the system itself refuses what root would be allowed.
void tst_cli::otherUser_outWhereOnlyTheFileMayBeWritten() {
    QFETCH(QString, name);
    QFETCH(int, status);
    QFETCH(QString, message);
    // Becoming another user takes root's rights; without them the rows are skipped, not failed.
    if (!files::OtherUser()) QSKIP("needs root for another user");
    // QTemporaryDir makes its folder for the owner alone; without this the other user could not
    // even enter it, and each row would fail for that reason instead of its own.
    QVERIFY(files::SetMode(m_dir->path(), 0755));
    QVERIFY(QDir(m_dir->path()).mkpath("locked"));
    QVERIFY(QDir(m_dir->path()).mkpath("shared"));
    // Writable for all, with the sticky bit: the other user may add files here but not replace
    // root's.
    QVERIFY(files::SetMode(path("shared"), 01777));
    const QByteArray other = "[Other]\r\nk=v\r\n";
    QVERIFY(WriteAll(path("locked/kept.ini"), other));
    // The contents may be written by anyone, but the folder stays root's, so the usual way of
    // saving, a new file renamed over the old one, is closed. Writing into the existing file is
    // what remains.
    QVERIFY(files::SetMode(path("locked/kept.ini"), 0666));
    QVERIFY(WriteAll(path("shared/roots.ini"), other));
    // For the new file this is the state of a name that does not exist, so the comparison at the
    // end also shows that a refused run has not created it.
    const QString before = files::StateOf(path(name));

    QString output;
    // defaults needs no module, so the test is about the file alone and starts no simulator.
    const int exit =
        files::RunAsOtherUser(QStringLiteral(ULVARN_CLI_PATH), {"defaults", "--out", path(name)},
                              &output, CliEnvironment());

    QVERIFY2(exit == status, qPrintable(output));
    if (status == 0) {
        // The same file, root's still, with its other section and the defaults after it.
        const QString after = files::StateOf(path(name));
        // The text ahead of the hash covers the file apart from its contents, and it has to stay
        // equal. A file put in place of the old one would belong to the other user and differ
        // here. The hash itself changes, as the defaults have been added.
        QCOMPARE(after.section(" sha256 ", 0, 0), before.section(" sha256 ", 0, 0));
        const QByteArray saved = ReadAll(path(name));
        // The old section comes first, byte for byte, then an empty line and the new sections.
        QVERIFY(saved.startsWith(other + "\r\n[Connect]\r\nComPort=COM1\r\n"));
        QVERIFY(saved.endsWith("cbHSCount=2\r\ncbSpeed=3\r\n"));
    } else {
        QVERIFY2(output.contains(path(name) + ": " + message), qPrintable(output));
        QCOMPARE(files::StateOf(path(name)), before);
    }
    // Holds for all rows: no temporary file, hidden or not, is left in the folder, and the refused
    // new file is not there either.
    QCOMPARE(QDir(path("locked")).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.ini"});
}

void tst_cli::ports_listsTheSimulatedPort() {
    QVERIFY(startSim({"--no-pace"}));
    const CliRun run = RunCli({"ports"});
    RUN_OK(run);
    // The simulator's port must be among the ports listed; the machine may have others, so the
    // whole output is not compared.
    QVERIFY2(Lines(run.out).contains(m_sim->portName()), qPrintable(run.out));
}

void tst_cli::info_tellsGenerationAndFlashing_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("generation");
    QTest::addColumn<QString>("flashing");

    const QString older = QStringLiteral("Поколение прошивки: старое (до 033)");
    const QString newer = QStringLiteral("Поколение прошивки: новое (033 и выше)");
    const QString can = QStringLiteral("Прошивка: возможна");
    const QString cannot = QStringLiteral("Прошивка: невозможна (версия 046 и выше)");
    // Just the last three characters decide. 032 and 033 lie on the two sides of the change of
    // generation, 045 and 046 on the two sides of the flashing limit.
    QTest::newRow("032") << "VER 02.001.032" << older << can;
    QTest::newRow("033") << "VER 02.001.033" << newer << can;
    QTest::newRow("045") << "VER 02.001.045" << newer << can;
    QTest::newRow("046") << "VER 02.001.046" << newer << cannot;
    // The comparison goes by text, not by number: "1" comes after both "033" and "046", because
    // '1' is greater than '0', so it counts as new and not flashable. "03" is the beginning of
    // "033" and comes before it, so it counts as old. Read as the numbers 1 and 3, both would be
    // old.
    QTest::newRow("shorter than three: compared whole") << "1" << newer << cannot;
    QTest::newRow("two characters below") << "03" << older << can;
}

void tst_cli::info_tellsGenerationAndFlashing() {
    QFETCH(QString, version);
    QFETCH(QString, generation);
    QFETCH(QString, flashing);

    QVERIFY(startSim({"--no-pace", "--version", version}));
    const CliRun run = RunCli({"info", "--port", m_sim->portName()});
    RUN_OK(run);
    const QStringList lines = Lines(run.out);
    QVERIFY2(lines.contains(QStringLiteral("Версия: ") + version), qPrintable(run.out));
    QVERIFY2(lines.contains(generation), qPrintable(run.out));
    QVERIFY2(lines.contains(flashing), qPrintable(run.out));
    // The program may have ended before the simulator has taken down its last line. Without this
    // wait the list compared next could still lack "+rb".
    QVERIFY(m_sim->waitForReceivedLine(QStringLiteral("+rb"), 5000));
    // info asks for the version and disconnects; no line asks for the settings.
    QCOMPARE(m_sim->received(), (QStringList{"+sp", "+v", "+rb"}));
}

void tst_cli::read_outMatchesTheWindowsSave_data() {
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<bool>("verBef33");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("notShown");
    QTest::addColumn<QStringList>("sent");

    QTest::newRow("older, 8 characters")
        << QStringList{"--version", "VER 02.001.032", "--par", "31121450", "--com", "1"} << true
        << QStringList{"Количество Handshake: 5",
                       "Скорость COM-порта: 2400",
                       "Длительность Handshake, мс: 110",
                       "Длительность паузы перед Handshake, сек: 5",
                       "Длительность Kissoff, сек: 1",
                       "Длительность паузы перед Kissoff, мс: 100",
                       "Внутренний зуммер: не включать",
                       "Передача номеров телефонов на PCN: передавать",
                       "Поднимать трубку при переполненной внутренней памяти: нет"}
        << "Длительность тона 1400 Гц" << QStringList{"+sp", "+v", "+p", "+r", "+rb"};
    // The three characters of --hs come out as 110, 230 and 80: 80 plus ten times the hex digit,
    // with F as 15. The newer generation shows these in place of the single handshake length, and
    // needs "+h" to read them.
    QTest::newRow("newer, with the tone timing")
        << QStringList{"--version", "VER 02.001.033", "--par", "51205A0", "--com",
                       "3",         "--hs",           "3F0"}
        << false
        << QStringList{"Количество Handshake: 10",
                       "Скорость COM-порта: 19200",
                       "Длительность тона 1400 Гц: 110",
                       "Длительность паузы между тонами: 230",
                       "Длительность тона 2300 Гц: 80",
                       "Длительность паузы перед Handshake, сек: 10",
                       "Длительность Kissoff, сек: 3",
                       "Длительность паузы перед Kissoff, мс: 100",
                       "Внутренний зуммер: не включать",
                       "Передача номеров телефонов на PCN: передавать",
                       "Поднимать трубку при переполненной внутренней памяти: да"}
        << "Длительность Handshake, мс" << QStringList{"+sp", "+v", "+p", "+r", "+h", "+rb"};
}

void tst_cli::read_outMatchesTheWindowsSave() {
    QFETCH(QStringList, simArgs);
    QFETCH(bool, verBef33);
    QFETCH(QStringList, shown);
    QFETCH(QString, notShown);
    QFETCH(QStringList, sent);

    // The rows give the module different speeds while the run names none, so the simulator is told
    // to answer whatever the speed of the port.
    QVERIFY(startSim(QStringList{"--no-pace", "--ignore-speed"} + simArgs));
    // Taken from the simulator before the run, so the expected file is built from what the module
    // held and not from anything the program printed.
    const QMap<QString, QString> held = m_sim->state();
    // Named without ".ini": the tool adds it, as the window's save does.
    const CliRun run = RunCli({"read", "--port", m_sim->portName(), "--out", path("module")});
    RUN_OK(run);
    for (const QString& line : shown)
        QVERIFY2(Lines(run.out).contains(line), qPrintable(line + u'\n' + run.out));
    QVERIFY(!run.out.contains(notShown));

    // An older module is not asked for "+h", so its tone string is passed as empty and the tone
    // entries in the expected file are the defaults.
    const QByteArray expected = WindowSave(
        path("expected.ini"), m_sim->portName(),
        {held.value("com"), held.value("par"), verBef33 ? QString() : held.value("hs")}, verBef33);
    // Empty bytes mean that WindowSave failed; without this check a failure on both sides could
    // pass as equal files.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(ReadAll(path("module.ini")), expected);
    QVERIFY(expected.contains("ComPort=" + m_sim->portName().toLatin1() + "\r\n"));
    QVERIFY(m_sim->waitForReceivedLine(QStringLiteral("+rb"), 5000));
    QCOMPARE(m_sim->received(), sent);
}

void tst_cli::read_unreadableReply_givesReadError() {
    // The older layout has four handshake lengths: "4" is none of them.
    QVERIFY(startSim({"--no-pace", "--version", "VER 02.001.032", "--par", "41020031"}));
    const CliRun run = RunCli({"read", "--port", m_sim->portName(), "--out", path("module.ini")});
    QVERIFY(run.finished);
    // The exchange itself went well, so this is not status 4: the reply came in but could not be
    // decoded.
    QCOMPARE(run.status, 5);
    QCOMPARE(Lines(run.err).value(0), QStringLiteral("Ошибка считывания информации из прибора"));
    // The file is written after decoding has succeeded, so a bad reply leaves none behind, not
    // even one with defaults.
    QVERIFY(!QFile::exists(path("module.ini")));
    QVERIFY(m_sim->waitForReceivedLine(QStringLiteral("+rb"), 5000));
}

void tst_cli::write_moduleHoldsFileAndReadsBackEqual_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("par");
    QTest::addColumn<QString>("hs");
    QTest::addColumn<QStringList>("sent");

    // Values first, then the read-back over the same connection. The older module gets no "+h=",
    // so its hs stays at the 222 it had; its "+p=" has one digit more, in front.
    QTest::newRow("older") << "VER 02.001.032"
                           << "041115C0"
                           << "222"
                           << QStringList{"+sp", "+v", "+r=1", "+p=041115C0", "+p", "+r", "+rb"};
    QTest::newRow("newer") << "VER 02.001.033"
                           << "41115C0"
                           << "1F7" << QStringList{"+sp", "+v", "+r=1", "+h=1F7", "+p=41115C0",
                                                   "+p",  "+r", "+h",   "+rb"};
}

void tst_cli::write_moduleHoldsFileAndReadsBackEqual() {
    QFETCH(QString, version);
    QFETCH(QString, par);
    QFETCH(QString, hs);
    QFETCH(QStringList, sent);

    // The file names COM7 while the run is given the simulator's port: the port on the command
    // line is the one used, and the one in the file has no effect on where the settings go.
    QVERIFY(!SaveSettings(path("job.ini"), QStringLiteral("COM7"), FarFromDefaults()));

    // "+r=1" changes the module's speed in the middle of the exchange. With --ignore-speed the
    // simulator still answers the lines that follow at the speed the port was opened with.
    QVERIFY(startSim({"--no-pace", "--ignore-speed", "--version", version}));
    const CliRun run = RunCli({"write", "--port", m_sim->portName(), path("job.ini")});
    RUN_OK(run);
    const QMap<QString, QString> held = m_sim->state();
    QCOMPARE(held.value("par"), par);
    QCOMPARE(held.value("com"), QStringLiteral("1"));
    QCOMPARE(held.value("hs"), hs);
    QVERIFY(m_sim->waitForReceivedLine(QStringLiteral("+rb"), 5000));
    QCOMPARE(m_sim->received(), sent);
}

void tst_cli::write_readBackDiffers_namesEntries() {
    // The module confirms each line but keeps what it held (the program's defaults).
    DeviceSettings set = DeviceSettings::Defaults();
    // Two entries are moved away from the defaults the module keeps, one a choice among buttons
    // and one a place in a list, so the comparison has to find exactly these two.
    set.RBlenKO.choose(4);
    set.CBhs[0].setIndex(0);
    QVERIFY(!SaveSettings(path("job.ini"), QStringLiteral("COM7"), set));

    QVERIFY(startSim({"--no-pace", "--version", "VER 02.001.033", "--ignore-writes"}));
    const CliRun run = RunCli({"write", "--port", m_sim->portName(), path("job.ini")});
    QVERIFY(run.finished);
    // 7 stands apart from a failed exchange: each line was confirmed, and it is the read-back that
    // shows the module holding something else.
    QCOMPARE(run.status, 7);
    const QStringList err = Lines(run.err);
    QCOMPARE(err.value(0), QStringLiteral("Считанные настройки отличаются от записанных:"));
    // The rest of the output is compared whole, so an entry that did not change must not be named.
    // Index 0 is the tone of 80 against the default 100, choice 4 is 2,5 seconds against the
    // default 1.
    QCOMPARE(err.mid(1), (QStringList{
                             "  Длительность тона 1400 Гц: записано 80, считано 100",
                             "  Длительность Kissoff, сек: записано 2,5, считано 1",
                         }));
}

// A job file sent to modules unseen must say every value: a key that is missing, cut off or
// unreadable would silently become its default and reach the module (a file cut after 300
// bytes left a module at 1200 baud). Such a file is refused before the port is opened; an
// entry the module's generation needs but the file leaves without a choice is refused once
// the generation is known, before any settings go out.
void tst_cli::write_incompleteFile_sendsNoSettings_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("connects");    // the fault shows only once the generation is known
    QTest::addColumn<QString>("message");  // the start of the first line on stderr

    // Each row starts from a complete default file and spoils one thing, so the refusal can have
    // no other cause.
    IniFile file;
    WriteSettings(file, QStringLiteral("COM1"), DeviceSettings::Defaults());
    const QByteArray whole = file.ToBytes();
    // cbSpeed stands in the last line of the file, so a cut after 300 bytes is sure to lose it
    // along with other keys.
    QTest::newRow("cut after 300 bytes") << whole.left(300) << false << "В файле ";
    QByteArray nul = whole;
    // The length 10 is given because the literal has a NUL as its last byte: nine characters and
    // the NUL. Without the length the array would end before it, and the row would test an
    // ordinary value.
    nul.replace("cbSpeed=3", QByteArray("cbSpeed=2\0", 10));
    QTest::newRow("NUL after a value") << nul << false << "В файле ";
    QByteArray word = whole;
    word.replace("rbZOn=1", "rbZOn=yes");
    QTest::newRow("word for a Boolean") << word << false << "В файле ";
    QByteArray tone = whole;
    // 99 is a readable number, so the file passes the first check. It is no place in the tone
    // list, and that matters just for a newer module, so the refusal has to wait for the version.
    tone.replace("cbDHS1=2", "cbDHS1=99");
    QTest::newRow("tone length beyond the list")
        << tone << true << "Не выбрано значение: Длительность тона 1400 Гц";
    QByteArray kissoff = whole;
    // rbDKO2 is the one button of its group set in the default file. With it at 0 each key is
    // present and readable, but nothing in the group is chosen.
    kissoff.replace("rbDKO2=1", "rbDKO2=0");
    QTest::newRow("group without a choice")
        << kissoff << true << "Не выбрано значение: Длительность Kissoff, сек";
}

void tst_cli::write_incompleteFile_sendsNoSettings() {
    QFETCH(QByteArray, content);
    QFETCH(bool, connects);
    QFETCH(QString, message);
    QVERIFY(WriteAll(path("job.ini"), content));

    QVERIFY(startSim({"--no-pace", "--version", "VER 02.001.033"}));
    // Compared at the end for both kinds of row: whether or not the port was opened, the module
    // must hold what it held before.
    const QMap<QString, QString> before = m_sim->state();
    const CliRun run = RunCli({"write", "--port", m_sim->portName(), path("job.ini")});
    QVERIFY(run.finished);
    QCOMPARE(run.status, 6);
    QVERIFY2(Lines(run.err).value(0).startsWith(message), qPrintable(run.err));
    // When the generation had to be asked, the lines are the detection and the disconnect, with no
    // "+r=", "+h=" or "+p=" between them. Otherwise the port stays unopened, and the mark alone is
    // in the list.
    if (connects) {
        QVERIFY(m_sim->waitForReceivedLine(QStringLiteral("+rb"), 5000));
        QCOMPARE(m_sim->received(), (QStringList{"+sp", "+v", "+rb"}));
    } else {
        QVERIFY(MarkAfterRun(*m_sim));
        QCOMPARE(m_sim->received(), QStringList{"+v"});
    }
    QCOMPARE(m_sim->state(), before);
}

void tst_cli::defaults_writesTheProgramsDefaultFile() {
    const CliRun run = RunCli({"defaults", "--out", path("plain")});
    RUN_OK(run);
    // Written out in full and not made with SaveSettings, so a change of a default, of the order
    // of the keys or of the line ends shows up here. Each group of rb keys has exactly one at 1.
    // The name was given without an ending and gains ".ini".
    QByteArray expected =
        "[Connect]\r\nComPort=COM1\r\nSpeed=3\r\nrb31=0\r\nrb32=1\r\n\r\n[formCommon]\r\n"
        "rbDHS1=0\r\nrbDHS2=0\r\nrbDHS3=1\r\nrbDHS4=0\r\ncbDHS1=2\r\ncbDHS2=2\r\ncbDHS3=2\r\n"
        "rbDKO1=0\r\nrbDKO2=1\r\nrbDKO3=0\r\nrbDKO4=0\r\nrbDKO5=0\r\nrbDKO6=0\r\n"
        "rbTrOn=0\r\nrbTrOff=1\r\nrbPCNOn=0\r\nrbPCNOff=1\r\n"
        "rbDPHS1=0\r\nrbDPHS2=0\r\nrbDPHS3=0\r\nrbDPHS4=1\r\nrbDPHS5=0\r\nrbDPHS6=0\r\n"
        "rbZOn=1\r\nrbZOff=0\r\nrbDPKO1=0\r\nrbDPKO2=0\r\nrbDPKO3=1\r\n"
        "cbHSCount=2\r\ncbSpeed=3\r\n";
    QCOMPARE(ReadAll(path("plain.ini")), expected);
}

void tst_cli::flash_moduleHoldsImageByteForByte_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("image");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QStringList>("before");  // what goes out before "+BL"
    QTest::addColumn<QString>("imageText");

    // The backup's read ("+p", "+r", "+h") comes before anything that changes the module.
    QTest::newRow("ru") << "ru"
                        << "FirmwareRus.hex" << QStringList{}
                        << QStringList{"+sp", "+v", "+p", "+r", "+h"}
                        << "Образ: русскоязычная версия, без номера версии · в приборе: "
                           "VER 02.001.033";
    // Without a backup the settings are not read: "+BL" follows the version directly.
    QTest::newRow("en, --no-backup")
        << "en"
        << "FirmwareEng.hex" << QStringList{"--no-backup"} << QStringList{"+sp", "+v"}
        << "Образ: англоязычная версия, без номера версии · в приборе: VER 02.001.033";
}

void tst_cli::flash_moduleHoldsImageByteForByte() {
    QFETCH(QString, lang);
    QFETCH(QString, image);
    QFETCH(QStringList, extra);
    QFETCH(QStringList, before);
    QFETCH(QString, imageText);

    // The simulated erase takes no time, so the run does not wait for it.
    QVERIFY(startSim({"--no-pace", "--erase-ms", "0"}));
    const CliRun run =
        RunCli(QStringList{"flash", "--port", m_sim->portName(), "--lang", lang} + extra);
    RUN_OK(run);
    const QStringList out = Lines(run.out);
    QVERIFY2(out.contains(imageText), qPrintable(run.out));
    QVERIFY2(out.contains(QStringLiteral("Прошивка прошла успешно")), qPrintable(run.out));

    const QByteArray expected = ReadAll(QDir(ULVARN_FIRMWARE_DIR).filePath(image));
    // An image that could not be read would be empty, and so is the image of a module that was not
    // flashed; the two must not pass as equal.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(m_sim->image(), expected);

    // "+BL", "+BE", blocks 1 … 285, block 0 last, then the disconnect.
    QVERIFY(m_sim->waitForReceivedLine(QStringLiteral("+rb"), 5000));
    const QStringList sent = m_sim->received();
    const qsizetype at = before.size();
    // The lines ahead, "+BL" and "+BE", 286 blocks and "+rb": 5 + 2 + 286 + 1 = 294 for the row
    // with a backup, 2 + 2 + 286 + 1 = 291 for the one without.
    QCOMPARE(sent.size(), at + 2 + 286 + 1);
    const QStringList switched{"+BL", "+BE"};
    QCOMPARE(sent.mid(0, at + 2), before + switched);
    // The number in a block's line is four times the block's own, in hex: block 1 is 0004 and
    // block 285 is 1140, which is 0474. Block n stands at index at + 1 + n, except block 0, which
    // goes last, at index at + 287.
    QVERIFY(sent[at + 2].startsWith(QStringLiteral("+W0004:")));
    QVERIFY(sent[at + 286].startsWith(QStringLiteral("+W0474:")));
    QVERIFY(sent[at + 287].startsWith(QStringLiteral("+W0000:")));
    QCOMPARE(sent.last(), QStringLiteral("+rb"));
    QCOMPARE(m_sim->state().value("mode"), QStringLiteral("normal"));

    // Not on a terminal: one plain line per block written, with its per cent and, once a pace
    // is known, the time left.
    static const QRegularExpression progress(
        QStringLiteral(R"(^Прогресс: (\d+)/286 (\d+)%( ~\d+:\d\d)?$)"));
    QList<int> written;
    for (const QString& line : out) {
        if (!line.startsWith(QStringLiteral("Прогресс: "))) continue;
        const QRegularExpressionMatch m = progress.match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        const int n = m.captured(1).toInt();
        written << n;
        // Whole-number division, rounded down: 285 of 286 is still 99 per cent, and 100 appears
        // with the last block and not before.
        QCOMPARE(m.captured(2).toInt(), n * 100 / 286);
        // At 0 blocks there is no pace to reckon from, so no time is shown; from the first block
        // on it has to be there.
        QCOMPARE(m.hasCaptured(3), n > 0);
    }
    QList<int> expectedWritten;
    // 287 lines from 0 to 286, in order: a block skipped or told twice breaks the comparison.
    for (int n = 0; n <= 286; ++n) expectedWritten << n;
    QCOMPARE(written, expectedWritten);
}

// The module's settings are read before the upload and kept in the history as its backup; with
// --restore they go back into the module once its new firmware runs, which may start on its
// defaults or be of the other generation, and are read back and compared as "write" does.
void tst_cli::flash_backupKept_restoreWritesItBackAndChecks_data() {
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QStringList>("reads");  // the backup's read
    QTest::addColumn<QString>("version");    // the module's before the upload
    QTest::addColumn<bool>("verBef33");
    QTest::addColumn<QStringList>("afterUpload");  // what goes out after the upload's "+rb"
    QTest::addColumn<Held>("held");                // the module's settings at the end

    // FarFromDefaults at the firmware speed.
    QTest::newRow("newer module, new firmware on its defaults")
        << QStringList{"--par", "41115C0", "--hs", "1F7", "--flash-resets"}
        << QStringList{"+p", "+r", "+h"} << "VER 02.001.033" << false
        << QStringList{"+sp", "+v", "+r=3", "+h=1F7", "+p=41115C0", "+p", "+r", "+h", "+rb"}
        << Held{{"par", "41115C0"}, {"com", "3"}, {"hs", "1F7"}, {"version", "VER 02.001.033"}};
    // The older read carries no tone lengths: the newer firmware gets the program's defaults.
    QTest::newRow("older module flashed to the newer generation")
        << QStringList{"--version",         "VER 02.001.032", "--par",         "041115C0",
                       "--flashed-version", "VER 02.001.033", "--flash-resets"}
        << QStringList{"+p", "+r"} << "VER 02.001.032" << true
        << QStringList{"+sp", "+v", "+r=3", "+h=222", "+p=41115C0", "+p", "+r", "+h", "+rb"}
        << Held{{"par", "41115C0"}, {"com", "3"}, {"hs", "222"}, {"version", "VER 02.001.033"}};
}

void tst_cli::flash_backupKept_restoreWritesItBackAndChecks() {
    QFETCH(QStringList, simArgs);
    QFETCH(QStringList, reads);
    QFETCH(QString, version);
    QFETCH(bool, verBef33);
    QFETCH(QStringList, afterUpload);
    QFETCH(Held, held);

    QVERIFY(startSim(QStringList{"--no-pace", "--erase-ms", "0"} + simArgs));
    // Has to be read before the run: the upload resets the module, so its old settings cannot be
    // asked for afterwards.
    const QMap<QString, QString> before = m_sim->state();
    const CliRun run = RunCli({"flash", "--port", m_sim->portName(), "--lang", "ru", "--restore",
                               "--timing", kShortCliTiming});
    RUN_OK(run);

    // The backup: the settings the module held, kept before "+BL" went out.
    const QList<HistoryEntry> history = HistoryOf(m_sim->portName());
    // A copy is filtered, because the full list is needed again further down for the write that
    // follows the backup.
    QList<HistoryEntry> backups = history;
    backups.removeIf([](const HistoryEntry& e) { return e.event != HistoryEvent::Backup; });
    // Exactly one: the restore reads and writes settings too, but must not leave a second backup.
    QCOMPARE(backups.size(), 1);
    const HistoryEntry& backup = backups.first();
    // The version the module had when the backup was read, also where the new firmware reports
    // another one.
    QCOMPARE(backup.version, version);
    QCOMPARE(backup.label, QStringLiteral("перед прошивкой"));
    const DeviceStrings heldBefore{before.value("com"), before.value("par"),
                                   verBef33 ? QString() : before.value("hs")};
    // The file is turned back into the module's own strings with the generation it had before the
    // upload; for an older module the tone string is empty on both sides.
    QCOMPARE(StringsOfFile(backup.path, verBef33), heldBefore);
    const QStringList out = Lines(run.out);
    QVERIFY2(out.contains(QStringLiteral("Резервная копия настроек сохранена: ") + backup.path),
             qPrintable(run.out));
    // The write back is kept as any write, newest first.
    QCOMPARE(history.first().event, HistoryEvent::Write);

    // Waits for a number of lines and not for "+rb", which goes out twice here, so the first would
    // end the wait too early. The newer row makes 2 + 3 + 2 + 286 + 1 + 9 = 303 lines.
    QVERIFY(m_sim->waitForReceived(2 + reads.size() + 2 + 286 + 1 + afterUpload.size(), 5000));
    const QStringList sent = m_sim->received();
    const QStringList beforeUpload = QStringList{"+sp", "+v"} + reads + QStringList{"+BL", "+BE"};
    QCOMPARE(sent.mid(0, beforeUpload.size()), beforeUpload);
    // The first "+rb" ends the upload and comes straight after block 0. What follows is a new
    // connection, which asks for the version again because the new firmware may be of the other
    // generation.
    const qsizetype uploadEnd = sent.indexOf(QStringLiteral("+rb"));
    QVERIFY(sent.at(uploadEnd - 1).startsWith(QStringLiteral("+W0000:")));
    QCOMPARE(sent.mid(uploadEnd + 1), afterUpload);
    QVERIFY2(out.contains(QStringLiteral("Настройки записаны; считанные совпадают с записанными")),
             qPrintable(run.out));

    const QMap<QString, QString> after = m_sim->state();
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        QCOMPARE(after.value(it.key()), it.value());
    QCOMPARE(after.value("mode"), QStringLiteral("normal"));
}

// Without --restore the module is left as its new firmware starts; the backup is named with the
// command that writes it back, and that command does.
void tst_cli::flash_withoutRestore_leftAsNewFirmwareStarts_writeBackNamed() {
    QVERIFY(startSim(
        {"--no-pace", "--erase-ms", "0", "--par", "41115C0", "--hs", "1F7", "--flash-resets"}));
    const CliRun run = RunCli({"flash", "--port", m_sim->portName(), "--lang", "ru"});
    RUN_OK(run);
    QVERIFY(m_sim->waitForReceivedLine(QStringLiteral("+rb"), 5000));
    // "+rb" is the last line, so nothing was written back after the upload.
    QCOMPARE(m_sim->received().last(), QStringLiteral("+rb"));
    // Not the 41115C0 the module was started with: the reset by the new firmware is still in place
    // when the run ends.
    QCOMPARE(m_sim->state().value("par"), QStringLiteral("1020321"));
    QCOMPARE(m_sim->state().value("hs"), QStringLiteral("222"));

    const QString told = QStringLiteral("Записать резервную копию настроек обратно: ulvarn-cli ");
    const QStringList out = Lines(run.out);
    const QStringList named = out.filter(told);
    QCOMPARE(named.size(), 1);
    // The hint is the last thing printed, where it stays in sight after the long list of progress
    // lines.
    QCOMPARE(out.last(), named.first());
    // The printed command is split at its spaces and run as it stands. The check for 4 parts also
    // catches a path with a space in it, which would fall apart here.
    const QStringList command = named.first().mid(told.size()).split(u' ');
    QCOMPARE(command.mid(0, 3), (QStringList{"write", "--port", m_sim->portName()}));
    QCOMPARE(command.size(), 4);
    // The history has the newest entry first, and with no write back the newest is the backup.
    QCOMPARE(command.last(), HistoryOf(m_sim->portName()).first().path);

    const CliRun writeBack = RunCli(command);
    RUN_OK(writeBack);
    QCOMPARE(m_sim->state().value("par"), QStringLiteral("41115C0"));
    QCOMPARE(m_sim->state().value("hs"), QStringLiteral("1F7"));
}

void tst_cli::flash_refusedVersion_sendsNoBootloader() {
    QVERIFY(startSim({"--no-pace", "--version", "VER 02.001.046"}));
    const CliRun run = RunCli({"flash", "--port", m_sim->portName(), "--lang", "ru"});
    QVERIFY(run.finished);
    // The version is known after "+v", and the refusal comes before the backup is read: there is
    // no "+p" in the list and no "+BL".
    QCOMPARE(run.status, 8);
    QVERIFY2(run.err.contains(QStringLiteral("VER 02.001.046")), qPrintable(run.err));
    QVERIFY(m_sim->waitForReceivedLine(QStringLiteral("+rb"), 5000));
    QCOMPARE(m_sim->received(), (QStringList{"+sp", "+v", "+rb"}));
    QCOMPARE(m_sim->image(), QByteArray());
}

void tst_cli::flash_silentBootloader_givesBootError() {
    QVERIFY(startSim({"--no-pace", "--bl-silent"}));
    const CliRun run = RunCli({"flash", "--port", m_sim->portName(), "--lang", "en"});
    QVERIFY(run.finished);
    // A failed switch to the bootloader has its own status, apart from a module that answers
    // nothing at all, which gives 4.
    QCOMPARE(run.status, 10);
    QCOMPARE(Lines(run.err).value(0), QStringLiteral("Ошибка перехода к бутлоадеру"));
    QVERIFY(m_sim->waitForReceivedLine(QStringLiteral("+rb"), 5000));
    // No erase after a failed switch, and still the disconnect.
    QCOMPARE(m_sim->received(), (QStringList{"+sp", "+v", "+p", "+r", "+h", "+BL", "+rb"}));
}

void tst_cli::portFailure_showsSystemReason_data() {
    QTest::addColumn<bool>("busy");
    QTest::newRow("held by another program") << true;
    QTest::newRow("no such port") << false;
}

void tst_cli::portFailure_showsSystemReason() {
    QFETCH(bool, busy);

    QVERIFY(startSim({"--no-pace"}));
    PortHandle held = INVALID_PORT_HANDLE;
    // The test itself keeps the port open during the run, as another program would.
    if (busy) QVERIFY(OpenPort(m_sim->portName().toStdString(), 19200, held));
    const QString port = busy ? m_sim->portName() : QStringLiteral("ttyNoSuchPort9");
    const CliRun run = RunCli({"read", "--port", port, "--log", path("x.log")});
    // Closed before the first check: a failed QVERIFY returns at once and would leave the port
    // open.
    if (busy) ClosePort(held);
    QVERIFY(run.finished);
    QCOMPARE(run.status, 3);
    const QStringList err = Lines(run.err);
    QCOMPARE(err.value(0), QStringLiteral("Не удалось открыть порт"));
    // The system's reason beneath, naming the device.
    QVERIFY2(err.value(1).contains(port) && err.value(1).size() > port.size() + 2,
             qPrintable(run.err));
    // The log is written on failure too: nothing was exchanged.
    QVERIFY(QFile::exists(path("x.log")));
    // The file exists but is empty: it was created before the port was tried, and no line was
    // exchanged that could be logged.
    QCOMPARE(ReadAll(path("x.log")), QByteArray());
    QVERIFY(MarkAfterRun(*m_sim));
    QCOMPARE(m_sim->received(), QStringList{"+v"});
}

void tst_cli::log_linesInProgramFormatInCodePage() {
    // "ПР" in Windows-1251 inside the version: control lines go out as Latin-1 bytes.
    QVERIFY(startSim({"--no-pace"}));
    // U+00CF and U+00D0 go out as the bytes CF and D0, which are the letters "ПР" in Windows-1251.
    // The output has to show the letters, while the log has to keep the bytes.
    QVERIFY(m_sim->control(QStringLiteral("version VER \u00CF\u00D0 02.001.033")));
    const CliRun run = RunCli({"read", "--port", m_sim->portName(), "--log", path("x.log")});
    RUN_OK(run);
    QVERIFY2(Lines(run.out).contains(QStringLiteral("Версия: VER ПР 02.001.033")),
             qPrintable(run.out));

    const QByteArray bytes = ReadAll(path("x.log"));
    QVERIFY(bytes.endsWith("\r\n"));
    QVERIFY(bytes.contains("@com->>: VER \xCF\xD0 02.001.033OK\r\n"));
    // The file ends in a line end, so the split leaves an empty piece at the back, which is
    // removed; it would not match the format.
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeLast();
    static const QRegularExpression format(QStringLiteral(
        R"(^\d{4}\.\d{2}\.\d{2} \d{2}:\d{2}:\d{2}\.\d{3} (\$\$\$|#com<<-|@com->>|@com->> >>): (.*)\r$)"));
    QStringList marks;
    QStringList sent;
    for (const QByteArray& line : lines) {
        // Latin-1 turns each byte into one character, so the Windows-1251 bytes in a line cannot
        // upset the match. The carriage return is still at the end of the line, and the pattern
        // asks for it.
        const QRegularExpressionMatch m = format.match(QString::fromLatin1(line));
        QVERIFY2(m.hasMatch(), line.constData());
        marks << m.captured(1);
        if (m.captured(1) == u"#com<<-") sent << m.captured(2);
    }
    QCOMPARE(sent, (QStringList{"+sp", "+v", "+p", "+r", "+h", "+rb"}));
    QStringList trios;
    // Six commands with three lines each, 18 marks in all. The pattern would also let through the
    // mark of a missing answer, "@com->> >>"; this comparison rules it out.
    for (int i = 0; i < 6; ++i)
        trios << "$$$"
              << "#com<<-"
              << "@com->>";
    QCOMPARE(marks, trios);
}

// Run as an installer runs it: without --timing, the tool keeps the protocol's waits.
void tst_cli::silentModule_exchangeErrorAfterRetriesLogged() {
    const ExchangeTiming timing = kProtocolTiming;
    QVERIFY(startSim({"--no-pace", "--silent"}));
    QElapsedTimer timer;
    timer.start();
    const CliRun run = RunCli({"info", "--port", m_sim->portName(), "--log", path("x.log")});
    QVERIFY(run.finished);
    // The port opened but the exchange failed, which sets it apart from status 3.
    QCOMPARE(run.status, 4);
    // Each attempt is told once it has waited a second.
    QCOMPARE(Lines(run.err),
             (QStringList{
                 "Нет ответа от прибора: попытка 1 из 4", "Нет ответа от прибора: попытка 2 из 4",
                 "Нет ответа от прибора: попытка 3 из 4", "Нет ответа от прибора: попытка 4 из 4",
                 "Ошибка обмена с прибором", "Прибор не отвечает: проверьте питание и кабель",
                 "Возможно и другое: если прошивка была прервана, прибор может ждать в режиме "
                 "загрузчика.",
                 "Восстановить прошивку: ulvarn-cli flash --recover --port " + m_sim->portName() +
                     " --lang ru|en"}));
    // Four attempts about 5 s apart.
    QVERIFY2(timer.elapsed() >= (timing.attempts - 1) * timing.replyMs,
             qPrintable(QString::number(timer.elapsed())));
    // The disconnect goes out even though nothing has answered.
    QVERIFY(m_sim->waitForReceivedLine(QStringLiteral("+rb"), 5000));
    // Nothing that could change the module ("+BL" would switch one whose answers are lost into
    // its bootloader), then "+rb".
    QCOMPARE(m_sim->received(),
             QStringList(timing.attempts, QStringLiteral("+sp")) + QStringList({"+rb"}));

    QStringList marks;
    for (const QByteArray& line : ReadAll(path("x.log")).split('\n')) {
        // Date and time are parted by the space at index 10, so the search from 11 finds the one
        // after the time. The mark runs from there to the first ": "; the colons inside the time
        // have no space behind them. The empty piece after the last line end has no space and is
        // passed over.
        const qsizetype at = line.indexOf(' ', 11);
        if (at > 0) marks << QString::fromLatin1(line.mid(at + 1, line.indexOf(": ") - at - 1));
    }
    QStringList expected;
    // One group for each attempt at "+sp" and one more for "+rb". With nothing received, the third
    // mark of each is "@com->> >>" and not "@com->>".
    for (int i = 0; i < timing.attempts + 1; ++i)
        expected << "$$$"
                 << "#com<<-"
                 << "@com->> >>";
    QCOMPARE(marks, expected);
}

// Starts without a GUI, so the tests need no display; the program under test runs as a process of
// its own.
QTEST_GUILESS_MAIN(tst_cli)
#include "tst_cli.moc"
