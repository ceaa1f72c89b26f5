#include "settings/SettingsHistory.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <array>
#include <mutex>
#include <tuple>

#include "settings/IniFile.h"
#include "settings/SettingsFile.h"
#include "settings/UserFolders.h"

// A record's file name as the history reads it.
struct HistoryName {
    QString name;
    QDateTime time;  // as recorded
    qint64 utcMs = 0;
    int sequence = 1;  // 2, 3, … for the later records of one millisecond
    HistoryEvent event = HistoryEvent::Read;
    QString portPart;
    QString versionPart;
};

// The records as last listed, and the folder's time then: while the folder keeps that time,
// nobody else has added or removed a record, and a record made needs no new listing.
struct SettingsHistory::Listing {
    std::mutex lock;  // over everything here, and the owners' lastKept
    QList<HistoryName> own;
    QDateTime folderTime;
    bool valid = false;
    // Names chosen by saves still being written: taken, although no listing shows them yet.
    QSet<QString> saving;
};

namespace {

constexpr char kTimeFormat[] = "yyyyMMdd-HHmmss-zzz";
// A settings record's own section: its port and version whole, as a name may have had to cut
// them. The settings readers look at their sections only.
constexpr char kRecordSection[] = "History";
constexpr char kPortKey[] = "Port";
constexpr char kVersionKey[] = "Version";
constexpr char kLabelKey[] = "Label";
constexpr int kHashChars = 8;

struct EventName {
    HistoryEvent event;
    const char* name;     // in file names
    const char* caption;  // translated where shown
};

constexpr std::array<EventName, 6> kEvents{{
    {HistoryEvent::Read, "read", QT_TRANSLATE_NOOP("SettingsHistory", "Чтение из прибора")},
    {HistoryEvent::Write, "write", QT_TRANSLATE_NOOP("SettingsHistory", "Запись в прибор")},
    {HistoryEvent::Load, "load", QT_TRANSLATE_NOOP("SettingsHistory", "Загрузка файла")},
    {HistoryEvent::Exit, "exit", QT_TRANSLATE_NOOP("SettingsHistory", "Закрытие программы")},
    {HistoryEvent::Log, "log", QT_TRANSLATE_NOOP("SettingsHistory", "Протокол обмена")},
    {HistoryEvent::Backup, "backup", QT_TRANSLATE_NOOP("SettingsHistory", "Резервная копия")},
}};

const EventName& Named(HistoryEvent event) {
    for (const EventName& e : kEvents) {
        if (e.event == event) return e;
    }
    return kEvents.front();
}

QString Extension(HistoryEvent event) {
    return event == HistoryEvent::Log ? QStringLiteral(".log") : QStringLiteral(".ini");
}

// A port or version in a file name: anything but letters, digits, '.' and '-' percent-encoded,
// the separators '_' and '~' too, so the name reads back as it was.
QString Encode(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArray(), "_~"));
}

QString Decode(const QString& part) {
    return QUrl::fromPercentEncoding(part.toLatin1());
}

// Whole while it fits; else the whole characters that fit, '+' (encoded anywhere else) and a
// hash of the whole text, so two long versions alike at the start keep names of their own.
QString NamePart(const QString& text) {
    const QString whole = Encode(text);
    if (whole.size() <= SettingsHistory::kMaxNamePart) return whole;
    const qsizetype room = SettingsHistory::kMaxNamePart - 1 - kHashChars;
    QString cut;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2
                                                                                             : 1;
        const QString piece = Encode(text.mid(i, length));
        if (cut.size() + piece.size() > room) break;
        cut += piece;
        i += length;
    }
    const QByteArray hash = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    return cut + u'+' + QString::fromLatin1(hash.left(kHashChars / 2).toHex());
}

// Only names of exactly this shape are the history's; any other file in the folder is the
// user's, and is neither listed, counted nor removed. A time with "Z" is UTC; the names of
// earlier builds carry the local time of their writing without a zone.
std::optional<HistoryName> ParseName(const QString& name) {
    static const QRegularExpression shape(
        QStringLiteral("^([0-9]{8}-[0-9]{6}-[0-9]{3})(Z?)_(read|write|load|exit|log|backup)"
                       "_((?:[A-Za-z0-9.\\-]|%[0-9A-F]{2})*(?:\\+[0-9a-f]{8})?)"
                       "_((?:[A-Za-z0-9.\\-]|%[0-9A-F]{2})*(?:\\+[0-9a-f]{8})?)"
                       "(?:~([1-9][0-9]{0,8}))?(\\.ini|\\.log)$"));
    const QRegularExpressionMatch match = shape.match(name);
    if (!match.hasMatch()) return std::nullopt;
    HistoryName own;
    own.name = name;
    own.event = std::find_if(kEvents.begin(), kEvents.end(), [&](const EventName& e) {
                    return match.capturedView(3) == QLatin1String(e.name);
                })->event;
    if (match.capturedView(7) != Extension(own.event)) return std::nullopt;
    // The shape holds digits only here; taken as numbers, which a bench's many records a
    // minute would otherwise pay for in format parsing.
    const QStringView stamp = match.capturedView(1);
    const auto number = [&stamp](qsizetype from, qsizetype count) {
        int value = 0;
        for (qsizetype i = from; i < from + count; ++i) value = value * 10 + stamp[i].digitValue();
        return value;
    };
    const QDate date(number(0, 4), number(4, 2), number(6, 2));
    const QTime time(number(9, 2), number(11, 2), number(13, 2), number(16, 3));
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    own.time = QDateTime(date, time, match.capturedView(2).isEmpty() ? Qt::LocalTime : Qt::UTC);
    // A local time that today's zone skips (written in another zone) is read at the offset of
    // the day before, as though the clocks had not been put forward yet.
    if (!own.time.isValid()) {
        own.time = QDateTime(date, time, Qt::OffsetFromUTC,
                             QDateTime(date.addDays(-1), time, Qt::LocalTime).offsetFromUtc());
    }
    own.utcMs = own.time.toMSecsSinceEpoch();
    if (match.hasCaptured(6)) own.sequence = match.capturedView(6).toInt();
    own.portPart = match.captured(4);
    own.versionPart = match.captured(5);
    return own;
}

QList<HistoryName> HistoryNames(const QString& folder) {
    QList<HistoryName> own;
    for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::NoSort)) {
        if (std::optional<HistoryName> parsed = ParseName(name)) own.append(std::move(*parsed));
    }
    return own;
}

bool Older(const HistoryName& a, const HistoryName& b) {
    return std::tie(a.utcMs, a.sequence, a.name) < std::tie(b.utcMs, b.sequence, b.name);
}

// A name's part as the user reads it: a cut one whole from the record's own section when it
// holds the text the name was cut from, else what the name kept of it.
QString Shown(const QString& part, const IniFile* record, const char* key) {
    const qsizetype mark = part.indexOf(u'+');
    if (mark < 0) return Decode(part);
    if (record) {
        const QString whole = Decode(
            record->ReadString(QString::fromLatin1(kRecordSection), QString::fromLatin1(key), {}));
        if (NamePart(whole) == part) return whole;
    }
    return Decode(part.left(mark)) + u'…';
}

}  // namespace

QString SettingsHistory::DefaultFolder() {
    const QString data = UserDataFolder();
    return data.isEmpty() ? QString() : data + QStringLiteral("/ulvarn/history");
}

QString SettingsHistory::EventCaption(HistoryEvent event) {
    return QCoreApplication::translate("SettingsHistory", Named(event).caption);
}

QString SettingsHistory::EntryCaption(const HistoryEntry& entry) {
    const QString caption = EventCaption(entry.event);
    return entry.label.isEmpty() ? caption : caption + QStringLiteral(": ") + entry.label;
}

QString SettingsHistory::EventWord(HistoryEvent event) {
    return QString::fromLatin1(Named(event).name);
}

SettingsHistory::SettingsHistory(QString folder, int limit)
    : m_folder(std::move(folder)),
      m_limit(std::max(limit, 1)),
      m_listing(std::make_shared<Listing>()) {}

QList<HistoryName>& SettingsHistory::Listed() {
    // A folder that changes under saves of our own still being written is not listed again:
    // each adds its record itself once it is in place.
    if (!m_listing->saving.isEmpty() && m_listing->valid) return m_listing->own;
    const QDateTime folderTime = QFileInfo(m_folder).lastModified();
    if (!m_listing->valid || !folderTime.isValid() || folderTime != m_listing->folderTime) {
        m_listing->own = HistoryNames(m_folder);
        m_listing->valid = true;
    }
    return m_listing->own;
}

std::optional<FileError> SettingsHistory::Keep(HistoryEvent event, const QString& port,
                                               const QString& version, const QDateTime& when,
                                               const QByteArray& bytes, QString* path) {
    if (!QDir().mkpath(m_folder))
        return FileError{m_folder,
                         QCoreApplication::translate("SettingsHistory", "папку не удалось создать"),
                         FileError::Kind::Folder};

    // The name is chosen under the lock and the file written outside it, so saves from several
    // threads reach the disk together; the bound is kept under the lock again.
    QString name;
    {
        std::lock_guard lock(m_listing->lock);
        const QList<HistoryName>& own = Listed();
        // UTC, so a clock or zone that turns back between records does not reorder them; the
        // records of one millisecond follow each other by their numbers, whatever their events.
        const QDateTime utc = when.toUTC();
        int sequence = 1;
        for (const HistoryName& record : own) {
            if (record.utcMs == utc.toMSecsSinceEpoch())
                sequence = std::max(sequence, record.sequence + 1);
        }
        for (const QString& taken : std::as_const(m_listing->saving)) {
            const std::optional<HistoryName> record = ParseName(taken);
            if (record && record->utcMs == utc.toMSecsSinceEpoch())
                sequence = std::max(sequence, record->sequence + 1);
        }
        const QString base = utc.toString(QString::fromLatin1(kTimeFormat)) + QStringLiteral("Z_") +
                             QString::fromLatin1(Named(event).name) + u'_' + NamePart(port) + u'_' +
                             NamePart(version);
        for (;; ++sequence) {
            name = base + (sequence > 1 ? QStringLiteral("~%1").arg(sequence) : QString()) +
                   Extension(event);
            if (!m_listing->saving.contains(name) && !QFileInfo::exists(m_folder + u'/' + name))
                break;
        }
        m_listing->saving.insert(name);
    }

    const std::optional<FileError> error = SaveWholeFile(m_folder + u'/' + name, bytes);

    std::lock_guard lock(m_listing->lock);
    m_listing->saving.remove(name);
    if (error) {
        m_listing->valid = false;
        return error;
    }
    m_lastKept = m_folder + u'/' + name;
    if (path) *path = m_lastKept;

    // The listing from before the save still holds: the folder's change is this save's.
    QList<HistoryName>& own = m_listing->valid ? m_listing->own : Listed();
    // The one just kept is not among these, so it stays even when its clock says it is the
    // oldest.
    own.removeIf([&](const HistoryName& record) { return record.name == name; });
    const qsizetype excess = own.size() + 1 - m_limit;
    if (excess > 0) {
        std::partial_sort(own.begin(), own.begin() + excess, own.end(), Older);
        for (qsizetype i = 0; i < excess; ++i) QFile::remove(m_folder + u'/' + own[i].name);
        own.remove(0, excess);
    }
    if (std::optional<HistoryName> kept = ParseName(name)) own.append(std::move(*kept));
    if (m_listing->saving.isEmpty()) m_listing->folderTime = QFileInfo(m_folder).lastModified();
    return std::nullopt;
}

QString SettingsHistory::lastKept() const {
    std::lock_guard lock(m_listing->lock);
    return m_lastKept;
}

std::optional<FileError> SettingsHistory::Record(HistoryEvent event, const QString& port,
                                                 const QString& version, const DeviceSettings& set,
                                                 const QDateTime& when, const QString& label,
                                                 QString* path) {
    IniFile file;
    WriteSettings(file, port, set);
    // Percent-encoded as in the name: any text reads back whole, whatever the file's encoding.
    const QString section = QString::fromLatin1(kRecordSection);
    file.WriteString(section, QString::fromLatin1(kPortKey), Encode(port));
    file.WriteString(section, QString::fromLatin1(kVersionKey), Encode(version));
    if (!label.isEmpty()) file.WriteString(section, QString::fromLatin1(kLabelKey), Encode(label));
    return Keep(event, port, version, when, file.ToBytes(), path);
}

std::optional<FileError> SettingsHistory::RecordLog(const QString& port, const QString& version,
                                                    const QByteArray& logFile,
                                                    const QDateTime& when) {
    return Keep(HistoryEvent::Log, port, version, when, logFile);
}

QList<HistoryEntry> SettingsHistory::List() const {
    QList<HistoryName> own = HistoryNames(m_folder);
    std::sort(own.begin(), own.end(),
              [](const HistoryName& a, const HistoryName& b) { return Older(b, a); });
    QList<HistoryEntry> entries;
    entries.reserve(own.size());
    for (const HistoryName& record : own) {
        HistoryEntry entry;
        entry.path = m_folder + u'/' + record.name;
        entry.time = record.time.toLocalTime();
        entry.event = record.event;
        // A log is kept as the pane wrote it: the module's own answer in it holds its version.
        // A settings record's own section may say what it was kept for or name its module;
        // records of earlier builds have no label.
        std::optional<IniFile> file;
        if (record.event != HistoryEvent::Log) {
            file.emplace();
            if (file->Load(entry.path)) file.reset();
        }
        entry.port = Shown(record.portPart, file ? &*file : nullptr, kPortKey);
        entry.version = Shown(record.versionPart, file ? &*file : nullptr, kVersionKey);
        if (file)
            entry.label = Decode(file->ReadString(QString::fromLatin1(kRecordSection),
                                                  QString::fromLatin1(kLabelKey), {}));
        entries.append(entry);
    }
    return entries;
}
