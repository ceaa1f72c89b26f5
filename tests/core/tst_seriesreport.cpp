// What a bench of modules keeps and refuses: the labels it counts on, the report's cells as
// spreadsheets with Russian regional settings read them, the day's report written whole with
// the lines of earlier runs kept, and the job files it refuses before any port opens.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "settings/SettingsFile.h"
#include "support/DefaultsFile.h"
#include "support/FarSettings.h"
#include "support/TestFiles.h"
#include "ui/SeriesJob.h"
#include "ui/SeriesLabels.h"
#include "ui/SeriesReport.h"

namespace {

// Gives a record in which just the label, the outcome and the cause vary. Two calls with the same
// arguments give equal records, so a test can build the expected report afresh and compare it byte
// for byte with the file on disk.
SeriesRecord RecordOf(const QString& label, SeriesSequence::Outcome outcome,
                      const QString& cause = {}) {
    SeriesRecord record;
    // The date decides which day's report the record goes into, here series-2024-05-31.csv, and
    // the time shows in the first cell as 31.05.2024 14:03:07.
    record.time = QDateTime(QDate(2024, 5, 31), QTime(14, 3, 7));
    record.adapter = QStringLiteral("ttyUSB0");
    record.label = label;
    record.version = QStringLiteral("VER 02.001.033");
    record.settingsBefore = SettingsBeforeText(DeviceSettings::Defaults(), false);
    record.outcome = outcome;
    record.cause = cause;
    // The "%20" belongs to the file name and has to reach the last cell unchanged.
    record.backup = QStringLiteral("/h/20240531-110307-000Z_read_ttyUSB0_VER%2002.001.033.ini");
    return record;
}

}  // namespace

// Qt Test pairs a test with its rows by name: the slot with "_data" at its end runs first and
// fills the table, then the test runs once per row. Rename both together, or QFETCH finds no
// columns.
class tst_seriesreport : public QObject {
    Q_OBJECT

private slots:
    void labels_countOnKeepingTextAndZeros_data();
    void labels_countOnKeepingTextAndZeros();
    void csvCell_quotedOrGuardedAsSpreadsheetsRead_data();
    void csvCell_quotedOrGuardedAsSpreadsheetsRead();
    void report_bomHeaderAndALinePerModule();
    void dayReport_eachModuleAppendedWhole_earlierRunsKept();
    void jobFile_incomplete_refusedNamingTheEntries_data();
    void jobFile_incomplete_refusedNamingTheEntries();
};

void tst_seriesreport::labels_countOnKeepingTextAndZeros_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("labels");  // the first three given
    QTest::newRow("number") << "17" << QStringList{"17", "18", "19"};
    // The number keeps its width of three while it fits: 098, 099, 100.
    QTest::newRow("zeros kept, a digit added when they run out")
        << "098" << QStringList{"098", "099", "100"};
    // The hyphen is text and not a minus sign, so the count goes up: 999, 1000, 1001.
    QTest::newRow("text before the number") << "A-999" << QStringList{"A-999", "A-1000", "A-1001"};
    // Just the digits at the end count: the 7 stays while 09 becomes 10 and then 11.
    QTest::newRow("object and number")
        << "Объект 7-09" << QStringList{"Объект 7-09", "Объект 7-10", "Объект 7-11"};
    QTest::newRow("no number: the same") << "склад" << QStringList{"склад", "склад", "склад"};
}

void tst_seriesreport::labels_countOnKeepingTextAndZeros() {
    QFETCH(QString, start);
    QFETCH(QStringList, labels);
    SeriesLabels counter(start);
    QStringList given;
    // The first take() gives the start label itself; each later one gives the next.
    for (int i = 0; i < 3; ++i) given << counter.take();
    QCOMPARE(given, labels);
    // Whether a label counts follows from the row: 17 and 18 differ, so Counts must be true, while
    // "склад" repeats and it must be false.
    QCOMPARE(SeriesLabels::Counts(start), labels[0] != labels[1]);
}

void tst_seriesreport::csvCell_quotedOrGuardedAsSpreadsheetsRead_data() {
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("plain") << "VER 02.001.033" << QByteArray("VER 02.001.033");
    QTest::newRow("empty") << "" << QByteArray("");
    QTest::newRow("Cyrillic, as UTF-8") << "Успешно" << QByteArray("Успешно");
    QTest::newRow("separator") << "a; b" << QByteArray("\"a; b\"");
    // The separator is a semicolon, so a decimal or listing comma can stand unquoted.
    QTest::newRow("comma needs nothing")
        << "Длительность Kissoff, сек: 1" << QByteArray("Длительность Kissoff, сек: 1");
    QTest::newRow("quotes doubled") << "say \"Б\"" << QByteArray("\"say \"\"Б\"\"\"");
    QTest::newRow("line end") << "a\r\nb" << QByteArray("\"a\r\nb\"");
    QTest::newRow("blanks at an end") << " 17" << QByteArray("\" 17\"");
    // The guard and the quoting add up: an apostrophe goes before the "=", the inner quotes are
    // doubled, and the whole cell, apostrophe included, is wrapped in quotes.
    QTest::newRow("formula from a module")
        << "=HYPERLINK(\"x\")" << QByteArray("\"'=HYPERLINK(\"\"x\"\")\"");
    // The apostrophe alone is enough here: a blank inside the text, unlike one at an end, calls
    // for no quotes.
    QTest::newRow("plus") << "+7 900" << QByteArray("'+7 900");
    QTest::newRow("minus") << "-1" << QByteArray("'-1");
    QTest::newRow("at") << "@SUM(A1)" << QByteArray("'@SUM(A1)");
}

void tst_seriesreport::csvCell_quotedOrGuardedAsSpreadsheetsRead() {
    QFETCH(QString, cell);
    QFETCH(QByteArray, written);
    // A line of one cell is that cell alone, with no separator or line end added.
    QCOMPARE(CsvLine({cell}), written);
    QCOMPARE(CsvLine({cell, QStringLiteral("x")}), written + ";x");
}

void tst_seriesreport::report_bomHeaderAndALinePerModule() {
    const QByteArray csv = SeriesReportCsv(
        {RecordOf("17", SeriesSequence::Outcome::Passed),
         RecordOf("18", SeriesSequence::Outcome::Failed,
                  "Запись настроек: Ошибка обмена с прибором — Прибор не отвечает")});
    QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
    // Skips the three bytes of the byte order mark. Splitting at "\n" leaves the "\r" on each
    // line, which is why the expected texts below end with it.
    const QList<QByteArray> lines = csv.mid(3).split('\n');
    QCOMPARE(lines.size(), 4);  // the last one empty, after the final line end
    QVERIFY(lines.last().isEmpty());
    QCOMPARE(lines[0], QByteArray("Время;Адаптер;Метка;Версия прошивки;Настройки до;Результат;"
                                  "Причина;Резервная копия\r"));
    // The settings are joined by "; ", which holds the separator, so this cell has to be quoted.
    QVERIFY(
        lines[1].startsWith("31.05.2024 14:03:07;ttyUSB0;17;VER 02.001.033;\"Количество "
                            "Handshake: 2; Скорость COM-порта: 19200; "));
    // The two semicolons after the outcome enclose the empty cause: a module that passed keeps the
    // column, so the backup stays in the eighth.
    QVERIFY(
        lines[1].endsWith(";Успешно;;/h/20240531-110307-000Z_read_ttyUSB0_VER%2002.001.033.ini\r"));
    QVERIFY(lines[2].contains(
        ";Ошибка;Запись настроек: Ошибка обмена с прибором — Прибор не отвечает;"));
}

// Each module's line goes in at once, the file written whole; another run of the same day adds
// to it, the header once.
void tst_seriesreport::dayReport_eachModuleAppendedWhole_earlierRunsKept() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Neither "data" nor "series" exists yet, so the first Append has to make both.
    const QString folder = dir.filePath("data/series");
    // What Append returns tests as false on success, hence the negation.
    QVERIFY(!SeriesDayReport(folder).Append({RecordOf("1", SeriesSequence::Outcome::Passed)}));
    // A second object stands for a later run: it can know of module 1 only from the file.
    SeriesDayReport later(folder);
    // Past midnight: the next day's line goes into a report of its own.
    SeriesRecord tomorrow = RecordOf("3", SeriesSequence::Outcome::Passed);
    tomorrow.time = tomorrow.time.addDays(1);
    // One call with records of two days: each goes by its own time, not by the day of the first.
    QVERIFY(!later.Append({RecordOf("2", SeriesSequence::Outcome::Stopped, "x"), tomorrow}));
    const QString path = later.pathOf(QDate(2024, 5, 31));
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("series-2024-05-31.csv"));
    const QByteArray bytes = ReadAll(path);
    // Two appends must give the same bytes as one report of both records, so a second byte order
    // mark or header would show here.
    QCOMPARE(bytes, SeriesReportCsv({RecordOf("1", SeriesSequence::Outcome::Passed),
                                     RecordOf("2", SeriesSequence::Outcome::Stopped, "x")}));
    QCOMPARE(ReadAll(later.pathOf(QDate(2024, 6, 1))), SeriesReportCsv({tomorrow}));
    // No lock left behind, nothing else made.
    QCOMPARE(QDir(folder).entryList(QDir::Files),
             (QStringList{"series-2024-05-31.csv", "series-2024-06-01.csv"}));
}

// Each bad file is the default one with a single entry changed. If the text to replace were not
// found, the copy would stay a good file and its row would fail as wrongly accepted.
void tst_seriesreport::jobFile_incomplete_refusedNamingTheEntries_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("refusal");  // empty: taken
    QByteArray noKissoff = kDefaultsFile;
    noKissoff.replace("rbDKO2=1", "rbDKO2=0");
    QByteArray noOlderHandshake = kDefaultsFile;
    noOlderHandshake.replace("rbDHS3=1", "rbDHS3=0");
    QByteArray cut = kDefaultsFile;
    // The line end goes too, so the key is missing altogether rather than left without a value.
    cut.replace("cbSpeed=3\r\n", "");
    QByteArray garbled = kDefaultsFile;
    garbled.replace("cbHSCount=2", "cbHSCount=два");

    QTest::newRow("defaults") << kDefaultsFile << QString();
    QTest::newRow("a group without a choice")
        << noKissoff << QStringLiteral("Не выбрано значение: Длительность Kissoff, сек");
    QTest::newRow("the older generation's entry without one")
        << noOlderHandshake << QStringLiteral("Не выбрано значение: Длительность Handshake, мс");
    QTest::newRow("a key missing")
        << cut << QStringLiteral("нет значений или они не читаются: cbSpeed");
    QTest::newRow("a value unreadable")
        << garbled << QStringLiteral("нет значений или они не читаются: cbHSCount");
    QTest::newRow("no settings") << QByteArray("[Connect]\r\nComPort=COM1\r\n")
                                 << QStringLiteral("нет настроек (раздел formCommon)");
}

void tst_seriesreport::jobFile_incomplete_refusedNamingTheEntries() {
    QFETCH(QByteArray, file);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    const QString path = dir.filePath("job.ini");
    QVERIFY(WriteAll(path, file));
    // The result holds either the settings or an error text; the settings are compared only when
    // ok() is true.
    const SeriesProfileLoad load = LoadSeriesProfile(path);
    if (refusal.isEmpty()) {
        QVERIFY2(load.ok(), qPrintable(load.error));
        QCOMPARE(load.set, DeviceSettings::Defaults());
    } else {
        QVERIFY(!load.ok());
        // Looks for the refusal within the error, so other words around it are allowed.
        QVERIFY2(load.error.contains(refusal), qPrintable(load.error));
    }
    // The window's own settings are checked the same way.
    QCOMPARE(CheckSeriesProfile(FarFromDefaults()), QString());
}

// Runs without a GUI application, so no display is needed. The moc include has to follow because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_seriesreport)
#include "tst_seriesreport.moc"
