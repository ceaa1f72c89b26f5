/*
 * Reads a text from left to right as an optional sign, an optional hexadecimal prefix and digits,
 * and gives nullopt at the first character that doesn't fit.
 */
#include "settings/IntegerText.h"

#include <QtGlobal>

#include "device/LineText.h"

namespace {

int DigitValue(QChar c, int base) {
    const int value = HexDigitValue(c);
    return value < base ? value : -1;
}

}  // namespace

std::optional<int> ParseInteger(QStringView text, bool zeroXPrefix) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        base = 16;
        ++i;
    } else if (zeroXPrefix && i + 1 < text.size() && text[i] == u'0' &&
               (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size()) return std::nullopt;

    // Checked after each digit, so the 64-bit magnitude can't wrap; decimal 2147483648 passes only
    // with a minus.
    const quint64 limit = base == 16 ? 0xFFFFFFFFull : (negative ? 2147483648ull : 2147483647ull);
    quint64 magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = DigitValue(text[i], base);
        if (digit < 0) return std::nullopt;
        magnitude = magnitude * base + digit;
        if (magnitude > limit) return std::nullopt;
    }
    const auto bits = static_cast<quint32>(magnitude);
    // Negated as unsigned, where wrapping is defined: "-2147483648" gives the smallest int, and
    // "-$FFFFFFFF" gives 1.
    const quint32 result = negative ? 0u - bits : bits;
    return static_cast<int>(result);
}
