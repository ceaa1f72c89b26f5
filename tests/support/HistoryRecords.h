// What the history keeps of a module, as the tests read it back.
#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "settings/DeviceCodec.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsHistory.h"

// The history's records of one port, newest first; of one kind when given.
inline QList<HistoryEntry> HistoryOf(const QString& port,
                                     std::optional<HistoryEvent> kind = std::nullopt) {
    QList<HistoryEntry> entries = SettingsHistory().List();
    entries.removeIf([&](const HistoryEntry& entry) {
        return entry.port != port || (kind && entry.event != *kind);
    });
    return entries;
}

// The module's strings a settings file holds, in the generation's layout; none when the file
// does not load.
inline DeviceStrings StringsOfFile(const QString& path, bool verBef33) {
    DeviceSettings set = DeviceSettings::Defaults();
    QString port;
    if (LoadSettings(path, port, set)) return {};
    return EncodeSettings(set, verBef33);
}
