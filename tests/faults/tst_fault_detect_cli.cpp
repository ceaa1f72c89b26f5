// ulvarn-cli telling why a module is silent: the attempts of a reply awaited long, the likely
// cause, the speed a failed connection found, "detect", and --speed auto, which detects first
// and runs at the speed found. The real binary against the module simulator on a
// pseudo-terminal.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "device/LineSpeeds.h"
#include "support/CliRun.h"
#include "support/SimProcess.h"
#include "support/TestText.h"
#include "support/TestTiming.h"

namespace {

// The lines the module understood, in order: those it heard at another speed are garbage.
QStringList Commands(const QStringList& received) {
    QStringList lines = received;
    lines.removeIf([](const QString& line) { return !line.startsWith(u'+'); });
    return lines;
}

}  // namespace

class tst_fault_detect_cli : public QObject {
    Q_OBJECT

private slots:
    void info_failure_toldWithAttemptsAndCause_data();
    void info_failure_toldWithAttemptsAndCause();
    void info_wrongSpeed_offersTheSpeedThatAnswers_data();
    void info_wrongSpeed_offersTheSpeedThatAnswers();
    void detect_printsModuleSpeed_data();
    void detect_printsModuleSpeed();
    void detect_nothingFound_data();
    void detect_nothingFound();
    void autoSpeed_detectsFirstAndRunsAtTheSpeedFound_data();
    void autoSpeed_detectsFirstAndRunsAtTheSpeedFound();
    void autoSpeed_noSpeedAnswers_toldWithTheRecovery();
    void autoSpeed_moduleChangesSpeed_goesOnAtTheSpeedFound();
};

void tst_fault_detect_cli::info_failure_toldWithAttemptsAndCause_data() {
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QStringList>("err");
    // The version read's waits are all there is: each waits a second; the attempts from the
    // second on are told, each once. No speed that confirmed "+sp": the module may wait in its
    // bootloader, and the recovery is named, not tried.
    QTest::newRow("nothing came back") << QStringList{"--no-pace", "--silent", "--com", "2"}
                                       << QStringList{AttemptNote(2), AttemptNote(3),
                                                      AttemptNote(4), kExchangeError, kCauseSilent};
    QTest::newRow("bytes without OK at every speed")
        << QStringList{"--no-pace", "--lower-ok", "--com", "2"}
        << QStringList{
               AttemptNote(2),
               AttemptNote(3),
               AttemptNote(4),
               kExchangeError,
               kCauseNoReply,
               kNoneAnswered,
               kBootloaderHint,
               "Восстановить прошивку: ulvarn-cli flash --recover --port PORT --lang ru|en"};
    QTest::newRow("adapter pulled out")
        << QStringList{"--no-pace", "--com", "2", "--vanish-after-lines", "1"}
        << QStringList{kExchangeError, kCauseGone};
}

void tst_fault_detect_cli::info_failure_toldWithAttemptsAndCause() {
    QFETCH(QStringList, simArgs);
    QFETCH(QStringList, err);
    SimProcess sim(simArgs);
    QVERIFY(sim.start());
    err.replaceInStrings(QStringLiteral("PORT"), sim.portName());
    const CliRun run =
        RunCli({"info", "--port", sim.portName(), "--speed", "9600", "--timing", kShortCliTiming});
    QVERIFY(run.finished);
    QCOMPARE(run.status, 4);
    QCOMPARE(Lines(run.err), err);
    QVERIFY(run.out.isEmpty());
}

// moduleIndex is a position in the speed list, programSpeed a plain baud value: index 1 is 2400,
// index 3 is 19200. One row has the program too fast, the other too slow.
void tst_fault_detect_cli::info_wrongSpeed_offersTheSpeedThatAnswers_data() {
    QTest::addColumn<int>("moduleIndex");
    QTest::addColumn<int>("programSpeed");
    QTest::newRow("module 2400, program 19200") << 1 << 19200;
    QTest::newRow("module 19200, program 1200") << 3 << 1200;
}

void tst_fault_detect_cli::info_wrongSpeed_offersTheSpeedThatAnswers() {
    QFETCH(int, moduleIndex);
    QFETCH(int, programSpeed);
    const int moduleSpeed = LineSpeedAt(moduleIndex);
    SimProcess sim({"--no-pace", "--com", QString::number(moduleIndex)});
    QVERIFY(sim.start());
    const CliRun run = RunCli({"info", "--port", sim.portName(), "--speed",
                               QString::number(programSpeed), "--timing", kShortCliTiming});
    QVERIFY(run.finished);
    QCOMPARE(run.status, 4);
    QStringList err = Lines(run.err);
    // Lines with this prefix are dropped, so their number does not matter; the four that remain
    // must still match in order.
    err.removeIf([](const QString& line) { return line.startsWith(u"Нет ответа от прибора: "); });
    QCOMPARE(err, (QStringList{kExchangeError, kCauseNoReply,
                               QStringLiteral(
                                   "Прибор отвечает на скорости %1: подключитесь на этой скорости.")
                                   .arg(moduleSpeed),
                               QStringLiteral("Повторите команду с --speed %1").arg(moduleSpeed)}));

    // As offered.
    const CliRun again = RunCli({"info", "--port", sim.portName(), "--speed",
                                 QString::number(moduleSpeed), "--timing", kShortCliTiming});
    // The same simulator serves both runs, so this also shows that the failed run and its speed
    // search leave the port and the module usable.
    QCOMPARE(again.status, 0);
    QVERIFY2(again.out.contains(QStringLiteral("Версия: VER 02.001.033")), qPrintable(again.out));
}

void tst_fault_detect_cli::detect_printsModuleSpeed_data() {
    QTest::addColumn<int>("moduleIndex");
    for (int i = 0; i < 4; ++i) QTest::addRow("module at %d", LineSpeedAt(i)) << i;
}

void tst_fault_detect_cli::detect_printsModuleSpeed() {
    QFETCH(int, moduleIndex);
    const int moduleSpeed = LineSpeedAt(moduleIndex);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString log = dir.filePath(QStringLiteral("detect.log"));
    // Pacing is left on here, so detection has to succeed without --no-pace.
    SimProcess sim({"--com", QString::number(moduleIndex)});
    QVERIFY(sim.start());
    const CliRun run = RunCli({"detect", "--port", sim.portName(), "--log", log});
    QVERIFY(run.finished);
    QVERIFY2(run.status == 0, qPrintable(run.err));
    // The output is the bare number and a newline, "9600\n" for index 2, with no other text around
    // it.
    QCOMPARE(run.out, QString::number(moduleSpeed) + u'\n');
    QVERIFY(run.err.isEmpty());

    // "+sp" confirmed at that speed, then the program's disconnect, heard by the module.
    QVERIFY(sim.waitForReceivedLine(QStringLiteral("+rb"), 2000));
    const QStringList lines = sim.received();
    // Only the last two lines are compared, since probes at other speeds may have left lines
    // before them.
    QCOMPARE(lines.mid(lines.size() - 2), (QStringList{"+sp", "+rb"}));
    QFile file(log);
    // Opened without QIODevice::Text, which would turn "\r\n" into "\n" on reading and make the
    // search below fail.
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY2(text.contains("$$$ baud: " + QByteArray::number(moduleSpeed) + "\r\n"),
             text.constData());
    QVERIFY(text.contains("#com<<-: +rb"));
}

// Status 4 covers a port that opened but gave no speed, status 3 a port that could not be opened.
void tst_fault_detect_cli::detect_nothingFound_data() {
    QTest::addColumn<QStringList>("simArgs");  // empty: a port that does not exist
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err");  // the first line
    QTest::newRow("silent") << QStringList{"--no-pace", "--silent"} << 4 << kNoneAnswered;
    QTest::newRow("adapter pulled out")
        << QStringList{"--no-pace", "--vanish-after-lines", "1"} << 4 << kExchangeError;
    QTest::newRow("no such port") << QStringList{} << 3
                                  << QStringLiteral("Не удалось открыть порт");
}

void tst_fault_detect_cli::detect_nothingFound() {
    QFETCH(QStringList, simArgs);
    QFETCH(int, status);
    QFETCH(QString, err);
    // Stays null for the row without a simulator; otherwise it lives to the end of the function,
    // so the port exists for the whole run.
    std::unique_ptr<SimProcess> sim;
    // The process id makes a clash with a real port name unlikely.
    QString port = QStringLiteral("ttyULVnone%1").arg(QCoreApplication::applicationPid());
    if (!simArgs.isEmpty()) {
        sim = std::make_unique<SimProcess>(simArgs);
        QVERIFY(sim->start());
        port = sim->portName();
    }
    const CliRun run = RunCli({"detect", "--port", port});
    QVERIFY(run.finished);
    QCOMPARE(run.status, status);
    QVERIFY(run.out.isEmpty());
    // value(0) yields an empty string when nothing was printed, so the comparison fails instead of
    // reading past the end.
    QCOMPARE(Lines(run.err).value(0), err);
    // Only the row that loses its adapter expects the exchange error, and there the cause must
    // come right after it.
    if (err == kExchangeError) QCOMPARE(Lines(run.err).value(1), kCauseGone);
}

void tst_fault_detect_cli::autoSpeed_detectsFirstAndRunsAtTheSpeedFound_data() {
    QTest::addColumn<int>("moduleIndex");
    QTest::addColumn<QStringList>("args");  // PORT: the simulator's, DIR: a folder of the test's
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");        // a line of standard output
    QTest::addColumn<QStringList>("lines");  // what the module took in after the detection
    const QStringList version{"+sp", "+v"};
    const QStringList settings{"+sp", "+v", "+p", "+r", "+h"};
    QTest::newRow("info, module at 2400")
        << 1 << QStringList{"info", "--port", "PORT", "--speed", "auto"} << 0
        << "Версия: VER 02.001.033" << version;
    QTest::newRow("info, module at 1200")
        << 0 << QStringList{"info", "--port", "PORT", "--speed=auto"} << 0
        << "Версия: VER 02.001.033" << version;
    QTest::newRow("read, module at 2400")
        << 1 << QStringList{"read", "--port", "PORT", "--speed", "auto"} << 0
        << "Скорость COM-порта: 2400" << settings;
    QTest::newRow("diff with a module at 2400")
        << 1 << QStringList{"diff", "DIR/job.ini", "module:PORT", "--speed", "auto"} << 14
        << "Скорость COM-порта: 19200 → 2400" << settings;
    // The upload's own speed rule: the module is asked only what a connection asks.
    QTest::newRow("flash, module at 2400: refused")
        << 1 << QStringList{"flash", "--port", "PORT", "--lang", "ru", "--speed", "auto"} << 8
        << "Версия: VER 02.001.033" << version;
}

// One "+sp" at each speed from 19200 down to the module's, then the command at that speed,
// as at a --speed given right, and the program's disconnect; the log shows the speeds tried.
void tst_fault_detect_cli::autoSpeed_detectsFirstAndRunsAtTheSpeedFound() {
    QFETCH(int, moduleIndex);
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QStringList, lines);
    const int moduleSpeed = LineSpeedAt(moduleIndex);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(RunCli({"defaults", "--out", dir.filePath("job.ini")}).status == 0);
    SimProcess sim({"--no-pace", "--com", QString::number(moduleIndex)});
    QVERIFY(sim.start());
    args.replaceInStrings(QStringLiteral("PORT"), sim.portName());
    args.replaceInStrings(QStringLiteral("DIR"), dir.path());
    const QString log = dir.filePath(QStringLiteral("exchange.log"));
    const CliRun run = RunCli(args + QStringList{"--log", log, "--timing", kShortCliTiming});
    QVERIFY(run.finished);
    QVERIFY2(run.status == status, qPrintable(run.err));
    QVERIFY2(Lines(run.out).contains(out), qPrintable(run.out));
    if (status == 8)
        QCOMPARE(Lines(run.err), QStringList{"Прошивка возможна только на скорости 19200"});
    else
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));

    QVERIFY(sim.waitForReceivedLine(QStringLiteral("+rb"), 5000));
    const QStringList received = sim.received();
    int faster = 0;
    for (const int speed : kDetectionOrder) faster += speed > moduleSpeed ? 1 : 0;
    // Heard as garbage at each faster speed, then understood.
    QCOMPARE(received.size() - Commands(received).size(), faster);
    QCOMPARE(Commands(received), QStringList{"+sp"} + lines + QStringList{"+rb"});
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    for (const int speed : kDetectionOrder) {
        const QByteArray baud = "$$$ baud: " + QByteArray::number(speed) + "\r\n";
        QCOMPARE(text.contains(baud), speed >= moduleSpeed);
    }

    // What the speed found is for: the JSON document names it.
    if (args.first() != u"info") return;
    const CliRun json = RunCli(args + QStringList{"--json", "--timing", kShortCliTiming});
    QCOMPARE(json.status, 0);
    QCOMPARE(QJsonDocument::fromJson(json.out.toUtf8()).object().value("speed").toInt(),
             moduleSpeed);
}

// No speed confirmed "+sp", the firmware speed among them: told as a connection at 19200 tells
// it, with the recovery named and not tried; no version read follows.
void tst_fault_detect_cli::autoSpeed_noSpeedAnswers_toldWithTheRecovery() {
    SimProcess sim({"--no-pace", "--silent"});
    QVERIFY(sim.start());
    const CliRun run = RunCli({"info", "--port", sim.portName(), "--speed", "auto"});
    QVERIFY(run.finished);
    QCOMPARE(run.status, 4);
    QCOMPARE(Lines(run.err),
             (QStringList{kExchangeError, kNoneAnswered, kBootloaderHint,
                          "Восстановить прошивку: ulvarn-cli flash --recover --port " +
                              sim.portName() + " --lang ru|en"}));
    QVERIFY(run.out.isEmpty());
    // Understood at its own speed only; the disconnect goes at the last speed tried.
    QVERIFY(sim.waitForReceived(5, 5000));
    QCOMPARE(Commands(sim.received()), QStringList{"+sp"});
}

// The module changes its speed between the detection and the version read: the read gets
// bytes without "OK", its detection finds the new speed, and the command says so and goes on
// there. The detection's answer at 2400 comes late, the new speed set meanwhile; the probe
// waits longer than the answer takes.
void tst_fault_detect_cli::autoSpeed_moduleChangesSpeed_goesOnAtTheSpeedFound() {
    SimProcess sim({"--no-pace", "--com", "1", "--late-line", "+sp 700 1"});
    QVERIFY(sim.start());
    ExchangeTiming timing = kShortTiming;
    timing.probeMs = 1500;
    QProcess process;
    process.setProcessEnvironment(CliEnvironment());
    process.start(QStringLiteral(ULVARN_CLI_PATH),
                  {"info", "--port", sim.portName(), "--speed", "auto", "--json", "--timing",
                   CliTiming(timing) + u',' + QString::number(timing.probeMs)});
    QVERIFY(process.waitForStarted());
    QVERIFY(sim.waitForReceivedLine(QStringLiteral("+sp"), 10000));
    QVERIFY(sim.control(QStringLiteral("com 2")));
    const CliRun run = FinishRun(process);
    QVERIFY(run.finished);
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QStringList err = Lines(run.err);
    err.removeIf([](const QString& line) { return line.startsWith(u"Нет ответа от прибора: "); });
    QCOMPARE(err, (QStringList{kExchangeError, kCauseNoReply, SpeedOffer(9600),
                               "Продолжение на скорости 9600"}));
    const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8()).object();
    QCOMPARE(json.value("speed").toInt(), 9600);
    QCOMPARE(json.value("version").toString(), QStringLiteral("VER 02.001.033"));
    QVERIFY(!json.contains("error"));
    // The version read at 2400 heard as garbage four times, then the line at 9600.
    QVERIFY(sim.waitForReceivedLine(QStringLiteral("+rb"), 5000));
    QCOMPARE(Commands(sim.received()), (QStringList{"+sp", "+sp", "+sp", "+v", "+rb"}));
}

// The moc file is included below because the Q_OBJECT class is declared in this source file, not
// in a header.
QTEST_MAIN(tst_fault_detect_cli)
#include "tst_fault_detect_cli.moc"
