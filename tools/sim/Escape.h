// Byte texts in printable form: the transcript shows what came over the line, and control
// lines can carry any byte.
#pragma once

#include <string>

// Printable ASCII stays, "\" becomes "\\", every other byte "\xNN".
std::string Escape(const std::string& bytes);
// Reads \r \n \t \0 \\ and \xNN; false on a broken escape.
bool Unescape(const std::string& text, std::string& bytes);
