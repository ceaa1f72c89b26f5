// ulvarn-cli telling why a module is silent: the attempts of a reply awaited long, the likely
// cause, the speed a failed connection found, and "detect". The real binary against the
// module simulator on a pseudo-terminal.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "device/LineSpeeds.h"
#include "support/CliRun.h"
#include "support/SimProcess.h"
#include "support/TestText.h"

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
    err.removeIf([](const QString& line) { return line.startsWith(u"Нет ответа от прибора: "); });
    QCOMPARE(err, (QStringList{kExchangeError, kCauseNoReply,
                               QStringLiteral(
                                   "Прибор отвечает на скорости %1: подключитесь на этой скорости.")
                                   .arg(moduleSpeed),
                               QStringLiteral("Повторите команду с --speed %1").arg(moduleSpeed)}));

    // As offered.
    const CliRun again = RunCli({"info", "--port", sim.portName(), "--speed",
                                 QString::number(moduleSpeed), "--timing", kShortCliTiming});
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
    SimProcess sim({"--com", QString::number(moduleIndex)});
    QVERIFY(sim.start());
    const CliRun run = RunCli({"detect", "--port", sim.portName(), "--log", log});
    QVERIFY(run.finished);
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QCOMPARE(run.out, QString::number(moduleSpeed) + u'\n');
    QVERIFY(run.err.isEmpty());

    // "+sp" confirmed at that speed, then the program's disconnect, heard by the module.
    QVERIFY(sim.waitForReceivedLine(QStringLiteral("+rb"), 2000));
    const QStringList lines = sim.received();
    QCOMPARE(lines.mid(lines.size() - 2), (QStringList{"+sp", "+rb"}));
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY2(text.contains("$$$ baud: " + QByteArray::number(moduleSpeed) + "\r\n"),
             text.constData());
    QVERIFY(text.contains("#com<<-: +rb"));
}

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
    std::unique_ptr<SimProcess> sim;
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
    QCOMPARE(Lines(run.err).value(0), err);
    if (err == kExchangeError) QCOMPARE(Lines(run.err).value(1), kCauseGone);
}

QTEST_MAIN(tst_fault_detect_cli)
#include "tst_fault_detect_cli.moc"
