// Nothing is ever lost: every settings read from a module, every write, every file load, the
// window's state at exit and the backups read before a module is changed wholesale (an upload)
// are kept as settings files (the format of "Сохранить"), and the exchange log of each
// connection beside them, in the user's data folder. One file a record,
// named by its time in UTC, event, port and module version; only the newest records are kept.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "settings/SafeFile.h"
#include "settings/SettingsModel.h"

enum class HistoryEvent { Read, Write, Load, Exit, Log, Backup };

struct HistoryEntry {
    QString path;
    QDateTime time;  // local time
    HistoryEvent event = HistoryEvent::Read;
    QString port;
    QString version;  // empty when no module was connected
    // The name a record was kept under: what a backup was kept for ("перед прошивкой"), or the
    // label a bench gave its module; empty for none.
    QString label;
};

struct HistoryName;

// Copies share what they last listed. Records may be kept from several threads at once.
class SettingsHistory {
public:
    static constexpr int kDefaultLimit = 1000;
    // The most a port or a version takes of a file name: a longer one is cut and marked with a
    // hash of the whole, which the settings record keeps inside.
    static constexpr int kMaxNamePart = 40;

    // The user's data folder's "ulvarn/history", shared by the window and the command-line tool.
    static QString DefaultFolder();
    // What the user is shown of an event: "Чтение из прибора", "Запись в прибор", …
    static QString EventCaption(HistoryEvent event);
    // The event's caption with the record's label: "Резервная копия: перед прошивкой".
    static QString EntryCaption(const HistoryEntry& entry);
    // The event's own word, the same in every language: "read", "write", "load", "exit", "log",
    // "backup", as record names hold it.
    static QString EventWord(HistoryEvent event);

    explicit SettingsHistory(QString folder = DefaultFolder(), int limit = kDefaultLimit);

    const QString& folder() const { return m_folder; }
    int limit() const { return m_limit; }

    // Keeps the settings as a settings file; the oldest records beyond the limit go, by the
    // time they were made, never the one just kept. Files of other names are left alone.
    // label: what the record is kept for or the module's label, read back with it; path (when
    // given) gets the record's file.
    std::optional<FileError> Record(HistoryEvent event, const QString& port, const QString& version,
                                    const DeviceSettings& set,
                                    const QDateTime& when = QDateTime::currentDateTime(),
                                    const QString& label = QString(), QString* path = nullptr);
    // Keeps one connection's exchange log, as the log pane's "Сохранить" writes it.
    std::optional<FileError> RecordLog(const QString& port, const QString& version,
                                       const QByteArray& logFile,
                                       const QDateTime& when = QDateTime::currentDateTime());

    // Every record, newest first.
    QList<HistoryEntry> List() const;

    // The file the last successful Record or RecordLog of this copy made; empty before one.
    QString lastKept() const;

private:
    struct Listing;

    // The own records, listed anew only when the folder has changed since the last look.
    QList<HistoryName>& Listed();
    std::optional<FileError> Keep(HistoryEvent event, const QString& port, const QString& version,
                                  const QDateTime& when, const QByteArray& bytes,
                                  QString* path = nullptr);

    QString m_folder;
    int m_limit;
    QString m_lastKept;
    std::shared_ptr<Listing> m_listing;
};
