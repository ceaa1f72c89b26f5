// The parameter set as the main window shows it: each entry's Russian caption and the
// caption of its choice, in the window's order, for one firmware generation. The command-line
// tool prints these, and the window names entries by them in its messages.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "settings/SettingsEntries.h"
#include "settings/SettingsModel.h"

struct EntryText {
    EntryId id;
    QString caption;  // "Количество Handshake"
    QString value;    // "2"; NoChoiceText() when the entry has none

    bool operator==(const EntryText&) const = default;
};

// "не выбрано", in the program's language.
QString NoChoiceText();

// The entry's caption, in the program's language.
QString EntryCaption(const SettingsEntry& entry);
// The caption of choice or item index, in the program's language; NoChoiceText() for any
// index the entry does not have.
QString ValueText(const SettingsEntry& entry, int index);
// The choice whose caption is exactly text; -1 when none is.
int IndexOfValueText(const SettingsEntry& entry, const QString& text);

// The entries the generation carries: RBlenHS on the older firmware, the CBhs lists on the
// newer one, the others on both.
QList<EntryText> DescribeSettings(const DeviceSettings& set, bool verBef33);

// "caption: value".
QString EntryLine(const EntryText& entry);

// The captions of the entries the generation carries that have no choice or no valid item:
// such a set must not be written, the module would store what the missing fields shift.
QStringList MissingEntries(const DeviceSettings& set, bool verBef33);
// "Не выбрано значение: …", naming them; empty when nothing is missing.
QString MissingEntriesMessage(const QStringList& captions);
