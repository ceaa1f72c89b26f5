// How the bytes of one answer become a reply: kept up to a bound, logged, its value. Which
// bytes make one answer is AnswerMatcher's. Kept apart from the worker so it can be checked
// (and fuzzed) as plain code.
#pragma once

#include <cstddef>
#include <string>

// No reply of the module comes near this; a device that streams bytes (a pseudo-terminal or a
// USB device without a line speed) must not fill the memory with them.
inline constexpr std::size_t kMaxReplyBytes = 64 * 1024;

class ReplyAssembly {
public:
    explicit ReplyAssembly(std::size_t limit = kMaxReplyBytes) : m_limit(limit) {}

    // Adds what one read delivered; true once the bytes so far contain "OK" (upper case),
    // also where they lie beyond the limit.
    bool append(const std::string& chunk);
    bool complete() const { return m_complete; }
    // Everything received during this wait, unchanged, up to the limit.
    const std::string& raw() const { return m_raw; }
    // Bytes received beyond the limit: counted, not kept.
    std::size_t dropped() const { return m_dropped; }
    bool empty() const { return m_raw.empty() && m_dropped == 0; }
    // A complete reply with every CR and LF removed, "OK" still in it: what the log shows.
    std::string logged() const;
    // logged() without any "OK", in any case: the reply's value.
    std::string value() const;

private:
    std::size_t m_limit;
    std::string m_raw;
    std::size_t m_dropped = 0;
    char m_last = '\0';  // the last byte received, kept or not: "OK" may straddle two reads
    bool m_complete = false;
};

// Every "OK", "Ok", "oK" and "ok" removed, in one pass from the left.
std::string RemoveOkAnyCase(const std::string& text);
