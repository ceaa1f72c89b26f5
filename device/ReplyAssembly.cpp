#include "device/ReplyAssembly.h"

#include <algorithm>

bool ReplyAssembly::append(const std::string& chunk) {
    if (m_complete) {
        m_raw += chunk;
        return true;
    }
    // "OK" may straddle the previous read and this one.
    const std::size_t from = m_raw.empty() ? 0 : m_raw.size() - 1;
    m_raw += chunk;
    m_complete = m_raw.find("OK", from) != std::string::npos;
    return m_complete;
}

std::string ReplyAssembly::logged() const {
    std::string text = m_raw;
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }),
               text.end());
    return text;
}

std::string ReplyAssembly::value() const { return RemoveOkAnyCase(logged()); }

std::string RemoveOkAnyCase(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c == 'O' || c == 'o') && i + 1 < text.size() && (text[i + 1] == 'K' || text[i + 1] == 'k')) {
            ++i;
            continue;
        }
        result += c;
    }
    return result;
}
