// The language of ulvarn-cli's texts: --lang before the command (as the window takes it) or
// --ui-lang anywhere, else the locale's (LC_ALL, LC_MESSAGES, LANG: English for an English
// one, Russian for any other), for every command. The firmware's
// --lang of flash is not the interface's, and the tab-separated lines scripts read keep their
// fields in either language.
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "support/CliRun.h"
#include "support/SimProcess.h"

// The two table-driven tests start no simulator: their commands end with a refusal or the help.
// The last two tests need a module and start their own.
class tst_cli_language : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void messages_followUiLang_data();
    void messages_followUiLang();
    void withoutChoice_followsTheLocale_data();
    void withoutChoice_followsTheLocale();
    void againstModule_englishOutputSameLinesAndFields();
    void history_englishEventsSameFields();

private:
    // Used by the history test, which keeps its records there; the other tests just get it made
    // and dropped around them.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_cli_language::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_cli_language::cleanup() {
    m_dir.reset();
}

void tst_cli_language::messages_followUiLang_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");  // the first line of standard output; "" when none
    QTest::addColumn<QString>("err");  // the first line of standard error; "" when none

    // info without --port serves as the probe: it is refused with status 2 and a known sentence,
    // so the language shows without a module.
    QTest::newRow("Russian by default") << QStringList{"info"} << 2 << ""
                                        << "Не указан порт (--port)";
    QTest::newRow("English before the command") << QStringList{"--ui-lang", "en", "info"} << 2 << ""
                                                << "No port given (--port)";
    QTest::newRow("English after the command, with =")
        << QStringList{"info", "--ui-lang=en"} << 2 << ""
        << "No port given (--port)";
    // The position decides what --lang means: before the command it selects the interface
    // language, after it the option belongs to the command.
    QTest::newRow("English with --lang before the command")
        << QStringList{"--lang", "en", "info"} << 2 << ""
        << "No port given (--port)";
    QTest::newRow("English with --lang=en before the command")
        << QStringList{"--lang=en", "info"} << 2 << ""
        << "No port given (--port)";
    // info has no --lang of its own, so it is refused as unknown. The refusal is in Russian, which
    // shows that the option did not choose the language on its way out.
    QTest::newRow("--lang after the command is no interface language")
        << QStringList{"info", "--lang", "en"} << 2 << ""
        << "Неизвестный параметр команды info: --lang";
    // Both spellings count as one option, so giving both is a repetition even when they agree. The
    // message names --ui-lang and comes in Russian, although both ask for English.
    QTest::newRow("--lang and --ui-lang both")
        << QStringList{"--lang", "en", "info", "--ui-lang", "en"} << 2 << ""
        << "Параметр --ui-lang указан дважды";
    QTest::newRow("Russian asked for") << QStringList{"--ui-lang", "ru", "info"} << 2 << ""
                                       << "Не указан порт (--port)";
    // Help is a success: status 0, the text on standard output and nothing on standard error.
    QTest::newRow("English help") << QStringList{"--ui-lang", "en", "--help"} << 0
                                  << "ulvarn-cli — configures and flashes Ulvarn modules from the "
                                     "command line."
                                  << "";
    QTest::newRow("Russian help")
        << QStringList{"help"} << 0
        << "ulvarn-cli — настройка и прошивка модулей Ulvarn из командной строки."
        << "";
    // A language that is refused cannot be used to say so; the message falls back to the language
    // that holds without a choice, Russian here.
    QTest::newRow("unknown language, told in Russian")
        << QStringList{"--ui-lang", "de", "info"} << 2 << ""
        << "Недопустимый язык программы: de (допустимы ru, en)";
    // The option is the last argument, so there is no value to take.
    QTest::newRow("no language") << QStringList{"info", "--ui-lang"} << 2 << ""
                                 << "Не указано значение параметра --ui-lang";
    QTest::newRow("twice") << QStringList{"--ui-lang", "en", "info", "--ui-lang", "en"} << 2 << ""
                           << "Параметр --ui-lang указан дважды";
    // flash's --lang picks the image; the refusal of the speed is told in the interface's.
    QTest::newRow("firmware English, interface Russian")
        << QStringList{"flash", "--port", "ttyNONE", "--lang", "en", "--speed", "9600"} << 8 << ""
        << "Прошивка возможна только на скорости 19200";
    // The two languages are set against each other, as in the row above but reversed, so a mix-up
    // of the two options would show. The speed is refused with 8 although ttyNONE names no real
    // port.
    QTest::newRow("firmware Russian, interface English")
        << QStringList{"--ui-lang", "en", "flash",   "--port", "ttyNONE",
                       "--lang",    "ru", "--speed", "9600"}
        << 8 << ""
        << "Firmware can be uploaded only at 19200 baud";
    // Two --lang in one command line are no repetition here: the first stands before flash and is
    // the interface's, the second after it and is the firmware's.
    QTest::newRow("interface English before the command, firmware Russian after it")
        << QStringList{"--lang", "en", "flash",   "--port", "ttyNONE",
                       "--lang", "ru", "--speed", "9600"}
        << 8 << ""
        << "Firmware can be uploaded only at 19200 baud";
    // The interface language is not taken over for the firmware: with --ui-lang en alone the
    // command is still refused with 2.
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
    // Checked first, because the status of a run that did not finish says nothing.
    QVERIFY(run.finished);
    QVERIFY2(run.status == status, qPrintable(run.err));
    // value(0) gives an empty string for an empty list, so "" in a row means that the stream
    // stayed silent.
    QCOMPARE(Lines(run.out).value(0), out);
    QCOMPARE(Lines(run.err).value(0), err);
}

void tst_cli_language::withoutChoice_followsTheLocale_data() {
    // "-": not set at all.
    QTest::addColumn<QString>("lcAll");
    // The columns stand in the order of precedence, strongest first. "-" and "" are different
    // cases: the variable is absent, or present but empty.
    QTest::addColumn<QString>("lcMessages");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("text");  // the first line of standard error, of the help its output

    // The same refusal in both languages; most rows need nothing but the choice between these two.
    const QString russian = QStringLiteral("Не указан порт (--port)");
    const QString english = QStringLiteral("No port given (--port)");
    const QStringList info{"info"};
    QTest::newRow("none set") << "-"
                              << "-"
                              << "-" << info << russian;
    // C and POSIX name no language, so they fall under "any other" and give Russian, with or
    // without a character set behind them.
    QTest::newRow("C") << "-"
                       << "-"
                       << "C" << info << russian;
    QTest::newRow("C.UTF-8") << "-"
                             << "-"
                             << "C.UTF-8" << info << russian;
    QTest::newRow("POSIX") << "-"
                           << "-"
                           << "POSIX" << info << russian;
    QTest::newRow("en_US.UTF-8") << "-"
                                 << "-"
                                 << "en_US.UTF-8" << info << english;
    QTest::newRow("en") << "-"
                        << "-"
                        << "en" << info << english;
    // Only the language part before the underscore counts; territory, character set and modifier
    // make no difference.
    QTest::newRow("en_GB.ISO-8859-15@euro") << "-"
                                            << "-"
                                            << "en_GB.ISO-8859-15@euro" << info << english;
    QTest::newRow("ru_RU.UTF-8") << "-"
                                 << "-"
                                 << "ru_RU.UTF-8" << info << russian;
    QTest::newRow("de_DE.UTF-8: Russian") << "-"
                                          << "-"
                                          << "de_DE.UTF-8" << info << russian;
    // Begins with "en" but is another code. A mere comparison of the first two letters would take
    // it for English and fail this row.
    QTest::newRow("no language of its own: Russian") << "-"
                                                     << "-"
                                                     << "eng" << info << russian;
    // From here on the variables contradict each other, so the result tells which one was
    // followed.
    QTest::newRow("LC_MESSAGES over LANG") << "-"
                                           << "en_US.UTF-8"
                                           << "ru_RU.UTF-8" << info << english;
    QTest::newRow("LC_MESSAGES Russian, LANG English") << "-"
                                                       << "ru_RU.UTF-8"
                                                       << "en_US.UTF-8" << info << russian;
    QTest::newRow("LC_ALL over both") << "ru_RU.UTF-8"
                                      << "en_US.UTF-8"
                                      << "en_US.UTF-8" << info << russian;
    QTest::newRow("LC_ALL English") << "en_US.UTF-8"
                                    << "ru_RU.UTF-8"
                                    << "ru_RU.UTF-8" << info << english;
    // C is a value like any other: LC_ALL is set, so it decides, and the English LANG is not
    // consulted.
    QTest::newRow("LC_ALL C over English") << "C"
                                           << "-"
                                           << "en_US.UTF-8" << info << russian;
    // In contrast to C, an empty value is passed over and the next variable is asked, here down to
    // LANG.
    QTest::newRow("empty LC_ALL and LC_MESSAGES are not set") << ""
                                                              << ""
                                                              << "en_US.UTF-8" << info << english;
    QTest::newRow("empty LC_ALL, LC_MESSAGES English") << ""
                                                       << "en_GB.UTF-8"
                                                       << "C" << info << english;
    // A choice on the command line wins; a bad one is told in the locale's language.
    QTest::newRow("--ui-lang ru over an English locale")
        << "-"
        << "-"
        << "en_US.UTF-8" << QStringList{"info", "--ui-lang", "ru"} << russian;
    // The choice beats even LC_ALL, the strongest of the three variables.
    QTest::newRow("--lang en over a Russian locale")
        << "ru_RU.UTF-8"
        << "-"
        << "-" << QStringList{"--lang", "en", "info"} << english;
    // The counterpart of the "de" row in messages_followUiLang_data: the same mistake, told in
    // English because the locale is English.
    QTest::newRow("bad choice, English locale")
        << "-"
        << "-"
        << "en_US.UTF-8" << QStringList{"--ui-lang", "de", "info"}
        << "Invalid program language: de (ru or en)";
    // The one row whose text is on standard output with status 0; the test function recognises it
    // by its arguments.
    QTest::newRow("help in the locale's language")
        << "en_US.UTF-8"
        << "-"
        << "-" << QStringList{"--help"}
        << "ulvarn-cli — configures and flashes Ulvarn modules from the command line.";
}

void tst_cli_language::withoutChoice_followsTheLocale() {
    QFETCH(QString, lcAll);
    QFETCH(QString, lcMessages);
    QFETCH(QString, lang);
    QFETCH(QStringList, args);
    QFETCH(QString, text);
    // A copy is changed and handed to this run alone, so the environment of the test process stays
    // as it is for the rows that follow.
    QProcessEnvironment environment = CliEnvironment();
    const auto set = [&environment](const QString& name, const QString& value) {
        // "-" removes the variable instead of skipping it, so a value that the base environment
        // may bring along cannot decide the row. An empty string is inserted as it is, which gives
        // the set-but-empty case.
        if (value == u"-")
            environment.remove(name);
        else
            environment.insert(name, value);
    };
    set(QStringLiteral("LC_ALL"), lcAll);
    set(QStringLiteral("LC_MESSAGES"), lcMessages);
    set(QStringLiteral("LANG"), lang);
    const CliRun run = RunCli(args, {}, environment);
    QVERIFY(run.finished);
    // Help has neither the refusal's status nor the hint line, so it is checked apart and the
    // function ends here.
    if (args == QStringList{"--help"}) {
        QCOMPARE(run.status, 0);
        QCOMPARE(Lines(run.out).value(0), text);
        return;
    }
    QCOMPARE(run.status, 2);
    QCOMPARE(Lines(run.err).value(0), text);
    // The hint after it in the same language.
    const bool inEnglish = !text.contains(QRegularExpression(QStringLiteral("[а-яА-Я]")));
    // The expected hint follows from the row's text: one Cyrillic letter makes it Russian.
    // "Invalid program language: de (ru or en)" has none, so the hint must be the English one.
    QCOMPARE(Lines(run.err).value(1), inEnglish ? QStringLiteral("Help: ulvarn-cli --help")
                                                : QStringLiteral("Справка: ulvarn-cli --help"));
}

// The same command in both languages: as many lines, the values where they were, the words
// in the language asked for.
void tst_cli_language::againstModule_englishOutputSameLinesAndFields() {
    // The version is fixed because the output is compared word for word, including the generation
    // that follows from it: 033 counts as newer.
    SimProcess sim({"--no-pace", "--version", "VER 02.001.033"});
    QVERIFY(sim.start());
    const QStringList info{"info", "--port", sim.portName(), "--timing", kShortCliTiming};
    const CliRun russian = RunCli(info);
    const CliRun english = RunCli(QStringList{"--ui-lang", "en"} + info);
    QVERIFY2(russian.finished && russian.status == 0, qPrintable(russian.err));
    QVERIFY2(english.finished && english.status == 0, qPrintable(english.err));
    // Whole lists are compared, so an additional or missing line fails as well as a wrong word.
    QCOMPARE(Lines(russian.out),
             (QStringList{"Порт: " + sim.portName(), "Версия: VER 02.001.033",
                          "Поколение прошивки: новое (033 и выше)", "Прошивка: возможна"}));
    QCOMPARE(Lines(english.out), (QStringList{"Port: " + sim.portName(), "Version: VER 02.001.033",
                                              "Firmware generation: newer (033 and later)",
                                              "Firmware upload: possible"}));

    // Finds the simulator's line among the ports of the machine and splits it into its fields. The
    // tab belongs to the search: without it /dev/pts/1 would also match /dev/pts/10.
    const auto simulatorLine = [&sim](const QStringList& args) {
        const CliRun run = RunCli(args);
        for (const QString& line : Lines(run.out)) {
            if (line.startsWith(sim.portName() + u'\t')) return line.split(u'\t');
        }
        // No such line gives an empty list, which the size checks below turn into a failure.
        return QStringList();
    };
    const QStringList russianPort = simulatorLine({"ports", "--long"});
    const QStringList englishPort = simulatorLine({"ports", "--long", "--ui-lang", "en"});
    // The number of fields is checked first, since value() and mid() would quietly give empty
    // results for a line that is too short.
    QCOMPARE(russianPort.size(), 5);
    QCOMPARE(englishPort.size(), 5);
    QCOMPARE(russianPort.value(1), QStringLiteral("Имитатор модуля (ulvarn-sim)"));
    QCOMPARE(englishPort.value(1), QStringLiteral("Module simulator (ulvarn-sim)"));
    // Field 1, the description, is the translated one. Field 0 is the port name that the search
    // matched, and the rest must be equal in both languages.
    QCOMPARE(englishPort.mid(2), russianPort.mid(2));
}

void tst_cli_language::history_englishEventsSameFields() {
    // Set before the read, so that its record lands in a history that is empty at first. The first
    // line of each listing is then a record of this test.
    qputenv("XDG_DATA_HOME", m_dir->filePath(QStringLiteral("data")).toLocal8Bit());
    SimProcess sim({"--no-pace"});
    QVERIFY(sim.start());
    // Read in English on purpose or not, the listing below must still give the event in Russian
    // when asked without a language: the word follows the listing run, not the run that kept the
    // record.
    const CliRun read = RunCli({"--ui-lang", "en", "read", "--port", sim.portName()});
    QVERIFY2(read.finished && read.status == 0, qPrintable(read.err));
    const CliRun russian = RunCli({"history"});
    const CliRun english = RunCli({"history", "--ui-lang", "en"});
    // Done before the comparisons below, because a failing one returns from the function at once
    // and would leave the variable set.
    qunsetenv("XDG_DATA_HOME");
    QVERIFY(russian.finished && english.finished);
    const QStringList ru = Lines(russian.out).value(0).split(u'\t');
    const QStringList en = Lines(english.out).value(0).split(u'\t');
    // Five fields also when one of them is empty: split() keeps empty parts, so a script can count
    // on the positions.
    QCOMPARE(ru.size(), 5);
    QCOMPARE(en.size(), 5);
    QCOMPARE(ru.value(1), QStringLiteral("Чтение из прибора"));
    QCOMPARE(en.value(1), QStringLiteral("Read from the module"));
    QCOMPARE(en.value(0), ru.value(0));  // the time stamp is no word
    // Fields 2 to 4 hold data and no words of the interface; only field 1 may differ between the
    // two listings.
    QCOMPARE(en.mid(2), ru.mid(2));
}

// The program under test runs as a separate process, so a QCoreApplication is enough here.
QTEST_GUILESS_MAIN(tst_cli_language)
#include "tst_cli_language.moc"
