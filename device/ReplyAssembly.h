// How the bytes read during one reply wait become a reply. Kept apart from the worker so it
// can be checked (and fuzzed) as plain code.
#pragma once

#include <string>

class ReplyAssembly {
public:
    // Adds what one read delivered; true once the bytes so far contain "OK" (upper case).
    bool append(const std::string& chunk);
    bool complete() const { return m_complete; }
    // Everything received during this wait, unchanged.
    const std::string& raw() const { return m_raw; }
    // A complete reply with every CR and LF removed, "OK" still in it: what the log shows.
    std::string logged() const;
    // logged() without any "OK", in any case: the reply's value.
    std::string value() const;

private:
    std::string m_raw;
    bool m_complete = false;
};

// Every "OK", "Ok", "oK" and "ok" removed, in one pass from the left.
std::string RemoveOkAnyCase(const std::string& text);
