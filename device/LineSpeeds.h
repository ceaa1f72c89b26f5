// The line speeds the module runs at, in the order of the connection dialog's list and of the
// module's own speed setting: the index of a speed means the same in both.
#pragma once

#include <array>

inline constexpr std::array<int, 4> kLineSpeeds{1200, 2400, 9600, 19200};

// Firmware uploads run at this speed only.
inline constexpr int kFirmwareSpeed = 19200;

// The speed at an index of the dialog's list or of the module's setting, 0 … 3.
constexpr int LineSpeedAt(int index) {
    return kLineSpeeds.at(static_cast<std::size_t>(index));
}

// The index of baud in kLineSpeeds; -1 when the module does not run at it.
constexpr int LineSpeedIndex(int baud) {
    for (int i = 0; i < static_cast<int>(kLineSpeeds.size()); ++i) {
        if (kLineSpeeds[static_cast<std::size_t>(i)] == baud) return i;
    }
    return -1;
}

// The order in which a speed detection tries the speeds: the firmware speed, which modules
// are delivered with, first, then downwards.
inline constexpr std::array<int, 4> kDetectionOrder{19200, 9600, 2400, 1200};
