// Port naming and the per-thread open error: the parts that do not depend on the platform.
#include "device/COMUtils.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "device/COMUtilsInternal.h"

namespace {

// Each worker opens its own port, so the error of one must not show up on another thread.
thread_local PortError lastError;

bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// 1 when a is after b, -1 when before, 0 when they share a place.
int CompareNumbers(bool aOk, int a, bool bOk, int b) {
    if (aOk != bOk) return aOk ? -1 : 1;
    if (!aOk || a == b) return 0;
    return a < b ? -1 : 1;
}

}  // namespace

int PortNumber(const std::string& name, bool* ok) {
    if (ok) *ok = false;
    auto it = std::find_if(name.begin(), name.end(), IsAsciiDigit);
    if (it == name.end()) return 0;
    std::int64_t value = 0;
    for (; it != name.end() && IsAsciiDigit(*it); ++it) {
        value = value * 10 + (*it - '0');
        // The run may be long, but leading zeros keep it in range; stop as soon as it is not.
        if (value > std::numeric_limits<std::int32_t>::max()) return 0;
    }
    if (ok) *ok = true;
    return static_cast<int>(value);
}

int ComparePortNames(const std::vector<std::string>& list, int i, int j) {
    bool aOk = false;
    bool bOk = false;
    const int a = PortNumber(list[static_cast<std::size_t>(i)], &aOk);
    const int b = PortNumber(list[static_cast<std::size_t>(j)], &bOk);
    return CompareNumbers(aOk, a, bOk, b);
}

PortError LastPortError() {
    return lastError;
}

void ReadPortText(PortHandle handle, std::string& text) {
    text.clear();
    std::vector<char> buffer(kPortReadBufferSize);
    const int got = ReadQueued(handle, buffer.data());
    if (got <= 0) return;
    std::replace(buffer.begin(), buffer.begin() + got, '\0', ' ');
    text.assign(buffer.data(), static_cast<std::size_t>(got));
}

int WritePortText(PortHandle handle, const std::string& text) {
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return 0;
    return WritePortBytes(handle, text.data(), static_cast<int>(text.size()));
}

namespace comutils_internal {

void SetLastPortError(PortError error) {
    lastError = std::move(error);
}

void NoteUnsentOutput(int code, const std::string& systemWords, long long sent, long long count,
                      long long elapsedMs) {
    PortError error;
    error.kind = PortErrorKind::Other;
    error.code = code;
    const std::string ms = std::to_string(elapsedMs) + " мс";
    if (count > 0) {
        error.reason = systemWords + ": за " + ms + " передано " + std::to_string(sent) + " из " +
                       std::to_string(count) +
                       " байт, другая сторона не принимает данные (управление потоком?)";
    } else {
        error.reason = systemWords + ": при закрытии отброшено " + std::to_string(sent) +
                       " байт, которые линия не приняла за " + ms;
    }
    lastError = std::move(error);
}

void SortPortNames(std::vector<std::string>& names) {
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    struct Keyed {
        bool ok;
        int number;
        std::string name;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(names.size());
    for (auto& name : names) {
        bool ok = false;
        const int number = PortNumber(name, &ok);
        keyed.push_back({ok, number, std::move(name)});
    }
    // Alphabetical among equals, so the list does not reshuffle between two looks.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return CompareNumbers(a.ok, a.number, b.ok, b.number) < 0;
    });
    names.clear();
    for (auto& k : keyed) names.push_back(std::move(k.name));
}

}  // namespace comutils_internal
