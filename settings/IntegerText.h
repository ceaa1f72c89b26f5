// Whole integers as the module's replies and the settings files write them.
#pragma once

#include <QStringView>
#include <optional>

// An optional sign, then decimal digits, or hexadecimal digits after a "$" or "x"/"X"
// prefix (and after "0x"/"0X" when zeroXPrefix). Nothing else, not even blanks. Hexadecimal
// takes up to 32 bits, read as two's complement ("$FFFFFFFF" is -1); decimal must fit.
std::optional<int> ParseInteger(QStringView text, bool zeroXPrefix);
