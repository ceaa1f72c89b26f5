/*
 * Converts byte strings to printable ASCII and back, with no state between calls. Unescape
 * restores whatever Escape produced, but not the reverse: it also reads short forms such as \n,
 * which Escape would write as \x0A.
 */
#include "Escape.h"

#include <cstdio>

std::string Escape(const std::string& bytes) {
    std::string out;
    for (char ch : bytes) {
        // Where char is signed, a byte such as 0xFF would be negative and print as more than two
        // digits.
        auto c = static_cast<unsigned char>(ch);
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7F) {
            out += ch;
        } else {
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

namespace {
int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
}  // namespace

// The result is built in out and assigned at the end, so a broken escape leaves bytes untouched.
bool Unescape(const std::string& text, std::string& bytes) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i >= text.size()) return false;
        switch (text[i]) {
            case 'r':
                out += '\r';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case '0':
                out += '\0';
                break;
            case '\\':
                out += '\\';
                break;
            case 'x': {
                // i stands on the 'x', so both digits must lie within the text: "\x4" is refused,
                // "\x41" passes.
                if (i + 2 >= text.size()) return false;
                int hi = Hex(text[i + 1]);
                int lo = Hex(text[i + 2]);
                if (hi < 0 || lo < 0) return false;
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                break;
            }
            default:
                return false;
        }
    }
    bytes = out;
    return true;
}
