// Every save of the program against every kind of thing that can stand where its file
// should be, and every load against every kind of source: the window's settings and log
// saves, current.ini at close and at start, the settings load (by dialog, named on the
// command line, dropped on the window), and the real ulvarn-cli's
// --out, --log and write against the module simulator. A save replaces only a regular file it
// may replace, a load never hangs or reads past its limit, every refusal names the file and
// why, and nothing of the old file is lost (its state and checksum are compared).
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "settings/DeviceCodec.h"
#include "settings/IniFile.h"
#include "settings/SettingsFile.h"
#include "support/CliRun.h"
#include "support/FarSettings.h"
#include "support/FileKinds.h"
#include "support/TestFiles.h"
#include "support/TestText.h"
#include "support/window/FileDrop.h"
#include "support/window/WindowRig.h"
#include "ui/ExchangeLog.h"
#include "ui_MainFormUnit.h"

using files::Source;
using files::Target;
// Target and Source travel as columns of the data tables, and addColumn and QFETCH need a
// meta-type for them. The macro belongs at global scope, so it stands outside the anonymous
// namespace.
Q_DECLARE_METATYPE(files::Target)
Q_DECLARE_METATYPE(files::Source)

namespace {

// The first three saves run inside the window, the last two in a separate ulvarn-cli process.
// IsCli splits them that way; IsSettings splits them by content, so CliOut counts as both.
enum class Save { SettingsDialog, LogDialog, CurrentIniClose, CliOut, CliLog };
enum class Load { SettingsDialog, NamedFile, Dropped, CurrentIniStart, CliWrite };

// There is no default case, so a compiler can warn about an enumerator without a name. The last
// case breaks out to the final return, which gives every path a string.
const char* SaveName(Save save) {
    switch (save) {
        case Save::SettingsDialog:
            return "settings save";
        case Save::LogDialog:
            return "log save";
        case Save::CurrentIniClose:
            return "current.ini at close";
        case Save::CliOut:
            return "cli --out";
        case Save::CliLog:
            break;
    }
    return "cli --log";
}

const char* LoadName(Load load) {
    switch (load) {
        case Load::SettingsDialog:
            return "settings load";
        case Load::NamedFile:
            return "file named on the command line";
        case Load::Dropped:
            return "file dropped on the window";
        case Load::CurrentIniStart:
            return "current.ini at start";
        case Load::CliWrite:
            break;
    }
    return "cli write";
}

// Picks the old content that plant writes, the file name it uses, and the content checks after the
// save.
bool IsSettings(Save save) {
    return save != Save::LogDialog && save != Save::CliLog;
}
bool IsCli(Save save) {
    return save == Save::CliOut || save == Save::CliLog;
}

// Another program's section in an old settings file: a settings save must keep it.
const QByteArray kOldSettings = "[Other]\r\nkept=1\r\n";
// Its second line appears in no new log, so finding it after a save would mean the old log was
// appended to or never replaced.
const QByteArray kOldLog = "2001.01.01 00:00:00.000 $$$: \r\nthe previous log\r\n";

// A settings file with every entry chosen: a write to the module reads back the same.
QByteArray FarFile() {
    // The port name goes in with the settings because the window starts with an empty port:
    // reading COM7 back shows that the load really happened.
    IniFile file;
    WriteSettings(file, QStringLiteral("COM7"), FarFromDefaults());
    return file.ToBytes();
}

// A function and not a constant, because applicationDirPath needs the application object, which
// does not exist yet when statics are initialized.
QString ExeFolder() {
    return QCoreApplication::applicationDirPath();
}
QString ExePlace() {
    return ExeFolder() + "/current.ini";
}

}  // namespace

class tst_fault_files : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs init and cleanup around every data row, so no row sees what an earlier one
    // planted.
    void init();
    void cleanup();

    void save_everyTargetEverySave_data();
    void save_everyTargetEverySave();
    void load_everySourceEveryLoad_data();
    void load_everySourceEveryLoad();

private:
    // The location is worked out at each call, since it follows XDG_CONFIG_HOME, which init points
    // into the row's own temporary folder.
    QString configPlace() const {
        return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/current.ini";
    }
    // Puts target where the save goes; for current.ini in the program's folder, with another
    // user's link planted in it as in a shared program folder.
    std::optional<files::Planted> plant(Save save, Target target);
    void clearProgramFolder();

    // Holds the planted files, the files that links lead to and the user's settings folder.
    // Resetting it deletes them all.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_fault_files::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Must be set before a window is made: a current.ini that cannot go beside the program is
    // saved here, and without this line it would land in the real user's settings.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath("config")));
    // The program's folder outlives the row, unlike the temporary one, so leftovers of a run that
    // was cut short are cleared here too.
    clearProgramFolder();
}

void tst_fault_files::cleanup() {
    clearProgramFolder();
    m_dir.reset();
}

void tst_fault_files::clearProgramFolder() {
    // The mode comes first, because entries can be removed only from a folder that is writable. It
    // also takes back the 01777 that plant sets.
    QVERIFY(files::SetMode(ExeFolder(), 0755));
    // The trailing star also catches files named after current.ini with something added.
    // QDir::System is needed to list FIFOs, sockets and dangling links, which the other filters
    // pass over.
    const QFileInfoList left =
        QDir(ExeFolder()).entryInfoList({"current.ini*"}, QDir::AllEntries | QDir::System);
    for (const QFileInfo& entry : left) {
        // isDir follows links, so without the second test a link to a folder would have the
        // contents of that folder deleted. QFile::remove takes away just the link.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

std::optional<files::Planted> tst_fault_files::plant(Save save, Target target) {
    const QByteArray old = IsSettings(save) ? kOldSettings : kOldLog;
    if (save != Save::CurrentIniClose)
        return files::Plant(target, m_dir->path(), IsSettings(save) ? "x.ini" : "x.log", old);
    if (target != Target::ForeignLink) return files::Plant(target, ExeFolder(), "current.ini", old);
    const QString victim = m_dir->filePath("notes");
    // The steps run in order and stop at the first failure. The folder has to be world-writable
    // before ln runs, or the other user could not create the link in it. Any failure gives
    // nullopt, which fails the row before a save is tried.
    if (!WriteAll(victim, old) || !files::SetMode(victim, 0600) ||
        !files::SetMode(m_dir->path(), 0755) || !files::SetMode(ExeFolder(), 01777) ||
        files::RunAsOtherUser("ln", {"-s", victim, ExePlace()}) != 0)
        return std::nullopt;
    // path is where the program saves, victim the file whose content is at stake. For a link they
    // differ, and the later checks read the victim.
    return files::Planted{ExePlace(), victim};
}

void tst_fault_files::save_everyTargetEverySave_data() {
    QTest::addColumn<Save>("save");
    QTest::addColumn<Target>("target");
    for (Save save : {Save::SettingsDialog, Save::LogDialog, Save::CurrentIniClose, Save::CliOut,
                      Save::CliLog}) {
        // The verdict is no column: the test asks SaveAllowed and RefusalWords, which know only
        // the target, so a target must be treated alike by every save.
        for (Target target : files::AllTargets()) {
            QTest::addRow("%s: %s", SaveName(save), files::TargetName(target)) << save << target;
        }
    }
}

void tst_fault_files::save_everyTargetEverySave() {
    QFETCH(Save, save);
    QFETCH(Target, target);
    if (target == Target::ForeignLink && !files::OtherUser()) QSKIP("needs root for another user");
    const std::optional<files::Planted> planted = plant(save, target);
    QVERIFY(planted);
    // State and mode are taken before anything runs, since the save may replace the file they
    // describe.
    const QString before = files::StateOfTarget(*planted);
    const mode_t oldMode = files::ModeOf(planted->victim);
    const bool allowed = files::SaveAllowed(target);
    const QString shownPath = QDir::toNativeSeparators(planted->path);

    if (IsCli(save)) {
        SimProcess sim({"--no-pace", "--ignore-speed"});
        QVERIFY(sim.start());
        const QStringList args =
            save == Save::CliOut
                ? QStringList{"read", "--port", sim.portName(), "--out", planted->path}
                : QStringList{"info", "--port", sim.portName(), "--log", planted->path};
        const CliRun run = RunCli(args);
        QVERIFY(run.finished);
        if (allowed) {
            QVERIFY2(run.status == 0, qPrintable(run.err));
            QVERIFY(sim.waitForReceivedLine("+rb", 5000));
        } else {
            QCOMPARE(run.status, 6);
            QVERIFY2(run.err.contains(shownPath) && run.err.contains(files::RefusalWords(target)),
                     qPrintable(run.err));
            // Checked before the port was opened: the module got nothing.
            QVERIFY(MarkAfterRun(sim));
            // The single "+v" is the mark sent by MarkAfterRun once the run is over. Its arrival
            // shows that the simulator has caught up, so an empty list cannot pass merely because
            // lines were still on their way.
            QCOMPARE(sim.received(), QStringList{"+v"});
        }
    } else {
        WindowRig rig;
        rig.prompts.clear();  // what the start said of an odd current.ini is another test's
        if (save == Save::CurrentIniClose) {
            rig.window->ShowSettings(FarFromDefaults());
            QVERIFY(rig.window->close());
            QCOMPARE(rig.prompts.messages.size(), 0);
            // Where the save may not go, it went to the user's settings folder instead.
            const QString kept = allowed ? planted->victim : configPlace();
            IniFile file;
            QVERIFY(!file.Load(kept));
            // The planted file holds just [Other], so keys in formCommon prove that this close
            // wrote the file.
            QVERIFY(file.SectionHasKeys("formCommon"));
        } else {
            // Both answers are set before the save is triggered, because its dialogs open while
            // the trigger is still running.
            rig.prompts.answerSave(planted->path);
            rig.prompts.answerQuestion(true);
            if (save == Save::SettingsDialog) {
                rig.window->ShowSettings(FarFromDefaults());
                rig.form()->BtnSaveSet->trigger();
            } else {
                rig.probe().LogStore()->Post("2026.01.02 03:04:05.006 $$$: ");
                rig.probe().LogStore()->Post("2026.01.02 03:04:05.007 #com<<-: +v");
                rig.probe().LogStore()->Drain();
                rig.window->mnuSaveClick();
            }
            const bool existed = target != Target::Missing;
            // The question comes up only when a file would really be replaced. A refused target
            // must be turned down without asking, though a yes stands ready.
            QCOMPARE(rig.prompts.questions, allowed && existed
                                                ? QStringList{"Файл существует. Заменить?"}
                                                : QStringList{});
            if (allowed) {
                QCOMPARE(rig.prompts.messages.size(), 0);
            } else {
                QCOMPARE(rig.prompts.messages.size(), 1);
                QCOMPARE(rig.prompts.messages[0].kind, MessageKind::Error);
                QVERIFY2(rig.prompts.lastMessage().contains(shownPath) &&
                             rig.prompts.lastMessage().contains(files::RefusalWords(target)),
                         qPrintable(rig.prompts.lastMessage()));
            }
        }
    }

    if (!allowed) {
        QCOMPARE(files::StateOfTarget(*planted), before);
        return;
    }
    // Read through the victim: when the target is a link, the new content has to be in the file
    // behind it.
    const QByteArray saved = ReadAll(planted->victim);
    if (IsSettings(save)) {
        QVERIFY(saved.contains("[formCommon]"));
        // The old file's other section is kept.
        if (target != Target::Missing) QVERIFY(saved.startsWith(kOldSettings));
    } else {
        // The old log also has this line ending, so this check alone could pass on an untouched
        // file; the next one tells new from old.
        QVERIFY2(saved.contains("$$$: \r\n"), saved.constData());
        QVERIFY(!saved.contains("the previous log"));
    }
    // A replacement must not change permissions: a file that had 0600 keeps 0600, and only a newly
    // created one gets the default mode.
    QCOMPARE(files::ModeOf(planted->victim),
             target == Target::Missing ? files::DefaultFileMode() : oldMode);
    // Renaming a new file over the path would have put a regular file in place of the link.
    if (target == Target::OwnLink) QVERIFY(QFileInfo(planted->path).isSymLink());
}

void tst_fault_files::load_everySourceEveryLoad_data() {
    QTest::addColumn<Load>("load");
    QTest::addColumn<Source>("source");
    for (Load load : {Load::SettingsDialog, Load::NamedFile, Load::Dropped, Load::CurrentIniStart,
                      Load::CliWrite}) {
        for (Source source : files::AllSources())
            QTest::addRow("%s: %s", LoadName(load), files::SourceName(source)) << load << source;
    }
}

void tst_fault_files::load_everySourceEveryLoad() {
    QFETCH(Load, load);
    QFETCH(Source, source);
    const QString path = load == Load::CurrentIniStart ? ExePlace() : m_dir->filePath("job.ini");
    QVERIFY(files::MakeSource(source, path, FarFile()));
    const bool allowed = files::LoadAllowed(source);
    const QString words = files::LoadRefusalWords(source);
    const QString shownPath = QDir::toNativeSeparators(path);

    if (load == Load::CliWrite) {
        SimProcess sim({"--no-pace", "--ignore-speed", "--version", "VER 02.001.033"});
        QVERIFY(sim.start());
        const CliRun run = RunCli({"write", "--port", sim.portName(), path});
        QVERIFY(run.finished);
        if (allowed) {
            QVERIFY2(run.status == 0, qPrintable(run.err));
            const DeviceStrings held = EncodeSettings(FarFromDefaults(), false);
            // Compares what the module now holds with the encoded settings, so an exit status of 0
            // is not taken as proof of the write.
            QCOMPARE(sim.state().value("par"), held.StrPar);
            QCOMPARE(sim.state().value("hs"), held.StrHS);
        } else {
            QCOMPARE(run.status, 6);
            QVERIFY2(run.err.contains(shownPath) && run.err.contains(words), qPrintable(run.err));
            QVERIFY(MarkAfterRun(sim));
            QCOMPARE(sim.received(), QStringList{"+v"});
        }
        return;
    }

    // For current.ini the file was there before the window: it is what the start found.
    WindowRig rig;
    if (load == Load::SettingsDialog) {
        rig.prompts.answerOpen(path);
        rig.form()->BtnLoadSet->trigger();
    } else if (load == Load::NamedFile) {
        QCOMPARE(rig.window->OpenSettingsFile(path), allowed);
    } else if (load == Load::Dropped) {
        QVERIFY(DropFile(rig.window.get(), path));
        // The drop may be handled after DropFile returns, so this waits for either outcome, the
        // loaded port or a message. The checks below decide which was right.
        QTRY_VERIFY(rig.window->Port() == QStringLiteral("COM7") || !rig.prompts.messages.empty());
    }

    if (allowed) {
        QCOMPARE(rig.prompts.messages.size(), 0);
        QCOMPARE(rig.window->Port(), QStringLiteral("COM7"));
        QCOMPARE(Describe(rig.window->CurrentSettings()), Describe(FarFromDefaults()));
    } else {
        QCOMPARE(rig.prompts.messages.size(), 1);
        QVERIFY2(rig.prompts.lastMessage().contains(shownPath) &&
                     rig.prompts.lastMessage().contains(words),
                 qPrintable(rig.prompts.lastMessage()));
        // A refused load must leave nothing half taken: the port stays empty and every setting
        // keeps its default.
        QCOMPARE(rig.window->Port(), QString());
        QCOMPARE(Describe(rig.window->CurrentSettings()), Describe(DeviceSettings::Defaults()));
    }
    if (load == Load::CurrentIniStart && (source == Source::Utf16LE || source == Source::Utf16BE)) {
        // The close writes it back in its own encoding.
        QVERIFY(rig.window->close());
        const QByteArray saved = ReadAll(path);
        // FF FE marks little-endian UTF-16 and FE FF big-endian. Reading COM7 back then shows that
        // the text after the mark is in that encoding too.
        QVERIFY(saved.startsWith(source == Source::Utf16LE ? "\xFF\xFE" : "\xFE\xFF"));
        QCOMPARE(IniFile::FromBytes(saved).ReadString("Connect", "ComPort", ""),
                 QStringLiteral("COM7"));
    }
}

// The rows open real windows, so a GUI application object is needed, not the guiless main.
QTEST_MAIN(tst_fault_files)
#include "tst_fault_files.moc"
