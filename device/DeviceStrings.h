// The module's three parameter strings as the worker carries them: StrCom (the module's COM
// speed), StrPar (the main parameters) and StrHS (handshake tone timing, newer firmware only).
// What they hold is the settings' encoding; the worker sends and stores them unchanged.
#pragma once

#include <QString>

struct DeviceStrings {
    QString StrCom;
    QString StrPar;
    QString StrHS;  // empty for the older firmware, which has none

    bool operator==(const DeviceStrings&) const = default;
};
