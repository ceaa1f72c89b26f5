// The program's font, Tahoma 8 pt. Debian installs Tahoma with Wine's fonts without making it
// known to fontconfig, so it is loaded from there when the system lacks it.
#pragma once

#include <QFont>

// Registers Tahoma when it is missing and makes it the application's default font; without
// the file the default sans font stays. Call after the QApplication exists.
void InstallAppFont();

// base in Tahoma with a character height of pixels, as the dialogs' designed fonts are given.
QFont TahomaOfHeight(const QFont& base, int pixels);
