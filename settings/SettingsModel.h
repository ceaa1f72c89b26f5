// The module's parameter set as a plain record, the home of each entry's count of choices and
// default. The settings controls of the main window show it; the device strings and the
// settings files carry it as choice indexes (SettingsEntries.h says where).
#pragma once

#include <array>

#include "device/LineSpeeds.h"

// A radio group: at most one choice, or none.
class RadioChoice {
public:
    constexpr RadioChoice(int count, int choice) : m_count(count) { choose(choice); }

    constexpr int count() const { return m_count; }
    constexpr int choice() const { return m_choice; }  // -1: no choice
    constexpr bool hasChoice() const { return m_choice >= 0; }
    constexpr bool isChosen(int index) const { return hasChoice() && m_choice == index; }

    // Makes index the group's only choice; an index the group does not have is ignored.
    constexpr void choose(int index) {
        if (index >= 0 && index < m_count) m_choice = index;
    }
    // Removes the choice only when it is index.
    constexpr void unchoose(int index) {
        if (isChosen(index)) m_choice = -1;
    }
    constexpr void clear() { m_choice = -1; }
    // Chooses or un-chooses, as a Boolean of the settings file says.
    constexpr void setChosen(int index, bool chosen) {
        if (chosen)
            choose(index);
        else
            unchoose(index);
    }

    constexpr bool operator==(const RadioChoice&) const = default;

private:
    int m_count;
    int m_choice = -1;
};

// A pick list: an item index, or -1 for none.
class ListIndex {
public:
    constexpr ListIndex(int count, int index) : m_count(count) { setIndex(index); }

    constexpr int count() const { return m_count; }
    constexpr int index() const { return m_index; }
    constexpr bool hasItem() const { return m_index >= 0; }
    // An index outside the items leaves the list with none.
    constexpr void setIndex(long long index) {
        m_index = index >= 0 && index < m_count ? static_cast<int>(index) : -1;
    }

    constexpr bool operator==(const ListIndex&) const = default;

private:
    int m_count;
    int m_index = -1;
};

struct DeviceSettings {
    static constexpr int kHandshakeCounts = 15;  // items "1" … "15"
    static constexpr int kSpeeds = static_cast<int>(kLineSpeeds.size());
    static constexpr int kToneLengths = 16;  // CBhs items "80" … "230"

    ListIndex HShCountCB{kHandshakeCounts, 1};
    ListIndex SpeedCB{kSpeeds, 3};
    RadioChoice RBlenHS{4, 2};  // older firmware only
    std::array<ListIndex, 3> CBhs{ListIndex{kToneLengths, 2}, ListIndex{kToneLengths, 2},
                                  ListIndex{kToneLengths, 2}};  // newer firmware only
    RadioChoice RBwaitHS{6, 3};
    RadioChoice RBlenKO{6, 1};
    RadioChoice RBwaitKO{3, 2};
    RadioChoice RBzum{2, 1};
    RadioChoice RBnum{2, 0};
    RadioChoice RBup{2, 0};

    static constexpr DeviceSettings Defaults() { return {}; }

    bool operator==(const DeviceSettings&) const = default;
};
