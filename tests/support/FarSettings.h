// A parameter set that shows where each entry went.
#pragma once

#include "settings/SettingsModel.h"

// Every entry chosen, none at its default or at what a settings file without it reads as (no
// choice, a list's first item), and the three tone lengths apart: a save, a load, a write to
// the module or a read back that drops, keeps or swaps an entry shows. In the module's
// strings: StrCom "1", StrHS "1F7", StrPar "041115C0" (older) or "41115C0" (newer).
inline DeviceSettings FarFromDefaults() {
    DeviceSettings s;
    s.HShCountCB.setIndex(11);
    s.SpeedCB.setIndex(1);
    s.RBlenHS.choose(0);
    s.CBhs = {ListIndex(DeviceSettings::kToneLengths, 1),
              ListIndex(DeviceSettings::kToneLengths, 15),
              ListIndex(DeviceSettings::kToneLengths, 7)};
    s.RBwaitHS.choose(5);
    s.RBlenKO.choose(4);
    s.RBwaitKO.choose(1);
    s.RBzum.choose(0);
    s.RBnum.choose(1);
    s.RBup.choose(1);
    return s;
}
