// Nothing is ever lost: every settings read from a module, every write, every file load and
// the window's state at exit are kept as settings files (the format of "Сохранить"), and the
// exchange log of each connection beside them, in the user's data folder. One file a record,
// named by its time, event, port and module version; only the newest records are kept.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "settings/SafeFile.h"
#include "settings/SettingsModel.h"

enum class HistoryEvent { Read, Write, Load, Exit, Log };

struct HistoryEntry {
    QString path;
    QDateTime time;
    HistoryEvent event = HistoryEvent::Read;
    QString port;
    QString version;  // empty when no module was connected
};

class SettingsHistory {
public:
    static constexpr int kDefaultLimit = 1000;

    // The user's data folder's "ulvarn/history", shared by the window and the command-line tool.
    static QString DefaultFolder();
    // What the user is shown of an event: "Чтение из прибора", "Запись в прибор", …
    static QString EventCaption(HistoryEvent event);

    explicit SettingsHistory(QString folder = DefaultFolder(), int limit = kDefaultLimit);

    const QString& folder() const { return m_folder; }
    int limit() const { return m_limit; }

    // Keeps the settings as a settings file; the oldest records beyond the limit go.
    std::optional<FileError> Record(HistoryEvent event, const QString& port, const QString& version,
                                    const DeviceSettings& set,
                                    const QDateTime& when = QDateTime::currentDateTime());
    // Keeps one connection's exchange log, as the log pane's "Сохранить" writes it.
    std::optional<FileError> RecordLog(const QString& port, const QString& version,
                                       const QByteArray& logFile,
                                       const QDateTime& when = QDateTime::currentDateTime());

    // Every record, newest first.
    QList<HistoryEntry> List() const;

private:
    std::optional<FileError> Keep(const QString& name, const QByteArray& bytes);
    QString NameOf(const QDateTime& when, HistoryEvent event, const QString& port,
                   const QString& version, const char* suffix) const;

    QString m_folder;
    int m_limit;
};
