// The names ulvarn-cli is given are taken as given or refused, before the port opens: a name
// the file-name encoding would change (a Windows-1251 name on a UTF-8 system), and an
// exchange log that is the very settings file of the command. The real binary, its arguments
// as raw bytes where that matters, against the module simulator.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

#include "settings/SettingsFile.h"
#include "support/CliRun.h"
#include "support/FarSettings.h"
#include "support/SimProcess.h"
#include "support/TestFiles.h"

namespace {

// "Модуль" and "Модулю" in Windows-1251: not UTF-8, and alike once decoded (six replacement
// characters each).
const QByteArray kModule("\xCC\xEE\xE4\xF3\xEB\xFC");
const QByteArray kModuleToo("\xCC\xEE\xE4\xF3\xEB\xFE");
const QString kModuleShown = QStringLiteral(R"(\xCC\xEE\xE4\xF3\xEB\xFC)");

// The folder's entries by their bytes, sorted; QDir would show them decoded.
QList<QByteArray> EntryBytes(const QString& folder) {
    QList<QByteArray> names;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (dir == nullptr) return {"<unreadable>"};
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") names << name;
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool WriteBytes(const QByteArray& path, const QByteArray& bytes) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written;
}

QByteArray FileWith(const DeviceSettings& set, const QString& port) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("job.ini"));
    if (SaveSettings(path, port, set)) return {};
    return ReadAll(path);
}

QString Shown(const QList<QByteArray>& args) {
    QStringList words;
    for (const QByteArray& arg : args) words << QString::fromLatin1(arg.toPercentEncoding("/-="));
    return words.join(u' ');
}

}  // namespace

class tst_cli_names : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void undecodableName_refusedBeforePortOpens_data();
    void undecodableName_refusedBeforePortOpens();
    void twoUndecodableNames_neverOneRecord();
    void utf8Name_savedUnderExactlyItsBytes_data();
    void utf8Name_savedUnderExactlyItsBytes();
    void logSameAsSettingsFile_refusedBeforePortOpens_data();
    void logSameAsSettingsFile_refusedBeforePortOpens();

private:
    QByteArray dirBytes() const { return QFile::encodeName(m_dir->path()); }
    QString path(const QString& name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SimProcess> m_sim;
};

void tst_cli_names::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_sim = std::make_unique<SimProcess>(QStringList{"--no-pace", "--ignore-speed"});
    QVERIFY(m_sim->start());
}

void tst_cli_names::cleanup() {
    m_sim.reset();
    m_dir.reset();
}

void tst_cli_names::undecodableName_refusedBeforePortOpens_data() {
    QTest::addColumn<QList<QByteArray>>("args");  // "PORT" and "DIR" are put in
    QTest::addColumn<QString>("option");          // the option the message names; "" none

    const QByteArray name = "DIR/" + kModule;
    QTest::newRow("read --out") << QList<QByteArray>{"read", "--port", "PORT", "--out", name}
                                << "--out";
    QTest::newRow("read --out=") << QList<QByteArray>{"read", "--port", "PORT", "--out=" + name}
                                 << "--out";
    QTest::newRow("defaults --out")
        << QList<QByteArray>{"defaults", "--out", name + ".ini"} << "--out";
    QTest::newRow("--log") << QList<QByteArray>{"info", "--port", "PORT", "--log", name} << "--log";
    QTest::newRow("write's file") << QList<QByteArray>{"write", "--port", "PORT", name + ".ini"}
                                  << "";
    QTest::newRow("--port") << QList<QByteArray>{"info", "--port", kModule} << "--port";
}

// Decoded, the name would be six replacement characters: another file of that name (here a
// job for the module) would be read, or written over.
void tst_cli_names::undecodableName_refusedBeforePortOpens() {
    QFETCH(QList<QByteArray>, args);
    QFETCH(QString, option);
    const QString alike = QString(6, QChar::ReplacementCharacter) + QStringLiteral(".ini");
    const QByteArray job = FileWith(FarFromDefaults(), QStringLiteral("COM7"));
    QVERIFY(WriteAll(path(alike), job));
    QVERIFY(WriteBytes(dirBytes() + '/' + kModule + ".ini", job));
    const QList<QByteArray> before = EntryBytes(m_dir->path());
    for (QByteArray& arg : args) {
        arg.replace("PORT", m_sim->portName().toUtf8());
        arg.replace("DIR", dirBytes());
    }

    const CliRun run = RunCliWithBytes(args);

    QVERIFY2(run.finished, qPrintable(Shown(args)));
    QCOMPARE(run.status, 2);
    const QString first = Lines(run.err).value(0);
    QVERIFY2(first.contains(kModuleShown) && first.contains(QStringLiteral("UTF-8")) &&
                 (option.isEmpty() || first.contains(QStringLiteral("параметре ") + option)),
             qPrintable(run.err));
    QCOMPARE(Lines(run.err).value(1), QStringLiteral("Справка: ulvarn-cli --help"));
    QVERIFY(MarkAfterRun(*m_sim));
    QCOMPARE(m_sim->received(), QStringList{"+v"});
    QCOMPARE(EntryBytes(m_dir->path()), before);
    QCOMPARE(ReadAll(path(alike)), job);
}

// Two modules read into two names that decode alike: two records, or both refused; never
// the second over the first.
void tst_cli_names::twoUndecodableNames_neverOneRecord() {
    for (const QByteArray& name : {kModule, kModuleToo}) {
        const CliRun run = RunCliWithBytes(
            {"read", "--port", m_sim->portName().toUtf8(), "--out", dirBytes() + '/' + name});
        QVERIFY(run.finished);
        QVERIFY2(run.status == 0 || run.status == 2, qPrintable(run.err));
    }
    const QList<QByteArray> kept = EntryBytes(m_dir->path());
    QVERIFY2(kept.isEmpty() || kept == (QList<QByteArray>{kModule + ".ini", kModuleToo + ".ini"}),
             qPrintable(Shown(kept)));
}

void tst_cli_names::utf8Name_savedUnderExactlyItsBytes_data() {
    QTest::addColumn<QByteArray>("name");  // given to --out
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("Cyrillic") << QByteArray("Модуль") << QByteArray("Модуль.ini");
    // A replacement character is a character like any other when it is what was given.
    QTest::newRow("a replacement character")
        << QByteArray("\xEF\xBF\xBD-1.INI") << QByteArray("\xEF\xBF\xBD-1.INI");
    QTest::newRow("blanks and a quote") << QByteArray(" it's ") << QByteArray(" it's .ini");
}

void tst_cli_names::utf8Name_savedUnderExactlyItsBytes() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, saved);
    const CliRun run = RunCliWithBytes(
        {"read", "--port", m_sim->portName().toUtf8(), "--out", dirBytes() + '/' + name});
    QVERIFY(run.finished);
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QCOMPARE(EntryBytes(m_dir->path()), QList<QByteArray>{saved});
}

void tst_cli_names::logSameAsSettingsFile_refusedBeforePortOpens_data() {
    QTest::addColumn<QStringList>("args");  // "PORT" and "DIR" are put in
    QTest::addColumn<bool>("refused");

    // DIR/job.ini holds a job; DIR/hard.log is a hard link to it, DIR/soft.log a link to it,
    // DIR/ahead.log a link to DIR/new.ini, which is not there yet, DIR/alias a link to DIR.
    const QStringList read{"read", "--port", "PORT"};
    const QStringList write{"write", "--port", "PORT", "DIR/job.ini"};
    QTest::newRow("write: the same name") << write + QStringList{"--log", "DIR/job.ini"} << true;
    QTest::newRow("write: spelt otherwise")
        << write + QStringList{"--log=DIR/./x/..//job.ini"} << true;
    QTest::newRow("write: a hard link") << write + QStringList{"--log", "DIR/hard.log"} << true;
    QTest::newRow("write: a link") << write + QStringList{"--log", "DIR/soft.log"} << true;
    QTest::newRow("read: the name --out saves")
        << read + QStringList{"--out", "DIR/new", "--log", "DIR/new.ini"} << true;
    QTest::newRow("read: the same existing file")
        << read + QStringList{"--out", "DIR/job.ini", "--log", "DIR/soft.log"} << true;
    QTest::newRow("read: a link to the file --out makes")
        << read + QStringList{"--out", "DIR/new.ini", "--log", "DIR/ahead.log"} << true;
    QTest::newRow("read: through a linked folder")
        << read + QStringList{"--out", "DIR/new.ini", "--log", "DIR/alias/new.ini"} << true;
    QTest::newRow("read: --out's name without .ini is another file")
        << read + QStringList{"--out", "DIR/new", "--log", "DIR/new"} << false;
    QTest::newRow("write: another file") << write + QStringList{"--log", "DIR/job.log"} << false;
}

// The log is written last, also after a failure: over the settings file it would leave the
// exchange where the job or the module's record was.
void tst_cli_names::logSameAsSettingsFile_refusedBeforePortOpens() {
    QFETCH(QStringList, args);
    QFETCH(bool, refused);
    const QByteArray job = FileWith(FarFromDefaults(), QStringLiteral("COM7"));
    QVERIFY(WriteAll(path("job.ini"), job));
    QVERIFY(::link(QFile::encodeName(path("job.ini")), QFile::encodeName(path("hard.log"))) == 0);
    QVERIFY(::symlink("job.ini", QFile::encodeName(path("soft.log"))) == 0);
    QVERIFY(::symlink("new.ini", QFile::encodeName(path("ahead.log"))) == 0);
    QVERIFY(::symlink(".", QFile::encodeName(path("alias"))) == 0);
    for (QString& arg : args) {
        arg.replace(QStringLiteral("PORT"), m_sim->portName());
        arg.replace(QStringLiteral("DIR"), m_dir->path());
    }

    const CliRun run = RunCli(args);

    QVERIFY(run.finished);
    if (!refused) {
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QVERIFY(m_sim->waitForReceivedLine(QStringLiteral("+rb"), 5000));
        QVERIFY(ReadAll(args.value(args.indexOf("--log") + 1)).contains("#com<<-: +v"));
        QVERIFY(ReadAll(path("job.ini")).contains("[formCommon]"));
        return;
    }
    QCOMPARE(run.status, 2);
    QVERIFY2(Lines(run.err).value(0).contains(QStringLiteral("один и тот же файл")),
             qPrintable(run.err));
    QVERIFY(MarkAfterRun(*m_sim));
    QCOMPARE(m_sim->received(), QStringList{"+v"});
    QCOMPARE(ReadAll(path("job.ini")), job);
    QVERIFY(!QFileInfo::exists(path("new.ini")));
}

QTEST_GUILESS_MAIN(tst_cli_names)
#include "tst_cli_names.moc"
