// Where the program's own files go: the user's folders by the XDG rules (a variable that is
// not an absolute path is ignored, a home the environment does not name is the account's),
// and, for an executable in each kind of folder, where current.ini is kept and read and where
// the file dialogs open. A program in the system's folders is given here as a folder under
// system folders of the test's own; tst_currentini runs the window from a real one.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "settings/CurrentIniPlace.h"
#include "settings/RecentFiles.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsHistory.h"
#include "settings/UserFolders.h"
#include "support/CliRun.h"
#include "support/FileKinds.h"
#include "support/TestFiles.h"

namespace {

const char kUnset[] = "<unset>";
const char kAccount[] = "<account>";  // the account's home from the password database

const char* const kVariables[] = {"HOME",           "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                  "XDG_STATE_HOME", "XDG_CACHE_HOME",  "XDG_RUNTIME_DIR"};

void SetVariable(const char* name, const QString& value) {
    if (value == QLatin1String(kUnset))
        qunsetenv(name);
    else
        qputenv(name, QFile::encodeName(value));
}

QString AccountHome() {
    const passwd* account = getpwuid(geteuid());
    return account != nullptr ? QString::fromLocal8Bit(account->pw_dir) : QString();
}

// What a folder holds, to prove that nothing was added to it.
QStringList Holding(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                  QDir::System);
}

}  // namespace

class tst_userfolders : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void folders_followTheXdgRules_data();
    void folders_followTheXdgRules();
    void environment_aligned_qtFindsTheSameFolders();
    void runtimeFolder_onlyAPrivateFolderOfTheUsers_data();
    void runtimeFolder_onlyAPrivateFolderOfTheUsers();
    void programFolder_decidesCurrentIniAndDialogs_data();
    void programFolder_decidesCurrentIniAndDialogs();
    void cli_relativeDataHome_historyInTheHomeNotTheCurrentFolder();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QList<QPair<const char*, QByteArray>> m_saved;
};

void tst_userfolders::initTestCase() {
    for (const char* name : kVariables) {
        if (qEnvironmentVariableIsSet(name)) m_saved.append({name, qgetenv(name)});
    }
}

void tst_userfolders::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_userfolders::cleanup() {
    for (const char* name : kVariables) qunsetenv(name);
    for (const auto& [name, value] : std::as_const(m_saved)) qputenv(name, value);
    // A folder made unwritable must not keep the temporary folder from going.
    if (m_dir) {
        for (const QString& name : Holding(m_dir->path())) files::SetMode(path(name), 0755);
    }
    m_dir.reset();
}

void tst_userfolders::folders_followTheXdgRules_data() {
    QTest::addColumn<QString>("home");  // the environment's
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("expectedHome");
    QTest::addColumn<QString>("expectedConfig");  // below the home when it starts with "~"
    QTest::addColumn<QString>("expectedData");

    QTest::newRow("the home's folders") << "/h" << kUnset << kUnset << "/h"
                                        << "~/.config"
                                        << "~/.local/share";
    QTest::newRow("absolute XDG folders") << "/h"
                                          << "/c"
                                          << "/d/"
                                          << "/h"
                                          << "/c"
                                          << "/d";
    QTest::newRow("relative XDG folders are ignored") << "/h"
                                                      << "cfg"
                                                      << "./data"
                                                      << "/h"
                                                      << "~/.config"
                                                      << "~/.local/share";
    QTest::newRow("empty XDG folders are ignored") << "/h"
                                                   << ""
                                                   << ""
                                                   << "/h"
                                                   << "~/.config"
                                                   << "~/.local/share";
    QTest::newRow("no HOME: the account's") << kUnset << kUnset << "rel" << kAccount << "~/.config"
                                            << "~/.local/share";
    QTest::newRow("empty HOME: the account's") << "" << kUnset << kUnset << kAccount << "~/.config"
                                               << "~/.local/share";
    QTest::newRow("relative HOME: the account's")
        << "home" << kUnset << kUnset << kAccount << "~/.config"
        << "~/.local/share";
    QTest::newRow("no HOME, absolute XDG folders") << kUnset << "/c"
                                                   << "/d" << kAccount << "/c"
                                                   << "/d";
}

void tst_userfolders::folders_followTheXdgRules() {
    QFETCH(QString, home);
    QFETCH(QString, config);
    QFETCH(QString, data);
    QFETCH(QString, expectedHome);
    QFETCH(QString, expectedConfig);
    QFETCH(QString, expectedData);
    if (expectedHome == QLatin1String(kAccount)) expectedHome = AccountHome();
    QVERIFY(QDir::isAbsolutePath(expectedHome));
    const auto belowHome = [&](QString expected) {
        return expected.startsWith(u'~') ? expected.replace(0, 1, expectedHome) : expected;
    };
    SetVariable("HOME", home);
    SetVariable("XDG_CONFIG_HOME", config);
    SetVariable("XDG_DATA_HOME", data);
    // The state folder follows the same rules as the data folder.
    SetVariable("XDG_STATE_HOME", data);
    const QString expectedState =
        expectedData.startsWith(u'~') ? QStringLiteral("~/.local/state") : expectedData;

    QCOMPARE(UserHome(), expectedHome);
    QCOMPARE(UserConfigFolder(), belowHome(expectedConfig));
    QCOMPARE(UserDataFolder(), belowHome(expectedData));
    // The history the window and ulvarn-cli keep, and the window's current.ini, go there.
    QCOMPARE(SettingsHistory::DefaultFolder(), belowHome(expectedData) + "/ulvarn/history");
    QCOMPARE(UserStateFolder(), belowHome(expectedState));
    // The window's recent settings files.
    QCOMPARE(RecentFiles::DefaultStore(), belowHome(expectedState) + "/ulvarn/recent-files");
    const CurrentIniPlaces places(ProgramFolder("/usr/bin"), UserConfigFolder(), QString(), "app");
    QCOMPARE(places.places(), QStringList{belowHome(expectedConfig) + "/app/current.ini"});
}

// What Qt keeps of its own goes where the program's files go: with no HOME Qt would take the
// root folder, and a relative XDG folder the current one.
void tst_userfolders::environment_aligned_qtFindsTheSameFolders() {
    qunsetenv("HOME");
    qputenv("XDG_CONFIG_HOME", "cfg");
    qputenv("XDG_DATA_HOME", path("data").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", "");
    AlignEnvironmentWithUserFolders();
    QCOMPARE(qgetenv("HOME"), QFile::encodeName(AccountHome()));
    QVERIFY(!qEnvironmentVariableIsSet("XDG_CONFIG_HOME"));
    QVERIFY(!qEnvironmentVariableIsSet("XDG_CACHE_HOME"));
    QCOMPARE(qgetenv("XDG_DATA_HOME"), path("data").toLocal8Bit());
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
             UserConfigFolder());
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
             UserDataFolder());
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation),
             AccountHome() + "/.cache");
}

void tst_userfolders::runtimeFolder_onlyAPrivateFolderOfTheUsers_data() {
    QTest::addColumn<QString>("variable");  // "@" stands for the test's folder
    QTest::addColumn<QString>("kind");      // what the test makes there
    QTest::addColumn<bool>("used");

    QTest::newRow("private folder") << "@/run"
                                    << "0700" << true;
    QTest::newRow("unset") << kUnset << "0700" << false;
    QTest::newRow("relative") << "run"
                              << "0700" << false;
    QTest::newRow("others may enter") << "@/run"
                                      << "0755" << false;
    QTest::newRow("group may write") << "@/run"
                                     << "0770" << false;
    QTest::newRow("missing") << "@/run"
                             << "none" << false;
    QTest::newRow("a file") << "@/run"
                            << "file" << false;
    QTest::newRow("another user's") << "@/run"
                                    << "other" << false;
}

void tst_userfolders::runtimeFolder_onlyAPrivateFolderOfTheUsers() {
    QFETCH(QString, variable);
    QFETCH(QString, kind);
    QFETCH(bool, used);
    const QString folder = path("run");
    if (kind == "file") {
        QVERIFY(WriteAll(folder, "not a folder"));
    } else if (kind != "none") {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(files::SetMode(folder, kind == "other" ? 0700 : kind.toUInt(nullptr, 8)));
    }
    if (kind == "other") {
        const std::optional<files::User> other = files::OtherUser();
        if (!other) QSKIP("needs root for another user");
        QCOMPARE(chown(QFile::encodeName(folder).constData(), other->uid, other->gid), 0);
    }
    // A relative name is looked up from the current folder: make it lead to the good folder.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    SetVariable("XDG_RUNTIME_DIR", QString(variable).replace(u'@', m_dir->path()));
    const QString runtime = UserRuntimeFolder();
    QVERIFY(QDir::setCurrent(before));
    QCOMPARE(runtime, used ? folder : QString());
}

void tst_userfolders::programFolder_decidesCurrentIniAndDialogs_data() {
    QTest::addColumn<QString>("program");  // below the test's folder, in which "sys" and
                                           // "opt" are the system's folders
    QTest::addColumn<bool>("inSystem");
    QTest::addColumn<bool>("portable");
    QTest::addColumn<QStringList>("places");  // beside, config, runtime
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("loaded");  // of a current.ini beside the program; none: not read

    const QStringList all{"beside", "config", "runtime"};
    const QStringList own{"config", "runtime"};
    QTest::newRow("portable copy") << "portable" << false << true << all << "beside"
                                   << "beside";
    QTest::newRow("in a system folder, which root may write")
        << "sys/bin" << true << false << own << "config"
        << "none";
    QTest::newRow("deep in a system folder")
        << "opt/vendor/ulvarn/bin" << true << false << own << "config"
        << "none";
    QTest::newRow("a system folder itself") << "opt" << true << false << own << "config"
                                            << "none";
    QTest::newRow("through a link into a system folder")
        << "link-to-sys/bin" << true << false << own << "config"
        << "none";
    QTest::newRow("named like a system folder, outside it")
        << "sys-tools" << false << true << all << "beside"
        << "beside";
    QTest::newRow("a folder the user may not write: its copy is read")
        << "protected" << false << false << all << "config"
        << "beside";
}

void tst_userfolders::programFolder_decidesCurrentIniAndDialogs() {
    QFETCH(QString, program);
    QFETCH(bool, inSystem);
    QFETCH(bool, portable);
    QFETCH(QStringList, places);
    QFETCH(QString, saved);
    QFETCH(QString, loaded);
    const QStringList system{path("sys"), path("opt/")};
    for (const char* folder : {"sys/bin", "opt/vendor/ulvarn/bin", "sys-tools", "portable",
                               "protected", "home", "config", "run", "last"}) {
        QVERIFY(QDir().mkpath(path(folder)));
    }
    QVERIFY(QFile::link(path("sys"), path("link-to-sys")));
    QVERIFY(files::SetMode(path("run"), 0700));
    const QString folder = path(program);
    const QString beside = folder + "/current.ini";
    QVERIFY(!SaveSettings(beside, "COM5", DeviceSettings::Defaults()));
    // Root may write any folder; only the mode bits keep it out.
    QVERIFY(files::SetMode(path("protected"), 0555));
    qputenv("HOME", QFile::encodeName(path("home")));
    const QString before = files::StateOf(folder);

    const ProgramFolder where(folder, system);
    QCOMPARE(where.inSystemFolder(), inSystem);
    QCOMPARE(where.portable(), portable);
    const CurrentIniPlaces kept(where, path("config"), path("run"), "app");
    const QMap<QString, QString> named{{"beside", beside},
                                       {"config", path("config/app/current.ini")},
                                       {"runtime", path("run/app/current.ini")}};
    QStringList expected;
    for (const QString& place : places) expected << named[place];
    QCOMPARE(kept.places(), expected);
    QCOMPARE(kept.savePath(), named[saved]);
    QCOMPARE(kept.loadPath(), loaded == "none" ? QString() : named[loaded]);
    // A start finds the same places in its one read, and what the file there holds.
    const CurrentIniStart found = kept.readAtStart();
    QCOMPARE(found.savePath, named[saved]);
    QCOMPARE(found.keptElsewhere, saved != places.first());
    QCOMPARE(found.loadedPath, loaded == "none" ? QString() : named[loaded]);
    QVERIFY(!found.loadError);
    QCOMPARE(found.file.ReadString("Connect", "ComPort", QString()),
             loaded == "none" ? QString() : QStringLiteral("COM5"));
    QVERIFY(!SaveCurrentIni(kept.savePath(), "COM7", DeviceSettings::Defaults(), "en"));
    QCOMPARE(kept.loadPath(), named[saved]);
    const CurrentIniStart next = kept.readAtStart();
    QCOMPARE(next.loadedPath, named[saved]);
    QCOMPARE(next.file.ReadString("Connect", "ComPort", QString()), QStringLiteral("COM7"));
    QCOMPARE(next.languageName(), QStringLiteral("en"));
    if (saved != "beside") QCOMPARE(files::StateOf(folder), before);

    // A portable copy's dialogs open beside it, as they always did; an installed program's in
    // the folder last used, else the home, never in the program's folder.
    QCOMPARE(FileDialogFolder(where, QString()), portable ? folder : path("home"));
    QCOMPARE(FileDialogFolder(where, path("last")), portable ? folder : path("last"));
    QCOMPARE(FileDialogFolder(where, path("gone")), portable ? folder : path("home"));
}

void tst_userfolders::cli_relativeDataHome_historyInTheHomeNotTheCurrentFolder() {
    SimProcess sim({"--no-pace"});
    QVERIFY(sim.start());
    QVERIFY(QDir().mkpath(path("cwd/data")));
    QVERIFY(QDir().mkpath(path("home")));
    QProcess cli;
    QProcessEnvironment environment = CliEnvironment();
    environment.insert("HOME", path("home"));
    environment.insert("XDG_DATA_HOME", "data");
    cli.setProcessEnvironment(environment);
    cli.setWorkingDirectory(path("cwd"));
    cli.start(QStringLiteral(ULVARN_CLI_PATH), {"read", "--port", sim.portName()});
    const CliRun run = FinishRun(cli);
    QVERIFY2(run.finished && run.status == 0, qPrintable(run.err));

    QCOMPARE(Holding(path("cwd/data")), QStringList());
    const QStringList records = Holding(path("home/.local/share/ulvarn/history"));
    QCOMPARE(records.size(), 1);
    QVERIFY2(records.first().contains("_read_"), qPrintable(records.first()));
}

QTEST_GUILESS_MAIN(tst_userfolders)
#include "tst_userfolders.moc"
