// The history as a stored format: what it keeps at its bound whatever the clock and the zone
// did, what it leaves alone in its folder, names it can always make, and the names earlier
// builds wrote. The clock is handed in as each record's time; zones are set for this process
// only.
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "settings/IniFile.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsHistory.h"
#include "support/TestFiles.h"

namespace {

// 2024-10-27 00:30:00 UTC: 02:30 summer time in central Europe, half an hour before the clocks
// there turn back to 02:00.
constexpr qint64 kBase = 1729989000000;
constexpr qint64 kSecond = 1000;
constexpr qint64 kMinute = 60 * kSecond;

// POSIX zone rules, which need no zone database.
const QByteArray kUtc = "UTC0";
const QByteArray kMoscow = "MSK-3";
const QByteArray kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

void SetZone(const QByteArray& zone) {
    qputenv("TZ", zone);
    tzset();
}

// The time as the clock hands it to the history: local, in the zone of the moment.
QDateTime Clock(qint64 msecs) {
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime);
}

DeviceSettings Tagged(int tag) {
    DeviceSettings set = DeviceSettings::Defaults();
    set.HShCountCB.setIndex(tag);
    return set;
}

// Which record an entry is: the tag of its settings, or of its log's text.
int TagOf(const HistoryEntry& entry) {
    if (entry.event == HistoryEvent::Log) return ReadAll(entry.path).toInt();
    DeviceSettings set = DeviceSettings::Defaults();
    QString port;
    if (LoadSettings(entry.path, port, set)) return -1;
    return set.HShCountCB.index();
}

QStringList Ports(const QList<HistoryEntry>& entries) {
    QStringList ports;
    for (const HistoryEntry& entry : entries) ports << entry.port;
    return ports;
}

}  // namespace

class tst_settingshistory : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void bound_clockOrZoneTurnsBack_keepsJustWrittenAndNewestByTime_data();
    void bound_clockOrZoneTurnsBack_keepsJustWrittenAndNewestByTime();
    void bound_otherFilesInFolder_neitherCountedNorTouched();
    void longOrGarbledNames_recordKept_nameBounded_wholeTextInside_data();
    void longOrGarbledNames_recordKept_nameBounded_wholeTextInside();
    void longVersions_alikeAtStart_namesOfTheirOwn();
    void earlierBuildNames_listAsTheirEvents_prunedAsOurs();
    void oneMillisecond_distinctNames_inWritingOrder_data();
    void oneMillisecond_distinctNames_inWritingOrder();
    void label_keptInRecordAndListed_data();
    void label_keptInRecordAndListed();
    void oneHistory_manyRecords_boundHeldNewestKept();
    void severalThreads_recordAtOnce_everyNameOwnBoundHeldNewestKept();

private:
    QString folder() const { return m_dir->filePath(QStringLiteral("history")); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::optional<QByteArray> m_zone;
};

void tst_settingshistory::initTestCase() {
    if (qEnvironmentVariableIsSet("TZ")) m_zone = qgetenv("TZ");
}

void tst_settingshistory::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    SetZone(kUtc);
}

void tst_settingshistory::cleanup() {
    if (m_zone)
        qputenv("TZ", *m_zone);
    else
        qunsetenv("TZ");
    tzset();
    m_dir.reset();
}

void tst_settingshistory::bound_clockOrZoneTurnsBack_keepsJustWrittenAndNewestByTime_data() {
    QTest::addColumn<QByteArray>("zoneBefore");
    QTest::addColumn<QByteArray>("zoneAfter");
    QTest::addColumn<qint64>("after");  // the new record's time; the others at kBase + 0, 1, 2 s
    QTest::addColumn<QStringList>("listed");

    // The clock is wrong either way: the record just written stays, the oldest by time goes.
    QTest::newRow("clock set back a minute")
        << kUtc << kUtc << kBase - kMinute << QStringList{"old2", "old1", "new"};
    QTest::newRow("clock set back a year")
        << kUtc << kUtc << kBase - 365 * 24 * 60 * kMinute << QStringList{"old2", "old1", "new"};
    // The time goes on; only its local reading turns back.
    QTest::newRow("autumn hour") << kCentralEurope << kCentralEurope << kBase + 40 * kMinute
                                 << QStringList{"new", "old2", "old1"};
    QTest::newRow("zone west between runs")
        << kMoscow << kUtc << kBase + kMinute << QStringList{"new", "old2", "old1"};
}

void tst_settingshistory::bound_clockOrZoneTurnsBack_keepsJustWrittenAndNewestByTime() {
    QFETCH(QByteArray, zoneBefore);
    QFETCH(QByteArray, zoneAfter);
    QFETCH(qint64, after);
    QFETCH(QStringList, listed);
    constexpr int kLimit = 3;
    const QString version = QStringLiteral("VER 02.001.033");

    SetZone(zoneBefore);
    SettingsHistory history(folder(), kLimit);
    for (int i = 0; i < kLimit; ++i) {
        QVERIFY(!history.Record(HistoryEvent::Read, QStringLiteral("old%1").arg(i), version,
                                Tagged(i), Clock(kBase + i * kSecond)));
    }
    SetZone(zoneAfter);
    QVERIFY(!history.Record(HistoryEvent::Write, QStringLiteral("new"), version, Tagged(9),
                            Clock(after)));

    const QList<HistoryEntry> entries = history.List();
    QCOMPARE(Ports(entries), listed);
    QCOMPARE(QDir(folder()).entryList(QDir::Files).size(), kLimit);
    for (const HistoryEntry& entry : entries) {
        const qint64 recorded =
            entry.port == u"new" ? after : kBase + entry.port.mid(3).toInt() * kSecond;
        QCOMPARE(entry.time.toMSecsSinceEpoch(), recorded);
        QCOMPARE(TagOf(entry), entry.port == u"new" ? 9 : entry.port.mid(3).toInt());
    }
}

// An operator's own files in the folder are no records: the bound neither counts nor removes
// them, and the list does not show them.
void tst_settingshistory::bound_otherFilesInFolder_neitherCountedNorTouched() {
    constexpr int kLimit = 3;
    QVERIFY(QDir().mkpath(folder()));
    const QStringList foreign{
        "0-my-job.ini",
        "notes.txt",
        "20240101-000000-000_read_COM1_.ini.bak",
        "20240101-000000-000_reboot_COM1_.ini",
        "20241301-000000-000_read_COM1_.ini",
        "20240101-000000-000_read_COM1_.log",
        "20240101-000000-000_read_COM 1_.ini",
        "20240101-000000-000_read_COM1.ini",
        "20240101-000000-000_log_COM1_.LOG",
        "20240101-000000-000_read_com1_%2f_.ini",
    };
    for (const QString& name : foreign) {
        QVERIFY(WriteAll(folder() + u'/' + name, "[Connect]\r\nComPort=COM3\r\n" + name.toUtf8()));
    }

    SettingsHistory history(folder(), kLimit);
    for (int i = 0; i < kLimit + 2; ++i) {
        QVERIFY(!history.Record(HistoryEvent::Load, QStringLiteral("P%1").arg(i), QString(),
                                Tagged(i), Clock(kBase + i * kSecond)));
    }

    for (const QString& name : foreign) {
        QCOMPARE(ReadAll(folder() + u'/' + name), "[Connect]\r\nComPort=COM3\r\n" + name.toUtf8());
    }
    QCOMPARE(Ports(history.List()), (QStringList{"P4", "P3", "P2"}));
    QCOMPARE(QDir(folder()).entryList(QDir::Files).size(), foreign.size() + kLimit);
}

void tst_settingshistory::longOrGarbledNames_recordKept_nameBounded_wholeTextInside_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("version");

    const QString port = QStringLiteral("/dev/ttyUSB0");
    QTest::newRow("long version") << port << QStringLiteral("VER 02.001.033 ") + QString(300, u'A');
    QTest::newRow("long Cyrillic version")
        << port << QStringLiteral("Версия прошивки модуля ").repeated(8);
    QTest::newRow("garbled version")
        << port
        << QStringLiteral("V\x01R\t02=[x];_~%+\r\n\uFFFD\u00E9\U0001F600 ").repeated(12) +
               QString(QChar(0xD800));
    QTest::newRow("garbled, long port")
        << QStringLiteral("/dev/serial/by-path/") + QString(240, u'x')
        << QStringLiteral("V\x01\uFFFD");
}

// A long or garbled version never fails a record: its part of the name is cut, marked with a
// hash, and the settings record keeps it whole beside sections as a save writes them.
void tst_settingshistory::longOrGarbledNames_recordKept_nameBounded_wholeTextInside() {
    QFETCH(QString, port);
    QFETCH(QString, version);
    const DeviceSettings set = Tagged(6);
    SettingsHistory history(folder());

    const std::optional<FileError> error =
        history.Record(HistoryEvent::Read, port, version, set, Clock(kBase));
    QVERIFY2(!error, qPrintable(error ? error->reason : QString()));
    const std::optional<FileError> logError =
        history.RecordLog(port, version, "12\r\n", Clock(kBase + kSecond));
    QVERIFY2(!logError, qPrintable(logError ? logError->reason : QString()));

    const QList<HistoryEntry> entries = history.List();
    QCOMPARE(entries.size(), 2);
    for (const HistoryEntry& entry : entries)
        QVERIFY2(QFileInfo(entry.path).fileName().toUtf8().size() <= 128, qPrintable(entry.path));

    const HistoryEntry& record = entries[1];
    QCOMPARE(record.event, HistoryEvent::Read);
    // A lone surrogate has no UTF-8 form: it is kept as the replacement character.
    QCOMPARE(record.version, QString::fromUtf8(version.toUtf8()));
    QCOMPARE(record.port, port);
    QCOMPARE(TagOf(record), 6);
    // The sections a save writes lead the record byte for byte.
    const QString saved = m_dir->filePath(QStringLiteral("saved.ini"));
    QVERIFY(!SaveSettings(saved, port, set));
    QVERIFY(ReadAll(record.path).startsWith(ReadAll(saved)));

    // A log holds the module's answers as they came; its name keeps what fits.
    const HistoryEntry& log = entries[0];
    QCOMPARE(log.event, HistoryEvent::Log);
    QCOMPARE(ReadAll(log.path), "12\r\n");
    for (const auto& [shown, whole] :
         {std::pair{log.port, port}, std::pair{log.version, version}}) {
        const QString wholeText = QString::fromUtf8(whole.toUtf8());
        QVERIFY2(shown == wholeText || (shown.endsWith(u'…') && shown.size() > 1 &&
                                        wholeText.startsWith(shown.chopped(1))),
                 qPrintable(shown));
    }
}

// Two modules whose versions differ only past what a name keeps still have names and records
// of their own.
void tst_settingshistory::longVersions_alikeAtStart_namesOfTheirOwn() {
    const QString common = QStringLiteral("VER 02.001.033 ") + QString(200, u'B');
    SettingsHistory history(folder());
    QVERIFY(!history.Record(HistoryEvent::Read, "COM1", common + u'1', Tagged(1), Clock(kBase)));
    QVERIFY(!history.Record(HistoryEvent::Read, "COM1", common + u'2', Tagged(2), Clock(kBase)));

    const QList<HistoryEntry> entries = history.List();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].version, common + u'2');
    QCOMPARE(entries[1].version, common + u'1');
    const auto stem = [](const HistoryEntry& entry) {
        return QFileInfo(entry.path).completeBaseName().section(u'~', 0, 0);
    };
    QVERIFY2(stem(entries[0]) != stem(entries[1]), qPrintable(stem(entries[0])));
}

// The names as the release before UTC names wrote them, by hand: the local time of their
// writing, percent-encoded port and version, "~2" and on for more records of one name in one
// millisecond. They list as their events and times, fall in among new records by their time
// read in today's zone, and the bound prunes them as the history's own.
void tst_settingshistory::earlierBuildNames_listAsTheirEvents_prunedAsOurs() {
    struct Old {
        const char* name;
        HistoryEvent event;
        const char* port;
        const char* version;
        QDateTime time;  // local
    };
    const QDate day(2024, 3, 15);
    const Old old[] = {
        // Written in another zone at an hour that this zone's spring skips: read at the offset
        // before the clocks went forward.
        {"20240331-023000-000_read_COM1_VER%2002.001.046.ini", HistoryEvent::Read, "COM1",
         "VER 02.001.046", QDateTime(QDate(2024, 3, 31), QTime(3, 30))},
        {"20240315-150000-000_exit_COM%5F3%7E_.ini", HistoryEvent::Exit, "COM_3~", "",
         QDateTime(day, QTime(15, 0))},
        {"20240315-143000-500_load_COM1_.ini", HistoryEvent::Load, "COM1", "",
         QDateTime(day, QTime(14, 30, 0, 500))},
        {"20240315-142605-000_log_%2Fdev%2FttyUSB0_VER%2002.001.033.log", HistoryEvent::Log,
         "/dev/ttyUSB0", "VER 02.001.033", QDateTime(day, QTime(14, 26, 5))},
        {"20240315-142531-004_write_%2Fdev%2FttyUSB0_VER%2002.001.033~10.ini", HistoryEvent::Write,
         "/dev/ttyUSB0", "VER 02.001.033", QDateTime(day, QTime(14, 25, 31, 4))},
        {"20240315-142531-004_write_%2Fdev%2FttyUSB0_VER%2002.001.033~2.ini", HistoryEvent::Write,
         "/dev/ttyUSB0", "VER 02.001.033", QDateTime(day, QTime(14, 25, 31, 4))},
        {"20240315-142531-004_write_%2Fdev%2FttyUSB0_VER%2002.001.033.ini", HistoryEvent::Write,
         "/dev/ttyUSB0", "VER 02.001.033", QDateTime(day, QTime(14, 25, 31, 4))},
        {"20240315-142530-123_read_%2Fdev%2FttyUSB0_VER%2002.001.046.ini", HistoryEvent::Read,
         "/dev/ttyUSB0", "VER 02.001.046", QDateTime(day, QTime(14, 25, 30, 123))},
    };
    constexpr int kOld = int(std::size(old));
    SetZone(kCentralEurope);
    QVERIFY(QDir().mkpath(folder()));
    for (int i = 0; i < kOld; ++i) {
        const QString path = folder() + u'/' + QString::fromLatin1(old[i].name);
        if (old[i].event == HistoryEvent::Log)
            QVERIFY(WriteAll(path, QByteArray::number(i)));
        else
            QVERIFY(!SaveSettings(path, QString::fromUtf8(old[i].port), Tagged(i)));
    }

    SettingsHistory history(folder(), kOld);
    QList<HistoryEntry> entries = history.List();
    QCOMPARE(entries.size(), kOld);
    for (int i = 0; i < kOld; ++i) {
        QCOMPARE(QFileInfo(entries[i].path).fileName(), QString::fromLatin1(old[i].name));
        QCOMPARE(entries[i].event, old[i].event);
        QCOMPARE(entries[i].port, QString::fromUtf8(old[i].port));
        QCOMPARE(entries[i].version, QString::fromUtf8(old[i].version));
        QCOMPARE(entries[i].time, old[i].time);
        QCOMPARE(TagOf(entries[i]), i);
        QVERIFY(entries[i].label.isEmpty());
    }

    // Between the log and the writes by local time; the full folder gives up its oldest.
    const QDateTime between(day, QTime(14, 26));
    QVERIFY(!history.Record(HistoryEvent::Read, "new", "VER 02.001.046", Tagged(9), between));
    entries = history.List();
    QCOMPARE(entries.size(), kOld);
    QCOMPARE(entries[4].port, QStringLiteral("new"));
    QCOMPARE(entries[4].time, between);
    QCOMPARE(QFileInfo(entries.last().path).fileName(), QString::fromLatin1(old[kOld - 2].name));
    QVERIFY(!QFileInfo::exists(folder() + u'/' + QString::fromLatin1(old[kOld - 1].name)));
}

void tst_settingshistory::oneMillisecond_distinctNames_inWritingOrder_data() {
    QTest::addColumn<QList<int>>("events");  // HistoryEvent, in the order written
    QTest::addColumn<int>("limit");

    const auto read = int(HistoryEvent::Read);
    const auto log = int(HistoryEvent::Log);
    QList<int> reads(12, read);
    QTest::newRow("one event") << reads << SettingsHistory::kDefaultLimit;
    QTest::newRow("one event at the bound") << reads << 5;
    QTest::newRow("events mixed") << QList<int>{read,
                                                log,
                                                int(HistoryEvent::Write),
                                                log,
                                                int(HistoryEvent::Exit),
                                                int(HistoryEvent::Load)}
                                  << SettingsHistory::kDefaultLimit;
}

// The clock gives one millisecond to every record: each gets a name of its own, and they list
// and are pruned in the order they were written.
void tst_settingshistory::oneMillisecond_distinctNames_inWritingOrder() {
    QFETCH(QList<int>, events);
    QFETCH(int, limit);
    SettingsHistory history(folder(), limit);
    for (int i = 0; i < events.size(); ++i) {
        const auto event = HistoryEvent(events[i]);
        if (event == HistoryEvent::Log)
            QVERIFY(
                !history.RecordLog("COM1", "VER 02.001.033", QByteArray::number(i), Clock(kBase)));
        else
            QVERIFY(!history.Record(event, "COM1", "VER 02.001.033", Tagged(i), Clock(kBase)));
    }

    const QList<HistoryEntry> entries = history.List();
    const int kept = std::min<int>(limit, events.size());
    QCOMPARE(entries.size(), kept);
    QCOMPARE(QDir(folder()).entryList(QDir::Files).size(), kept);
    QList<int> tags;
    QList<int> expected;
    for (int i = 0; i < kept; ++i) {
        tags << TagOf(entries[i]);
        expected << int(events.size()) - 1 - i;
        QCOMPARE(entries[i].event, HistoryEvent(events[expected.last()]));
        QCOMPARE(entries[i].time.toMSecsSinceEpoch(), kBase);
    }
    QCOMPARE(tags, expected);
}

void tst_settingshistory::label_keptInRecordAndListed_data() {
    QTest::addColumn<QString>("label");
    QTest::newRow("none") << QString();
    QTest::newRow("number") << QStringLiteral("0017");
    QTest::newRow("object, quotes, separators")
        << QStringLiteral("Объект №5; корпус \"Б\" = 100%/a_b~c");
    QTest::newRow("longer than a name part") << QString(3 * SettingsHistory::kMaxNamePart, u'Я');
}

// A bench's backup names its module: the label goes into the record's own section, whole, and
// List() gives it; the record is still a settings file the load takes.
void tst_settingshistory::label_keptInRecordAndListed() {
    QFETCH(QString, label);
    SettingsHistory history(folder());
    QVERIFY(!history.Record(HistoryEvent::Read, "ttyUSB0", "VER 02.001.033", Tagged(3),
                            QDateTime::currentDateTime(), label));
    const QList<HistoryEntry> entries = history.List();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().label, label);
    QCOMPARE(entries.first().path, history.lastKept());
    QCOMPARE(TagOf(entries.first()), 3);
    IniFile file;
    QVERIFY(!file.Load(entries.first().path));
    QCOMPARE(file.ReadString("History", "Label", "none") == u"none", label.isEmpty());
}

// A bench keeps one history for its records and lists the folder only when it has changed:
// what it removes goes from what it knows too, so the bound holds record after record.
void tst_settingshistory::oneHistory_manyRecords_boundHeldNewestKept() {
    SettingsHistory history(folder(), 3);
    const QDateTime start(QDate(2024, 5, 31), QTime(12, 0));
    for (int i = 0; i < 7; ++i) {
        QVERIFY(!history.Record(HistoryEvent::Read, QStringLiteral("COM%1").arg(i), "", Tagged(i),
                                start.addSecs(i)));
        QCOMPARE(QDir(folder()).entryList(QDir::Files).size(), std::min(i + 1, 3));
    }
    QStringList ports;
    for (const HistoryEntry& entry : history.List()) ports << entry.port;
    QCOMPARE(ports, (QStringList{"COM6", "COM5", "COM4"}));
}

void tst_settingshistory::severalThreads_recordAtOnce_everyNameOwnBoundHeldNewestKept() {
    // A bench of modules: one history, each adapter's records on a thread of its own. Two
    // threads share a port, so their records of one millisecond want the same name.
    constexpr int kThreads = 8;
    constexpr int kEach = 30;
    constexpr int kLimit = 100;
    SettingsHistory history(folder(), kLimit);
    const QDateTime start(QDate(2024, 5, 31), QTime(12, 0));
    std::vector<QStringList> kept(kThreads);
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const QString port = QStringLiteral("COM%1").arg(std::max(t, 1));
            for (int i = 0; i < kEach; ++i) {
                QString path;
                if (history.Record(HistoryEvent::Backup, port, QStringLiteral("VER 02.001.033"),
                                   DeviceSettings::Defaults(), start.addMSecs(i),
                                   QStringLiteral("%1/%2").arg(t).arg(i), &path))
                    ++failures[t];
                kept[t] << path;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    QStringList paths;
    for (int t = 0; t < kThreads; ++t) {
        QCOMPARE(failures[t], 0);
        paths << kept[t];
    }
    QCOMPARE(QSet<QString>(paths.begin(), paths.end()).size(), kThreads * kEach);
    QCOMPARE(QDir(folder()).entryList(QDir::Files).size(), kLimit);
    const QList<HistoryEntry> listed = SettingsHistory(folder(), kLimit).List();
    QCOMPARE(listed.size(), kLimit);
    // The newest by time stay: of 240 records over 30 milliseconds, the last 12 of each
    // thread, and some of the millisecond before them.
    QSet<int> newestOf;
    for (const HistoryEntry& entry : listed) {
        const QStringList parts = entry.label.split(u'/');
        QCOMPARE(parts.size(), 2);
        QVERIFY2(parts[1].toInt() >= kEach - 1 - kLimit / kThreads, qPrintable(entry.label));
        if (parts[1].toInt() == kEach - 1) newestOf.insert(parts[0].toInt());
    }
    QCOMPARE(newestOf.size(), kThreads);
}

QTEST_GUILESS_MAIN(tst_settingshistory)
#include "tst_settingshistory.moc"
