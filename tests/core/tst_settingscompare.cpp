// Two parameter sets side by side, as the compare table and ulvarn-cli's diff show them: every
// entry of both generations by its caption, the values by theirs, the differing rows first;
// and the sides read from settings files and history records, or refused with the reason.
#include <sys/stat.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "settings/SettingsCompare.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsHistory.h"
#include "support/FarSettings.h"
#include "support/TestFiles.h"

namespace {

// Every entry of both generations, in the window's order.
const QStringList kWindowOrder{"HShCountCB", "SpeedCB", "RBlenHS",  "CBhs0", "CBhs1", "CBhs2",
                               "RBwaitHS",   "RBlenKO", "RBwaitKO", "RBzum", "RBnum", "RBup"};

// Builds a side in memory without touching the disk, so the path need not exist. The carried field
// stays at its default, under which both generations' entries are compared; a row built here has
// uncompared entries only when the other side is a module.
CompareSide FileLike(const DeviceSettings& set) {
    CompareSide side;
    side.source.kind = CompareSource::Kind::File;
    side.source.path = QStringLiteral("/x/job.ini");
    side.set = set;
    return side;
}

// Collects entry names in row order, so comparing the result with a list checks the sorting as
// well as the contents. Without a state the filter passes all rows; with one, the rows of that
// state keep their relative order.
QStringList Ids(const SettingsComparison& comparison, std::optional<CompareRow::State> state = {}) {
    QStringList ids;
    for (const CompareRow& row : comparison.rows)
        if (!state || row.state == *state) ids << EntryName(row.id);
    return ids;
}

// The pointer leads into comparison.rows, so it is valid only while the comparison lives and its
// rows are not changed. Null means that the entry has no row.
const CompareRow* RowOf(const SettingsComparison& comparison, EntryId id) {
    for (const CompareRow& row : comparison.rows)
        if (row.id == id) return &row;
    return nullptr;
}

}  // namespace

// QTest::addColumn and QFETCH carry values through Qt's metatype system, so both types are
// declared to it. The macro has to stand at global scope, outside the anonymous namespace above.
Q_DECLARE_METATYPE(CompareSide)
Q_DECLARE_METATYPE(CarriedEntries)

class tst_settingscompare : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after each data row, not once per test function,
    // so files and history records of one row are not there for the next.
    void init();
    void cleanup();

    void handMadePairs_differingFirstByCaption_data();
    void handMadePairs_differingFirstByCaption();
    void sides_readAsLoadReadsThem_generationOfModuleRecords_data();
    void sides_readAsLoadReadsThem_generationOfModuleRecords();
    void unreadableSide_refusedWithReason_data();
    void unreadableSide_refusedWithReason();
    void loadedOnto_keepsEntriesTheSideDoesNotCarry();

private:
    // Joins the name to the temporary folder and creates nothing. It dereferences m_dir, so it may
    // be called only between init() and cleanup().
    QString path(const QString& name) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

// A failed check here makes Qt Test skip the test function for that row, so the bodies can rely on
// an existing folder.
void tst_settingscompare::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Destroying the QTemporaryDir removes the folder with all its contents, including the pipe or
// subfolder a row has put there.
void tst_settingscompare::cleanup() {
    m_dir.reset();
}

// The expected order has three blocks: differing rows, then equal ones, then those not compared,
// each block in the window's order. Each row lists all twelve entries, so an entry lost or shown
// twice fails as well.
void tst_settingscompare::handMadePairs_differingFirstByCaption_data() {
    QTest::addColumn<CompareSide>("a");
    QTest::addColumn<CompareSide>("b");
    QTest::addColumn<QStringList>("order");  // the rows' entries, top to bottom
    QTest::addColumn<QStringList>("differing");
    QTest::addColumn<QStringList>("notCompared");
    // "caption: A → B" of the differing rows.
    QTest::addColumn<QStringList>("lines");

    // The base of the pairs below: a row copies it and changes a few entries, so that whatever
    // differs is known exactly.
    const DeviceSettings defaults = DeviceSettings::Defaults();
    QTest::newRow("same") << FileLike(defaults) << FileLike(defaults) << kWindowOrder
                          << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("far from defaults, same")
        << FileLike(FarFromDefaults()) << FileLike(FarFromDefaults()) << kWindowOrder
        << QStringList{} << QStringList{} << QStringList{};

    // Choice 0 of RBlenHS shows as 80 against the default 100. The entry moves from fourth place
    // to the top, and the other eleven keep their order behind it.
    DeviceSettings older = defaults;
    older.RBlenHS.choose(0);
    QTest::newRow("one older-generation entry differs")
        << FileLike(defaults) << FileLike(older)
        << QStringList{"RBlenHS",  "HShCountCB", "SpeedCB",  "CBhs0", "CBhs1", "CBhs2",
                       "RBwaitHS", "RBlenKO",    "RBwaitKO", "RBzum", "RBnum", "RBup"}
        << QStringList{"RBlenHS"} << QStringList{}
        << QStringList{"Длительность Handshake, мс: 100 → 80"};

    // Index 7 shows as 150 against the default 100. Only the middle one of the three CBhs entries
    // is changed, so a mix-up of their numbers would name the wrong row. This set is used again
    // below against an older module.
    DeviceSettings newer = defaults;
    newer.CBhs[1].setIndex(7);
    QTest::newRow("one newer-generation entry differs")
        << FileLike(defaults) << FileLike(newer)
        << QStringList{"CBhs1",    "HShCountCB", "SpeedCB",  "RBlenHS", "CBhs0", "CBhs2",
                       "RBwaitHS", "RBlenKO",    "RBwaitKO", "RBzum",   "RBnum", "RBup"}
        << QStringList{"CBhs1"} << QStringList{}
        << QStringList{"Длительность паузы между тонами: 100 → 150"};

    // Several, each by the caption the window gives it and in the window's order.
    DeviceSettings common = defaults;
    // The entries are set in another order than the window's, RBup first, while the expected rows
    // start with HShCountCB. The order therefore has to come from the window and not from the
    // changes. Index 9 of HShCountCB shows as 10, since the first item stands for 1.
    common.RBup.choose(1);
    common.HShCountCB.setIndex(9);
    common.RBzum.choose(0);
    common.RBwaitHS.choose(1);
    QTest::newRow("common entries differ, window's order")
        << FileLike(defaults) << FileLike(common)
        << QStringList{"HShCountCB", "RBwaitHS", "RBzum", "RBup",    "SpeedCB",  "RBlenHS",
                       "CBhs0",      "CBhs1",    "CBhs2", "RBlenKO", "RBwaitKO", "RBnum"}
        << QStringList{"HShCountCB", "RBwaitHS", "RBzum", "RBup"} << QStringList{}
        << QStringList{"Количество Handshake: 2 → 10",
                       "Длительность паузы перед Handshake, сек: 2 → 0.5",
                       "Внутренний зуммер: включать → не включать",
                       "Поднимать трубку при переполненной внутренней памяти: да → нет"};

    // What each module's firmware does not carry is shown, not compared: two modules that
    // hold the same in the entries both carry do not differ.
    DeviceSettings oldModule = defaults;
    // Choice 3 here against the default in newModule would be a difference if RBlenHS were
    // compared. The newer module does not carry it, so the row has to end up among those not
    // compared.
    oldModule.RBlenHS.choose(3);
    oldModule.CBhs[0].setIndex(0);  // not in its firmware: what a read leaves there
    DeviceSettings newModule = defaults;
    // Indexes 5, 6 and 7 are unlike anything in oldModule, so comparing one of these lists by
    // mistake would add a differing row. The expected differing list is empty although four
    // entries hold unlike values.
    newModule.CBhs = {ListIndex(16, 5), ListIndex(16, 6), ListIndex(16, 7)};
    QTest::newRow("older module against newer module")
        << ModuleSide("ttyUSB0", "VER 02.001.032", oldModule, true)
        << ModuleSide("ttyUSB1", "VER 02.001.033", newModule, false)
        << QStringList{"HShCountCB", "SpeedCB", "RBwaitHS", "RBlenKO", "RBwaitKO", "RBzum",
                       "RBnum",      "RBup",    "RBlenHS",  "CBhs0",   "CBhs1",    "CBhs2"}
        << QStringList{} << QStringList{"RBlenHS", "CBhs0", "CBhs1", "CBhs2"} << QStringList{};
    // The row above has already stored its own copy of the side, so changing newModule now affects
    // the next row only. RBnum is carried by both modules and therefore moves to the top, while
    // the four uncompared entries stay at the end.
    newModule.RBnum.choose(1);
    QTest::newRow("older module against newer module, a common entry differs")
        << ModuleSide("ttyUSB0", "VER 02.001.032", oldModule, true)
        << ModuleSide("ttyUSB1", "VER 02.001.033", newModule, false)
        << QStringList{"RBnum", "HShCountCB", "SpeedCB", "RBwaitHS", "RBlenKO", "RBwaitKO",
                       "RBzum", "RBup",       "RBlenHS", "CBhs0",    "CBhs1",   "CBhs2"}
        << QStringList{"RBnum"} << QStringList{"RBlenHS", "CBhs0", "CBhs1", "CBhs2"}
        << QStringList{"Передача номеров телефонов на PCN: не передавать → передавать"};
    // newer holds index 7 in CBhs[1] and the module's set the default, yet nothing differs,
    // because the older module carries none of the three lists. RBlenHS is compared here, since a
    // file holds it and so does an older module.
    QTest::newRow("file against older module: the tone lengths not compared")
        << FileLike(newer) << ModuleSide("ttyUSB0", "VER 02.001.032", defaults, true)
        << QStringList{"HShCountCB", "SpeedCB", "RBlenHS", "RBwaitHS", "RBlenKO", "RBwaitKO",
                       "RBzum",      "RBnum",   "RBup",    "CBhs0",    "CBhs1",   "CBhs2"}
        << QStringList{} << QStringList{"CBhs0", "CBhs1", "CBhs2"} << QStringList{};

    // A file may leave an entry without a choice; it differs from one with a choice only.
    DeviceSettings none = defaults;
    // A cleared radio group and a list index of -1 are the two forms of a missing choice. Both are
    // shown with the same words, "не выбрано".
    none.RBwaitKO.clear();
    none.SpeedCB.setIndex(-1);
    QTest::newRow("entries without a choice")
        << FileLike(none) << FileLike(defaults)
        << QStringList{"SpeedCB", "RBwaitKO", "HShCountCB", "RBlenHS", "CBhs0", "CBhs1",
                       "CBhs2",   "RBwaitHS", "RBlenKO",    "RBzum",   "RBnum", "RBup"}
        << QStringList{"SpeedCB", "RBwaitKO"} << QStringList{}
        << QStringList{"Скорость COM-порта: не выбрано → 19200",
                       "Длительность паузы перед Kissoff, мс: не выбрано → 100"};
    // Two missing choices count as equal, so no row differs and the window's order stays
    // unchanged.
    QTest::newRow("both without a choice") << FileLike(none) << FileLike(none) << kWindowOrder
                                           << QStringList{} << QStringList{} << QStringList{};
}

// Checks one pair from several angles: the order of all rows, the two filtered lists, the summary
// flag, the printed lines, and finally caption and value row by row.
void tst_settingscompare::handMadePairs_differingFirstByCaption() {
    QFETCH(CompareSide, a);
    QFETCH(CompareSide, b);
    QFETCH(QStringList, order);
    QFETCH(QStringList, differing);
    QFETCH(QStringList, notCompared);
    QFETCH(QStringList, lines);

    const SettingsComparison comparison = CompareSides(a, b);
    QCOMPARE(Ids(comparison), order);
    QCOMPARE(Ids(comparison, CompareRow::State::Differs), differing);
    QCOMPARE(Ids(comparison, CompareRow::State::NotCompared), notCompared);
    // same() looks at differing rows alone. Two modules of different generations are the same when
    // their common entries agree, even with four rows not compared.
    QCOMPARE(comparison.same(), differing.isEmpty());
    QCOMPARE(ComparisonLines(comparison), lines);
    // Each side's value as the window shows it, or the mark of an entry it does not carry.
    const QList<EntryText> shownA = DescribeAllEntries(a.set);
    // Walks over the entries of side A as the window describes them, so an entry without a row is
    // found too. RowOf gives null for it, and the check stops the test before the pointer is used.
    for (const EntryText& entry : shownA) {
        const CompareRow* row = RowOf(comparison, entry.id);
        QVERIFY(row);
        QCOMPARE(row->caption, entry.caption);
        // In a row not compared, side A may hold the mark instead of its value, so only the
        // caption is checked there. The loop below covers the mark.
        if (row->state != CompareRow::State::NotCompared) QCOMPARE(row->a, entry.value);
    }
    // One mark is enough: between an older and a newer module, the side that does carry the entry
    // can still show its value.
    for (const CompareRow& row : comparison.rows) {
        if (row.state == CompareRow::State::NotCompared)
            QVERIFY(row.a == NotCarriedText() || row.b == NotCarriedText());
    }
}

void tst_settingscompare::sides_readAsLoadReadsThem_generationOfModuleRecords_data() {
    // The event travels as int, since HistoryEvent is not declared as a metatype here; the test
    // body casts it back before recording.
    QTest::addColumn<int>("event");
    QTest::addColumn<QString>("version");
    QTest::addColumn<CarriedEntries>("carried");
    // The version decides the generation for records of a module's read or write: 02.001.032 gives
    // the older one, 02.001.046 the newer.
    QTest::newRow("read from an older module")
        << int(HistoryEvent::Read) << "VER 02.001.032" << CarriedEntries::Older;
    QTest::newRow("written to a newer module")
        << int(HistoryEvent::Write) << "VER 02.001.046" << CarriedEntries::Newer;
    // The window's own states hold every entry, whatever module was connected last.
    QTest::newRow("file load") << int(HistoryEvent::Load) << "VER 02.001.032"
                               << CarriedEntries::Both;
    QTest::newRow("exit") << int(HistoryEvent::Exit) << "VER 02.001.032" << CarriedEntries::Both;
    // Without a version there is nothing to tell the generation by, so the record counts as
    // carrying both and all its entries are compared.
    QTest::newRow("read, version unknown") << int(HistoryEvent::Read) << "" << CarriedEntries::Both;
}

// Sends the same set through a settings file and through the history, and expects it back
// unchanged from both. The file part does not depend on the data row; the columns concern the
// history part.
void tst_settingscompare::sides_readAsLoadReadsThem_generationOfModuleRecords() {
    QFETCH(int, event);
    QFETCH(QString, version);
    QFETCH(CarriedEntries, carried);

    const QString file = path("job.ini");
    // SaveSettings returns an optional error, so an empty result means success. The far set makes
    // an entry that was not read visible, because it would show a default instead.
    QVERIFY(!SaveSettings(file, QStringLiteral("COM7"), FarFromDefaults()));
    const SideLoad fromFile = LoadFileSide(file);
    QVERIFY2(fromFile.ok(), qPrintable(fromFile.error));
    QVERIFY(fromFile.side->set == FarFromDefaults());
    QCOMPARE(fromFile.side->filePort, QStringLiteral("COM7"));
    QCOMPARE(fromFile.side->carried, CarriedEntries::Both);
    QCOMPARE(fromFile.side->source.title(), QDir::toNativeSeparators(file));

    SettingsHistory history(path("history"));
    // The time has 10 milliseconds, while the short title expected below ends at the seconds.
    const QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 9, 10));
    // This record is dated a minute before the other and holds the defaults. Numbers 1 and 2
    // therefore give different sets, and a reversed numbering would fail.
    QVERIFY(!history.Record(HistoryEvent::Load, QStringLiteral("COM2"), QString(),
                            DeviceSettings::Defaults(), when.addSecs(-60)));
    QVERIFY(!history.Record(HistoryEvent(event), QStringLiteral("ttyUSB3"), version,
                            FarFromDefaults(), when));
    const QList<HistoryEntry> entries = history.List();
    // History numbers start at 1 with the newest record, so 1 has to be the one dated when, and 2
    // the file load a minute earlier.
    const SideLoad newest = HistorySideAt(entries, 1);
    QVERIFY2(newest.ok(), qPrintable(newest.error));
    QVERIFY(newest.side->set == FarFromDefaults());
    QCOMPARE(newest.side->carried, carried);
    QCOMPARE(newest.side->source.shortTitle(), QStringLiteral("2024.05.06 07:08:09"));
    QVERIFY2(newest.side->source.title().contains(QStringLiteral("ttyUSB3")),
             qPrintable(newest.side->source.title()));
    QVERIFY(HistorySideAt(entries, 2).side->set == DeviceSettings::Defaults());
}

// The first column selects what the test body prepares, the second is a part of the expected
// message. For history rows the number after the space is the one asked for.
void tst_settingscompare::unreadableSide_refusedWithReason_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing file") << "missing"
                                  << "Файл настроек не найден";
    QTest::newRow("folder") << "folder"
                            << "это папка";
    QTest::newRow("named pipe") << "pipe"
                                << "не является обычным файлом";
    // It would compare as every entry without a choice.
    QTest::newRow("no settings in it") << "port only"
                                       << "нет настроек (раздел formCommon)";
    // Numbers start at 1 and two records exist, so 0 and 3 lie just outside the range on either
    // side. The message gives the number asked for and the count.
    QTest::newRow("history number 0") << "history 0"
                                      << "В истории нет записи 0 (записей: 2)";
    QTest::newRow("history number past the newest") << "history 3"
                                                    << "В истории нет записи 3 (записей: 2)";
    // The log is recorded a second after the read, which makes it number 1. It takes a number like
    // any other record but holds no settings.
    QTest::newRow("exchange log record") << "history 1"
                                         << "протокол обмена, а не настройки";
}

void tst_settingscompare::unreadableSide_refusedWithReason() {
    QFETCH(QString, what);
    QFETCH(QString, reason);

    SideLoad load;
    if (what.startsWith(u"history")) {
        SettingsHistory history(path("history"));
        const QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 9));
        QVERIFY(!history.Record(HistoryEvent::Read, QStringLiteral("ttyUSB0"),
                                QStringLiteral("VER 02.001.033"), DeviceSettings::Defaults(),
                                when));
        // The log goes into the same history, so it is part of the count of 2 in the messages. Its
        // later time puts it before the settings record.
        QVERIFY(!history.RecordLog(QStringLiteral("ttyUSB0"), QStringLiteral("VER 02.001.033"),
                                   "00:00:00.000 #com<<-: +sp\r\n", when.addSecs(1)));
        // "history " is eight characters long, so mid(8) leaves the digits: "history 3" gives 3.
        load = HistorySideAt(history.List(), what.mid(8).toInt());
    } else {
        const QString file = path("x.ini");
        if (what == u"folder") QVERIFY(QDir().mkpath(file));
        // A plain blocking open of a pipe for reading waits until somebody opens it for writing. A
        // loader that opened it like a file would hang here instead of reporting the reason.
        if (what == u"pipe") QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        // The file can be read and is well formed, but has just the section with the port. The
        // refusal therefore has to come from its contents.
        if (what == u"port only") QVERIFY(WriteAll(file, "[Connect]\r\nComPort=COM3\r\n"));
        load = LoadFileSide(file);
        // When something exists at the path, the message has to name it in native form. For the
        // missing file only the reason is checked.
        if (what != u"missing")
            QVERIFY2(load.error.contains(QDir::toNativeSeparators(file)), qPrintable(load.error));
    }
    QVERIFY(!load.ok());
    QVERIFY2(load.error.contains(reason), qPrintable(load.error));
}

// A module's read says nothing of the other generation's entries: loading it leaves those of
// the window as they are.
void tst_settingscompare::loadedOnto_keepsEntriesTheSideDoesNotCarry() {
    // The window and the loaded side are far apart, so the result shows for each group of entries
    // which of the two it came from.
    const DeviceSettings window = FarFromDefaults();
    const DeviceSettings held = DeviceSettings::Defaults();

    DeviceSettings expected = held;
    expected.CBhs = window.CBhs;
    QVERIFY(LoadedOnto(ModuleSide("ttyUSB0", "VER 02.001.032", held, true), window) == expected);
    // Starts again from held, because expected still has the window's CBhs from the case before.
    // With a newer module it is RBlenHS that stays and CBhs that is replaced.
    expected = held;
    expected.RBlenHS = window.RBlenHS;
    QVERIFY(LoadedOnto(ModuleSide("ttyUSB0", "VER 02.001.033", held, false), window) == expected);
    // A file carries both generations, so nothing of the window's set remains.
    QVERIFY(LoadedOnto(FileLike(held), window) == held);
}

// Runs the tests under a QCoreApplication, without a display. The class is defined in a source
// file, so its moc output has to be included after it.
QTEST_GUILESS_MAIN(tst_settingscompare)
#include "tst_settingscompare.moc"
