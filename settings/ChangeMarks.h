// What the module holds, as last read or written, and which of the window's entries differ
// from it: the marks the window draws on each entry and the count it shows.
#pragma once

#include <QString>
#include <array>
#include <optional>

#include "settings/SettingsEntries.h"
#include "settings/SettingsModel.h"

class ChangeMarks {
public:
    // By EntryId: the module's value of each entry whose shown value differs from it, else
    // empty; and how many differ.
    struct Marks {
        std::array<QString, kEntryCount> held;
        int changed = 0;
    };

    void setHeld(const DeviceSettings& held, bool verBef33);
    // None until a module was read or written.
    const std::optional<DeviceSettings>& held() const { return m_held; }
    bool heldVerBef33() const { return m_verBef33; }

    // Only the entries of the held generation count; nothing differs before a module was read.
    Marks of(const DeviceSettings& shown) const;

private:
    std::optional<DeviceSettings> m_held;
    bool m_verBef33 = false;
};
