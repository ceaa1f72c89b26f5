// ulvarn-cli's comparisons: diff of settings files, history records and modules, and read
// --compare; judged by the exit status, what is printed and what the simulated module
// received (a comparison never changes a module).
#include <sys/stat.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "settings/SettingsFile.h"
#include "settings/SettingsHistory.h"
#include "support/CliRun.h"
#include "support/FarSettings.h"
#include "support/SimProcess.h"
#include "support/TestFiles.h"
#include "support/TestTiming.h"

namespace {

// The defaults with the kissoff at "2,5" instead of "1" (older StrPar "24000321").
DeviceSettings LongKissoff() {
    DeviceSettings set = DeviceSettings::Defaults();
    set.RBlenKO.choose(4);
    return set;
}

// Lines that change the module: settings or firmware written, or the bootloader entered.
QStringList Changing(const QStringList& received) {
    QStringList changing;
    for (const QString& line : received)
        if (line.contains(u'=') || line.startsWith(u"+BL") || line.startsWith(u"+BE") ||
            line.startsWith(u"+W"))
            changing << line;
    return changing;
}

}  // namespace

class tst_cli_diff : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void statuses_data();
    void statuses();
    void fileAgainstModule_bothSidesNamedEveryDifferenceShown_data();
    void fileAgainstModule_bothSidesNamedEveryDifferenceShown();
    void historyNumbers_areTheLinesHistoryPrints_takenBeforeTheRead();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_cli_diff::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Each test's own history: a number must name what the test recorded.
    qputenv("XDG_DATA_HOME", path("data").toLocal8Bit());
}

void tst_cli_diff::cleanup() {
    qunsetenv("XDG_DATA_HOME");
    m_dir.reset();
}

void tst_cli_diff::statuses_data() {
    // In args: DEF a file of the defaults, KO one with a longer kissoff, DIR the test's folder,
    // PORT the simulator's port.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");  // a line of stdout, "" for none in particular
    QTest::addColumn<QString>("err");  // in stderr, "" for none in particular
    QTest::addColumn<bool>("talks");   // the module is read; otherwise it hears nothing

    const QStringList older{"--version", "VER 02.001.032"};
    QTest::newRow("same files") << QStringList{"diff", "DEF", "DIR/copy.ini"} << older << 0
                                << "Различий нет"
                                << "" << false;
    QTest::newRow("files differ") << QStringList{"diff", "DEF", "KO"} << older << 14
                                  << "Длительность Kissoff, сек: 1 → 2,5"
                                  << "" << false;
    QTest::newRow("module holds the file")
        << QStringList{"diff", "DEF", "module:PORT"} << older << 0 << "Различий нет"
        << "" << true;
    QTest::newRow("module differs") << QStringList{"read", "--port", "PORT", "--compare", "KO"}
                                    << older << 14 << "Длительность Kissoff, сек: 2,5 → 1"
                                    << "" << true;
    QTest::newRow("read --compare, same")
        << QStringList{"read", "--port", "PORT", "--compare=DEF"} << older << 0 << "Различий нет"
        << "" << true;

    // A side that cannot be read: nothing is sent, the module is not even opened.
    QTest::newRow("missing file") << QStringList{"diff", "module:PORT", "DIR/none.ini"} << older
                                  << 15 << ""
                                  << "Файл настроек не найден: DIR/none.ini" << false;
    QTest::newRow("read --compare, missing file")
        << QStringList{"read", "--port", "PORT", "--compare", "DIR/none.ini"} << older << 15 << ""
        << "Файл настроек не найден: DIR/none.ini" << false;
    QTest::newRow("folder") << QStringList{"diff", "DIR/sub", "module:PORT"} << older << 15 << ""
                            << "это папка" << false;
    QTest::newRow("named pipe") << QStringList{"diff", "DIR/pipe.ini", "DEF"} << older << 15 << ""
                                << "не является обычным файлом" << false;
    QTest::newRow("no settings in the file")
        << QStringList{"diff", "DIR/port-only.ini", "module:PORT"} << older << 15 << ""
        << "нет настроек (раздел formCommon)" << false;
    QTest::newRow("history number past the newest")
        << QStringList{"diff", "history:1", "module:PORT"} << older << 15 << ""
        << "В истории нет записи 1 (записей: 0)" << false;
    QTest::newRow("history number 0")
        << QStringList{"diff", "history:0", "DEF"} << older << 15 << ""
        << "В истории нет записи 0" << false;

    // A module that cannot be read, whichever way.
    QTest::newRow("port that is not there")
        << QStringList{"diff", "DEF", "module:ttyULVnone"} << older << 15 << ""
        << "Не удалось открыть порт" << false;
    QTest::newRow("settings reply that does not decode")
        << QStringList{"diff", "DEF", "module:PORT"}
        << QStringList{"--version", "VER 02.001.032", "--par", "41020031"} << 15 << ""
        << "Ошибка считывания информации из прибора" << true;
    QTest::newRow("silent module")
        << QStringList{"diff", "module:PORT", "DEF", "--timing", kShortCliTiming}
        << QStringList{"--silent"} << 15 << ""
        << "Ошибка обмена с прибором" << true;

    // Arguments: nothing is sent.
    QTest::newRow("one side only") << QStringList{"diff", "DEF"} << older << 2 << ""
                                   << "Укажите, что сравнить" << false;
    QTest::newRow("three sides") << QStringList{"diff", "DEF", "KO", "DEF"} << older << 2 << ""
                                 << "Лишний аргумент" << false;
    QTest::newRow("history number not a number")
        << QStringList{"diff", "history:new", "DEF"} << older << 2 << ""
        << "Недопустимый номер записи истории: history:new" << false;
    QTest::newRow("module without port")
        << QStringList{"diff", "module:", "DEF"} << older << 2 << ""
        << "Не указан порт в module:" << false;
    QTest::newRow("one log for two modules")
        << QStringList{"diff", "module:PORT", "module:PORT", "--log", "DIR/x.log"} << older << 2
        << ""
        << "--log ведёт протокол одного прибора" << false;
    QTest::newRow("log over a compared file")
        << QStringList{"diff", "module:PORT", "KO", "--log", "KO"} << older << 2 << ""
        << "один и тот же файл" << false;
    QTest::newRow("read --compare, log over the file")
        << QStringList{"read", "--port", "PORT", "--compare", "KO", "--log", "KO"} << older << 2
        << ""
        << "один и тот же файл" << false;
}

void tst_cli_diff::statuses() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, simArgs);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(bool, talks);

    QVERIFY(!SaveSettings(path("def.ini"), QStringLiteral("COM1"), DeviceSettings::Defaults()));
    QVERIFY(!SaveSettings(path("copy.ini"), QStringLiteral("COM9"), DeviceSettings::Defaults()));
    QVERIFY(!SaveSettings(path("ko.ini"), QStringLiteral("COM1"), LongKissoff()));
    QVERIFY(QDir().mkpath(path("sub")));
    QCOMPARE(::mkfifo(QFile::encodeName(path("pipe.ini")).constData(), 0600), 0);
    QVERIFY(WriteAll(path("port-only.ini"), "[Connect]\r\nComPort=COM3\r\n"));
    const QByteArray ko = ReadAll(path("ko.ini"));

    SimProcess sim(QStringList{"--no-pace"} + simArgs);
    QVERIFY(sim.start());
    const auto expand = [&](QString text) {
        text.replace(QStringLiteral("DEF"), path("def.ini"));
        text.replace(QStringLiteral("KO"), path("ko.ini"));
        text.replace(QStringLiteral("DIR"), m_dir->path());
        text.replace(QStringLiteral("PORT"), sim.portName());
        return text;
    };
    for (QString& arg : args) arg = expand(arg);
    const CliRun run = RunCli(args);
    QVERIFY(run.finished);
    QVERIFY2(run.status == status,
             qPrintable(QStringLiteral("status %1\n%2\n%3").arg(run.status).arg(run.out, run.err)));
    if (!out.isEmpty()) QVERIFY2(Lines(run.out).contains(expand(out)), qPrintable(run.out));
    if (!err.isEmpty()) QVERIFY2(run.err.contains(expand(err)), qPrintable(run.err));

    if (talks) {
        QVERIFY(sim.waitForReceivedLine(QStringLiteral("+rb"), 5000));
        QVERIFY2(Changing(sim.received()).isEmpty(), qPrintable(sim.received().join(u' ')));
    } else {
        QVERIFY(MarkAfterRun(sim));
        QCOMPARE(sim.received(), QStringList{"+v"});
    }
    QCOMPARE(ReadAll(path("ko.ini")), ko);
}

void tst_cli_diff::fileAgainstModule_bothSidesNamedEveryDifferenceShown_data() {
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QString>("module");  // how B is named
    QTest::addColumn<QStringList>("lines");

    // Older: kissoff 1,5, pause before the kissoff 0, handshake 90; the tone lengths are not
    // in its firmware.
    QTest::newRow("older module")
        << QStringList{"--version", "VER 02.001.032", "--par", "12000321"}
        << "прибор PORT, VER 02.001.032"
        << QStringList{"Длительность Handshake, мс: 100 → 90",
                       "Длительность Kissoff, сек: 2,5 → 1,5",
                       "Длительность паузы перед Kissoff, мс: 100 → 0",
                       "Не сравнивались (нет в прошивке прибора): Длительность тона 1400 Гц; "
                       "Длительность паузы между тонами; Длительность тона 2300 Гц"};
    QTest::newRow("newer module")
        << QStringList{"--version", "VER 02.001.033", "--par", "1020321", "--hs", "2A2"}
        << "прибор PORT, VER 02.001.033"
        << QStringList{"Длительность паузы между тонами: 100 → 180",
                       "Длительность Kissoff, сек: 2,5 → 1",
                       "Не сравнивались (нет в прошивке прибора): Длительность Handshake, мс"};
}

void tst_cli_diff::fileAgainstModule_bothSidesNamedEveryDifferenceShown() {
    QFETCH(QStringList, simArgs);
    QFETCH(QString, module);
    QFETCH(QStringList, lines);

    const QString file = path("job.ini");
    QVERIFY(!SaveSettings(file, QStringLiteral("COM1"), LongKissoff()));
    SimProcess sim(QStringList{"--no-pace"} + simArgs);
    QVERIFY(sim.start());
    module.replace(QStringLiteral("PORT"), sim.portName());
    const QStringList expected =
        QStringList{QStringLiteral("A: ") + file, QStringLiteral("B: ") + module} + lines;

    const CliRun diff = RunCli({"diff", file, "module:" + sim.portName()});
    QVERIFY(diff.finished);
    QCOMPARE(diff.status, 14);
    QCOMPARE(Lines(diff.out), expected);

    // The same comparison after what "read" prints.
    const CliRun read = RunCli({"read", "--port", sim.portName(), "--compare", file});
    QVERIFY(read.finished);
    QCOMPARE(read.status, 14);
    const QStringList readLines = Lines(read.out);
    QVERIFY2(readLines.size() > expected.size(), qPrintable(read.out));
    QCOMPARE(readLines.mid(readLines.size() - expected.size()), expected);
    QVERIFY(readLines.contains(QStringLiteral("Версия: ") + module.section(u' ', 2, -1)));

    // Both reads are kept, as every read of a module is; nothing was written.
    const QList<HistoryEntry> history = SettingsHistory().List();
    QCOMPARE(history.size(), 2);
    QCOMPARE(history[0].event, HistoryEvent::Read);
    QCOMPARE(history[1].event, HistoryEvent::Read);
    QVERIFY(MarkAfterRun(sim));
    QCOMPARE(Changing(sim.received()), QStringList{});
}

// history:N is the N-th line "history" prints, counted in the list as it stood when the command
// began: the read of a module the command makes is kept, yet does not shift the number.
void tst_cli_diff::historyNumbers_areTheLinesHistoryPrints_takenBeforeTheRead() {
    SimProcess sim({"--no-pace"});
    QVERIFY(sim.start());
    // The oldest record: an exchange log, as the window keeps one per connection.
    QVERIFY(!SettingsHistory().RecordLog(sim.portName(), QStringLiteral("VER 02.001.033"),
                                         "00:00:00.000 #com<<-: +sp\r\n",
                                         QDateTime::currentDateTime().addSecs(-60)));
    QVERIFY(!SaveSettings(path("ko.ini"), QStringLiteral("COM1"), LongKissoff()));
    const CliRun write = RunCli({"write", "--port", sim.portName(), path("ko.ini")});
    QVERIFY2(write.finished && write.status == 0, qPrintable(write.err));
    QVERIFY(sim.control(QStringLiteral("par 1020321")));  // the module holds the defaults again
    const CliRun read = RunCli({"read", "--port", sim.portName()});
    QVERIFY2(read.finished && read.status == 0, qPrintable(read.err));

    const CliRun history = RunCli({"history"});
    QVERIFY(history.finished);
    const QStringList lines = Lines(history.out);
    QCOMPARE(lines.size(), 3);
    const auto field = [&](int line, int column) { return lines[line - 1].split(u'\t')[column]; };
    QCOMPARE(field(1, 1), QStringLiteral("Чтение из прибора"));
    QCOMPARE(field(2, 1), QStringLiteral("Запись в прибор"));
    QCOMPARE(field(3, 1), QStringLiteral("Протокол обмена"));
    // The record's time as the history prints it, without its milliseconds.
    const auto named = [&](int line) {
        return QStringLiteral("история: %1, %2 (%3, VER 02.001.033)")
            .arg(field(line, 0).chopped(4), field(line, 1), sim.portName());
    };

    const CliRun records = RunCli({"diff", "history:2", "history:1"});
    QVERIFY(records.finished);
    QCOMPARE(records.status, 14);
    QCOMPARE(Lines(records.out),
             (QStringList{"A: " + named(2), "B: " + named(1), "Длительность Kissoff, сек: 2,5 → 1",
                          "Не сравнивались (нет в прошивке прибора): Длительность Handshake, мс"}));

    // Number 2 is still the write, though the module is read and kept before the comparison.
    const CliRun written = RunCli({"diff", "history:2", "module:" + sim.portName()});
    QVERIFY(written.finished);
    QCOMPARE(written.status, 14);
    QCOMPARE(Lines(written.out).value(0), "A: " + named(2));
    QCOMPARE(SettingsHistory().List().size(), 4);

    const CliRun log = RunCli({"diff", "history:4", path("ko.ini")});
    QVERIFY(log.finished);
    QCOMPARE(log.status, 15);
    QVERIFY2(log.err.contains(QStringLiteral("протокол обмена, а не настройки")),
             qPrintable(log.err));
}

QTEST_GUILESS_MAIN(tst_cli_diff)
#include "tst_cli_diff.moc"
