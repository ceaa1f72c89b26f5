// The parameter set as the main window shows it: each entry's Russian caption and the
// caption of its choice, in the window's order, for one firmware generation.
#pragma once

#include <QList>
#include <QString>

#include "settings/SettingsModel.h"

struct EntryText {
    QString caption;  // "Количество Handshake"
    QString value;    // "2"; kNoChoice when the entry has none

    bool operator==(const EntryText&) const = default;
};

inline constexpr char16_t kNoChoice[] = u"не выбрано";

// The entries the generation carries: RBlenHS on the older firmware, the CBhs lists on the
// newer one, the others on both.
QList<EntryText> DescribeSettings(const DeviceSettings& set, bool verBef33);

// "caption: value".
QString EntryLine(const EntryText& entry);
