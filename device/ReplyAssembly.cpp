/*
 * Gathers the chunks of one reply, looking for "OK" in all that arrives but storing only up to the
 * limit, and derives the logged text and the value from what was stored.
 */
#include "device/ReplyAssembly.h"

#include <algorithm>

bool ReplyAssembly::append(const std::string& chunk) {
    if (chunk.empty()) return m_complete;
    if (!m_complete) {
        m_complete =
            (m_last == 'O' && chunk.front() == 'K') || chunk.find("OK") != std::string::npos;
    }
    m_last = chunk.back();
    // The inner min keeps the unsigned subtraction from wrapping. With a limit of 10, 8 bytes held
    // and a chunk of 5, 2 are kept and 3 dropped.
    const std::size_t room = m_limit - std::min(m_limit, m_raw.size());
    const std::size_t kept = std::min(room, chunk.size());
    m_raw.append(chunk, 0, kept);
    m_dropped += chunk.size() - kept;
    return m_complete;
}

std::string ReplyAssembly::logged() const {
    std::string text = m_raw;
    text.erase(
        std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }),
        text.end());
    return text;
}

std::string ReplyAssembly::value() const {
    return RemoveOkAnyCase(logged());
}

std::string RemoveOkAnyCase(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c == 'O' || c == 'o') && i + 1 < text.size() &&
            (text[i + 1] == 'K' || text[i + 1] == 'k')) {
            // What closes up around a removed pair is not looked at again: "OOKK" leaves "OK".
            ++i;
            continue;
        }
        result += c;
    }
    return result;
}
