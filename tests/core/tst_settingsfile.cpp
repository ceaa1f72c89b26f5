/*
 * Checks that device settings survive the way to an INI file and back, down to the exact bytes
 * written, and that a refused save or load changes nothing. Each data row works in a new temporary
 * folder. The load tests first fill the target with values far from the defaults, so an entry the
 * loader skips shows up as a leftover. The failure tests record the folder and the file's state
 * after their setup and compare them again after the call. An empty optional from SaveSettings or
 * LoadSettings means success.
 */
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

#include "settings/SettingsFile.h"
#include "support/DefaultsFile.h"
#include "support/FarSettings.h"
#include "support/FileKinds.h"
#include "support/TestFiles.h"

using Mutation = void (*)(DeviceSettings&);
// Lets a function pointer travel as a test column. The lambdas in the rows convert to it only as
// long as they capture nothing.
Q_DECLARE_METATYPE(Mutation)

namespace {

// What a file without any key of "formCommon" reads as.
DeviceSettings NothingRead() {
    // Each entry is set explicitly below, so the result does not depend on what the constructor
    // gives. The rows of load_data() then change just the entries their keys touch.
    DeviceSettings s;
    // The list holds pointers to the members, so clear() acts on s itself and not on copies of the
    // groups.
    for (RadioChoice* g :
         {&s.RBlenHS, &s.RBwaitHS, &s.RBlenKO, &s.RBwaitKO, &s.RBzum, &s.RBnum, &s.RBup})
        g->clear();
    for (ListIndex& l : s.CBhs) l.setIndex(0);
    // The file stores a count and the list an index one lower. A missing key reads as 0, which
    // gives -1, no choice; the other lists store the index itself and get 0.
    s.HShCountCB.setIndex(-1);
    s.SpeedCB.setIndex(0);
    return s;
}

}  // namespace

class TestSettingsFile : public QObject {
    Q_OBJECT

private slots:
    // Runs before each data row. There is no cleanup(): the next init() replaces the folder, and
    // the last one goes with the test object.
    void init();
    void save_defaults_writesTheKeysInOrder_data();
    void save_defaults_writesTheKeysInOrder();
    void load_data();
    void load();
    void saveLoad_entriesWithoutChoiceComeBack();
    void save_keepsOtherSectionsAndMovesOwnAfterThem();
    void save_failure_leavesPreviousFileAndNamesIt_data();
    void save_failure_leavesPreviousFileAndNamesIt();
    void save_intoUtf16File_keepsItsEncodingAndOtherSections();
    void load_refused_leavesPortAndSettings_data();
    void load_refused_leavesPortAndSettings();
    void withIniExtension_data();
    void withIniExtension();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Assigning the new folder destroys the previous QTemporaryDir, which deletes its contents.
void TestSettingsFile::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestSettingsFile::save_defaults_writesTheKeysInOrder_data() {
    QTest::addColumn<QString>("port");
    QTest::newRow("COM1") << "COM1";
    // Both rows expect the same bytes, so an empty port has to be replaced while saving. The load
    // afterwards gives COM1 in either case.
    QTest::newRow("empty port written as COM1") << "";
}

void TestSettingsFile::save_defaults_writesTheKeysInOrder() {
    QFETCH(QString, port);
    const QString path = m_dir->filePath("defaults.ini");

    const std::optional<FileError> error = SaveSettings(path, port, DeviceSettings::Defaults());
    QVERIFY2(!error, error ? qPrintable(error->reason) : "");
    // Compares raw bytes, so the order of sections and keys and the line endings count as well as
    // the values.
    QCOMPARE(ReadAll(path), kDefaultsFile);

    // Saving again over the file gives the same bytes.
    QVERIFY(!SaveSettings(path, port, DeviceSettings::Defaults()));
    QCOMPARE(ReadAll(path), kDefaultsFile);

    // Neither the port nor the set starts with an expected value, so both have to come from the
    // file.
    QString loadedPort = "before";
    DeviceSettings loaded = FarFromDefaults();
    QVERIFY(!LoadSettings(path, loadedPort, loaded));
    QCOMPARE(loadedPort, QStringLiteral("COM1"));
    QVERIFY(loaded == DeviceSettings::Defaults());
}

// The texts are written by hand and not by SaveSettings, which allows forms a save would not
// produce: missing keys, several keys set in one group, hexadecimal numbers, other letter case.
void TestSettingsFile::load_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("port");
    QTest::addColumn<Mutation>("expected");  // applied onto NothingRead()

    const Mutation nothing = [](DeviceSettings&) {};
    // A null QByteArray makes the test write no file at all. Loading a missing file is no error
    // here and gives COM1 with nothing chosen, whereas LoadFileSide refuses such a path.
    QTest::newRow("no file contents") << QByteArray() << "COM1" << nothing;
    QTest::newRow("no formCommon") << QByteArray("[Connect]\nComPort=COM7\n") << "COM7" << nothing;
    QTest::newRow("defaults file")
        << kDefaultsFile << "COM1" << Mutation([](DeviceSettings& s) { s = DeviceSettings(); });
    // With both keys set, rbTrOff decides and gives choice 0. The next row has rbTrOn alone and
    // gets choice 1.
    QTest::newRow("rbTrOn and rbTrOff both set: da")
        << QByteArray("[formCommon]\nrbTrOn=1\nrbTrOff=1\n") << "COM1"
        << Mutation([](DeviceSettings& s) { s.RBup.choose(0); });
    QTest::newRow("rbTrOn holds net") << QByteArray("[formCommon]\nrbTrOn=1\nrbTrOff=0\n") << "COM1"
                                      << Mutation([](DeviceSettings& s) { s.RBup.choose(1); });
    // Key numbers start at 1 and choices at 0: rbDHS2 would give choice 1, but rbDHS4 is set too
    // and wins with choice 3.
    QTest::newRow("RBlenHS keys 2 and 4 set: the last")
        << QByteArray("[formCommon]\nrbDHS2=1\nrbDHS3=0\nrbDHS4=1\n") << "COM1"
        << Mutation([](DeviceSettings& s) { s.RBlenHS.choose(3); });
    // A key counts as set for 2 and for -1 just as for 1, so the test is for a value other than
    // zero. The numbered keys again map to one less: rbDPHS6 gives choice 5.
    QTest::newRow("rbPCNOn and rbZOff")
        << QByteArray("[formCommon]\nrbPCNOn=2\nrbZOff=-1\nrbDPKO1=1\nrbDPHS6=1\nrbDKO3=1\n")
        << "COM1" << Mutation([](DeviceSettings& s) {
               s.RBnum.choose(1);
               s.RBzum.choose(0);
               s.RBwaitKO.choose(0);
               s.RBwaitHS.choose(5);
               s.RBlenKO.choose(2);
           });
    // A flag is read as a number. Words are not numbers and fall back to 0, so neither key is set
    // and the group stays without a choice.
    QTest::newRow("yes and true are false")
        << QByteArray("[formCommon]\nrbZOn=yes\nrbZOff=true\n") << "COM1" << nothing;
    // The prefixes 0x, 0X, $ and x all mark hexadecimal. 0x0A is 10 and $F is 15; 0XF is 15 too,
    // but as a count it becomes index 14.
    QTest::newRow("hexadecimal values")
        << QByteArray("[formCommon]\ncbDHS1=0x0A\ncbDHS3=$F\ncbHSCount=0XF\ncbSpeed=x2\n") << "COM1"
        << Mutation([](DeviceSettings& s) {
               s.CBhs[0].setIndex(10);
               s.CBhs[2].setIndex(15);
               s.HShCountCB.setIndex(14);
               s.SpeedCB.setIndex(2);
           });
    // A key that is present but empty gives an empty port. COM1 stands in only when the key is
    // missing, as in the rows without a Connect section.
    QTest::newRow("empty ComPort")
        << QByteArray("[Connect]\nComPort=\n[formCommon]\ncbSpeed=3\n") << ""
        << Mutation([](DeviceSettings& s) { s.SpeedCB.setIndex(3); });
    QTest::newRow("cbHSCount 0") << QByteArray("[formCommon]\ncbHSCount=0\n") << "COM1" << nothing;
    QTest::newRow("cbHSCount 1") << QByteArray("[formCommon]\ncbHSCount=1\n") << "COM1"
                                 << Mutation([](DeviceSettings& s) { s.HShCountCB.setIndex(0); });
    // Subtracting 1 from the smallest integer would overflow. The expected result is no choice, as
    // for a count of 0.
    QTest::newRow("cbHSCount smallest integer")
        << QByteArray("[formCommon]\ncbHSCount=-2147483648\n") << "COM1" << nothing;
    // An index past the end gives no choice instead of the nearest item. A count of 16 would be
    // index 15, also past the end, and NothingRead() already has -1 there.
    QTest::newRow("indexes beyond the lists")
        << QByteArray("[formCommon]\ncbSpeed=9\ncbDHS2=16\ncbHSCount=16\n") << "COM1"
        << Mutation([](DeviceSettings& s) {
               s.SpeedCB.setIndex(-1);
               s.CBhs[1].setIndex(-1);
           });
    QTest::newRow("not a number gives the default")
        << QByteArray("[formCommon]\ncbSpeed=three\ncbDHS1=2.0\n") << "COM1" << nothing;
    QTest::newRow("names in any case")
        << QByteArray("[FORMCOMMON]\nRBZON=1\n[connect]\ncomport=COM9\n") << "COM9"
        << Mutation([](DeviceSettings& s) { s.RBzum.choose(1); });
}

void TestSettingsFile::load() {
    QFETCH(QByteArray, text);
    QFETCH(QString, port);
    QFETCH(Mutation, expected);
    const QString path = m_dir->filePath("load.ini");
    // Tests for null, not for empty: an empty but non-null text would still create a file.
    if (!text.isNull()) WriteAll(path, text);

    QString loadedPort = "before";
    DeviceSettings loaded = FarFromDefaults();
    QVERIFY(!LoadSettings(path, loadedPort, loaded));

    // Starts from a file with no settings keys and applies the row's changes, so each row also
    // checks that the entries it does not name stay unread.
    DeviceSettings want = NothingRead();
    expected(want);
    QCOMPARE(loadedPort, port);
    QVERIFY(loaded == want);
}

// Covers both kinds of entry without a choice: two radio groups, where no key is set, and three
// lists at index -1. The rest stays far from the defaults.
void TestSettingsFile::saveLoad_entriesWithoutChoiceComeBack() {
    DeviceSettings set = FarFromDefaults();
    set.RBup.clear();
    set.RBlenHS.clear();
    set.CBhs[1].setIndex(-1);
    set.SpeedCB.setIndex(-1);
    set.HShCountCB.setIndex(-1);
    const QString path = m_dir->filePath("none.ini");
    QVERIFY(!SaveSettings(path, "/dev/ttyUSB0", set));

    QString port;
    DeviceSettings loaded;
    QVERIFY(!LoadSettings(path, port, loaded));
    QCOMPARE(port, QStringLiteral("/dev/ttyUSB0"));
    QVERIFY(loaded == set);
    // Reads the raw text to pin down the form on disk. The lists store -1 as it is, while the
    // count stores index plus one, so -1 becomes 0. The empty fallback makes a missing key fail.
    const IniFile file = IniFile::FromBytes(ReadAll(path));
    QCOMPARE(file.ReadString(kCommonSection, "cbDHS2", ""), QStringLiteral("-1"));
    QCOMPARE(file.ReadString(kCommonSection, "cbSpeed", ""), QStringLiteral("-1"));
    QCOMPARE(file.ReadString(kCommonSection, "cbHSCount", ""), QStringLiteral("0"));
}

// The two own sections are found in any letter case, removed as a whole with their unknown keys,
// and written anew at the end. Comments, blank lines and the spacing in "z = 1" are kept
// elsewhere, but LF endings become CRLF.
void TestSettingsFile::save_keepsOtherSectionsAndMovesOwnAfterThem() {
    const QString path = m_dir->filePath("mixed.ini");
    WriteAll(path,
             "; written by hand\n"
             "[connect]\n"
             "ComPort=COM4\n"
             "Extra=kept nowhere\n"
             "[Other]\n"
             "k=v\n"
             "\n"
             "[FormCommon]\n"
             "unknown=1\n"
             "[Last]\n"
             "z = 1\n");

    QVERIFY(!SaveSettings(path, "COM1", DeviceSettings::Defaults()));

    QCOMPARE(ReadAll(path),
             "; written by hand\r\n"
             "[Other]\r\n"
             "k=v\r\n"
             "\r\n"
             "[Last]\r\n"
             "z = 1\r\n"
             "\r\n" +
                 kDefaultsFile);
}

// Each row sets up another obstacle to the save. The test body then makes the same demands of all:
// an error with path and reason, and an untouched folder.
void TestSettingsFile::save_failure_leavesPreviousFileAndNamesIt_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("a folder stands where the file should be") << "folder";
    QTest::newRow("the folder's parent is a regular file") << "parent";
    QTest::newRow("the disk refuses the new contents") << "size limit";
    QTest::newRow("a named pipe stands where the file should be") << "fifo";
    QTest::newRow("the old file is too big to keep its other sections") << "huge";
    QTest::newRow("the old file is write-protected") << "read-only";
}

void TestSettingsFile::save_failure_leavesPreviousFileAndNamesIt() {
    QFETCH(QString, how);
    QString path = m_dir->filePath("settings.ini");
    const QByteArray previous = "[Other]\r\nk=v\r\n[Connect]\r\nComPort=COM5\r\n";
    std::unique_ptr<FileSizeLimit> limit;
    if (how == "folder") {
        // The subfolder keeps the folder from being empty, so it could not be replaced by way of a
        // simple directory removal either.
        QVERIFY(QDir(m_dir->path()).mkpath("settings.ini/inside"));
    } else if (how == "parent") {
        WriteAll(m_dir->filePath("plain"), "x");
        // The path leads through a regular file, so no file can be created there, whatever the
        // permissions are.
        path = m_dir->filePath("plain/settings.ini");
    } else if (how == "fifo") {
        QVERIFY(files::MakeFifo(path));
    } else if (how == "huge") {
        // The filler alone reaches the read limit, and the 39 bytes of previous push the file over
        // it. Its other sections cannot be read, so saving would lose them.
        QVERIFY(WriteAll(path, previous + QByteArray(kMaxReadBytes, ';')));
    } else if (how == "read-only") {
        QVERIFY(WriteAll(path, previous));
        // Replacing a file by renaming needs write permission for the folder, not for the file.
        // The save therefore has to respect the protection of the old file itself.
        QVERIFY(files::SetMode(path, 0444));
    } else {
        WriteAll(path, previous);
        // previous has 39 bytes, so the limit is 55. The new contents keep the [Other] section and
        // add all the settings keys, which does not fit, so writing fails partway.
        limit = std::make_unique<FileSizeLimit>(previous.size() + 16);
    }
    // Taken after the setup and with hidden entries, so a temporary file with a leading dot would
    // be noticed too.
    const QStringList before = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden);
    const QString state = files::StateOf(path);

    const std::optional<FileError> error = SaveSettings(path, "COM1", DeviceSettings::Defaults());
    // Lifted right after the save, before the checks, so that the test's own output does not fall
    // under the limit.
    limit.reset();

    QVERIFY(error.has_value());
    QCOMPARE(error->path, path);
    QVERIFY(!error->reason.isEmpty());
    // No half-written file and no temporary file left behind.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden), before);
    QCOMPARE(files::StateOf(path), state);
}

void TestSettingsFile::save_intoUtf16File_keepsItsEncodingAndOtherSections() {
    const QString path = m_dir->filePath("unicode.ini");
    const QString text = QStringLiteral("[Заметки]\r\nобъект=Склад №2\r\n");
    // FF FE is the byte order mark of little-endian UTF-16. utf16() gives units in the machine's
    // own order, so the bytes match the mark on a little-endian machine. Each unit takes two
    // bytes, hence size times two.
    QByteArray bytes("\xFF\xFE");
    bytes += QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QVERIFY(WriteAll(path, bytes));

    QVERIFY(!SaveSettings(path, "COM3", FarFromDefaults()));

    const QByteArray saved = ReadAll(path);
    QVERIFY(saved.startsWith("\xFF\xFE"));
    QCOMPARE(saved.size() % 2, 0);
    // Skips the two bytes of the mark and halves the rest, since fromUtf16 counts units and not
    // bytes.
    const QString decoded = QString::fromUtf16(
        reinterpret_cast<const char16_t*>(saved.constData() + 2), (saved.size() - 2) / 2);
    // The foreign section has to come first and unchanged, with its Cyrillic letters and the sign
    // №, and the own sections after it in the same encoding.
    QVERIFY2(decoded.startsWith(text), qPrintable(decoded));
    QVERIFY(decoded.contains(QStringLiteral("[Connect]\r\nComPort=COM3\r\n")));
    QString port;
    DeviceSettings loaded;
    QVERIFY(!LoadSettings(path, port, loaded));
    QCOMPARE(port, QStringLiteral("COM3"));
    QVERIFY(loaded == FarFromDefaults());
}

void TestSettingsFile::load_refused_leavesPortAndSettings_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");
    QTest::newRow("named pipe") << "fifo"
                                << "не является обычным файлом";
    // The filler is 17 << 20, or 17825792 bytes, above the limit of 16777216. The valid settings
    // stand in front of it, so a loader that read just the beginning would wrongly succeed.
    QTest::newRow("17 MiB") << "huge"
                            << "файл больше 16 МиБ";
    QTest::newRow("folder") << "folder"
                            << "это папка";
}

void TestSettingsFile::load_refused_leavesPortAndSettings() {
    QFETCH(QString, how);
    QFETCH(QString, reason);
    const QString path = m_dir->filePath("source.ini");
    if (how == "fifo") QVERIFY(files::MakeFifo(path));
    if (how == "huge") QVERIFY(WriteAll(path, kDefaultsFile + QByteArray(17 << 20, ';')));
    if (how == "folder") QVERIFY(QDir().mkpath(path));

    // These values have to outlast the refused load. A loader that cleared its targets before
    // finding the error would fail the checks below.
    QString port = "COM9";
    DeviceSettings set = FarFromDefaults();
    const std::optional<FileError> error = LoadSettings(path, port, set);

    QVERIFY(error.has_value());
    QCOMPARE(error->path, path);
    // Compares the beginning only, so the reason may go on with further detail.
    QVERIFY2(error->reason.startsWith(reason), qPrintable(error->reason));
    QCOMPARE(port, QStringLiteral("COM9"));
    QVERIFY(set == FarFromDefaults());
    QCOMPARE(SettingsLoadFailure(*error),
             QStringLiteral("Не удалось прочитать файл настроек %1: %2").arg(path, error->reason));
}

// The extension is recognised in any letter case and left as typed. Another extension is kept and
// .ini added after it, so set.txt becomes set.txt.ini; only the end of the name counts.
void TestSettingsFile::withIniExtension_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no extension") << "/tmp/set"
                                  << "/tmp/set.ini";
    QTest::newRow(".ini") << "/tmp/set.ini"
                          << "/tmp/set.ini";
    QTest::newRow(".Ini") << "/tmp/set.Ini"
                          << "/tmp/set.Ini";
    QTest::newRow(".INI") << "set.INI"
                          << "set.INI";
    QTest::newRow(".txt") << "/tmp/set.txt"
                          << "/tmp/set.txt.ini";
    QTest::newRow("ini without point") << "/tmp/setini"
                                       << "/tmp/setini.ini";
    QTest::newRow(".ini inside") << "/tmp/set.ini.bak"
                                 << "/tmp/set.ini.bak.ini";
}

void TestSettingsFile::withIniExtension() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(WithIniExtension(name), expected);
}

// No window is needed, so a QCoreApplication is enough. The moc output follows because the test
// class is defined in this source file.
QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
