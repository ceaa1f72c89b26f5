/*
 * Stores the port and the parameter set in INI sections and reads them back. One table,
 * CommonKeys, drives WriteSettings, ReadSettings and UnreadableCommonKeys, so names, order and
 * offsets agree in both directions. Each save first loads the existing file through LoadForSave,
 * changes sections in memory and then writes the result, which is how unrelated sections survive.
 * A load needs no target check and goes straight from IniFile to ReadSettings.
 */
#include "settings/SettingsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QList>

namespace {

// The lists of the parameter set, as the keys of the file name them.
enum class List { Tone0, Tone1, Tone2, HandshakeCount, Speed };

// A template so that a const set yields a const list for writing and a mutable set yields one that
// ReadSettings can change. The deduced return type requires the lists to be of one type.
template <class Settings>
auto& ListOf(Settings& set, List list) {
    switch (list) {
        case List::Tone0:
            return set.CBhs[0];
        case List::Tone1:
            return set.CBhs[1];
        case List::Tone2:
            return set.CBhs[2];
        case List::HandshakeCount:
            return set.HShCountCB;
        case List::Speed:
            // Speed leaves the switch for the return below, so the function returns a list on
            // every path.
            break;
    }
    return set.SpeedCB;
}

// One key of "formCommon", in the order of the file, which is also the reading order.
struct CommonKey {
    QString name;
    // When this is set, choice applies and list and offset are ignored; when it is null, it is the
    // other way round.
    RadioChoice DeviceSettings::*group = nullptr;  // a Boolean key of this group's choice
    int choice = 0;
    List list = List::Speed;  // else an integer key of this list
    // With offset 1, index 0 is written as 1, and 1 reads back as index 0. A missing key reads as
    // 0 and so passes -1 to setIndex.
    int offset = 0;           // what the file holds minus the list's index
};

// Key names count from 1 and choices from 0: "rbDHS%1" with count 4 gives rbDHS1 for choice 0 up
// to rbDHS4 for choice 3. The count must match the number of captions DescribeSettings has for the
// group, or some choices would be neither saved nor read.
void AddGroup(QList<CommonKey>& keys, const char* pattern, RadioChoice DeviceSettings::*group,
              int count) {
    for (int i = 0; i < count; ++i)
        keys.append({QString::fromLatin1(pattern).arg(i + 1), group, i});
}

void AddChoice(QList<CommonKey>& keys, const char* name, RadioChoice DeviceSettings::*group,
               int choice) {
    keys.append({QString::fromLatin1(name), group, choice});
}

// Built once and shared. The entries hold pointers to members, not to a particular set, so the
// same table serves any DeviceSettings.
const QList<CommonKey>& CommonKeys() {
    static const QList<CommonKey> keys = [] {
        QList<CommonKey> k;
        AddGroup(k, "rbDHS%1", &DeviceSettings::RBlenHS, 4);
        for (List tone : {List::Tone0, List::Tone1, List::Tone2}) {
            // Relies on Tone0 to Tone2 being the first enumerators, with values 0 to 2: Tone1
            // gives "cbDHS2", which holds CBhs[1].
            const int number = static_cast<int>(tone) + 1;
            k.append({QStringLiteral("cbDHS%1").arg(number), nullptr, 0, tone, 0});
        }
        AddGroup(k, "rbDKO%1", &DeviceSettings::RBlenKO, 6);
        // "On" is choice 1 of each two-way group ("нет" for RBup), "Off" choice 0.
        AddChoice(k, "rbTrOn", &DeviceSettings::RBup, 1);
        // Order matters when a file has both keys true: the later one wins, so rbTrOn and rbTrOff
        // together end at choice 0.
        AddChoice(k, "rbTrOff", &DeviceSettings::RBup, 0);
        AddChoice(k, "rbPCNOn", &DeviceSettings::RBnum, 1);
        AddChoice(k, "rbPCNOff", &DeviceSettings::RBnum, 0);
        AddGroup(k, "rbDPHS%1", &DeviceSettings::RBwaitHS, 6);
        AddChoice(k, "rbZOn", &DeviceSettings::RBzum, 1);
        AddChoice(k, "rbZOff", &DeviceSettings::RBzum, 0);
        AddGroup(k, "rbDPKO%1", &DeviceSettings::RBwaitKO, 3);
        // The number of handshakes, the list's index + 1.
        k.append({QStringLiteral("cbHSCount"), nullptr, 0, List::HandshakeCount, 1});
        // This key carries the set's own speed index. The "Speed" key of "Connect" is a fixed text
        // and has no tie to it.
        k.append({QStringLiteral("cbSpeed"), nullptr, 0, List::Speed, 0});
        return k;
    }();
    return keys;
}

}  // namespace

void WriteSettings(IniFile& file, const QString& port, const DeviceSettings& set) {
    const QString connect = QString::fromLatin1(kConnectSection);
    const QString common = QString::fromLatin1(kCommonSection);
    // Erasing the section also drops keys that the table does not know, which overwriting key by
    // key would leave behind.
    if (file.SectionHasKeys(connect)) file.EraseSection(connect);
    if (file.SectionHasKeys(common)) file.EraseSection(common);

    // Only ComPort varies; the other three are the same in every file, and ReadSettings does not
    // read them. An empty port is saved as the name that ReadSettings falls back on.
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
        // A group is spread over one Boolean key per choice: RBwaitKO at choice 1 makes rbDPKO1
        // false, rbDPKO2 true and rbDPKO3 false. A group with no choice writes all of them false
        // and so reads back with none.
        if (key.group != nullptr)
            values.append({key.name, IniFile::BoolText((set.*key.group).isChosen(key.choice))});
        else
            values.append({key.name, QString::number(ListOf(set, key.list).index() + key.offset)});
    }
    file.WriteStrings(common, values);
}

void ReadSettings(const IniFile& file, QString& port, DeviceSettings& set) {
    const QString common = QString::fromLatin1(kCommonSection);
    port = file.ReadString(QString::fromLatin1(kConnectSection), QStringLiteral("ComPort"),
                           QStringLiteral("COM1"));
    // False values are passed on too, so that a choice set held before the read is cleared when
    // its key is false or missing.
    for (const CommonKey& key : CommonKeys()) {
        if (key.group != nullptr) {
            (set.*key.group).setChosen(key.choice, file.ReadBool(common, key.name, false));
        } else {
            const long long value = file.ReadInteger(common, key.name, 0);
            ListOf(set, key.list).setIndex(value - key.offset);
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

std::optional<FileError> CheckSettingsSave(const QString& path, SaveTarget* target) {
    SaveTarget checked;
    IniFile file;
    if (std::optional<FileError> error = LoadForSave(path, file, checked)) return error;
    // Copied only after both checks pass, so a refusal leaves the caller's target unchanged.
    if (target != nullptr) *target = checked;
    return std::nullopt;
}

std::optional<FileError> LoadSettings(const QString& path, QString& port, DeviceSettings& set) {
    IniFile file;
    // Must come before ReadSettings, which changes port and set as it goes.
    if (std::optional<FileError> error = file.Load(path)) return error;
    ReadSettings(file, port, set);
    return std::nullopt;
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
