// The rules of text exchanged with the module: its code page, the characters replies are
// trimmed of and the hexadecimal digits its strings and block lines carry.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Text on the line and in saved logs is 8-bit in the ANSI code page of the module's home
// platform, Windows-1251. The table is the program's own, so every build converts alike,
// whatever converters its Qt carries. Characters the code page lacks become '?', as the
// system's conversion does.
QByteArray ToWindows1251(QStringView text);
// Every byte is a character: bytes pass through the line unchanged.
QString FromWindows1251(QByteArrayView bytes);

// Without the characters of code 32 or below (blanks, CR, LF, TAB …) at both ends.
QStringView TrimControls(QStringView text);

// The value of one hexadecimal digit, either case; -1 for any other character.
constexpr int HexDigitValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}
