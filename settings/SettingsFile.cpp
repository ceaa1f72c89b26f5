#include "settings/SettingsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QList>

#include "settings/SettingsEntries.h"

namespace {

// One key of "formCommon": a Boolean of one choice of a radio group, or a list's integer.
struct CommonKey {
    QString name;
    const SettingsEntry* entry;
    int choice = 0;
};

// In the order of the file, which is also the reading order.
const QList<CommonKey>& CommonKeys() {
    static const QList<CommonKey> keys = [] {
        QList<CommonKey> k;
        for (const SettingsEntry* entry : EntriesInFileOrder()) {
            if (!entry->isGroup()) {
                k.append({QString::fromLatin1(entry->file.key), entry});
            } else if (entry->file.key != nullptr) {
                for (int i = 0; i < entry->count(); ++i)
                    k.append({QString::fromLatin1(entry->file.key).arg(i + 1), entry, i});
            } else {
                for (const ChoiceKey& key : entry->file.choices)
                    k.append({QString::fromLatin1(key.name), entry, key.choice});
            }
        }
        return k;
    }();
    return keys;
}

}  // namespace

void WriteSettings(IniFile& file, const QString& port, const DeviceSettings& set) {
    const QString connect = QString::fromLatin1(kConnectSection);
    const QString common = QString::fromLatin1(kCommonSection);
    if (file.SectionHasKeys(connect)) file.EraseSection(connect);
    if (file.SectionHasKeys(common)) file.EraseSection(common);

    const IniFile::KeyValue link[] = {
        {QStringLiteral("ComPort"), port.isEmpty() ? QStringLiteral("COM1") : port},
        {QStringLiteral("Speed"), QStringLiteral("3")},
        {QStringLiteral("rb31"), QStringLiteral("0")},
        {QStringLiteral("rb32"), QStringLiteral("1")},
    };
    file.WriteStrings(connect, link);

    QList<IniFile::KeyValue> values;
    values.reserve(CommonKeys().size());
    for (const CommonKey& key : CommonKeys()) {
        const SettingsEntry& entry = *key.entry;
        if (entry.isGroup())
            values.append({key.name, IniFile::BoolText(entry.groupOf(set).isChosen(key.choice))});
        else
            values.append({key.name, QString::number(entry.listOf(set).index() + entry.offset)});
    }
    file.WriteStrings(common, values);
}

void ReadSettings(const IniFile& file, QString& port, DeviceSettings& set) {
    const QString common = QString::fromLatin1(kCommonSection);
    port = file.ReadString(QString::fromLatin1(kConnectSection), QStringLiteral("ComPort"),
                           QStringLiteral("COM1"));
    for (const CommonKey& key : CommonKeys()) {
        const SettingsEntry& entry = *key.entry;
        if (entry.isGroup()) {
            entry.groupOf(set).setChosen(key.choice, file.ReadBool(common, key.name, false));
        } else {
            const long long value = file.ReadInteger(common, key.name, 0);
            entry.listOf(set).setIndex(value - entry.offset);
        }
    }
}

namespace {

// The target checked and an existing file read into file. An existing file that cannot be
// read is not overwritten: its other sections would go.
std::optional<FileError> LoadForSave(const QString& path, IniFile& file, SaveTarget& target) {
    if (std::optional<FileError> error = CheckSaveTarget(path, &target)) return error;
    if (std::optional<FileError> error = file.Load(target.file)) {
        // The load used the path at the end of the links; the error must name the file as the
        // caller did.
        error->path = path;
        return error;
    }
    return std::nullopt;
}

// The language only when given: the user's own settings files never get one.
std::optional<FileError> Save(const QString& path, const QString& port, const DeviceSettings& set,
                              const QString& language) {
    SaveTarget target;
    IniFile file;
    if (std::optional<FileError> error = LoadForSave(path, file, target)) return error;
    WriteSettings(file, port, set);
    // Without a language, a "Language" section already in the file stays as it is, since
    // WriteSettings touches only its own two sections.
    if (!language.isEmpty()) {
        file.WriteString(QString::fromLatin1(kLanguageSection), QString::fromLatin1(kLanguageKey),
                         language);
    }
    // The first step that writes to disk: a refusal at any earlier one leaves the file untouched.
    return file.Save(path);
}

}  // namespace

std::optional<FileError> SaveSettings(const QString& path, const QString& port,
                                      const DeviceSettings& set) {
    return Save(path, port, set, QString());
}

std::optional<FileError> SaveCurrentIni(const QString& path, const QString& port,
                                        const DeviceSettings& set, const QString& language) {
    return Save(path, port, set, language);
}

std::optional<FileError> RememberLanguageName(const QString& path, const QString& language) {
    SaveTarget target;
    IniFile file;
    if (std::optional<FileError> error = LoadForSave(path, file, target)) return error;
    // A missing file is a success here, not an error, and none is created.
    if (!target.exists) return std::nullopt;
    file.WriteString(QString::fromLatin1(kLanguageSection), QString::fromLatin1(kLanguageKey),
                     language);
    return file.Save(path);
}

QString ReadLanguageName(const QString& path) {
    IniFile file;
    // A returned error means the read failed; it is dropped, so the caller sees the same empty
    // name as for a file without the key.
    if (file.Load(path)) return {};
    return file.ReadString(QString::fromLatin1(kLanguageSection), QString::fromLatin1(kLanguageKey),
                           QString());
}

std::optional<FileError> CheckSettingsSave(const QString& path, SaveTarget* target, IniFile* read) {
    SaveTarget checked;
    IniFile file;
    if (std::optional<FileError> error = LoadForSave(path, file, checked)) return error;
    if (target != nullptr) *target = checked;
    if (read != nullptr) *read = std::move(file);
    return std::nullopt;
}

std::optional<FileError> LoadSettings(const QString& path, QString& port, DeviceSettings& set) {
    IniFile file;
    // Must come before ReadSettings, which changes port and set as it goes.
    if (std::optional<FileError> error = file.Load(path)) return error;
    ReadSettings(file, port, set);
    return std::nullopt;
}

std::optional<FileError> LoadExistingSettings(const QString& path, QString& port,
                                              DeviceSettings& set) {
    // A link that leads nowhere is missing too.
    if (!QFileInfo::exists(path))
        return FileError{path, QCoreApplication::translate("SettingsFile", "файл не найден"),
                         FileError::Kind::Missing};
    return LoadSettings(path, port, set);
}

QString SettingsSaveFailure(const FileError& error) {
    // Both texts go into one arg call, so a file name containing "%2" is shown as it is.
    return QCoreApplication::translate("SettingsFile", "Не удалось сохранить файл настроек %1: %2")
        .arg(QDir::toNativeSeparators(error.path), error.reason);
}

QString SettingsLoadFailure(const FileError& error) {
    return QCoreApplication::translate("SettingsFile", "Не удалось прочитать файл настроек %1: %2")
        .arg(QDir::toNativeSeparators(error.path), error.reason);
}

// Covers the keys of both firmware generations, Boolean ones included, and returns them in the
// order of the file.
QStringList UnreadableCommonKeys(const IniFile& file) {
    const QString common = QString::fromLatin1(kCommonSection);
    QStringList keys;
    for (const CommonKey& key : CommonKeys()) {
        // ReadInteger with its default of 0 would hide a missing key, so the value is asked for
        // without a default.
        if (!file.ReadIntegerValue(common, key.name)) keys << key.name;
    }
    return keys;
}

QString WithIniExtension(const QString& name) {
    // "set.INI" is kept, "set.txt" becomes "set.txt.ini", and an empty name becomes ".ini".
    if (name.right(4).toUpper() == QStringLiteral(".INI")) return name;
    return name + QStringLiteral(".ini");
}
