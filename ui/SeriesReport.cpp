/*
 * Turns series records into semicolon-separated text and writes it out. For both reports a record
 * passes through SeriesReportCells and CsvLine on its way to bytes. SaveSeriesReport builds its
 * file anew from the whole list, while SeriesDayReport::Append reads the day's file, adds the new
 * rows and saves it whole under a lock file. Failures come back to the caller as a FileError.
 */
#include "ui/SeriesReport.h"

#include <QCoreApplication>
#include <QDir>
#include <QLockFile>

#include "settings/SettingsCaptions.h"
#include "settings/UserFolders.h"

namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";
constexpr char kLineEnd[] = "\r\n";
constexpr int kLockWaitMs = 5000;

bool NeedsQuotes(const QString& cell) {
    if (cell.isEmpty()) return false;
    if (cell.front().isSpace() || cell.back().isSpace()) return true;
    for (const QChar c : cell) {
        if (c == u';' || c == u'"' || c == u'\r' || c == u'\n') return true;
    }
    return false;
}

// Spreadsheets may take a cell that starts like this as a formula; a label such as "-17" is one.
bool LooksLikeFormula(const QString& cell) {
    return !cell.isEmpty() && (cell.front() == u'=' || cell.front() == u'+' ||
                               cell.front() == u'-' || cell.front() == u'@');
}

}  // namespace

QString SeriesCountsText(int done, int failed) {
    return QCoreApplication::translate("SeriesReport", "Успешно: %1, с ошибками: %2")
        .arg(done)
        .arg(failed);
}

QString SettingsBeforeText(const DeviceSettings& set, bool verBef33) {
    QStringList entries;
    for (const EntryText& entry : DescribeSettings(set, verBef33)) entries << EntryLine(entry);
    // The separator holds a semicolon, so CsvLine quotes a cell of two or more entries.
    return entries.join(QStringLiteral("; "));
}

QStringList SeriesReportHeader() {
    return {QCoreApplication::translate("SeriesReport", "Время"),
            QCoreApplication::translate("SeriesReport", "Адаптер"),
            QCoreApplication::translate("SeriesReport", "Метка"),
            QCoreApplication::translate("SeriesReport", "Версия прошивки"),
            QCoreApplication::translate("SeriesReport", "Настройки до"),
            QCoreApplication::translate("SeriesReport", "Результат"),
            QCoreApplication::translate("SeriesReport", "Причина"),
            QCoreApplication::translate("SeriesReport", "Резервная копия")};
}

// Same order as SeriesReportHeader; a column added to one must be added to the other.
QStringList SeriesReportCells(const SeriesRecord& record) {
    return {record.time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
            record.adapter,
            record.label,
            record.version,
            record.settingsBefore,
            SeriesSequence::OutcomeText(record.outcome),
            record.cause,
            QDir::toNativeSeparators(record.backup)};
}

QByteArray CsvLine(const QStringList& cells) {
    QStringList shown;
    for (QString cell : cells) {
        // The apostrophe goes first so that it lands inside the quotes: =a;"b" becomes '=a;"b" and
        // then "'=a;""b""".
        if (LooksLikeFormula(cell)) cell.prepend(u'\'');
        if (NeedsQuotes(cell)) cell = u'"' + cell.replace(u'"', QStringLiteral("\"\"")) + u'"';
        shown << cell;
    }
    return shown.join(u';').toUtf8();
}

QByteArray SeriesReportCsv(const QList<SeriesRecord>& records) {
    QByteArray bytes = kBom + CsvLine(SeriesReportHeader()) + kLineEnd;
    for (const SeriesRecord& record : records)
        bytes += CsvLine(SeriesReportCells(record)) + kLineEnd;
    return bytes;
}

std::optional<FileError> SaveSeriesReport(const QString& path, const QList<SeriesRecord>& records) {
    return SaveWholeFile(path, SeriesReportCsv(records));
}

QString SeriesDayReport::DefaultFolder() {
    const QString data = UserDataFolder();
    return data.isEmpty() ? QString() : data + QStringLiteral("/ulvarn/series");
}

SeriesDayReport::SeriesDayReport(QString folder) : m_folder(std::move(folder)) {}

QString SeriesDayReport::pathOf(const QDate& day) const {
    return m_folder + QStringLiteral("/series-") + day.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(".csv");
}

std::optional<FileError> SeriesDayReport::Append(const QList<SeriesRecord>& records) {
    // An empty folder has to stop here, as pathOf would otherwise give a path at the root.
    if (m_folder.isEmpty() || !QDir().mkpath(m_folder)) {
        return FileError{m_folder,
                         QCoreApplication::translate("SeriesReport", "папку не удалось создать"),
                         FileError::Kind::Folder};
    }
    std::optional<FileError> failed;
    for (qsizetype from = 0; from < records.size();) {
        // The records of one day, as they came; a bench at work past midnight has two.
        const QDate day = records[from].time.date();
        // Takes at least the record at from, so the outer loop moves on: records of 23:58, 23:59
        // and 00:01 give the runs 0 to 2 and 2 to 3.
        qsizetype to = from;
        while (to < records.size() && records[to].time.date() == day) ++to;
        const QString path = pathOf(day);
        // Held from the read to the save; without it, rows another process adds in between would
        // be overwritten. The lock is released at the end of each turn of the loop.
        QLockFile lock(path + QStringLiteral(".lock"));
        if (!lock.tryLock(kLockWaitMs)) {
            failed = FileError{path, QCoreApplication::translate(
                                         "SeriesReport", "файл отчёта занят другой программой")};
        } else {
            QByteArray bytes;
            // After a failed read nothing is saved, since a file of the new rows alone would
            // replace the old ones.
            if (std::optional<FileError> error = ReadWholeFile(path, bytes)) {
                failed = error;
            } else {
                if (bytes.isEmpty()) bytes = kBom + CsvLine(SeriesReportHeader()) + kLineEnd;
                // Keeps the first new row off a last line left without its end.
                if (!bytes.endsWith('\n')) bytes += kLineEnd;
                for (qsizetype i = from; i < to; ++i)
                    bytes += CsvLine(SeriesReportCells(records[i])) + kLineEnd;
                if (std::optional<FileError> error = SaveWholeFile(path, bytes)) failed = error;
            }
        }
        // A day that failed does not hold up the next; of several errors the last is returned.
        from = to;
    }
    return failed;
}
