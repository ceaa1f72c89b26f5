#include "settings/SettingsHistory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <array>

#include "settings/IniFile.h"
#include "settings/SettingsFile.h"
#include "settings/UserFolders.h"

namespace {

constexpr char kTimeFormat[] = "yyyyMMdd-HHmmss-zzz";

struct EventName {
    HistoryEvent event;
    const char* name;     // in file names
    const char* caption;  // translated where shown
};

constexpr std::array<EventName, 5> kEvents{{
    {HistoryEvent::Read, "read", QT_TRANSLATE_NOOP("SettingsHistory", "Чтение из прибора")},
    {HistoryEvent::Write, "write", QT_TRANSLATE_NOOP("SettingsHistory", "Запись в прибор")},
    {HistoryEvent::Load, "load", QT_TRANSLATE_NOOP("SettingsHistory", "Загрузка файла")},
    {HistoryEvent::Exit, "exit", QT_TRANSLATE_NOOP("SettingsHistory", "Закрытие программы")},
    {HistoryEvent::Log, "log", QT_TRANSLATE_NOOP("SettingsHistory", "Протокол обмена")},
}};

const EventName& Named(HistoryEvent event) {
    for (const EventName& e : kEvents) {
        if (e.event == event) return e;
    }
    return kEvents.front();
}

// A port or version in a file name: anything but letters, digits, '.' and '-' percent-encoded,
// the separator '_' too, so the name reads back as it was.
QString Encode(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArray(), "_~"));
}

QString Decode(const QString& part) {
    return QUrl::fromPercentEncoding(part.toLatin1());
}

}  // namespace

QString SettingsHistory::DefaultFolder() {
    const QString data = UserDataFolder();
    return data.isEmpty() ? QString() : data + QStringLiteral("/ulvarn/history");
}

QString SettingsHistory::EventCaption(HistoryEvent event) {
    return QCoreApplication::translate("SettingsHistory", Named(event).caption);
}

SettingsHistory::SettingsHistory(QString folder, int limit)
    : m_folder(std::move(folder)), m_limit(std::max(limit, 1)) {}

QString SettingsHistory::NameOf(const QDateTime& when, HistoryEvent event, const QString& port,
                                const QString& version, const char* suffix) const {
    const QString base = when.toString(QString::fromLatin1(kTimeFormat)) + u'_' +
                         QString::fromLatin1(Named(event).name) + u'_' + Encode(port) + u'_' +
                         Encode(version);
    // Two records in the same millisecond keep both.
    QString name = base + QString::fromLatin1(suffix);
    for (int n = 2; QFileInfo::exists(m_folder + u'/' + name); ++n)
        name = base + QStringLiteral("~%1").arg(n) + QString::fromLatin1(suffix);
    return name;
}

std::optional<FileError> SettingsHistory::Keep(const QString& name, const QByteArray& bytes) {
    if (!QDir().mkpath(m_folder))
        return FileError{m_folder,
                         QCoreApplication::translate("SettingsHistory", "папку не удалось создать"),
                         FileError::Kind::Folder};
    if (std::optional<FileError> error = SaveWholeFile(m_folder + u'/' + name, bytes)) return error;
    // The time leads each name, so the names' order is the records' order.
    QStringList names = QDir(m_folder).entryList({QStringLiteral("*.ini"), QStringLiteral("*.log")},
                                                 QDir::Files, QDir::Name);
    for (qsizetype i = 0; i + m_limit < names.size(); ++i)
        QFile::remove(m_folder + u'/' + names[i]);
    return std::nullopt;
}

std::optional<FileError> SettingsHistory::Record(HistoryEvent event, const QString& port,
                                                 const QString& version, const DeviceSettings& set,
                                                 const QDateTime& when) {
    IniFile file;
    WriteSettings(file, port, set);
    return Keep(NameOf(when, event, port, version, ".ini"), file.ToBytes());
}

std::optional<FileError> SettingsHistory::RecordLog(const QString& port, const QString& version,
                                                    const QByteArray& logFile,
                                                    const QDateTime& when) {
    return Keep(NameOf(when, HistoryEvent::Log, port, version, ".log"), logFile);
}

QList<HistoryEntry> SettingsHistory::List() const {
    QList<HistoryEntry> entries;
    const QStringList names =
        QDir(m_folder).entryList({QStringLiteral("*.ini"), QStringLiteral("*.log")}, QDir::Files,
                                 QDir::Name | QDir::Reversed);
    for (const QString& name : names) {
        const QString base = QFileInfo(name).completeBaseName();
        const QStringList parts = base.section(u'~', 0, 0).split(u'_');
        if (parts.size() != 4) continue;  // not one of ours
        HistoryEntry entry;
        entry.path = m_folder + u'/' + name;
        entry.time = QDateTime::fromString(parts[0], QString::fromLatin1(kTimeFormat));
        if (!entry.time.isValid()) continue;
        const auto known = std::find_if(kEvents.begin(), kEvents.end(), [&](const EventName& e) {
            return parts[1] == QLatin1String(e.name);
        });
        if (known == kEvents.end()) continue;
        entry.event = known->event;
        entry.port = Decode(parts[2]);
        entry.version = Decode(parts[3]);
        entries.append(entry);
    }
    return entries;
}
