// Where the real main window keeps "current.ini" when the folders it would use are odd:
// beside the executable when that file and folder are the user's to write, else in the
// user's settings folder, else in the user's private runtime folder, with a note in the
// status bar; a close is refused only when none of them can be written. The shared program
// folder and the missing home are tried by another user, through runuser; a program installed
// in a system folder by root, from a folder mounted on /opt for it alone.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <memory>

#include "settings/SettingsFile.h"
#include "support/FarSettings.h"
#include "support/FileKinds.h"
#include "support/TestFiles.h"
#include "support/TestText.h"
#include "support/window/MainFormProbe.h"
#include "support/window/ScriptedPrompts.h"
#include "ui/window/MainFormUnit.h"
#include "ui_MainFormUnit.h"

namespace {

const char kChildRole[] = "ULVARN_CURRENTINI_CHILD";

// What an earlier session left: port COM5 and settings of its own.
DeviceSettings Earlier() {
    DeviceSettings s;
    s.SpeedCB.setIndex(2);
    s.RBwaitKO.choose(0);
    return s;
}

QString ExePlace() {
    return QCoreApplication::applicationDirPath() + "/current.ini";
}

QString StatusNote(TMainForm& window) {
    return MainFormProbe(window).StatusPanel(3)->text();
}

// The other user's side: one start and close of the window, reported line by line.
int RunChild(int argc, char* argv[]) {
    QApplication app(argc, argv);
    ScriptedPrompts prompts;
    TMainForm window;
    window.show();
    const auto out = [](const QString& key, const QString& value) {
        std::printf("%s=%s\n", qPrintable(key), qPrintable(value));
    };
    out("place", MainFormProbe(window).CurrentIniPath());
    out("note", StatusNote(window));
    out("port", window.Port());
    out("settings", Describe(window.CurrentSettings()));
    if (app.arguments().contains("edit")) window.ShowSettings(FarFromDefaults());
    // Where each file dialog opens: a settings save first, cancelled, then one into the given
    // folder, then a load and a log save, both cancelled.
    if (const qsizetype at = app.arguments().indexOf("dialogs"); at > 0) {
        prompts.answerSave(QString());
        window.BtnSaveSetClick();
        prompts.answerSave(app.arguments().value(at + 1) + "/chosen.ini");
        window.BtnSaveSetClick();
        prompts.answerOpen(QString());
        window.BtnLoadSetClick();
        prompts.answerSave(QString());
        window.mnuSaveClick();
        QStringList folders;
        for (const FileDialogSpec& spec : prompts.saveDialogs) folders << spec.folder;
        for (const FileDialogSpec& spec : prompts.openDialogs) folders << spec.folder;
        out("dialogs", folders.join(" | "));
    }
    out("closed", window.close() ? "1" : "0");
    QStringList shown;
    for (const ScriptedPrompts::Shown& message : prompts.messages) shown << message.text;
    out("messages", shown.join(" | "));
    std::fflush(stdout);
    return 0;
}

}  // namespace

class tst_currentini : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void place_fallsBackInOrderAndSaysWhere_data();
    void place_fallsBackInOrderAndSaysWhere();
    void nowhereToWrite_closeRefusedNamingTheFile();
    void otherUser_sharedProgramFolderAndNoHome_keepsOwnCopy();
    void systemFolder_rootKeepsNothingBesideAndDialogsOpenInTheHome();

private:
    QString configPlace() const {
        return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/current.ini";
    }
    QString runtimePlace() const { return m_root->filePath("run/tst_currentini/current.ini"); }
    void restoreExeFolder();
    // Runs the window as the other user; its report as key=value.
    QMap<QString, QString> runChild(const QStringList& args, const QString& home,
                                    const QString& runtime);
    // Runs program and reads its report.
    static QMap<QString, QString> report(const QString& program, const QStringList& args);

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<ScriptedPrompts> m_prompts;
};

void tst_currentini::initTestCase() {
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    // The other user reaches what it is given inside.
    QVERIFY(files::SetMode(m_root->path(), 0755));
    QVERIFY(QDir().mkpath(m_root->filePath("run")));
    QVERIFY(files::SetMode(m_root->filePath("run"), 0700));
    QVERIFY(WriteAll(m_root->filePath("plain"), "a file, not a folder"));
}

void tst_currentini::init() {
    // The user's folders of this test, never the real ones.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_root->filePath("config")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_root->filePath("run")));
    restoreExeFolder();
    for (const QString& place : {ExePlace(), configPlace(), runtimePlace()}) {
        if (QFileInfo(place).isDir() && !QFileInfo(place).isSymLink())
            QDir(place).removeRecursively();
        else
            QFile::remove(place);
    }
    m_prompts = std::make_unique<ScriptedPrompts>();
}

void tst_currentini::cleanup() {
    m_prompts.reset();
    restoreExeFolder();
}

void tst_currentini::restoreExeFolder() {
    const QByteArray folder = QFile::encodeName(QCoreApplication::applicationDirPath());
    QVERIFY(chown(folder.constData(), geteuid(), getegid()) == 0);
    QVERIFY(chmod(folder.constData(), 0755) == 0);
}

void tst_currentini::place_fallsBackInOrderAndSaysWhere_data() {
    QTest::addColumn<QString>("beside");  // what is where current.ini beside the program goes
    QTest::addColumn<bool>("configUsable");
    QTest::addColumn<QString>("kept");          // exe, config or runtime
    QTest::addColumn<QString>("startMessage");  // part of the one message at start, if any
    QTest::addColumn<QString>("startPort");     // what the start read: COM5 from an earlier copy

    const auto row = [](const char* name, const char* beside, bool configUsable, const char* kept,
                        const char* startMessage, const char* startPort) {
        QTest::newRow(name) << QString(beside) << configUsable << QString(kept)
                            << QString(startMessage) << QString(startPort);
    };
    const char* notRegular = "не является обычным файлом";
    row("nothing there yet", "none", true, "exe", "", "");
    row("a folder beside the program, reported once", "folder", true, "config", "это папка", "");
    row("a named pipe beside the program, reported once", "fifo", true, "config", notRegular, "");
    row("a link to a device beside the program, reported once", "device link", true, "config",
        notRegular, "");
    row("a write-protected current.ini is read, kept in the user's folder", "read-only", true,
        "config", "", "COM5");
    row("a program folder the user cannot write: its copy is read", "protected folder", true,
        "config", "", "COM5");
    row("another user's link beside the program is neither read nor followed", "foreign link", true,
        "config", "", "");
    row("no settings folder either: the runtime folder", "protected folder", false, "runtime", "",
        "COM5");
}

void tst_currentini::place_fallsBackInOrderAndSaysWhere() {
    QFETCH(QString, beside);
    QFETCH(bool, configUsable);
    QFETCH(QString, kept);
    QFETCH(QString, startMessage);
    QFETCH(QString, startPort);
    const QString exe = ExePlace();
    const QString folder = QCoreApplication::applicationDirPath();
    QString victim = exe;
    if (beside == "folder") {
        QVERIFY(QDir().mkpath(exe + "/inside"));
    } else if (beside == "fifo") {
        QVERIFY(files::MakeFifo(exe));
    } else if (beside == "device link") {
        victim = m_root->filePath("zero");
        QVERIFY(files::MakeZeroDevice(victim) || QFileInfo::exists(victim));
        QVERIFY(QFile::link(victim, exe));
    } else if (beside == "read-only" || beside == "protected folder") {
        QVERIFY(!SaveSettings(exe, "COM5", Earlier()));
        QVERIFY(files::SetMode(exe, beside == "read-only" ? 0444 : 0644));
        if (beside == "protected folder") QVERIFY(files::SetMode(folder, 0555));
    } else if (beside == "foreign link") {
        if (!files::OtherUser()) QSKIP("needs root for another user");
        victim = m_root->filePath("notes.ini");
        QVERIFY(!SaveSettings(victim, "COM6", Earlier()));
        QVERIFY(files::SetMode(victim, 0600));
        QVERIFY(files::SetMode(folder, 01777));
        QCOMPARE(files::RunAsOtherUser("ln", {"-s", victim, exe}), 0);
    }
    if (!configUsable) qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_root->filePath("plain/c")));
    const QString before = files::StateOfTarget({exe, victim});
    const QString expected = kept == "exe"      ? exe
                             : kept == "config" ? configPlace()
                                                : runtimePlace();

    auto window = std::make_unique<TMainForm>();
    window->show();

    QCOMPARE(MainFormProbe(*window).CurrentIniPath(), expected);
    if (kept == "exe") {
        QCOMPARE(StatusNote(*window), QString());
    } else {
        QCOMPARE(StatusNote(*window), "Файл current.ini хранится в папке " +
                                          QDir::toNativeSeparators(QFileInfo(expected).path()));
        // The two panels stay what they are.
        QCOMPARE(MainFormProbe(*window).StatusPanel(0)->text(), QString());
        QCOMPARE(MainFormProbe(*window).StatusPanel(1)->text(), QString());
    }
    if (startMessage.isEmpty()) {
        QCOMPARE(m_prompts->messages.size(), 0);
    } else {
        QCOMPARE(m_prompts->messages.size(), 1);
        QVERIFY2(m_prompts->lastMessage().contains(QDir::toNativeSeparators(exe)) &&
                     m_prompts->lastMessage().contains(startMessage),
                 qPrintable(m_prompts->lastMessage()));
    }
    QCOMPARE(window->Port(), startPort);
    if (!startPort.isEmpty()) QCOMPARE(Describe(window->CurrentSettings()), Describe(Earlier()));

    window->ShowSettings(FarFromDefaults());
    QVERIFY(window->close());
    QVERIFY(QFileInfo(expected).isFile());
    if (kept != "exe") QCOMPARE(files::StateOfTarget({exe, victim}), before);

    // The next start finds what the close kept, and says nothing more of what it passed by.
    m_prompts->clear();
    window = std::make_unique<TMainForm>();
    QCOMPARE(Describe(window->CurrentSettings()), Describe(FarFromDefaults()));
    QCOMPARE(window->Port(), startPort.isEmpty() ? QStringLiteral("COM1") : startPort);
    QCOMPARE(m_prompts->messages.size(), 0);
    window.reset();
    if (QFileInfo(exe).isSymLink()) QFile::remove(exe);
}

void tst_currentini::nowhereToWrite_closeRefusedNamingTheFile() {
    QVERIFY(QDir().mkpath(ExePlace() + "/inside"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_root->filePath("plain/c")));
    QVERIFY(QDir().mkpath(runtimePlace() + "/inside"));
    auto window = std::make_unique<TMainForm>();
    window->show();
    QCOMPARE(MainFormProbe(*window).CurrentIniPath(), ExePlace());
    QCOMPARE(StatusNote(*window), QString());
    QCOMPARE(m_prompts->messages.size(), 1);  // the folder, at start
    m_prompts->clear();

    QVERIFY(!window->close());
    QVERIFY(window->isVisible());
    QCOMPARE(m_prompts->messages.size(), 1);
    QCOMPARE(m_prompts->messages[0].kind, MessageKind::Error);
    // Beneath the failure, the way out that keeps nothing.
    QCOMPARE(m_prompts->lastMessage(),
             "Не удалось сохранить файл настроек " + QDir::toNativeSeparators(ExePlace()) +
                 ": на месте файла стоит папка\n\n"
                 "Пункт меню «Файл → Выход» завершает программу без сохранения.");

    // Once one place can be written again, the close goes there.
    QVERIFY(QDir(runtimePlace()).removeRecursively());
    QVERIFY(window->close());
    QVERIFY(QFileInfo(runtimePlace()).isFile());
    QVERIFY(QFileInfo(ExePlace()).isDir());
}

QMap<QString, QString> tst_currentini::runChild(const QStringList& args, const QString& home,
                                                const QString& runtime) {
    return report("runuser",
                  files::AsOtherUser(
                      "env", QStringList{"-u", "XDG_CONFIG_HOME", "HOME=" + home,
                                         "XDG_RUNTIME_DIR=" + runtime, QString(kChildRole) + "=1",
                                         "QT_QPA_PLATFORM=offscreen",
                                         QCoreApplication::applicationFilePath()} +
                                 args));
}

QMap<QString, QString> tst_currentini::report(const QString& program, const QStringList& args) {
    QProcess child;
    child.start(program, args);
    QMap<QString, QString> report;
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        report["failed"] = "did not end";
        return report;
    }
    for (const QString& line : QString::fromUtf8(child.readAllStandardOutput()).split(u'\n')) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0) report[line.left(equals)] = line.mid(equals + 1);
    }
    if (child.exitCode() != 0 || !report.contains("closed"))
        report["failed"] = QString::fromUtf8(child.readAllStandardError());
    return report;
}

// A program folder shared by a group, holding root's current.ini the other user may not
// write, and a home the other user does not have: its close goes to its runtime folder and
// root's file stays as it was; its start reads root's copy until it has one of its own.
void tst_currentini::otherUser_sharedProgramFolderAndNoHome_keepsOwnCopy() {
    const std::optional<files::User> other = files::OtherUser();
    if (!other) QSKIP("needs root for another user");
    const QByteArray folder = QFile::encodeName(QCoreApplication::applicationDirPath());
    QVERIFY(!SaveSettings(ExePlace(), "COM5", Earlier()));
    QVERIFY(files::SetMode(ExePlace(), 0644));
    QCOMPARE(chown(folder.constData(), geteuid(), other->gid), 0);
    QVERIFY(files::SetMode(QCoreApplication::applicationDirPath(), 0775));
    const QString before = files::StateOf(ExePlace());
    // Home in a folder only root may write: the other user cannot make it.
    QVERIFY(QDir().mkpath(m_root->filePath("homes")));
    const QString home = m_root->filePath("homes/ulvarn-test");
    const QString runtime = m_root->filePath("run-child");
    QVERIFY(QDir().mkpath(runtime));
    QCOMPARE(chown(QFile::encodeName(runtime).constData(), other->uid, other->gid), 0);
    QVERIFY(files::SetMode(runtime, 0700));
    const QString kept = runtime + "/tst_currentini/current.ini";

    const QMap<QString, QString> first = runChild({"edit"}, home, runtime);
    QVERIFY2(!first.contains("failed"), qPrintable(first.value("failed")));
    QCOMPARE(first.value("place"), kept);
    QCOMPARE(first.value("note"), "Файл current.ini хранится в папке " +
                                      QDir::toNativeSeparators(QFileInfo(kept).path()));
    QCOMPARE(first.value("port"), QStringLiteral("COM5"));
    QCOMPARE(first.value("settings"), Describe(Earlier()));
    QCOMPARE(first.value("closed"), QStringLiteral("1"));
    QCOMPARE(first.value("messages"), QString());
    QCOMPARE(files::StateOf(ExePlace()), before);
    struct stat st {};
    QCOMPARE(stat(QFile::encodeName(kept).constData(), &st), 0);
    QCOMPARE(st.st_uid, other->uid);

    const QMap<QString, QString> second = runChild({}, home, runtime);
    QVERIFY2(!second.contains("failed"), qPrintable(second.value("failed")));
    QCOMPARE(second.value("port"), QStringLiteral("COM5"));
    QCOMPARE(second.value("settings"), Describe(FarFromDefaults()));
    QCOMPARE(second.value("messages"), QString());
    QCOMPARE(files::StateOf(ExePlace()), before);
}

// The program installed in a system folder (here /opt, a folder of the test's own mounted
// there for the program alone) and run by root, who could write the folder: current.ini goes
// to root's settings folder in its home, nothing appears beside the program, and the file
// dialogs open in the home, then in the folder last used.
void tst_currentini::systemFolder_rootKeepsNothingBesideAndDialogsOpenInTheHome() {
    if (geteuid() != 0) QSKIP("needs root to mount a folder on /opt");
    if (QProcess::execute("unshare", {"--mount", "true"}) != 0) QSKIP("needs mount namespaces");
    const QString opt = m_root->filePath("opt");
    const QString home = m_root->filePath("home");
    const QString chosen = m_root->filePath("chosen");
    for (const QString& folder : {opt, home, chosen}) QVERIFY(QDir().mkpath(folder));
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // The program itself, not a link to it: its folder is where it is run from.
    const QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
    if (link(self.constData(), QFile::encodeName(opt + u'/' + name).constData()) != 0)
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), opt + u'/' + name));
    const QString script =
        "mount --bind \"$1\" /opt && shift && exec env -u XDG_CONFIG_HOME \"$@\"";
    const QMap<QString, QString> child =
        report("unshare", {"--mount", "--propagation", "private", "sh", "-c", script, "sh", opt,
                           "HOME=" + home, "XDG_RUNTIME_DIR=" + m_root->filePath("run"),
                           QString(kChildRole) + "=1", "QT_QPA_PLATFORM=offscreen", "/opt/" + name,
                           "edit", "dialogs", chosen});
    QVERIFY2(!child.contains("failed"), qPrintable(child.value("failed")));

    const QString kept = home + "/.config/" + name + "/current.ini";
    QCOMPARE(child.value("place"), kept);
    QCOMPARE(child.value("note"), QString());  // where an installed program's file belongs
    QCOMPARE(child.value("closed"), QStringLiteral("1"));
    QCOMPARE(child.value("messages"), QString());
    QCOMPARE(child.value("dialogs"), QStringList({home, home, chosen, chosen}).join(" | "));
    QCOMPARE(QDir(opt).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{name});
    QVERIFY(QFileInfo(kept).isFile());
    QVERIFY(QFileInfo(chosen + "/chosen.ini").isFile());
    DeviceSettings set;
    QString port;
    QVERIFY(!LoadSettings(kept, port, set));
    QCOMPARE(Describe(set), Describe(FarFromDefaults()));
}

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsSet(kChildRole)) return RunChild(argc, argv);
    QApplication app(argc, argv);
    tst_currentini test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_currentini.moc"
