// Shared by the fuzz targets: a failed invariant aborts, so libFuzzer keeps the input.
#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "settings/SettingsModel.h"

[[noreturn]] inline void FuzzFail(const char* file, int line, const char* what,
                                  const QString& detail) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
    if (!detail.isEmpty()) std::fprintf(stderr, "  %s\n", detail.toUtf8().constData());
    std::abort();
}

#define FUZZ_CHECK(cond)                                             \
    do {                                                             \
        if (!(cond)) FuzzFail(__FILE__, __LINE__, #cond, QString()); \
    } while (0)
#define FUZZ_CHECK_MSG(cond, detail)                                \
    do {                                                            \
        if (!(cond)) FuzzFail(__FILE__, __LINE__, #cond, (detail)); \
    } while (0)

// FNV-1a: a stable source of arbitrary values derived from the whole input.
inline std::uint64_t InputHash(const std::uint8_t* data, std::size_t size) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
    return h;
}

// Whole integers as the module and the settings files write them, worked out apart from the
// program's reader: sign, then decimal digits or hex digits after "$", "x", "X" (or "0x",
// "0X" when allowed); hex is 32 bits two's complement, decimal must fit an int.
inline std::optional<int> ReferenceInteger(QStringView text, bool zeroXPrefix) {
    QStringView rest = text;
    bool negative = false;
    if (!rest.isEmpty() && (rest.front() == u'-' || rest.front() == u'+')) {
        negative = rest.front() == u'-';
        rest = rest.sliced(1);
    }
    int base = 10;
    if (!rest.isEmpty() && (rest.front() == u'$' || rest.front() == u'x' || rest.front() == u'X')) {
        base = 16;
        rest = rest.sliced(1);
    } else if (zeroXPrefix && rest.size() >= 2 && rest[0] == u'0' &&
               (rest[1] == u'x' || rest[1] == u'X')) {
        base = 16;
        rest = rest.sliced(2);
    }
    if (rest.isEmpty()) return std::nullopt;
    static constexpr std::u16string_view kDigits = u"0123456789abcdef";
    std::u16string significant;
    for (QChar c : rest) {
        char16_t u = c.unicode();
        if (u >= u'A' && u <= u'F') u = static_cast<char16_t>(u - u'A' + u'a');
        const std::size_t value = kDigits.find(u);
        if (value == std::u16string_view::npos || static_cast<int>(value) >= base)
            return std::nullopt;
        if (significant.empty() && value == 0) continue;
        significant += u;
    }
    if (significant.size() > (base == 16 ? 8u : 10u)) return std::nullopt;
    std::uint64_t magnitude = 0;
    for (char16_t u : significant) magnitude = magnitude * base + kDigits.find(u);
    if (base == 10 && magnitude > (negative ? 2147483648ull : 2147483647ull)) return std::nullopt;
    const auto bits = static_cast<std::uint32_t>(magnitude);
    return static_cast<int>(negative ? 0u - bits : bits);
}

// The radio groups and lists of the set, with the sizes the record must keep.
template <class Visit>
void ForEachEntry(DeviceSettings& set, Visit&& visit) {
    visit("HShCountCB", set.HShCountCB, DeviceSettings::kHandshakeCounts);
    visit("SpeedCB", set.SpeedCB, DeviceSettings::kSpeeds);
    visit("RBlenHS", set.RBlenHS, 4);
    for (ListIndex& list : set.CBhs) visit("CBhs", list, DeviceSettings::kToneLengths);
    visit("RBwaitHS", set.RBwaitHS, 6);
    visit("RBlenKO", set.RBlenKO, 6);
    visit("RBwaitKO", set.RBwaitKO, 3);
    visit("RBzum", set.RBzum, 2);
    visit("RBnum", set.RBnum, 2);
    visit("RBup", set.RBup, 2);
}

inline int StateOf(const RadioChoice& group) {
    return group.choice();
}
inline int StateOf(const ListIndex& list) {
    return list.index();
}

// Every group holds at most one choice of its own, every list -1 or one of its items.
inline void CheckValidSet(const DeviceSettings& set) {
    DeviceSettings copy = set;
    ForEachEntry(copy, [](const char* name, const auto& entry, int count) {
        FUZZ_CHECK_MSG(entry.count() == count, QString::fromLatin1(name));
        const int state = StateOf(entry);
        FUZZ_CHECK_MSG(state >= -1 && state < count,
                       QStringLiteral("%1 holds %2").arg(QString::fromLatin1(name)).arg(state));
    });
}

// A set whose every entry is drawn from bits (none included), to start a decode or a load.
inline DeviceSettings ScrambledSet(std::uint64_t bits) {
    DeviceSettings set;
    ForEachEntry(set, [&bits](const char*, auto& entry, int count) {
        bits = bits * 6364136223846793005ull + 1442695040888963407ull;
        const int state =
            static_cast<int>((bits >> 33) % static_cast<std::uint64_t>(count + 1)) - 1;
        if constexpr (std::is_same_v<std::decay_t<decltype(entry)>, RadioChoice>) {
            entry.clear();
            entry.choose(state);
        } else {
            entry.setIndex(state);
        }
    });
    return set;
}

// Every group without a choice, every list without an item.
inline DeviceSettings EmptySet() {
    DeviceSettings set;
    ForEachEntry(set, [](const char*, auto& entry, int) {
        if constexpr (std::is_same_v<std::decay_t<decltype(entry)>, RadioChoice>)
            entry.clear();
        else
            entry.setIndex(-1);
    });
    return set;
}

inline QString Describe(const DeviceSettings& set) {
    QString out;
    DeviceSettings copy = set;
    ForEachEntry(copy, [&out](const char* name, const auto& entry, int) {
        out += QStringLiteral("%1=%2 ").arg(QString::fromLatin1(name)).arg(StateOf(entry));
    });
    return out;
}
