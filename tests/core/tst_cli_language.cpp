// The language of ulvarn-cli's texts: Russian unless --lang en before the command (as the
// window takes it) or --ui-lang en anywhere asks for English, for every command. The firmware's
// --lang of flash is not the interface's, and the tab-separated lines scripts read keep their
// fields in either language.
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "support/CliRun.h"
#include "support/SimProcess.h"

// Runs the command-line program with different argument lists and checks the exit status and the
// language of the text it prints. The table-driven test compares the first line of each output
// stream. The two simulator tests run a command once in each language against the same module or
// the same history, then compare the results field by field. Each test gets a fresh temporary
// directory from init(), which cleanup() removes; the history test keeps its data there.
class tst_cli_language : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void messages_followUiLang_data();
    void messages_followUiLang();
    void againstModule_englishOutputSameLinesAndFields();
    void history_englishEventsSameFields();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before each test function and before each row of a data table, so no two rows
// share a directory.
void tst_cli_language::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Destroying the QTemporaryDir deletes the folder with whatever the test left in it.
void tst_cli_language::cleanup() {
    m_dir.reset();
}

void tst_cli_language::messages_followUiLang_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");  // the first line of standard output; "" when none
    QTest::addColumn<QString>("err");  // the first line of standard error; "" when none

    QTest::newRow("Russian by default") << QStringList{"info"} << 2 << ""
                                        << "Не указан порт (--port)";
    QTest::newRow("English before the command") << QStringList{"--ui-lang", "en", "info"} << 2 << ""
                                                << "No port given (--port)";
    QTest::newRow("English after the command, with =")
        << QStringList{"info", "--ui-lang=en"} << 2 << ""
        << "No port given (--port)";
    QTest::newRow("English with --lang before the command")
        << QStringList{"--lang", "en", "info"} << 2 << ""
        << "No port given (--port)";
    QTest::newRow("English with --lang=en before the command")
        << QStringList{"--lang=en", "info"} << 2 << ""
        << "No port given (--port)";
    // Position decides what --lang means: before the command it sets the interface, after it the
    // option belongs to the command, and info has none of that name. The complaint is therefore in
    // Russian, the default.
    QTest::newRow("--lang after the command is no interface language")
        << QStringList{"info", "--lang", "en"} << 2 << ""
        << "Неизвестный параметр команды info: --lang";
    // Before the command --lang counts as the same setting as --ui-lang, so using both is a
    // repetition even when the values agree. The refusal comes in Russian although both ask for
    // English.
    QTest::newRow("--lang and --ui-lang both")
        << QStringList{"--lang", "en", "info", "--ui-lang", "en"} << 2 << ""
        << "Параметр --ui-lang указан дважды";
    QTest::newRow("Russian asked for") << QStringList{"--ui-lang", "ru", "info"} << 2 << ""
                                       << "Не указан порт (--port)";
    QTest::newRow("English help") << QStringList{"--ui-lang", "en", "--help"} << 0
                                  << "ulvarn-cli — configures and flashes Ulvarn modules from the "
                                     "command line."
                                  << "";
    QTest::newRow("Russian help")
        << QStringList{"help"} << 0
        << "ulvarn-cli — настройка и прошивка модулей Ulvarn из командной строки."
        << "";
    // A refused value leaves the default language in force, so the message about it has to be
    // Russian.
    QTest::newRow("unknown language, told in Russian")
        << QStringList{"--ui-lang", "de", "info"} << 2 << ""
        << "Недопустимый язык программы: de (допустимы ru, en)";
    QTest::newRow("no language") << QStringList{"info", "--ui-lang"} << 2 << ""
                                 << "Не указано значение параметра --ui-lang";
    QTest::newRow("twice") << QStringList{"--ui-lang", "en", "info", "--ui-lang", "en"} << 2 << ""
                           << "Параметр --ui-lang указан дважды";
    // flash's --lang picks the image; the refusal of the speed is told in the interface's.
    QTest::newRow("firmware English, interface Russian")
        << QStringList{"flash", "--port", "ttyNONE", "--lang", "en", "--speed", "9600"} << 8 << ""
        << "Прошивка возможна только на скорости 19200";
    // The row expects the speed to be refused, with status 8, and not a complaint about the port,
    // so the speed has to be judged before ttyNONE matters.
    QTest::newRow("firmware Russian, interface English")
        << QStringList{"--ui-lang", "en", "flash",   "--port", "ttyNONE",
                       "--lang",    "ru", "--speed", "9600"}
        << 8 << ""
        << "Firmware can be uploaded only at 19200 baud";
    // The same option appears twice without clashing: the first, before flash, sets the interface
    // and the second sets the firmware.
    QTest::newRow("interface English before the command, firmware Russian after it")
        << QStringList{"--lang", "en", "flash",   "--port", "ttyNONE",
                       "--lang", "ru", "--speed", "9600"}
        << 8 << ""
        << "Firmware can be uploaded only at 19200 baud";
    // An interface language does not stand in for the firmware's: flash without its own --lang
    // ends with status 2.
    QTest::newRow("firmware language still required")
        << QStringList{"--ui-lang", "en", "flash", "--port", "ttyNONE"} << 2 << ""
        << "No firmware language given (--lang ru|en)";
}

void tst_cli_language::messages_followUiLang() {
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const CliRun run = RunCli(args);
    QVERIFY(run.finished);
    QVERIFY2(run.status == status, qPrintable(run.err));
    // value(0) gives an empty string when the stream had no lines, which is how the "" entries of
    // the table match silence.
    QCOMPARE(Lines(run.out).value(0), out);
    QCOMPARE(Lines(run.err).value(0), err);
}

// The same command in both languages: as many lines, the values where they were, the words
// in the language asked for.
void tst_cli_language::againstModule_englishOutputSameLinesAndFields() {
    SimProcess sim({"--no-pace", "--version", "VER 02.001.033"});
    QVERIFY(sim.start());
    // Both runs take the same port and timing, so the language is the one difference between them.
    const QStringList info{"info", "--port", sim.portName(), "--timing", kShortCliTiming};
    const CliRun russian = RunCli(info);
    const CliRun english = RunCli(QStringList{"--ui-lang", "en"} + info);
    QVERIFY2(russian.finished && russian.status == 0, qPrintable(russian.err));
    QVERIFY2(english.finished && english.status == 0, qPrintable(english.err));
    // Comparing the whole list fixes the number and order of the lines as well as their words; an
    // extra line in either language fails.
    QCOMPARE(Lines(russian.out),
             (QStringList{"Порт: " + sim.portName(), "Версия: VER 02.001.033",
                          "Поколение прошивки: новое (033 и выше)", "Прошивка: возможна"}));
    QCOMPARE(Lines(english.out), (QStringList{"Port: " + sim.portName(), "Version: VER 02.001.033",
                                              "Firmware generation: newer (033 and later)",
                                              "Firmware upload: possible"}));

    // The machine may have ports of its own, so the simulator's line is picked by name. The tab
    // after the name keeps a port ending in 1 from matching one ending in 10. With no such line
    // the list is empty and the size checks below fail.
    const auto simulatorLine = [&sim](const QStringList& args) {
        const CliRun run = RunCli(args);
        for (const QString& line : Lines(run.out)) {
            if (line.startsWith(sim.portName() + u'\t')) return line.split(u'\t');
        }
        return QStringList();
    };
    const QStringList russianPort = simulatorLine({"ports", "--long"});
    const QStringList englishPort = simulatorLine({"ports", "--long", "--ui-lang", "en"});
    QCOMPARE(russianPort.size(), 5);
    QCOMPARE(englishPort.size(), 5);
    QCOMPARE(russianPort.value(1), QStringLiteral("Имитатор модуля (ulvarn-sim)"));
    QCOMPARE(englishPort.value(1), QStringLiteral("Module simulator (ulvarn-sim)"));
    // Field 0 is the port name and field 1 the translated description; the three from index 2 on
    // must not depend on the language.
    QCOMPARE(englishPort.mid(2), russianPort.mid(2));
}

void tst_cli_language::history_englishEventsSameFields() {
    // The history goes into this test's directory, so the first line listed below is the read made
    // here and not an older event.
    qputenv("XDG_DATA_HOME", m_dir->filePath(QStringLiteral("data")).toLocal8Bit());
    SimProcess sim({"--no-pace"});
    QVERIFY(sim.start());
    const CliRun read = RunCli({"--ui-lang", "en", "read", "--port", sim.portName()});
    QVERIFY2(read.finished && read.status == 0, qPrintable(read.err));
    // Both listings come after the single read, so they describe the same event and can be
    // compared field by field.
    const CliRun russian = RunCli({"history"});
    const CliRun english = RunCli({"history", "--ui-lang", "en"});
    qunsetenv("XDG_DATA_HOME");
    QVERIFY(russian.finished && english.finished);
    const QStringList ru = Lines(russian.out).value(0).split(u'\t');
    const QStringList en = Lines(english.out).value(0).split(u'\t');
    QCOMPARE(ru.size(), 5);
    QCOMPARE(en.size(), 5);
    QCOMPARE(ru.value(1), QStringLiteral("Чтение из прибора"));
    QCOMPARE(en.value(1), QStringLiteral("Read from the module"));
    // Field 1 holds the event's words and is checked above; this one and the three from index 2 on
    // have to be identical in both listings.
    QCOMPARE(en.value(0), ru.value(0));  // the time stamp is no word
    QCOMPARE(en.mid(2), ru.mid(2));
}

QTEST_GUILESS_MAIN(tst_cli_language)
#include "tst_cli_language.moc"
