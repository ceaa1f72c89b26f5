/*
 * Turns the argument list of ulvarn-cli into an Arguments record or a single translated error for
 * the user. TakeInterfaceLanguage runs first and strips the interface language from the list; the
 * caller installs that language and passes the remaining arguments to ParseArguments, so that
 * parse errors come out in it. ParseArguments looks the command up in a table, gathers the options
 * into maps by name, copies them into the record's fields and then checks the combinations,
 * returning at the first thing that is wrong. HelpText builds its text anew at each call, in the
 * language installed by then.
 */
#include "cli/Arguments.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <algorithm>
#include <optional>

#include "cli/ExitStatus.h"
#include "cli/FileNames.h"
#include "device/LineSpeeds.h"
#include "settings/SettingsFile.h"
#include "ui/SeriesLabels.h"

namespace {

// What one command accepts. The table below fills this by position, so the order of the fields
// matters: moving one would silently change the meaning of the entries. Fields with a default may
// be left off the end of an entry.
struct CommandSpec {
    QStringList options;  // options taking a value
    // Makes --port mandatory. "diff" leaves it false although it may open ports, since its ports
    // come inside "module:PORT" arguments.
    bool needsPort = false;
    bool takesFile = false;
    QStringList flags = {};     // options without a value
    // When above 0, that many positional arguments are required and --timing is accepted as well.
    int sources = 0;            // settings to compare, "diff"'s A and B
    // A name listed here must be in options too: the check for unknown options comes first and
    // looks only there.
    QStringList repeated = {};  // options that may be given more than once
};

const QMap<QString, CommandSpec>& Commands() {
    // Built once, at the first call, and constant afterwards, so an iterator into it stays valid
    // for the whole parse. In the "series" entry the 0 only holds the place of sources, so that
    // the repeated list can follow it.
    static const QMap<QString, CommandSpec> commands{
        {QStringLiteral("ports"), {{}, false, false, {"--long", "--json"}}},
        {QStringLiteral("history"), {{}, false, false, {"--json"}}},
        {QStringLiteral("info"), {{"--port", "--speed", "--log"}, true, false, {"--json"}}},
        {QStringLiteral("read"),
         {{"--port", "--speed", "--out", "--log", "--compare"}, true, false, {"--json"}}},
        {QStringLiteral("write"), {{"--port", "--speed", "--log"}, true, true}},
        {QStringLiteral("defaults"), {{"--out"}, false, false}},
        {QStringLiteral("detect"), {{"--port", "--log"}, true, false, {"--json"}}},
        {QStringLiteral("flash"),
         {{"--port", "--speed", "--lang", "--log"},
          true,
          false,
          {"--recover", "--restore", "--no-backup"}}},
        {QStringLiteral("diff"), {{"--speed", "--log"}, false, false, {"--json"}, 2}},
        {QStringLiteral("series"),
         {{"--port", "--speed", "--flash", "--label", "--report"},
          true,
          true,
          {"--loop", "--no-verify", "--json"},
          0,
          {"--port"}}},
    };
    return commands;
}

// "attempts,reply,boot,disconnect,poll[,probe]" in ms.
bool ParseTiming(const QString& text, ExchangeTiming& timing) {
    // Empty parts are kept by the split, so "4,,200,100,50" has five parts and fails on the
    // second, which is no number. An empty text gives one part and fails on the count.
    const QStringList parts = text.split(u',');
    if (parts.size() != 5 && parts.size() != 6) return false;
    // The sixth value starts at the default probe time, which a text of five values leaves as it
    // is.
    int values[6] = {0, 0, 0, 0, 0, ExchangeTiming{}.probeMs};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        // Zero and negative numbers are refused along with what is no number. Returning here
        // leaves timing as the caller had it, since it is assigned only after the last value has
        // passed.
        if (!ok || values[i] < 1) return false;
    }
    // Filled by position, in the order of ExchangeTiming's members.
    timing = {values[0], values[1], values[2], values[3], values[4], values[5]};
    return true;
}

// Returns a fresh result with ok false and default arguments, so nothing parsed before the error
// reaches the caller.
ParsedArguments Fail(const QString& error) {
    ParsedArguments parsed;
    parsed.error = error;
    return parsed;
}

// Used for the first argument only. Later on the line the bare word "help" is an ordinary
// argument, for instance a file name, and just --help and -h still ask for the help.
bool IsHelp(const QString& arg) {
    return arg == u"--help" || arg == u"-h" || arg == u"help";
}

QString EndsInSeparatorText(const QString& name) {
    return QCoreApplication::translate(
               "ulvarn-cli", "Имя %1 оканчивается разделителем папок: нужно имя файла, а не папки")
        .arg(QDir::toNativeSeparators(name));
}

// "module:PORT", "history:N" or a file. Only the form is checked here: whether the file or
// the record is there, and readable, the comparison finds out before any port is opened.
std::optional<SourceSpec> ParseSource(const QString& text, QString& error) {
    // The prefixes are matched exactly, case included; any other text is taken as a file name. A
    // file whose own name starts with "module:" can still be given as "./module:x".
    SourceSpec spec;
    if (text.startsWith(u"module:")) {
        spec.kind = SourceSpec::Kind::Module;
        // 7 is the length of "module:", so "module:COM3" gives "COM3".
        spec.port = text.mid(7);
        if (spec.port.isEmpty()) {
            error = QCoreApplication::translate("ulvarn-cli", "Не указан порт в %1").arg(text);
            return std::nullopt;
        }
        return spec;
    }
    if (text.startsWith(u"history:")) {
        spec.kind = SourceSpec::Kind::History;
        const QString digits = text.mid(8);
        // Checked digit by digit because toInt alone would also take a sign, as in "history:+2" or
        // "history:-1". The empty case needs its own test, as all_of is true for no characters.
        bool ok = !digits.isEmpty() &&
                  std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); });
        // A run of digits can still be too long for an int: "history:99999999999" passes the digit
        // test and fails here. Zero passes, as only the form counts at this point.
        if (ok) spec.number = digits.toInt(&ok);
        if (!ok) {
            error = QCoreApplication::translate(
                        "ulvarn-cli",
                        "Недопустимый номер записи истории: %1 (номер строки ulvarn-cli history, "
                        "1 — самая новая)")
                        .arg(text);
            return std::nullopt;
        }
        return spec;
    }
    // The kind is File by default, so only the name has to be set.
    spec.file = text;
    if (EndsInSeparator(text)) {
        error = EndsInSeparatorText(text);
        return std::nullopt;
    }
    return spec;
}

ParsedArguments FailEndsInSeparator(const QString& name) {
    return Fail(EndsInSeparatorText(name));
}

}  // namespace

// Expects the command as the first argument, with the language choice already taken out. Parsing
// goes in three stages: the loop sorts arguments into options and positionals, the fields are
// filled from the maps, and the checks that depend on several values follow. ok becomes true only
// for a help request or after the last check.
ParsedArguments ParseArguments(const QStringList& args) {
    if (args.isEmpty())
        return Fail(QCoreApplication::translate("ulvarn-cli", "Не указана команда"));
    ParsedArguments parsed;
    // An alias into parsed, so whatever is stored through a is returned with it.
    Arguments& a = parsed.arguments;
    // Asked before the table is searched, which has no entry for "help" and would report it as an
    // unknown command.
    if (IsHelp(args.first())) {
        a.command = QStringLiteral("help");
        parsed.ok = true;
        return parsed;
    }
    a.command = args.first();
    const auto spec = Commands().constFind(a.command);
    if (spec == Commands().constEnd())
        return Fail(
            QCoreApplication::translate("ulvarn-cli", "Неизвестная команда: %1").arg(a.command));

    // Options and flags seen so far, by name. A flag is stored with an empty string, so its
    // presence is tested with contains. An option's value is refused when empty, so an empty field
    // later on means that the option was not given.
    QMap<QString, QString> values;
    QMap<QString, QStringList> repeatedValues;
    // Arguments that are not options, in their order. The file and the sources are taken off the
    // front later, and whatever remains is an error.
    QStringList positional;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        // Ends the parse at once, so whatever stands after it is not checked; an error earlier on
        // the line has already been returned.
        if (arg == u"--help" || arg == u"-h") {
            a.command = QStringLiteral("help");
            parsed.ok = true;
            return parsed;
        }
        // Options start with two dashes, so "-x" is positional. So is a lone "--", which does not
        // end the options here: later arguments are still read as options.
        if (!arg.startsWith(u"--") || arg == u"--") {
            positional << arg;
            continue;
        }
        QString name = arg;
        QString value;
        bool hasValue = false;
        // Splits at the first "=" only, so "--out=a=b.ini" gives the name "--out" and the value
        // "a=b.ini".
        if (const qsizetype eq = arg.indexOf(u'='); eq > 0) {
            name = arg.left(eq);
            value = arg.mid(eq + 1);
            hasValue = true;
        }
        // A flag written with a value, such as "--json=1", does not match here and is reported
        // below as an unknown option.
        if (spec->flags.contains(name) && !hasValue) {
            if (values.contains(name))
                return Fail(QCoreApplication::translate("ulvarn-cli", "Параметр %1 указан дважды")
                                .arg(name));
            values.insert(name, QString());
            continue;
        }
        // --timing is left out of the table and accepted for the commands that can talk to a
        // module: those that need a port, and "diff" through its sources.
        const bool talks = spec->needsPort || spec->sources > 0;
        if (!spec->options.contains(name) && !(talks && name == u"--timing")) {
            return Fail(
                QCoreApplication::translate("ulvarn-cli", "Неизвестный параметр команды %1: %2")
                    .arg(a.command, name));
        }
        if (!hasValue) {
            if (i + 1 >= args.size())
                return Fail(
                    QCoreApplication::translate("ulvarn-cli", "Не указано значение параметра %1")
                        .arg(name));
            // The next argument is taken as it is, even if it starts with dashes. Advancing i
            // keeps it from being parsed a second time as an argument of its own.
            value = args[++i];
        }
        // Catches both "--port=" and an empty argument after "--port". Without this, an option
        // given with nothing would look the same as one left out.
        if (value.isEmpty())
            return Fail(QCoreApplication::translate("ulvarn-cli", "Пустое значение параметра %1")
                            .arg(name));
        // A repeated option collects its values in the order given; only the same text twice is an
        // error, so one port is not listed twice under one name.
        if (spec->repeated.contains(name)) {
            if (repeatedValues[name].contains(value))
                return Fail(QCoreApplication::translate("ulvarn-cli", "%1 %2 указан дважды")
                                .arg(name, value));
            repeatedValues[name] << value;
            // The first value also goes into values, so that the port check below and a.port work
            // as for the other commands. "--port COM3 --port COM4" gives port "COM3" and ports
            // "COM3", "COM4".
            if (!values.contains(name)) values.insert(name, value);
            continue;
        }
        // A second value is refused instead of replacing the first, so the user learns of the
        // conflict before anything is done.
        if (values.contains(name))
            return Fail(
                QCoreApplication::translate("ulvarn-cli", "Параметр %1 указан дважды").arg(name));
        values.insert(name, value);
    }

    // Fields are filled alike for every command: an option the command does not accept was refused
    // in the loop, so its field just gets the empty or false value of a missing key.
    a.port = values.value(QStringLiteral("--port"));
    // Filled only where the table marks --port as repeated, which is "series"; elsewhere the list
    // stays empty and port alone counts.
    a.ports = repeatedValues.value(QStringLiteral("--port"));
    a.flash = values.value(QStringLiteral("--flash"));
    a.label = values.value(QStringLiteral("--label"));
    a.report = values.value(QStringLiteral("--report"));
    a.loop = values.contains(QStringLiteral("--loop"));
    // The option switches the check off, so the field is true when nothing is said.
    a.verify = !values.contains(QStringLiteral("--no-verify"));
    a.out = values.value(QStringLiteral("--out"));
    a.log = values.value(QStringLiteral("--log"));
    a.lang = values.value(QStringLiteral("--lang"));
    a.recover = values.contains(QStringLiteral("--recover"));
    a.restore = values.contains(QStringLiteral("--restore"));
    a.noBackup = values.contains(QStringLiteral("--no-backup"));
    a.longList = values.contains(QStringLiteral("--long"));
    a.json = values.contains(QStringLiteral("--json"));
    a.compare = values.value(QStringLiteral("--compare"));
    if (values.contains(QStringLiteral("--timing")) &&
        !ParseTiming(values.value(QStringLiteral("--timing")), a.timing))
        return Fail(QCoreApplication::translate("ulvarn-cli", "Недопустимое значение --timing: %1")
                        .arg(values.value(QStringLiteral("--timing"))));
    if (spec->needsPort && a.port.isEmpty())
        return Fail(QCoreApplication::translate("ulvarn-cli", "Не указан порт (--port)"));
    if (values.contains(QStringLiteral("--speed"))) {
        const QString text = values.value(QStringLiteral("--speed"));
        bool ok = false;
        // For "auto" this gives 0 with ok false. That is harmless, as autoSpeed is tested first
        // and the number is then not used.
        const int speed = text.toInt(&ok);
        a.autoSpeed = text == u"auto";
        // Both halves are needed: ok catches text such as "9600x", and the index catches a proper
        // number that is not one of the line speeds.
        if (!a.autoSpeed && (!ok || LineSpeedIndex(speed) < 0)) {
            return Fail(QCoreApplication::translate(
                            "ulvarn-cli",
                            "Недопустимая скорость: %1 (допустимы 1200, 2400, 9600, 19200, auto)")
                            .arg(text));
        }
        // The port opens at the firmware speed; the detection then sets the line's.
        a.speed = a.autoSpeed ? kFirmwareSpeed : speed;
        // Tells an explicit --speed 19200 from the same speed left at its default.
        a.speedGiven = true;
    }
    // A numeric speed other than the firmware's passes here: CmdFlash refuses it itself, with the
    // exit status for a refused upload instead of the one for wrong usage.
    if (a.command == u"flash") {
        // A bootloader hears the firmware speed only, and a detection never finds it.
        if (a.recover && a.autoSpeed)
            return Fail(QCoreApplication::translate(
                "ulvarn-cli",
                "--speed auto не применяется с --recover: загрузчик слушает только 19200 бод"));
        // The language has no default, since it picks the image that is written into the module.
        if (a.lang.isEmpty())
            return Fail(QCoreApplication::translate("ulvarn-cli",
                                                    "Не указан язык прошивки (--lang ru|en)"));
        // CmdFlash compares the language with "ru" only and takes the other image for anything
        // else, so this check is what keeps a mistyped "RU" from flashing the English one.
        if (a.lang != u"ru" && a.lang != u"en") {
            return Fail(QCoreApplication::translate(
                            "ulvarn-cli", "Недопустимый язык прошивки: %1 (допустимы ru, en)")
                            .arg(a.lang));
        }
        // A module in its bootloader answers no read, so a recovery keeps no backup to restore.
        if (a.restore && (a.recover || a.noBackup))
            return Fail(
                QCoreApplication::translate("ulvarn-cli",
                                            "--restore записывает резервную копию, а с %1 её нет")
                    .arg(a.recover ? QStringLiteral("--recover") : QStringLiteral("--no-backup")));
    }
    // An empty value is fine here, unlike for "flash": it means that the series flashes nothing. A
    // given one can't be empty, as the loop has refused that.
    if (a.command == u"series" && !a.flash.isEmpty() && a.flash != u"ru" && a.flash != u"en") {
        return Fail(QCoreApplication::translate("ulvarn-cli",
                                                "Недопустимый язык прошивки: %1 (допустимы ru, en)")
                        .arg(a.flash));
    }
    // Several modules, or one after another, would all get one label that does not count on.
    if (a.command == u"series" && !a.label.isEmpty() && (a.ports.size() > 1 || a.loop) &&
        !SeriesLabels::Counts(a.label)) {
        // A single port without --loop takes any label, since just one module gets it. With two
        // ports or with --loop, the label must be one that can be counted on from module to
        // module.
        return Fail(QCoreApplication::translate(
                        "ulvarn-cli",
                        "Метка %1 не оканчивается цифрой: нескольким приборам нужны разные метки")
                        .arg(a.label));
    }
    // Checked by hand because the table only says which options are allowed; for "read" the same
    // --out is optional.
    if (a.command == u"defaults" && a.out.isEmpty())
        return Fail(QCoreApplication::translate("ulvarn-cli", "Не указан файл (--out)"));
    // "dir/" names no file: with ".ini" added it would become a hidden "dir/.ini".
    for (const QString& name : {a.out, a.log, a.compare, a.report})
        if (EndsInSeparator(name)) return FailEndsInSeparator(name);

    if (spec->takesFile) {
        if (positional.isEmpty())
            return Fail(QCoreApplication::translate("ulvarn-cli", "Не указан файл настроек"));
        // Taken off the list, so that a second file name is left over and reported below as an
        // extra argument.
        a.file = positional.takeFirst();
        // Must come before the test for existence: "dir/" exists when the folder does and would
        // pass as a settings file.
        if (EndsInSeparator(a.file)) return FailEndsInSeparator(a.file);
        // One that is there but cannot be read is refused, with its reason, by the load.
        if (!QFileInfo::exists(a.file))
            return Fail(QCoreApplication::translate("ulvarn-cli", "Файл настроек не найден: %1")
                            .arg(a.file));
    }
    if (spec->sources > 0) {
        // The count is checked first, as takeFirst in the loop below must not be called on an
        // empty list.
        if (positional.size() < spec->sources)
            return Fail(QCoreApplication::translate(
                "ulvarn-cli",
                "Укажите, что сравнить: два файла настроек, history:N или module:PORT"));
        int modules = 0;
        // The order on the line is kept: sources[0] is A and sources[1] is B. CmdDiff reads both
        // by index and relies on there being exactly two.
        for (int i = 0; i < spec->sources; ++i) {
            QString error;
            const std::optional<SourceSpec> source = ParseSource(positional.takeFirst(), error);
            if (!source) return Fail(error);
            if (source->kind == SourceSpec::Kind::Module) ++modules;
            a.sources << *source;
        }
        // Each connection keeps a log of its own; one file would hold only the second.
        if (modules > 1 && !a.log.isEmpty())
            return Fail(QCoreApplication::translate(
                "ulvarn-cli", "--log ведёт протокол одного прибора, а сравниваются два"));
    }
    // By now the file or the sources are gone from the list, so what is left belongs to nothing:
    // "a.ini" after "read", or a third side for "diff". Only the first one is named.
    if (!positional.isEmpty())
        return Fail(QCoreApplication::translate("ulvarn-cli", "Лишний аргумент: %1")
                        .arg(positional.first()));
    // The log is written last, also when the command fails: over the settings it would
    // leave the exchange where the job or the record was.
    QStringList settings;
    // Gathers the settings files this command reads or writes, to hold them against the log's name
    // below.
    if (!a.file.isEmpty()) settings << a.file;
    // Compared under the name it is saved with: "--out job" writes "job.ini", so "--log job.ini"
    // clashes with it.
    if (!a.out.isEmpty()) settings << WithIniExtension(a.out);
    // Used as given, since this file is only read and gets no extension added.
    if (!a.compare.isEmpty()) settings << a.compare;
    // The run's report would replace the job it reports on.
    if (!a.report.isEmpty() && !a.file.isEmpty() && SameFile(a.report, a.file)) {
        return Fail(QCoreApplication::translate(
                        "ulvarn-cli", "Отчёт %1 (--report) и файл задания %2 — один и тот же файл")
                        .arg(QDir::toNativeSeparators(a.report), QDir::toNativeSeparators(a.file)));
    }
    // History and module sources carry no file name from the command line, so there is nothing of
    // theirs to compare.
    for (const SourceSpec& source : a.sources)
        if (source.kind == SourceSpec::Kind::File) settings << source.file;
    for (const QString& file : settings) {
        // Without --log there is nothing to overwrite the settings, and the loop passes over them
        // all.
        if (a.log.isEmpty() || !SameFile(a.log, file)) continue;
        return Fail(QCoreApplication::translate("ulvarn-cli",
                                                "Протокол обмена %1 (--log) и файл настроек %2 — "
                                                "один и тот же файл: протокол заменил бы настройки")
                        .arg(QDir::toNativeSeparators(a.log), QDir::toNativeSeparators(file)));
    }

    // Reached only when every check above has passed, so the commands can count on a port, file or
    // language they require being filled in.
    parsed.ok = true;
    return parsed;
}

// Goes over the list once, before the command is parsed, and copies whatever is not the language
// choice into rest in its order. An error returns early with rest incomplete, so the caller has to
// look at error before using it.
InterfaceChoice TakeInterfaceLanguage(const QStringList& args, Language fallback) {
    InterfaceChoice choice;
    choice.language = fallback;
    // An error and the help hint after it are told in one language: the fallback, the one the
    // error is formed in, whatever an earlier choice on the line asked for.
    const auto failed = [&choice, fallback] {
        // The language may already have been changed when the error turns up: in "--lang en
        // --ui-lang ru" the first choice has set English before the second is refused as doubled.
        choice.language = fallback;
        return choice;
    };
    bool given = false;
    // Before the command, --lang is the program's language, as for the window; after it,
    // flash's --lang picks the firmware image.
    bool beforeCommand = true;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // In "--lang en flash --lang ru" the first --lang is taken here and the second stays in
        // rest for ParseArguments. "--ui-lang" is taken on either side of the command.
        const bool interfaceOption = arg == u"--ui-lang" || (beforeCommand && arg == u"--lang");
        const bool interfaceValue =
            arg.startsWith(u"--ui-lang=") || (beforeCommand && arg.startsWith(u"--lang="));
        QString value;
        if (interfaceOption) {
            if (i + 1 >= args.size()) {
                choice.error =
                    QCoreApplication::translate("ulvarn-cli", "Не указано значение параметра %1")
                        .arg(arg);
                return failed();
            }
            // Advancing i also keeps the value from being looked at as an argument: in "--lang en
            // flash" the word "en" would otherwise pass for the command and land in rest.
            value = args[++i];
        } else if (interfaceValue) {
            value = arg.mid(arg.indexOf(u'=') + 1);
        } else {
            // The first argument without a leading dash counts as the command. Options before it,
            // such as --help, go into rest and leave --lang meaning the interface.
            if (!arg.startsWith(u'-')) beforeCommand = false;
            choice.rest << arg;
            continue;
        }
        // One marker serves both spellings, so --lang and --ui-lang together are refused even when
        // they name the same language.
        if (given) {
            // The section before "=" cuts "--ui-lang=en" to "--ui-lang", so the message names just
            // the option.
            choice.error = QCoreApplication::translate("ulvarn-cli", "Параметр %1 указан дважды")
                               .arg(arg.section(u'=', 0, 0));
            return failed();
        }
        given = true;
        if (const std::optional<Language> language = LanguageOfName(value)) {
            choice.language = *language;
        } else {
            choice.error = QCoreApplication::translate(
                               "ulvarn-cli", "Недопустимый язык программы: %1 (допустимы ru, en)")
                               .arg(value);
            return failed();
        }
    }
    return choice;
}

// The text is translated at the time of the call and not kept, so the language has to be installed
// before. The table of exit codes is appended from the constants, which keeps the printed numbers
// equal to the ones the program returns.
QString HelpText() {
    QString text = QCoreApplication::translate(
        "ulvarn-cli",
        "ulvarn-cli — настройка и прошивка модулей Ulvarn из командной строки.\n"
        "Использование: ulvarn-cli [--lang ru|en] <команда> [параметры]\n"
        "               ulvarn-cli --version   версия программы\n"
        "\n"
        "Команды:\n"
        "  ports [--long] [--json]               список портов, как в окне подключения;\n"
        "        --long: и что о каждом известно системе (описание, изготовитель,\n"
        "        серийный номер, USB VID:PID), через табуляцию\n"
        "  info  --port P [--speed S] [--log F] [--json]\n"
        "        версия прибора и поколение прошивки\n"
        "  read  --port P [--speed S] [--out FILE.ini] [--compare FILE.ini] [--log F]\n"
        "        [--json]\n"
        "        считать настройки прибора; с --out сохранить их, как «Сохранить»\n"
        "        (к имени без расширения .ini оно добавляется). Считанное\n"
        "        накладывается на настройки по умолчанию (current.ini не читается).\n"
        "        --compare: сравнить считанное с файлом, как diff FILE.ini module:P\n"
        "  write --port P [--speed S] [--log F] FILE.ini\n"
        "        загрузить файл, как «Загрузить» (поверх настроек по умолчанию),\n"
        "        записать в прибор, считать обратно и сравнить\n"
        "  defaults --out FILE.ini               файл настроек по умолчанию (порт COM1)\n"
        "  history [--json]                      история настроек и протоколов обмена\n"
        "        (что окно и команды read, write и flash сохраняют сами), новые сверху\n"
        "  diff A B [--speed S] [--log F] [--json]\n"
        "        сравнить настройки: A и B — файлы настроек, history:N (N-я строка\n"
        "        ulvarn-cli history, 1 — самая новая) или module:PORT (считать из\n"
        "        прибора); печатает различия «параметр: A → B»\n"
        "  detect --port P [--log F] [--json]    определить скорость прибора: +sp на\n"
        "        19200, 9600, 2400 и 1200 бод; печатает ту, на которой он ответил\n"
        "  flash --port P --lang ru|en [--speed S] [--log F] [--restore | --no-backup]\n"
        "        [--recover]\n"
        "        прошивка встроенным образом (только 19200 бод, версии ниже 046);\n"
        "        перед ней настройки прибора считываются и сохраняются в истории\n"
        "        как резервная копия (--no-backup: без копии);\n"
        "        --restore: после прошивки подключиться снова, записать копию\n"
        "        в прибор, считать обратно и сравнить, как write;\n"
        "        --recover: прибор, оставшийся в режиме загрузчика после прерванной\n"
        "        прошивки; сначала проверка (+sp, +v): прибор, который отвечает\n"
        "        своей прошивкой, не прошивается (для него обычная прошивка)\n"
        "  series --port A [--port B …] [--speed S] [--flash ru|en] [--label N]\n"
        "         [--report FILE.csv] [--loop] [--no-verify] [--json] JOB.ini\n"
        "        серийная настройка на всех портах сразу: подключение, резервная копия\n"
        "        настроек прибора в истории (с меткой), прошивка (--flash), запись\n"
        "        файла задания, проверка; строка на каждый шаг. --label: метки приборов\n"
        "        по порядку от N; --report: отчёт этого запуска (CSV); --loop: после\n"
        "        каждого прибора ждать следующий на том же порту. Отчёт дня — в папке\n"
        "        данных (~/.local/share/ulvarn/series)\n"
        "\n"
        "  --speed  1200, 2400, 9600, 19200 (по умолчанию) или auto: сначала определить\n"
        "           скорость прибора, как detect, затем работать на найденной\n"
        "           (flash: только если это 19200; с --recover не применяется)\n"
        "  --json   результат одним документом JSON на stdout, и при ошибке (поле error);\n"
        "           сообщения по-прежнему в stderr, коды завершения те же;\n"
        "           поля описаны в справочной странице ulvarn-cli(1)\n"
        "  --log    протокол обмена в формате программы (Windows-1251, CR LF)\n"
        "  --lang перед командой или --ui-lang в любом месте: язык сообщений и справки,\n"
        "           ru или en (язык прошивки задаёт --lang команды flash); без них —\n"
        "           по локали (LC_ALL, LC_MESSAGES, LANG): en для английской, иначе ru\n"
        "  Каждое подключение завершается командой отключения (+rb).\n"
        "  Ctrl+C останавливает команду после строки, которая уже передаётся,\n"
        "  и тоже завершает подключение командой +rb.\n"
        "  --timing A,R,B,D,P[,S]  только для проверки программы: попытки и ожидания\n"
        "           протокола в мс (по умолчанию 4,5000,200,100,50,300)\n"
        "\n"
        "Коды завершения:");
    // QT_TRANSLATE_NOOP only marks a literal for the translation tools and leaves it as it is; the
    // loop below translates it. Both must name the context "ulvarn-cli", or the lookup finds
    // nothing and the Russian source text is shown.
    const struct {
        int status;
        const char* meaning;
    } statuses[] = {
        {kExitOk, QT_TRANSLATE_NOOP("ulvarn-cli", "успешно")},
        {kExitNoOutcome,
         QT_TRANSLATE_NOOP("ulvarn-cli", "поток обмена не сообщил результат вовремя")},
        {kExitUsage,
         QT_TRANSLATE_NOOP("ulvarn-cli", "неверные аргументы (в прибор ничего не отправлено)")},
        {kExitPort, QT_TRANSLATE_NOOP("ulvarn-cli", "не удалось открыть порт")},
        {kExitExchange, QT_TRANSLATE_NOOP("ulvarn-cli", "ошибка обмена с прибором")},
        {kExitUnreadable,
         QT_TRANSLATE_NOOP("ulvarn-cli", "ответ прибора с настройками не читается")},
        {kExitFile,
         QT_TRANSLATE_NOOP("ulvarn-cli",
                           "файл настроек не читается или пуст; не удалось записать файл")},
        {kExitMismatch,
         QT_TRANSLATE_NOOP("ulvarn-cli", "считанные настройки отличаются от записанных")},
        {kExitRefused,
         QT_TRANSLATE_NOOP("ulvarn-cli",
                           "прошивка отклонена (скорость или версия прибора; --recover: прибор "
                           "отвечает своей прошивкой)")},
        {kExitImage, QT_TRANSLATE_NOOP("ulvarn-cli", "не удалось получить файл прошивки")},
        {kExitBoot, QT_TRANSLATE_NOOP("ulvarn-cli", "ошибка перехода к бутлоадеру")},
        {kExitErase, QT_TRANSLATE_NOOP("ulvarn-cli", "ошибка стирания прошивки")},
        {kExitBlock, QT_TRANSLATE_NOOP("ulvarn-cli", "ошибка записи блока прошивки")},
        {kExitInterrupted,
         QT_TRANSLATE_NOOP("ulvarn-cli", "остановлено по Ctrl+C или сигналу завершения")},
        {kExitDiffer,
         QT_TRANSLATE_NOOP("ulvarn-cli", "diff, read --compare: настройки различаются")},
        {kExitSource,
         QT_TRANSLATE_NOOP("ulvarn-cli",
                           "diff, read --compare: не удалось прочитать одну из сторон (файл, "
                           "запись истории, прибор)")},
        {kExitNotRestored,
         QT_TRANSLATE_NOOP("ulvarn-cli",
                           "flash --restore: прошивка прошла, но резервная копия настроек не "
                           "записана обратно или не совпала при проверке")},
        {kExitSeriesFailed,
         QT_TRANSLATE_NOOP("ulvarn-cli", "series: не все приборы настроены (отчёт называет их)")},
    };
    // Each row starts with its own line break, as the text above ends without one, and so the help
    // has none at its end. The width of 2 pads a one-digit status with a space, which lines the
    // meanings up. The number is put in first and holds no "%", so it can't disturb the second
    // replacement.
    for (const auto& s : statuses)
        text += QStringLiteral("\n  %1  %2")
                    .arg(s.status, 2)
                    .arg(QCoreApplication::translate("ulvarn-cli", s.meaning));
    return text;
}
