// A settings write as the window and the command-line tool both make it: checked, encoded,
// then read back and compared with what was written; and the texts that go with it.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "settings/DeviceCodec.h"
#include "settings/SettingsEntries.h"
#include "settings/SettingsModel.h"

// "Ошибка считывания информации из прибора", in the program's language.
QString ReadErrorText();

struct WritePlan {
    QStringList missing;  // captions of the entries without a value: nothing may be sent
    DeviceStrings strings;
    bool ok() const { return missing.isEmpty(); }
    // "Не выбрано значение: …" naming them; empty when nothing is missing.
    QString refusal() const;
};

// A settings file that goes to modules nobody looks at first (ulvarn-cli write, the bench of
// modules): read as "Загрузить" reads it, onto the defaults. Refused, with the message naming
// the file and what is wrong, when the load rules refuse it, it holds no settings, or a key of
// "formCommon" is missing or unreadable: each would reach the module as its default (its port
// speed included).
struct UnseenFileLoad {
    DeviceSettings set = DeviceSettings::Defaults();
    QString port;   // "ComPort": only a window's next connection dialog would use it
    QString error;  // empty when the file was taken
    bool ok() const { return error.isEmpty(); }
};
UnseenFileLoad LoadUnseenSettings(const QString& path);

// The strings for the generation, unless an entry it carries has no value: such a field would
// shift the fields after it, and the module would store what it was never given.
WritePlan PlanWrite(const DeviceSettings& set, bool verBef33);

struct SettingsDifference {
    QString caption;
    QString written;
    QString read;
    EntryId id;
    bool operator==(const SettingsDifference&) const = default;
};

// Every entry of the generation whose read-back value is not the one written.
QList<SettingsDifference> CompareSettings(const DeviceSettings& written, const DeviceSettings& read,
                                          bool verBef33);
// "Считанные настройки отличаются от записанных:" and a line per difference.
QStringList DifferenceLines(const QList<SettingsDifference>& differences);
