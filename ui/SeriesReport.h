// The report of a bench of modules: one line per module — when it ended, the adapter, the
// module's label, its firmware version, its settings before, the result and its cause, and
// where its backup was kept. The day's report is kept in the user's data folder, written whole
// after each module, so that nothing is lost when the program is killed; it is saved on request
// as CSV that LibreOffice and Excel open as a table with Russian regional settings: UTF-8 with a
// byte order mark, ";" between cells, CR LF, one header line, a cell quoted when it holds ";",
// a quote, a line end or blanks at its ends.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "settings/SafeFile.h"
#include "ui/SeriesSequence.h"

struct SeriesRecord {
    QDateTime time;  // when the module's course ended
    QString adapter;
    QString label;
    QString version;         // empty when the module never told it
    QString settingsBefore;  // "caption: value; …" of its generation; empty when not read
    SeriesSequence::Outcome outcome = SeriesSequence::Outcome::None;
    QString cause;   // empty for a module that passed
    QString backup;  // the history record of its settings before; empty when none was kept
};

// "Успешно: 3, с ошибками: 1": the modules that passed and those that did not.
QString SeriesCountsText(int done, int failed);

// The module's settings as the report shows them: the entries its generation carries.
QString SettingsBeforeText(const DeviceSettings& set, bool verBef33);

// The header cells, in the program's language.
QStringList SeriesReportHeader();
// A record's cells, in the header's order; the time as "31.05.2024 14:03:07".
QStringList SeriesReportCells(const SeriesRecord& record);

// One CSV line (without its line end). A cell that a spreadsheet would take for a formula
// (beginning with "=", "+", "-" or "@": a version a module sent, a typed label) gets a leading
// apostrophe, so that it is shown as text and never run.
QByteArray CsvLine(const QStringList& cells);
// The byte order mark, the header and a line per record.
QByteArray SeriesReportCsv(const QList<SeriesRecord>& records);

class SeriesDayReport {
public:
    // The user's data folder's "ulvarn/series", beside the history.
    static QString DefaultFolder();

    explicit SeriesDayReport(QString folder = DefaultFolder());

    const QString& folder() const { return m_folder; }
    // "series-2024-05-31.csv" in the folder.
    QString pathOf(const QDate& day) const;

    // Adds the records to their days' reports and writes each report whole. Programs that run
    // at once (the window, ulvarn-cli) take turns through a lock file beside it.
    std::optional<FileError> Append(const QList<SeriesRecord>& records);

private:
    QString m_folder;
};

// Writes the records whole as the CSV file path (a run's own report).
std::optional<FileError> SaveSeriesReport(const QString& path, const QList<SeriesRecord>& records);
