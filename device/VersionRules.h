// What the program decides from the module's version text.
#pragma once

#include <QString>

struct FirmwareGeneration {
    bool verBef33 = false;  // older than 033: no handshake timing string
    bool canFlash = false;  // below 046: the embedded images fit it
};

// The last three characters of the version (all of a shorter one), compared ordinally
// with those of "VER 02.001.033" and "VER 02.001.046".
FirmwareGeneration GenerationOf(const QString& version);
