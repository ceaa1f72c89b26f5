#include "cli/Commands.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "cli/Arguments.h"
#include "cli/ExitStatus.h"
#include "cli/FileNames.h"
#include "cli/JsonOutput.h"
#include "cli/Output.h"
#include "cli/SeriesCommand.h"
#include "cli/Session.h"
#include "device/COMUtils.h"
#include "device/ConnectionSequence.h"
#include "device/ExchangeMessages.h"
#include "device/LineSpeeds.h"
#include "device/PortDetails.h"
#include "device/SpeedDetection.h"
#include "device/VersionRules.h"
#include "firmware/FirmwareBlocks.h"
#include "firmware/RecoverySequence.h"
#include "firmware/UploadFigures.h"
#include "firmware/UploadReport.h"
#include "firmware/UploadSequence.h"
#include "settings/DeviceCodec.h"
#include "settings/IniFile.h"
#include "settings/SettingsBackup.h"
#include "settings/SettingsCaptions.h"
#include "settings/SettingsCompare.h"
#include "settings/SettingsExchange.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsHistory.h"
#include "ui/ExchangeLog.h"
#include "ui/Language.h"
#include "ui/TerminationSignals.h"

namespace {

// A message as the window shows it, a line of stderr per line of the box.
void ErrMessage(const QString& message) {
    // Empty parts are dropped, so "a\n\nb" gives two lines of stderr, without the blank one
    // between them.
    for (const QString& line : message.split(u'\n', Qt::SkipEmptyParts)) Err(line);
}

void ReportNoOutcome() {
    Err(NoOutcomeText());
}

void ReportInterrupted() {
    Err(InterruptedText());
}

QString RecoverCommand(const QString& port) {
    return RecoveryCommand(port);
}

QString FlashCommand(const QString& port) {
    return QStringLiteral("ulvarn-cli flash --port %1 --lang ru|en").arg(port);
}

enum class Target { Log, Settings };

void ReportNoFolderOrTaken(const QString& path) {
    Err(QCoreApplication::translate(
            "ulvarn-cli",
            "Не удалось записать файл %1: папка не существует или имя занято "
            "папкой")
            .arg(QDir::toNativeSeparators(path)));
}

// Every save target is checked before the module is touched, not after the work is done: a
// folder that does not exist or a path that is a folder, then what the save itself checks
// (an ordinary file the user may write, links, and for settings that the old file reads).
bool CheckWritable(const QString& path, Target kind) {
    const QFileInfo info(path);
    if (info.isDir() || !info.absoluteDir().exists()) {
        ReportNoFolderOrTaken(path);
        return false;
    }
    const std::optional<FileError> error =
        kind == Target::Settings ? CheckSettingsSave(path) : CheckSaveTarget(path);
    if (error) {
        Err(QCoreApplication::translate("ulvarn-cli", "Не удалось записать файл %1: %2")
                .arg(QDir::toNativeSeparators(path), error->reason));
        return false;
    }
    return true;
}

// A settings file is saved with ".ini" added to a name without it; a name that is a folder
// is a slip, not a request for "folder.ini" beside it.
bool CheckSettingsTarget(const QString& name) {
    if (QFileInfo(name).isDir()) {
        ReportNoFolderOrTaken(name);
        return false;
    }
    return CheckWritable(WithIniExtension(name), Target::Settings);
}

// One command's connection and its exchange log.
class Connection {
public:
    // Keeps a reference to the arguments and opens nothing yet; Connect or DetectSpeed creates the
    // session.
    explicit Connection(const Arguments& args) : m_args(args) {}

    // Opens the port and follows the connection as the window does: the version, and the
    // first settings read when asked for. False with status() set.
    bool Connect(bool readSettings = false) {
        m_session = std::make_unique<Session>(m_args.port, m_args.speed, &m_log, m_args.timing);
        ConnectionSequence sequence(m_args.speed == kFirmwareSpeed, readSettings,
                                    m_args.autoSpeed ? ConnectionSequence::SpeedChoice::Detected
                                                     : ConnectionSequence::SpeedChoice::Given);
        m_lineSpeed = m_args.speed;
        Session::Outcome outcome = m_session->Open();
        for (;;) {
            if (outcome.code < 0) return Expect(outcome, ntPortOpened);
            const int code = outcome.code;
            m_last = outcome.notice;
            const ConnectionSequence::Step step =
                sequence.onNotification(code, ConnectionSequence::FactsOf(outcome.notice));
            if (step.versionRead) {
                m_version = step.version;
                m_generation = step.generation;
                worker().setVerBef33(m_generation.verBef33);
            }
            if (step.lineSpeed > 0) m_lineSpeed = step.lineSpeed;
            // --speed auto goes on at a speed a failed version read found, and says why.
            if (step.foundSpeed > 0 && step.state != ConnectionSequence::State::Lost) {
                ErrMessage(step.message);
                Err(QCoreApplication::translate("ulvarn-cli", "Продолжение на скорости %1")
                        .arg(step.foundSpeed));
            }
            switch (step.state) {
                case ConnectionSequence::State::Lost:
                    ErrMessage(step.message);
                    if (step.foundSpeed > 0)
                        Err(QCoreApplication::translate("ulvarn-cli",
                                                        "Повторите команду с --speed %1")
                                .arg(step.foundSpeed));
                    // Nothing that changes the module went out; recovering it is a command.
                    if (step.mayBeInBootloader)
                        Err(QCoreApplication::translate("ulvarn-cli", "Восстановить прошивку: ") +
                            RecoverCommand(m_args.port));
                    m_status = code == ntPortFailed ? kExitPort : kExitExchange;
                    return false;
                case ConnectionSequence::State::Ready:
                    return true;
                default:
                    break;
            }
            if (step.command == 0) return Expect({}, ntPortOpened);
            outcome = m_session->Run(step.command == cmdDetectSpeed
                                         ? WorkerCommand::detectSpeed(step.skipSpeed)
                                         : WorkerCommand::of(step.command));
        }
    }

    // Opens the port and checks whether the module's firmware answers, as a recovery starts.
    // True with first set to the upload's first step when it does not; false with status() set
    // otherwise (a refusal among them).
    bool CheckRecovery(RecoverySequence& recovery, RecoverySequence::Step& first) {
        m_session = std::make_unique<Session>(m_args.port, m_args.speed, &m_log, m_args.timing);
        Session::Outcome outcome = m_session->Open();
        for (;;) {
            if (outcome.code < 0) return Expect(outcome, ntPortOpened);
            const RecoverySequence::Step step = recovery.onOwnerNotification(
                outcome.code, ConnectionSequence::FactsOf(outcome.notice));
            if (step.uploading) {
                first = step;
                return true;
            }
            if (step.finished) {
                ErrMessage(step.message);
                if (step.ordinaryUpload)
                    Err(QCoreApplication::translate("ulvarn-cli", "Обычная загрузка прошивки: ") +
                        FlashCommand(m_args.port));
                m_status = step.result == RecoverySequence::NotNeeded    ? kExitRefused
                           : step.result == RecoverySequence::PortFailed ? kExitPort
                                                                         : kExitExchange;
                return false;
            }
            if (step.command == 0) return Expect({}, ntPortOpened);
            outcome = m_session->Run(WorkerCommand::of(step.command));
        }
    }

    // Opens the port and tries every speed; the one that answered, or 0 with status() set.
    int DetectSpeed() {
        m_session = std::make_unique<Session>(m_args.port, kFirmwareSpeed, &m_log, m_args.timing);
        SpeedDetection detection;
        Session::Outcome outcome = m_session->Open();
        for (;;) {
            if (outcome.code == Session::kNoOutcome || outcome.code == Session::kInterrupted) {
                Expect(outcome, ntSpeedDetected);
                return 0;
            }
            const SpeedDetection::Step step =
                detection.onNotification(outcome.code, SpeedDetection::FactsOf(outcome.notice));
            if (step.state == SpeedDetection::State::Done) {
                if (step.speed > 0) return step.speed;
                ErrMessage(step.message);
                m_status = step.portFailed ? kExitPort : kExitExchange;
                return 0;
            }
            if (step.command == 0) {
                Expect({}, ntSpeedDetected);
                return 0;
            }
            outcome = m_session->Run(WorkerCommand::detectSpeed(0));
        }
    }

    // False with status() set unless the outcome is the expected notification.
    bool Expect(const Session::Outcome& outcome, int expected) {
        const int code = outcome.code;
        if (code == expected) return true;
        if (code == ntExchangeError) {
            ErrMessage(ExchangeErrorMessage(outcome.notice.failure));
            m_status = kExitExchange;
        } else if (code == Session::kInterrupted) {
            ReportInterrupted();
            m_status = kExitInterrupted;
        } else {
            ReportNoOutcome();
            m_status = kExitNoOutcome;
        }
        return false;
    }

    int status() const { return m_status; }
    Session& session() { return *m_session; }
    TCOMThread& worker() { return m_session->worker(); }
    const QString& version() const { return m_version; }
    // The last notification of the connection's course: after Connect(true), the settings read.
    const DeviceNotice& lastNotice() const { return m_last; }
    FirmwareGeneration generation() const { return m_generation; }
    // The speed the line runs at: --speed's, or the one --speed auto found.
    int lineSpeed() const { return m_lineSpeed; }

    void PrintVersion() {
        JsonMerge(JsonModule(worker().Port(), m_lineSpeed, m_version, m_generation));
        Out(QCoreApplication::translate("ulvarn-cli", "Порт: ") + worker().Port());
        Out(QCoreApplication::translate("ulvarn-cli", "Версия: ") + m_version);
        Out(m_generation.verBef33
                ? QCoreApplication::translate("ulvarn-cli", "Поколение прошивки: старое (до 033)")
                : QCoreApplication::translate("ulvarn-cli",
                                              "Поколение прошивки: новое (033 и выше)"));
    }

    // The whole exchange log as its file holds it; complete once the session has disconnected.
    QByteArray LogBytes() const { return m_log.FileBytes(0, m_log.Count() - 1); }

    // Disconnects, writes the log and gives the exit status.
    int Finish(int status) {
        // The session writes into m_log, so it has to be gone before the log is drained and saved,
        // or its last lines could be missing from the file.
        m_session.reset();
        if (!m_args.log.isEmpty()) {
            m_log.Drain();
            if (const std::optional<FileError> error = m_log.SaveToFile(m_args.log)) {
                Err(QCoreApplication::translate("ulvarn-cli",
                                                "Не удалось сохранить протокол обмена %1: %2")
                        .arg(QDir::toNativeSeparators(m_args.log), error->reason));
                // An earlier failure outranks a log that cannot be saved: 0 becomes 6, but 4 stays
                // 4.
                if (status == kExitOk) status = kExitFile;
            }
        }
        return status;
    }
    // For use after Connect, DetectSpeed or Expect has reported failure. Before that m_status is
    // still kExitOk, and a failed command would end with 0.
    int Fail() { return Finish(m_status); }

private:
    const Arguments& m_args;
    ExchangeLog m_log;
    std::unique_ptr<Session> m_session;  // after the log, which it writes into
    int m_status = kExitOk;
    QString m_version;
    FirmwareGeneration m_generation;
    DeviceNotice m_last;
    int m_lineSpeed = 0;
};

// The module's strings after a read, decoded onto the defaults; false when they do not
// decode, with the read-error message.
bool DecodeRead(const DeviceNotice& read, DeviceSettings& set) {
    set = DeviceSettings::Defaults();
    const DecodeResult result = DecodeSettings(read.strings, read.verBef33, set);
    if (result.ok()) return true;
    Err(ReadErrorText());
    Err(result.describe());
    return false;
}

void PrintSettings(const DeviceSettings& set, bool verBef33) {
    for (const EntryText& entry : DescribeSettings(set, verBef33)) Out(EntryLine(entry));
}

int SaveSettingsFile(const QString& name, const QString& port, const DeviceSettings& set) {
    const QString path = WithIniExtension(name);
    if (const std::optional<FileError> error = SaveSettings(path, port, set)) {
        Err(SettingsSaveFailure(*error));
        return kExitFile;
    }
    Out(QCoreApplication::translate("ulvarn-cli", "Файл настроек сохранён: ") +
        QDir::toNativeSeparators(path));
    JsonSet(QStringLiteral("file"), QDir::toNativeSeparators(path));
    return kExitOk;
}

// Nothing is ever lost: what the module held and what was written is kept as the window keeps
// it; a history that cannot be written never fails the command.
void KeepHistory(HistoryEvent event, const QString& port, const QString& version,
                 const DeviceSettings& set) {
    SettingsHistory history;
    if (const std::optional<FileError> error = history.Record(event, port, version, set)) {
        Err(QCoreApplication::translate("ulvarn-cli", "История настроек не записана (%1): %2")
                .arg(QDir::toNativeSeparators(error->path), error->reason));
    }
}

// Keeps a connection's exchange log in the history, as the window keeps each connection's.
void KeepLogHistory(const QString& port, const QString& version, const QByteArray& log) {
    SettingsHistory history;
    if (const std::optional<FileError> error = history.RecordLog(port, version, log)) {
        Err(QCoreApplication::translate("ulvarn-cli", "История настроек не записана (%1): %2")
                .arg(QDir::toNativeSeparators(error->path), error->reason));
    }
}

// A write that ended part-way (stopped, or a line the module never confirmed): which of its
// lines went to the module and which did not. The module takes each line on its own, so it
// may now hold some entries as written and the others as they were.
void ReportPartialWrite(const QStringList& writeLines, const QStringList& sent) {
    QStringList went;
    QStringList notSent;
    for (const QString& line : writeLines) (sent.contains(line) ? went : notSent) << line;
    if (went.isEmpty()) {
        Err(QCoreApplication::translate(
            "ulvarn-cli", "Ни одна строка настроек не отправлена: настройки прибора не изменены"));
        return;
    }
    Err(QCoreApplication::translate("ulvarn-cli", "Отправлены в прибор: %1")
            .arg(went.join(QStringLiteral(", "))));
    if (!notSent.isEmpty())
        Err(QCoreApplication::translate("ulvarn-cli", "Не отправлены: %1")
                .arg(notSent.join(QStringLiteral(", "))));
    Err(QCoreApplication::translate(
        "ulvarn-cli",
        "В приборе теперь может быть смесь новых и прежних настроек: запишите файл ещё раз"));
}

// Which side is A and which B, then every entry that differs as "caption: A → B"; whether
// they differ is the status. The document gets the comparison under jsonKey, or as its own
// members.
int ReportComparison(const CompareSide& a, const CompareSide& b, const QString& jsonKey = {}) {
    Out(QStringLiteral("A: ") + a.source.title());
    Out(QStringLiteral("B: ") + b.source.title());
    const SettingsComparison comparison = CompareSides(a, b);
    if (jsonKey.isEmpty())
        JsonMerge(JsonComparison(a, b, comparison));
    else
        JsonSet(jsonKey, JsonComparison(a, b, comparison));
    const QStringList lines = ComparisonLines(comparison);
    for (const QString& line : lines) Out(line);
    if (lines.isEmpty()) Out(NoDifferencesText());
    if (const QStringList skipped = NotComparedCaptions(comparison); !skipped.isEmpty()) {
        Out(QCoreApplication::translate("ulvarn-cli",
                                        "Не сравнивались (нет в прошивке прибора): ") +
            skipped.join(QStringLiteral("; ")));
    }
    return comparison.same() ? kExitOk : kExitDiffer;
}

// A file or a history record; both are read before any port is opened.
SideLoad LoadStoredSide(const SourceSpec& spec, const QList<HistoryEntry>& history) {
    if (spec.kind == SourceSpec::Kind::History) return HistorySideAt(history, spec.number);
    return LoadFileSide(spec.file);
}

// Reads the module at port as "read" does, kept in the history too. Its status; side is set
// once the settings are read (the status may still tell of a log that was not written).
int ReadModuleSide(const Arguments& args, const QString& port, std::optional<CompareSide>& side) {
    Arguments own = args;
    own.port = port;
    Connection c(own);
    if (!c.Connect(true)) {
        const int status = c.Fail();
        // The module cannot be read, whichever way; a stop the user asked for stays one.
        const bool unread = status == kExitPort || status == kExitExchange;
        return unread ? kExitSource : status;
    }
    DeviceSettings set;
    if (!DecodeRead(c.lastNotice(), set)) return c.Finish(kExitSource);
    const QString shownPort = c.worker().Port();
    KeepHistory(HistoryEvent::Read, shownPort, c.version(), set);
    side = ModuleSide(shownPort, c.version(), set, c.generation().verBef33);
    return c.Finish(kExitOk);
}

int CmdDiff(const Arguments& args) {
    // One list for both numbers: the read of a module below is kept and would shift them.
    const bool numbered = std::any_of(args.sources.begin(), args.sources.end(), [](const auto& s) {
        return s.kind == SourceSpec::Kind::History;
    });
    const QList<HistoryEntry> history = numbered ? SettingsHistory().List() : QList<HistoryEntry>();
    std::array<std::optional<CompareSide>, 2> sides;
    for (size_t i = 0; i < sides.size(); ++i) {
        if (args.sources[i].kind == SourceSpec::Kind::Module) continue;
        SideLoad load = LoadStoredSide(args.sources[i], history);
        if (!load.ok()) {
            Err(load.error);
            return kExitSource;
        }
        sides[i] = load.side;
    }
    int status = kExitOk;
    for (size_t i = 0; i < sides.size(); ++i) {
        if (args.sources[i].kind != SourceSpec::Kind::Module) continue;
        const int read = ReadModuleSide(args, args.sources[i].port, sides[i]);
        if (!sides[i]) return read;
        if (read != kExitOk) status = read;
    }
    const int compared = ReportComparison(*sides[0], *sides[1]);
    return status != kExitOk ? status : compared;
}

int CmdHistory() {
    const QList<HistoryEntry> entries = SettingsHistory().List();
    JsonSet(QStringLiteral("history"), JsonHistory(entries));
    for (const HistoryEntry& entry : entries) {
        Out(QStringList{entry.time.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss.zzz")),
                        SettingsHistory::EntryCaption(entry), entry.port, entry.version,
                        QDir::toNativeSeparators(entry.path)}
                .join(u'\t'));
    }
    return kExitOk;
}

int CmdPorts(bool longList) {
    std::vector<std::string> ports;
    ListPorts(ports);
    if (DocumentOutput()) {
        JsonSet(QStringLiteral("ports"), JsonPorts(DescribePorts(ports)));
        return kExitOk;
    }
    if (!longList) {
        for (const std::string& port : ports) Out(QString::fromStdString(port));
        return kExitOk;
    }
    for (const PortDetails& port : DescribePorts(ports)) {
        const QString description = port.simulator ? port.Summary() : port.description;
        Out(QStringList{port.name, description, port.manufacturer, port.serialNumber, port.usbIds()}
                .join(u'\t'));
    }
    return kExitOk;
}

int CmdDefaults(const Arguments& args) {
    if (!CheckSettingsTarget(args.out)) return kExitFile;
    // An empty port is written as "COM1", as the program does.
    return SaveSettingsFile(args.out, QString(), DeviceSettings::Defaults());
}

int CmdInfo(const Arguments& args) {
    Connection c(args);
    if (!c.Connect()) return c.Fail();
    c.PrintVersion();
    Out(c.generation().canFlash ? QCoreApplication::translate("ulvarn-cli", "Прошивка: возможна")
                                : QCoreApplication::translate(
                                      "ulvarn-cli", "Прошивка: невозможна (версия 046 и выше)"));
    return c.Finish(kExitOk);
}

int CmdRead(const Arguments& args) {
    if (!args.out.isEmpty() && !CheckSettingsTarget(args.out)) return kExitFile;
    // The file to compare with is read before anything is sent.
    std::optional<CompareSide> reference;
    if (!args.compare.isEmpty()) {
        SideLoad load = LoadFileSide(args.compare);
        if (!load.ok()) {
            Err(load.error);
            return kExitSource;
        }
        reference = load.side;
    }
    Connection c(args);
    if (!c.Connect(true)) return c.Fail();
    c.PrintVersion();
    DeviceSettings set;
    if (!DecodeRead(c.lastNotice(), set)) return c.Finish(kExitUnreadable);
    PrintSettings(set, c.generation().verBef33);
    JsonSet(QStringLiteral("settings"), JsonSettings(set, c.generation().verBef33));
    const QString port = c.worker().Port();
    KeepHistory(HistoryEvent::Read, port, c.version(), set);
    int status = kExitOk;
    if (!args.out.isEmpty()) status = SaveSettingsFile(args.out, port, set);
    if (reference) {
        const int compared = ReportComparison(
            *reference, ModuleSide(port, c.version(), set, c.generation().verBef33),
            QStringLiteral("comparison"));
        if (status == kExitOk) status = compared;
    }
    return c.Finish(status);
}

// Writes the settings into the connected module, reads them back and compares, as "write"
// does; kept in the history as written. Its status; the connection stays to be finished.
int WriteVerified(Connection& c, const DeviceSettings& expected) {
    const bool verBef33 = c.generation().verBef33;
    // Which entries count is known only now: the generation decides.
    const WritePlan plan = PlanWrite(expected, verBef33);
    if (!plan.ok()) {
        Err(plan.refusal());
        return kExitFile;
    }
    const qsizetype sentBefore = c.session().SentLines().size();
    const Session::Outcome written =
        c.session().RunUntilIdle(WorkerCommand::writeSettings(plan.strings));
    if (!c.Expect(written, Session::kIdle)) {
        // The lines as the worker sends them, in its order.
        QStringList writeLines{QStringLiteral("+r=") + plan.strings.StrCom};
        if (!verBef33) writeLines << QStringLiteral("+h=") + plan.strings.StrHS;
        writeLines << QStringLiteral("+p=") + plan.strings.StrPar;
        const QString port = c.worker().Port();
        c.session().Disconnect();
        const QStringList sent = c.session().SentLines().mid(sentBefore);
        ReportPartialWrite(writeLines, sent);
        // What was on its way and the exchange that shows how far it got.
        if (!sent.isEmpty()) {
            KeepHistory(HistoryEvent::Write, port, c.version(), expected);
            KeepLogHistory(port, c.version(), c.LogBytes());
        }
        return c.status();
    }
    // Written whole: kept now, whether or not the read back gets through.
    KeepHistory(HistoryEvent::Write, c.worker().Port(), c.version(), expected);

    const Session::Outcome readBack = c.session().Run(WorkerCommand::readSettings());
    if (!c.Expect(readBack, ntSettingsRead)) return c.status();
    DeviceSettings back;
    if (!DecodeRead(readBack.notice, back)) return kExitUnreadable;

    PrintSettings(expected, verBef33);
    if (const QList<SettingsDifference> differences = CompareSettings(expected, back, verBef33);
        !differences.isEmpty()) {
        for (const QString& line : DifferenceLines(differences)) Err(line);
        return kExitMismatch;
    }
    Out(QCoreApplication::translate("ulvarn-cli",
                                    "Настройки записаны; считанные совпадают с записанными"));
    return kExitOk;
}

int CmdWrite(const Arguments& args) {
    // Nobody looks at the loaded values before a batch write: a file that cannot be read or
    // holds no settings would reset the module (its port speed included), so it sends nothing.
    // A file cut short or damaged would read its missing values as defaults.
    const UnseenFileLoad job = LoadUnseenSettings(args.file);
    if (!job.ok()) {
        Err(job.error);
        return kExitFile;
    }
    const DeviceSettings& expected = job.set;

    Connection c(args);
    if (!c.Connect()) return c.Fail();
    c.PrintVersion();
    return c.Finish(WriteVerified(c, expected));
}

int CmdDetect(const Arguments& args) {
    Connection c(args);
    const int speed = c.DetectSpeed();
    if (speed == 0) return c.Fail();
    JsonMerge({{"port", c.worker().Port()}, {"speed", speed}});
    Out(QString::number(speed));
    return c.Finish(kExitOk);
}

// Results not named here count as a failed block write, so a new kind of result needs its own case
// to get a status of its own.
int UploadStatus(int result) {
    switch (result) {
        case UploadSequence::Ok:
            return kExitOk;
        case UploadSequence::ImageFailed:
            return kExitImage;
        case UploadSequence::BootFailed:
            return kExitBoot;
        case UploadSequence::EraseFailed:
            return kExitErase;
        default:
            return kExitBlock;
    }
}

// A path as a shell takes it back from the screen: quoted unless it is plain.
QString ShellWord(const QString& text) {
    static const QString plain =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./:~+%-\\");
    if (!text.isEmpty() &&
        std::all_of(text.begin(), text.end(), [](QChar c) { return plain.contains(c); }))
        return text;
#ifdef _WIN32
    return u'"' + text + u'"';
#else
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("'\\''")) + u'\'';
#endif
}

// "ulvarn-cli write", which writes a backup back by hand.
QString WriteBackCommand(const QString& port, const SettingsBackup& backup) {
    return QStringLiteral("ulvarn-cli write --port %1 %2")
        .arg(port, ShellWord(QDir::toNativeSeparators(backup.path)));
}

// Reads the module's settings before the upload and keeps them in the history; false with the
// status set when there is no backup, and then nothing more is sent.
bool KeepUploadBackup(Connection& c, std::optional<SettingsBackup>& backup, int& status) {
    const Session::Outcome read = c.session().Run(WorkerCommand::readSettings());
    if (!c.Expect(read, ntSettingsRead)) {
        status = c.status();
        return false;
    }
    SettingsHistory history;
    const BackupResult kept = KeepBackup(history, read.notice, BackupBeforeUploadLabel());
    if (!kept.kept()) {
        for (const QString& line : kept.error) Err(line);
        Err(UploadNotStartedText() + u' ' +
            QCoreApplication::translate("ulvarn-cli",
                                        "Прошить без резервной копии: добавьте --no-backup"));
        status = kept.backup ? kExitFile : kExitUnreadable;
        return false;
    }
    backup = kept.backup;
    Out(BackupKeptText(*backup));
    return true;
}

// After a successful upload: the program's disconnect lets the new firmware start; then the
// backup is written back and checked as "write" does. kExitOk, the stop's status, or
// kExitNotRestored with the way to write it by hand.
int RestoreBackup(Connection& c, const Arguments& args, const SettingsBackup& backup) {
    c.session().Disconnect();
    Out(QCoreApplication::translate("ulvarn-cli",
                                    "Запись резервной копии настроек в прибор с новой прошивкой"));
    int status = kExitOk;
    if (!c.Connect()) {
        status = c.status();
    } else {
        c.PrintVersion();
        status = WriteVerified(c, backup.settings);
    }
    if (status == kExitOk || status == kExitInterrupted) return status;
    Err(QCoreApplication::translate(
        "ulvarn-cli", "Прошивка прошла успешно, но резервная копия настроек не записана обратно."));
    Err(QCoreApplication::translate("ulvarn-cli", "Записать её: ") +
        WriteBackCommand(args.port, backup));
    return kExitNotRestored;
}

int CmdFlash(const Arguments& args) {
    Connection c(args);
    if (args.speed != kFirmwareSpeed) {
        Err(UploadSequence::SpeedRefusedMessage());
        return c.Finish(kExitRefused);
    }
    const bool isFwRus = args.lang == u"ru";
    // The whole image is cut before anything goes to the module.
    const FwPreparation prepared = PrepareFirmware(FirmwareImageName(isFwRus));
    if (prepared.fwError != kFwPrepared || prepared.lines.isEmpty()) {
        Err(UploadSequence::Message(UploadSequence::ImageFailed));
        if (!prepared.reason.isEmpty()) Err(prepared.reason);
        return c.Finish(kExitImage);
    }

    const int blocks = static_cast<int>(prepared.lines.size());
    // A recovery checks first whether the module's firmware answers; only a module whose
    // firmware is silent gets the upload, which the check's last step starts.
    std::optional<RecoverySequence> recovery;
    RecoverySequence::Step first;
    std::optional<SettingsBackup> backup;
    if (args.recover) {
        recovery.emplace(blocks);
        if (!c.CheckRecovery(*recovery, first)) return c.Fail();
        Out(QCoreApplication::translate("ulvarn-cli", "Порт: ") + c.worker().Port());
        Out(QCoreApplication::translate(
            "ulvarn-cli",
            "Восстановление: прибор не отвечает своей прошивкой, прошивка через загрузчик"));
    } else {
        if (!c.Connect()) return c.Fail();
        c.PrintVersion();
        // --speed auto: the module's own speed, which must be the upload's.
        if (c.lineSpeed() != kFirmwareSpeed) {
            Err(UploadSequence::SpeedRefusedMessage());
            return c.Finish(kExitRefused);
        }
        if (!c.generation().canFlash) {
            Err(UploadSequence::VersionRefusedMessage(c.version()));
            return c.Finish(kExitRefused);
        }
        int status = kExitOk;
        if (!args.noBackup && !KeepUploadBackup(c, backup, status)) return c.Finish(status);
    }
    Out(UploadImageText(isFwRus, args.recover ? QString() : c.version()));

    UploadSequence sequence(blocks);
    const UploadSequence& upload = recovery ? recovery->upload() : sequence;
    UploadFigures figures(blocks);
    ProgressView progress(StdoutIsTerminal());
    const QString recoverCommand = RecoveryCommand(args.port, args.lang);
    Session::Outcome outcome;
    const auto give = [&](const UploadSequence::Step& step) {
        if (step.writing) Out(QCoreApplication::translate("ulvarn-cli", "ИДЕТ ПРОШИВКА, ЖДИТЕ"));
        figures.follow(step);
        progress.Show(figures);
        if (step.command == 0) return;
        outcome = c.session().RunUpload(
            UploadSequence::commandOf(step, prepared.lines, c.session().uploadHandle()), 1);
    };
    // Where the module stands now and the way back, beneath a failure; where its settings are.
    const auto tellStanding = [&] {
        for (const QString& line : UploadFailureDetails(upload, recoverCommand)) Err(line);
        if (backup)
            Err(QCoreApplication::translate("ulvarn-cli", "Резервная копия настроек: ") +
                QDir::toNativeSeparators(backup->path));
    };
    // Stops after the line in flight: the module is left in its bootloader, without block 0.
    const auto stopped = [&](int written) {
        progress.Finish();
        ReportInterrupted();
        if (upload.bootloader() == UploadSequence::Bootloader::Yes) {
            Err(QCoreApplication::translate(
                    "ulvarn-cli",
                    "Прошивка остановлена: записано блоков %1 из %2, блок 0 не записан.")
                    .arg(written)
                    .arg(blocks));
            Err(QCoreApplication::translate(
                    "ulvarn-cli",
                    "Прибор остался в режиме загрузчика. Чтобы закончить прошивку: ") +
                recoverCommand);
            if (backup)
                Err(QCoreApplication::translate("ulvarn-cli", "Резервная копия настроек: ") +
                    QDir::toNativeSeparators(backup->path));
        } else {
            tellStanding();
        }
        return c.Finish(kExitInterrupted);
    };
    Out(QCoreApplication::translate("ulvarn-cli", "ПОДГОТОВКА К ПРОШИВКЕ, ЖДИТЕ"));
    UploadSequence::Step step = recovery ? first : sequence.start();
    give(step);
    while (!step.finished) {
        const int code = outcome.code;
        if (code == Session::kInterrupted) return stopped(upload.written());
        if (code == Session::kNoOutcome) {
            progress.Finish();
            ReportNoOutcome();
            tellStanding();
            return c.Finish(kExitNoOutcome);
        }
        step = recovery ? recovery->onUploadNotification(code) : sequence.onNotification(code);
        if (!step.finished && TerminationSignals::instance().count() > 0)
            return stopped(upload.written());
        give(step);
    }
    figures.follow(step);
    progress.Show(figures);
    progress.Finish();
    if (step.result != UploadSequence::Ok) {
        const bool gone = outcome.notice.deviceGone;
        ErrMessage(JoinMessage(
            UploadSequence::Message(step.result),
            {FailureCauseText(gone ? ExchangeFailure::DeviceGone : ExchangeFailure::None)}));
        tellStanding();
        return c.Finish(UploadStatus(step.result));
    }
    Out(UploadSequence::Message(step.result));
    if (!backup) return c.Finish(kExitOk);
    if (args.restore) return c.Finish(RestoreBackup(c, args, *backup));
    Out(QCoreApplication::translate("ulvarn-cli", "Записать резервную копию настроек обратно: ") +
        WriteBackCommand(args.port, *backup));
    return c.Finish(kExitOk);
}

}  // namespace

namespace {

int RunCommand(const Arguments& a) {
    if (!a.log.isEmpty() && !CheckWritable(a.log, Target::Log)) return kExitFile;
    if (a.command == u"ports") return CmdPorts(a.longList);
    if (a.command == u"history") return CmdHistory();
    if (a.command == u"defaults") return CmdDefaults(a);
    if (a.command == u"info") return CmdInfo(a);
    if (a.command == u"read") return CmdRead(a);
    if (a.command == u"write") return CmdWrite(a);
    if (a.command == u"detect") return CmdDetect(a);
    if (a.command == u"diff") return CmdDiff(a);
    if (a.command == u"series") return CmdSeries(a);
    return CmdFlash(a);
}

// A refused command line, told with the help hint; with --json anywhere on it also as a
// document, as a script that asked for one reads it.
int UsageError(const QString& error, bool json) {
    if (json) BeginDocumentOutput();
    Err(error);
    Err(QCoreApplication::translate("ulvarn-cli", "Справка: ulvarn-cli --help"));
    if (json) PrintJsonDocument(kExitUsage);
    return kExitUsage;
}

}  // namespace

int RunCli(const QStringList& args, const QList<QByteArray>& raw) {
    // Without a choice the locale's language, as command-line programs take theirs; a bad
    // choice is told in it.
    const Language localeLanguage = LanguageOfEnvironment();
    InstallLanguage(localeLanguage);
    const InterfaceChoice chosen = TakeInterfaceLanguage(args, localeLanguage);
    InstallLanguage(chosen.language);
    const bool jsonAsked = args.contains(QStringLiteral("--json"));
    if (!chosen.error.isEmpty()) return UsageError(chosen.error, jsonAsked);
    // A changed name could open another file or make two records one.
    if (const QString undecodable = UndecodableArgument(raw); !undecodable.isEmpty())
        return UsageError(undecodable, jsonAsked);
    const ParsedArguments parsed = ParseArguments(chosen.rest);
    if (!parsed.ok) return UsageError(parsed.error, jsonAsked);
    const Arguments& a = parsed.arguments;
    if (a.command == u"help") {
        Out(HelpText());
        return kExitOk;
    }
    if (!a.json) return RunCommand(a);
    BeginDocumentOutput();
    const int status = RunCommand(a);
    PrintJsonDocument(status);
    return status;
}
