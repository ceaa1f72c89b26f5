// The parameter set in the module's three strings, for both firmware generations:
// StrCom (the module's COM speed), StrPar (the main parameters; 8 characters on firmware
// older than 033, 7 on newer) and StrHS (handshake tone timing, newer firmware only).
#pragma once

#include <QString>

#include "device/DeviceStrings.h"
#include "settings/SettingsModel.h"

// Never fails: a group without a choice writes nothing (later fields move forward), a list
// without an item its own "none" form.
DeviceStrings EncodeSettings(const DeviceSettings& set, bool verBef33);

struct DecodeResult {
    enum class Step { None, StrCom, StrHS, StrPar };

    Step failedAt = Step::None;
    int position = 0;  // 1-based position in the failed string (0 for StrCom as a whole)
    QString string;    // the failed string as received

    bool ok() const { return failedAt == Step::None; }
    QString describe() const;  // for logs and test failures
};

// Applies the strings onto set, step by step: StrCom, then (newer firmware) StrHS, then
// StrPar. The first fault stops it; what was applied before stays, StrCom failing changes
// nothing. Characters beyond a layout are ignored.
DecodeResult DecodeSettings(const DeviceStrings& strings, bool verBef33, DeviceSettings& set);
