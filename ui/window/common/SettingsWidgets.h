// The settings controls of the main window, by entry: the widget that captions each entry and
// the controls that show its value. The main window fills it (MainFormWidgets.h); the settings
// controller reads, shows and marks the entries through it.
#pragma once

#include <array>
#include <vector>

#include "settings/SettingsEntries.h"

class QComboBox;
class QRadioButton;
class QWidget;

struct EntryWidgets {
    QWidget* caption = nullptr;          // its label or group box
    QComboBox* list = nullptr;           // a list's control
    std::vector<QRadioButton*> buttons;  // a radio group's, by choice index
};

// By EntryId.
using SettingsWidgets = std::array<EntryWidgets, kEntryCount>;

inline const EntryWidgets& WidgetsOf(const SettingsWidgets& widgets, EntryId id) {
    return widgets[static_cast<std::size_t>(id)];
}
