/*
 * Runs one job over the given ports and reports what became of each module. CmdSeries checks
 * speed, profile, firmware image and report path, then builds a SeriesBench with one row per port
 * and waits in a local event loop while the rows' signals become output. The handlers give
 * SeriesOutput a line for people, a JSON event or both, and it drops what the current mode does
 * not use. After the loop, the bench's records and the row states noted at a stop yield the
 * summary, the JSON document and the exit status.
 */
#include "cli/SeriesCommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>

#include "cli/Arguments.h"
#include "cli/ExitStatus.h"
#include "cli/JsonOutput.h"
#include "cli/Output.h"
#include "device/ExchangeMessages.h"
#include "firmware/UploadSequence.h"
#include "settings/SafeFile.h"
#include "settings/SettingsHistory.h"
#include "ui/SeriesBench.h"
#include "ui/TerminationSignals.h"

namespace {

using Stage = SeriesSequence::Stage;
using Outcome = SeriesSequence::Outcome;

// The fixed English words of --json, the same in every language.
QString StageWord(Stage stage) {
    // Done leaves the switch for the return below, which also answers for a value outside the
    // list. With no default label, a compiler that checks switches can point out a stage added
    // later.
    switch (stage) {
        case Stage::Connecting:
            return QStringLiteral("connecting");
        case Stage::DetectingSpeed:
            return QStringLiteral("detecting-speed");
        case Stage::ReadingBackup:
            return QStringLiteral("reading-backup");
        case Stage::Flashing:
            return QStringLiteral("flashing");
        case Stage::Reconnecting:
            return QStringLiteral("reconnecting");
        case Stage::Writing:
            return QStringLiteral("writing");
        case Stage::Verifying:
            return QStringLiteral("verifying");
        case Stage::Done:
            break;
    }
    return QStringLiteral("done");
}

QString OutcomeWord(Outcome outcome) {
    // None yields an empty string, so a record without an outcome still has its result member in
    // the JSON.
    switch (outcome) {
        case Outcome::Passed:
            return QStringLiteral("passed");
        case Outcome::Failed:
            return QStringLiteral("failed");
        case Outcome::Stopped:
            return QStringLiteral("stopped");
        case Outcome::None:
            break;
    }
    return {};
}

// Used for the "end" member of each port in the final document; the text for people comes from
// EndText instead.
QString PhaseWord(SeriesRow::Phase phase) {
    switch (phase) {
        case SeriesRow::Phase::Idle:
            return QStringLiteral("idle");
        case SeriesRow::Phase::Working:
            return QStringLiteral("working");
        case SeriesRow::Phase::Waiting:
            return QStringLiteral("waiting");
        case SeriesRow::Phase::Finished:
            return QStringLiteral("finished");
        case SeriesRow::Phase::Stopped:
            break;
    }
    return QStringLiteral("stopped");
}

// The output of one run: a line per module step for people, or with --json one object per
// step and the document last (ulvarn-cli prints it with the exit status); messages on stderr
// in both.
class SeriesOutput {
public:
    // Goes to stderr in both modes; with --json Err also keeps the line for the document's error
    // member.
    void message(const QString& line) { Err(line); }
    // Out prints nothing with --json, so handlers can call step and event one after the other
    // without asking for the mode.
    void step(const SeriesRow& row, const QString& text) { Out(Prefix(row) + text); }
    void event(const QString& name, const SeriesRow& row, QJsonObject members) {
        if (!DocumentOutput()) return;
        // Port and label are put in after the caller's members and replace equal keys. For a
        // result event the row's port thus stands in place of the record's, and the record's label
        // stays only while the row has none.
        members.insert(QStringLiteral("port"), row.port());
        if (!row.label().isEmpty()) members.insert(QStringLiteral("label"), row.label());
        PrintJsonEvent(name, members);
    }

    static QString Prefix(const SeriesRow& row) {
        if (row.label().isEmpty()) return row.port() + QStringLiteral(": ");
        // Both values go into one arg call, so a "%1" typed in a label is printed as it is instead
        // of being filled in. Port COM3 with label A7 gives "COM3 [A7]: ".
        return QStringLiteral("%1 [%2]: ").arg(row.port(), row.label());
    }
};

// Serves both the result event and the "modules" array of the document, so a script can read the
// two with the same code. result is the fixed word, resultText the wording shown to people.
QJsonObject JsonRecord(const SeriesRecord& record) {
    return {{"time", JsonTime(record.time)},
            {"port", record.adapter},
            {"label", record.label},
            {"version", record.version},
            {"settingsBefore", record.settingsBefore},
            {"result", OutcomeWord(record.outcome)},
            {"resultText", SeriesSequence::OutcomeText(record.outcome)},
            {"cause", record.cause},
            {"backup", QDir::toNativeSeparators(record.backup)}};
}

QString ResultLine(const SeriesRecord& record) {
    const QString result = SeriesSequence::OutcomeText(record.outcome);
    if (record.cause.isEmpty()) return result;
    return result + QStringLiteral(" — ") + record.cause;
}

// How far a row got, as the run ends.
QString EndText(SeriesRow::Phase phaseAtStop, Stage stageAtStop, bool stopped) {
    // A row that had finished before the stop counts as completed although the run was stopped.
    // stageAtStop matters only for a row that was working; in the other cases its value is
    // ignored.
    if (!stopped || phaseAtStop == SeriesRow::Phase::Finished)
        return QCoreApplication::translate("ulvarn-cli", "завершён");
    switch (phaseAtStop) {
        case SeriesRow::Phase::Working:
            return QCoreApplication::translate("ulvarn-cli", "остановлен на шаге «%1»")
                .arg(SeriesSequence::StageText(stageAtStop));
        case SeriesRow::Phase::Waiting:
            return QCoreApplication::translate("ulvarn-cli",
                                               "остановлен в ожидании следующего прибора");
        default:
            return QCoreApplication::translate("ulvarn-cli", "остановлен до начала работы");
    }
}

// The run's report is checked before any port opens: its folder, and what a save checks.
bool CheckReportTarget(const QString& path, SeriesOutput& output) {
    // The report file itself need not exist yet, only its folder. absoluteDir resolves a relative
    // path against the current directory, so a bare file name is checked there.
    const QFileInfo info(path);
    if (info.isDir() || !info.absoluteDir().exists()) {
        output.message(QCoreApplication::translate(
                           "ulvarn-cli",
                           "Не удалось записать файл %1: папка не существует или имя занято "
                           "папкой")
                           .arg(QDir::toNativeSeparators(path)));
        return false;
    }
    // An engaged optional is the failure, with the reason to show; an empty one lets the run go
    // on.
    if (const std::optional<FileError> error = CheckSaveTarget(path)) {
        output.message(QCoreApplication::translate("ulvarn-cli", "Не удалось записать файл %1: %2")
                           .arg(QDir::toNativeSeparators(path), error->reason));
        return false;
    }
    return true;
}

// What stopAll notes for a row, because the row's own phase and stage may have moved on by the
// time the summary is written.
struct RowEnd {
    SeriesRow::Phase phase = SeriesRow::Phase::Idle;
    Stage stage = Stage::Done;
};

}  // namespace

int CmdSeries(const Arguments& args) {
    SeriesOutput output;
    // Splits a message of several lines so that each becomes an Err call of its own and, with
    // --json, a separate element of "messages". It hands the status back, so a check can refuse
    // and return in one statement.
    const auto refuse = [&](const QString& message, int status) {
        for (const QString& line : message.split(u'\n', Qt::SkipEmptyParts)) output.message(line);
        return status;
    };
    // Everything is checked before any port opens: nothing goes to a module of a job that
    // cannot be done whole.
    if (!args.flash.isEmpty() && args.speed != kFirmwareSpeed)
        return refuse(UploadSequence::SpeedRefusedMessage(), kExitRefused);
    const SeriesProfileLoad profile = LoadSeriesProfile(args.file);
    if (!profile.ok()) return refuse(profile.error, kExitFile);
    SeriesSetup setup;
    setup.profile = profile.set;
    // Without a flash argument blockLines stays as SeriesSetup has it and no image is prepared.
    // "ru" passes true to PrepareSeriesImage, any other non-empty value false.
    if (!args.flash.isEmpty()) {
        const SeriesImage image = PrepareSeriesImage(args.flash == u"ru");
        if (!image.ok()) return refuse(image.error, kExitImage);
        setup.blockLines = image.blockLines;
    }
    if (!args.report.isEmpty() && !CheckReportTarget(args.report, output)) return kExitFile;
    setup.verify = args.verify;
    setup.speed = args.speed;
    setup.loop = args.loop;
    setup.timing = args.timing;
    setup.historyFolder = SettingsHistory::DefaultFolder();

    // Built from the completed setup. output and setup are declared earlier and so are destroyed
    // after the bench, which keeps the references held by its handlers valid for its whole life.
    SeriesBench bench(setup);
    if (!args.label.isEmpty()) bench.countLabelsFrom(args.label);
    if (!args.report.isEmpty()) bench.setRunReport(args.report);
    // A report that fails to be written is told to the user at once; this handler does not touch
    // the exit status.
    QObject::connect(&bench, &SeriesBench::reportFailed, &bench,
                     [&](const QString& message) { output.message(message); });

    // Keyed by port name and filled at the first stop; it stays empty when the run ends by itself.
    QMap<QString, RowEnd> ends;
    for (const QString& port : args.ports) {
        SeriesRow* row = bench.addRow(port);
        // row is captured by value, as the loop variable changes with each port, and is also the
        // context object, so the connection ends with the row. All handlers are attached before
        // bench.start(), or the first steps could go unreported.
        QObject::connect(row, &SeriesRow::stageEntered, row, [&output, row](Stage stage) {
            output.step(*row, SeriesSequence::StageText(stage));
            output.event(QStringLiteral("stage"), *row,
                         {{"stage", StageWord(stage)}, {"text", SeriesSequence::StageText(stage)}});
        });
        QObject::connect(
            row, &SeriesRow::moduleFound, row,
            [&output, row](const QString&, const QString& version) {
                output.step(*row, QCoreApplication::translate("ulvarn-cli", "Версия: ") + version);
                output.event(QStringLiteral("module"), *row, {{"version", version}});
            });
        QObject::connect(row, &SeriesRow::backupKept, row, [&output, row](const QString& path) {
            output.step(*row, QCoreApplication::translate("ulvarn-cli", "Резервная копия: ") +
                                  QDir::toNativeSeparators(path));
            output.event(QStringLiteral("backup"), *row,
                         {{"path", QDir::toNativeSeparators(path)}});
        });
        // Sent as JSON events only; people get no line for it. Each row has its own shown, kept
        // between calls by mutable and starting at -1 so that tenth 0 is reported too. With
        // maximum 286, position 28 gives 280 / 286 = 0 and 29 gives 290 / 286 = 1, so the next
        // event comes at 29. A maximum of zero counts as tenth 0 and avoids the division.
        QObject::connect(row, &SeriesRow::progress, row,
                         [&output, row, shown = -1](int position, int maximum) mutable {
                             // A tenth at a time: the blocks would be lines by the hundred.
                             const int tenth = maximum > 0 ? position * 10 / maximum : 0;
                             if (tenth == shown) return;
                             shown = tenth;
                             output.event(QStringLiteral("progress"), *row,
                                          {{"position", position}, {"maximum", maximum}});
                         });
        QObject::connect(row, &SeriesRow::moduleFinished, row,
                         [&output, row](const SeriesRecord& record) {
                             output.step(*row, ResultLine(record));
                             output.event(QStringLiteral("result"), *row, JsonRecord(record));
                         });
        // No members of its own: event() adds the port and, if set, the label.
        QObject::connect(row, &SeriesRow::waitingForNext, row, [&output, row] {
            output.step(*row, SeriesRow::NextModuleText());
            output.event(QStringLiteral("waiting"), *row, {});
        });
        QObject::connect(row, &SeriesRow::moduleGone, row, [&output, row] {
            output.step(*row, SeriesRow::ModuleGoneText());
            output.event(QStringLiteral("gone"), *row, {});
        });
    }

    QEventLoop loop;
    bool stopped = false;
    QObject::connect(&bench, &SeriesBench::finished, &loop, &QEventLoop::quit);
    QObject::connect(&bench, &SeriesBench::stopped, &loop, &QEventLoop::quit);
    // The first signal asks for an orderly stop, a further one calls stopNow. The row states have
    // to be noted before bench.stop(), since stopping changes what the rows report.
    const auto stopAll = [&] {
        if (!stopped) {
            stopped = true;
            // How far each row got when the stop came.
            for (SeriesRow* row : bench.rows()) ends[row->port()] = {row->phase(), row->stage()};
            output.message(InterruptedText());
            bench.stop();
        } else {
            bench.stopNow();
        }
    };
    TerminationSignals& terminations = TerminationSignals::instance();
    // The loop is the context object, so the connection is gone when this function returns,
    // although the TerminationSignals instance lives on; otherwise a later signal would reach
    // destroyed locals.
    QObject::connect(&terminations, &TerminationSignals::arrived, &loop, stopAll);
    bench.start();
    // A signal that came during the checks, before the connection above, emitted arrived with
    // nobody listening here; the count still shows it.
    if (terminations.count() > 0) stopAll();
    loop.exec();

    // What each port did, how far it got, then the counts and the reports.
    QJsonArray ports;
    bool cutShort = false;
    for (SeriesRow* row : bench.rows()) {
        // Falls back to the row's present state when no stop was noted.
        const RowEnd end = ends.value(row->port(), {row->phase(), row->stage()});
        // Only a row caught working makes the run cut short. Stopping while every row waits for
        // its next module is a normal end, so Ctrl+C then still gives 0 if no module failed.
        cutShort = cutShort || (stopped && end.phase == SeriesRow::Phase::Working);
        int modules = 0;
        int passed = 0;
        for (const SeriesRecord& record : bench.records()) {
            if (record.adapter != row->port()) continue;
            ++modules;
            // Failed and stopped modules count in modules but not in passed: three records with
            // one stopped and two passed print as 3 and 2.
            if (record.outcome == Outcome::Passed) ++passed;
        }
        Out(QCoreApplication::translate("ulvarn-cli", "%1: приборов %2, успешно %3; %4")
                .arg(row->port())
                .arg(modules)
                .arg(passed)
                .arg(EndText(end.phase, end.stage, stopped)));
        QJsonObject port{{"port", row->port()},
                         {"modules", modules},
                         {"passed", passed},
                         {"end", stopped ? PhaseWord(end.phase) : PhaseWord(row->phase())}};
        // Present only for a row interrupted at work, as the stage says nothing useful about the
        // others.
        if (stopped && end.phase == SeriesRow::Phase::Working)
            port.insert(QStringLiteral("stage"), StageWord(end.stage));
        ports.append(port);
    }
    const QString dayReport =
        QDir::toNativeSeparators(bench.dayReport().pathOf(QDate::currentDate()));
    Out(SeriesCountsText(bench.done(), bench.failed()));
    // The line for people is left out when no module was recorded, while the document's "report"
    // member holds the path in either case.
    if (!bench.records().isEmpty())
        Out(QCoreApplication::translate("ulvarn-cli", "Отчёт за день: ") + dayReport);
    if (!args.report.isEmpty())
        Out(QCoreApplication::translate("ulvarn-cli", "Отчёт: ") +
            QDir::toNativeSeparators(args.report));
    // An interruption outranks failures: two failed modules and a row stopped at work give 13, the
    // same two without such a row give 17.
    const int status = cutShort             ? kExitInterrupted
                       : bench.failed() > 0 ? kExitSeriesFailed
                                            : kExitOk;
    QJsonArray modules;
    for (const SeriesRecord& record : bench.records()) modules.append(JsonRecord(record));
    QJsonObject document{{"modules", modules},
                         {"ports", ports},
                         {"done", bench.done()},
                         {"failed", bench.failed()},
                         {"report", dayReport}};
    // Without a report argument the key is absent, not empty.
    if (!args.report.isEmpty())
        document.insert(QStringLiteral("runReport"), QDir::toNativeSeparators(args.report));
    // Only gathered here; printing waits for the status returned below. A refusal returns earlier,
    // so its document has none of these members.
    JsonMerge(document);
    return status;
}
