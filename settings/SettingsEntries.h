// The entries of the parameter set, one row each: where the record keeps it, how the window
// names and captions it, which keys of a settings file and which places in the module's strings
// carry it. The codec, the settings files, the captions, the change marks and the command-line
// tool all walk this table; the counts and defaults are the record's own (SettingsModel.h).
#pragma once

#include <QString>
#include <QtGlobal>
#include <array>
#include <cstddef>
#include <iterator>
#include <span>

#include "device/LineSpeeds.h"
#include "settings/SettingsModel.h"

// In the window's order, which is also the order of the table.
enum class EntryId {
    HShCountCB,
    SpeedCB,
    RBlenHS,
    CBhs0,
    CBhs1,
    CBhs2,
    RBwaitHS,
    RBlenKO,
    RBwaitKO,
    RBzum,
    RBnum,
    RBup,
};

// The captions of an entry's choices by index: listed, or numbers.
struct ValueCaptions {
    std::array<const char*, 6> listed{};  // as shown; nullptr past the last
    bool translated = false;              // listed in the "SettingsCaptions" context
    std::span<const int> numbers{};       // else these numbers
    int first = 0;                        // else first + step × index
    int step = 0;
};

// A key of "formCommon" that holds one choice of a radio group.
struct ChoiceKey {
    const char* name = nullptr;
    int choice = 0;
};

struct FileKeys {
    int order = 0;  // the entry's place among those of "formCommon", from 1
    // A list's key; for a radio group a key per choice, %1 standing for the choice index + 1.
    const char* key = nullptr;
    std::array<ChoiceKey, 2> choices{};  // else a radio group's keys, in this order
};

enum class DeviceString { StrCom, StrHS, StrPar };

// Positions count from 1; 0 where a generation does not carry the entry. StrCom holds one
// entry, the whole string.
struct WirePlace {
    DeviceString string = DeviceString::StrPar;
    int older = 0;  // firmware older than 033
    int newer = 0;
};

struct SettingsEntry {
    EntryId id;
    const char* name;  // the control-name prefix: "RBlenKO" names RBlenKO0 … RBlenKO5
    RadioChoice DeviceSettings::*group = nullptr;  // a radio group
    ListIndex DeviceSettings::*list = nullptr;     // else a list of its own
    int toneList = -1;                             // else the list CBhs[toneList]
    // A list that also takes typed text, of which only an item's caption counts.
    bool typed = false;
    int offset = 0;  // what the module's strings and the settings files hold minus the index
    const char* caption = nullptr;  // in the "SettingsCaptions" context
    ValueCaptions values;
    FileKeys file;
    WirePlace wire;

    constexpr bool isGroup() const { return group != nullptr; }
    constexpr int position(bool verBef33) const { return verBef33 ? wire.older : wire.newer; }
    constexpr bool carriedBy(bool verBef33) const { return position(verBef33) > 0; }

    template <class Settings>
    constexpr auto& groupOf(Settings& set) const {
        return set.*group;
    }
    template <class Settings>
    constexpr auto& listOf(Settings& set) const {
        return list != nullptr ? set.*list : set.CBhs[static_cast<std::size_t>(toneList)];
    }
    // The choice or item index; -1 for none.
    constexpr int indexIn(const DeviceSettings& set) const {
        return isGroup() ? groupOf(set).choice() : listOf(set).index();
    }
    constexpr int count() const {
        constexpr DeviceSettings defaults = DeviceSettings::Defaults();
        return isGroup() ? groupOf(defaults).count() : listOf(defaults).count();
    }
};

inline constexpr SettingsEntry kSettingsEntries[] = {
    {.id = EntryId::HShCountCB,
     .name = "HShCountCB",
     .list = &DeviceSettings::HShCountCB,
     .offset = 1,  // the number of handshakes
     .caption = QT_TRANSLATE_NOOP("SettingsCaptions", "Количество Handshake"),
     .values = {.first = 1, .step = 1},
     .file = {.order = 11, .key = "cbHSCount"},
     .wire = {.string = DeviceString::StrPar, .older = 7, .newer = 6}},
    {.id = EntryId::SpeedCB,
     .name = "SpeedCB",
     .list = &DeviceSettings::SpeedCB,
     .caption = QT_TRANSLATE_NOOP("SettingsCaptions", "Скорость COM-порта"),
     .values = {.numbers = kLineSpeeds},
     .file = {.order = 12, .key = "cbSpeed"},
     .wire = {.string = DeviceString::StrCom, .older = 1, .newer = 1}},
    {.id = EntryId::RBlenHS,
     .name = "RBlenHS",
     .group = &DeviceSettings::RBlenHS,
     .caption = QT_TRANSLATE_NOOP("SettingsCaptions", "Длительность Handshake, мс"),
     .values = {.listed = {"80", "90", "100", "110"}},
     .file = {.order = 1, .key = "rbDHS%1"},
     .wire = {.string = DeviceString::StrPar, .older = 1, .newer = 0}},
    {.id = EntryId::CBhs0,
     .name = "CBhs0",
     .toneList = 0,
     .typed = true,
     .caption = QT_TRANSLATE_NOOP("SettingsCaptions", "Длительность тона 1400 Гц"),
     .values = {.first = 80, .step = 10},
     .file = {.order = 2, .key = "cbDHS1"},
     .wire = {.string = DeviceString::StrHS, .older = 0, .newer = 1}},
    {.id = EntryId::CBhs1,
     .name = "CBhs1",
     .toneList = 1,
     .typed = true,
     .caption = QT_TRANSLATE_NOOP("SettingsCaptions", "Длительность паузы между тонами"),
     .values = {.first = 80, .step = 10},
     .file = {.order = 3, .key = "cbDHS2"},
     .wire = {.string = DeviceString::StrHS, .older = 0, .newer = 2}},
    {.id = EntryId::CBhs2,
     .name = "CBhs2",
     .toneList = 2,
     .typed = true,
     .caption = QT_TRANSLATE_NOOP("SettingsCaptions", "Длительность тона 2300 Гц"),
     .values = {.first = 80, .step = 10},
     .file = {.order = 4, .key = "cbDHS3"},
     .wire = {.string = DeviceString::StrHS, .older = 0, .newer = 3}},
    {.id = EntryId::RBwaitHS,
     .name = "RBwaitHS",
     .group = &DeviceSettings::RBwaitHS,
     .caption = QT_TRANSLATE_NOOP("SettingsCaptions", "Длительность паузы перед Handshake, сек"),
     .values = {.listed = {"0", "0.5", "1", "2", "5", "10"}},  // a point, unlike RBlenKO
     .file = {.order = 8, .key = "rbDPHS%1"},
     .wire = {.string = DeviceString::StrPar, .older = 6, .newer = 5}},
    {.id = EntryId::RBlenKO,
     .name = "RBlenKO",
     .group = &DeviceSettings::RBlenKO,
     .caption = QT_TRANSLATE_NOOP("SettingsCaptions", "Длительность Kissoff, сек"),
     .values = {.listed = {"0,5", "1", "1,5", "2", "2,5", "3"}},
     .file = {.order = 5, .key = "rbDKO%1"},
     .wire = {.string = DeviceString::StrPar, .older = 2, .newer = 1}},
    {.id = EntryId::RBwaitKO,
     .name = "RBwaitKO",
     .group = &DeviceSettings::RBwaitKO,
     .caption = QT_TRANSLATE_NOOP("SettingsCaptions", "Длительность паузы перед Kissoff, мс"),
     .values = {.listed = {"0", "50", "100"}},
     .file = {.order = 10, .key = "rbDPKO%1"},
     .wire = {.string = DeviceString::StrPar, .older = 4, .newer = 3}},
    // "On" is choice 1 of each two-way group, written before "Off", choice 0.
    {.id = EntryId::RBzum,
     .name = "RBzum",
     .group = &DeviceSettings::RBzum,
     .caption = QT_TRANSLATE_NOOP("SettingsCaptions", "Внутренний зуммер"),
     .values = {.listed = {QT_TRANSLATE_NOOP("SettingsCaptions", "не включать"),
                           QT_TRANSLATE_NOOP("SettingsCaptions", "включать")},
                .translated = true},
     .file = {.order = 9, .choices = {{{"rbZOn", 1}, {"rbZOff", 0}}}},
     .wire = {.string = DeviceString::StrPar, .older = 8, .newer = 7}},
    {.id = EntryId::RBnum,
     .name = "RBnum",
     .group = &DeviceSettings::RBnum,
     .caption = QT_TRANSLATE_NOOP("SettingsCaptions", "Передача номеров телефонов на PCN"),
     .values = {.listed = {QT_TRANSLATE_NOOP("SettingsCaptions", "не передавать"),
                           QT_TRANSLATE_NOOP("SettingsCaptions", "передавать")},
                .translated = true},
     .file = {.order = 7, .choices = {{{"rbPCNOn", 1}, {"rbPCNOff", 0}}}},
     .wire = {.string = DeviceString::StrPar, .older = 3, .newer = 2}},
    // "rbTrOn" holds "нет".
    {.id = EntryId::RBup,
     .name = "RBup",
     .group = &DeviceSettings::RBup,
     .caption = QT_TRANSLATE_NOOP("SettingsCaptions",
                                  "Поднимать трубку при переполненной внутренней памяти"),
     .values = {.listed = {QT_TRANSLATE_NOOP("SettingsCaptions", "да"),
                           QT_TRANSLATE_NOOP("SettingsCaptions", "нет")},
                .translated = true},
     .file = {.order = 6, .choices = {{{"rbTrOn", 1}, {"rbTrOff", 0}}}},
     .wire = {.string = DeviceString::StrPar, .older = 5, .newer = 4}},
};

inline constexpr int kEntryCount = static_cast<int>(std::size(kSettingsEntries));

constexpr const SettingsEntry& EntryOf(EntryId id) {
    return kSettingsEntries[static_cast<std::size_t>(id)];
}

// "RBlenKO", "CBhs1", …
inline QString EntryName(EntryId id) {
    return QString::fromLatin1(EntryOf(id).name);
}

// A few entries in an order of their own.
struct EntrySequence {
    std::array<const SettingsEntry*, kEntryCount> entries{};
    int size = 0;

    constexpr auto begin() const { return entries.begin(); }
    constexpr auto end() const { return entries.begin() + size; }
};

// The entries of "formCommon" in the order of the file, which is also the reading order.
constexpr EntrySequence EntriesInFileOrder() {
    EntrySequence out;
    for (int order = 1; order <= kEntryCount; ++order) {
        for (const SettingsEntry& entry : kSettingsEntries) {
            if (entry.file.order == order)
                out.entries[static_cast<std::size_t>(out.size++)] = &entry;
        }
    }
    return out;
}

// The entries a string of the generation carries, in position order.
constexpr EntrySequence EntriesOfString(DeviceString string, bool verBef33) {
    EntrySequence out;
    for (int position = 1; position <= kEntryCount; ++position) {
        for (const SettingsEntry& entry : kSettingsEntries) {
            if (entry.wire.string == string && entry.position(verBef33) == position)
                out.entries[static_cast<std::size_t>(out.size++)] = &entry;
        }
    }
    return out;
}

// What the codec, the files and the captions rely on, checked as the table is compiled.
namespace entry_checks {

constexpr bool IdsAreTablePlaces() {
    for (int i = 0; i < kEntryCount; ++i) {
        if (kSettingsEntries[i].id != static_cast<EntryId>(i)) return false;
    }
    return true;
}

constexpr bool EachReachesOneValue() {
    for (const SettingsEntry& e : kSettingsEntries) {
        const int ways = (e.group != nullptr) + (e.list != nullptr) + (e.toneList >= 0);
        if (ways != 1 || (e.typed && e.isGroup())) return false;
    }
    return true;
}

constexpr bool CaptionsFitCounts() {
    for (const SettingsEntry& e : kSettingsEntries) {
        int listed = 0;
        while (listed < static_cast<int>(e.values.listed.size()) && e.values.listed[listed])
            ++listed;
        if (listed > 0) {
            if (listed != e.count()) return false;
        } else if (!e.values.numbers.empty()) {
            if (static_cast<int>(e.values.numbers.size()) != e.count()) return false;
        } else if (e.values.step == 0) {
            return false;
        }
    }
    return true;
}

// A list has its one key; a radio group a pattern, or a key for each of its choices.
constexpr bool FileKeysCoverChoices() {
    for (const SettingsEntry& e : kSettingsEntries) {
        const bool named = e.file.choices[0].name != nullptr;
        if (!e.isGroup()) {
            if (e.file.key == nullptr || named) return false;
        } else if (named) {
            if (e.file.key != nullptr || e.count() != 2) return false;
            const int first = e.file.choices[0].choice, second = e.file.choices[1].choice;
            if (first + second != 1 || first * second != 0) return false;
        } else if (e.file.key == nullptr) {
            return false;
        }
    }
    return EntriesInFileOrder().size == kEntryCount;
}

// Positions 1 … n once each; one character holds a group's digit or a list's hex digit.
constexpr bool PositionsFitStrings() {
    for (const bool verBef33 : {true, false}) {
        for (const DeviceString s :
             {DeviceString::StrCom, DeviceString::StrHS, DeviceString::StrPar}) {
            const EntrySequence carried = EntriesOfString(s, verBef33);
            int expected = 0;
            for (const SettingsEntry& e : kSettingsEntries) {
                if (e.wire.string == s && e.carriedBy(verBef33)) ++expected;
            }
            if (carried.size != expected) return false;
            for (int i = 0; i < carried.size; ++i) {
                const SettingsEntry& e = *carried.entries[static_cast<std::size_t>(i)];
                if (e.position(verBef33) != i + 1) return false;
                if (s == DeviceString::StrCom) {
                    if (e.isGroup() || carried.size != 1) return false;
                } else if (e.isGroup() ? e.count() > 10 : e.count() + e.offset > 16) {
                    return false;
                }
            }
        }
    }
    return true;
}

static_assert(IdsAreTablePlaces(), "an entry's id is its place in the table");
static_assert(EachReachesOneValue(), "an entry is one group or one list");
static_assert(CaptionsFitCounts(), "an entry's captions name each of its choices");
static_assert(FileKeysCoverChoices(), "every entry has its keys and its place in the file");
static_assert(PositionsFitStrings(), "the strings' positions run from 1 without a gap");

}  // namespace entry_checks
