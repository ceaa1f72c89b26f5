#include "settings/ChangeMarks.h"

#include "settings/SettingsExchange.h"

void ChangeMarks::setHeld(const DeviceSettings& held, bool verBef33) {
    m_held = held;
    m_verBef33 = verBef33;
}

ChangeMarks::Marks ChangeMarks::of(const DeviceSettings& shown) const {
    Marks marks;
    if (!m_held) return marks;
    for (const SettingsDifference& d : CompareSettings(shown, *m_held, m_verBef33)) {
        marks.held[static_cast<std::size_t>(d.id)] = d.read;
        ++marks.changed;
    }
    return marks;
}
