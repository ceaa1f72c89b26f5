// The worker's waits as the tests give them, and the time bounds derived from them. Only the
// tests that measure the protocol's own schedule (the 5 s per attempt, the 20 s of four, a
// reply just before or after the wait ends) wait it out; every other test hands the worker
// kShortTiming and derives its bounds from the timing it uses.
#pragma once

#include <QString>

#include "device/COMThreadUnit.h"

// The module's: four attempts of 5 s, 200 ms for "+BL", 100 ms for "+rb", looks every 50 ms.
inline constexpr ExchangeTiming kProtocolTiming{};
// A transaction that never gets "OK" ends after 4 s instead of 20 s. The "+BL" and "+rb" waits
// cost little and stay the module's, so tests that measure them keep their meaning.
inline constexpr ExchangeTiming kShortTiming{4, 1000, 200, 100, 50};

// Added to what the waits allow, for a loaded machine (tests in parallel, sanitizers).
inline constexpr int kSlackMs = 3000;

// A transaction that never gets "OK" has ended within this.
constexpr int FailingTransactionMs(const ExchangeTiming& timing) {
    return timing.TransactionMs() + kSlackMs;
}
// A disconnect has ended within this: "+rb" and its wait, and no wait of the port's own.
constexpr int DisconnectMs(const ExchangeTiming& timing) {
    return timing.disconnectMs + kSlackMs;
}

// The value of ulvarn-cli's test-only --timing: "attempts,reply,boot,disconnect,poll".
inline QString CliTiming(const ExchangeTiming& timing) {
    return QStringLiteral("%1,%2,%3,%4,%5")
        .arg(timing.attempts)
        .arg(timing.replyMs)
        .arg(timing.bootMs)
        .arg(timing.disconnectMs)
        .arg(timing.pollMs);
}
