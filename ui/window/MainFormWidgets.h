// The one place where the main window's designed widgets meet the table of entries.
#pragma once

#include "ui/window/common/SettingsWidgets.h"

namespace Ui {
class TMainForm;
}

SettingsWidgets SettingsWidgetsOf(const Ui::TMainForm* form);
