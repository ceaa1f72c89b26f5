// Shared between the common port code and the platform backends; not for other callers.
#pragma once

#include <string>
#include <vector>

#include "device/COMUtils.h"

namespace comutils_internal {

// Records why OpenPort failed, for LastPortError() on the same thread.
void SetLastPortError(PortError error);

// Records that bytes did not reach the line: a write that gave up after elapsedMs with only
// sent of count bytes handed over, or (count 0) a close that dropped sent bytes the line had
// not taken in elapsedMs. systemWords is the system's text for code.
void NoteUnsentOutput(int code, const std::string& systemWords, long long sent, long long count,
                      long long elapsedMs);

#ifndef _WIN32
// How many bytes the driver still holds for the line, as a close waits for them. No terminal
// a test can make counts them (a pseudo-terminal always says none), so a test that lets one
// stand for a flow-controlled adapter gives the count; nullptr asks the driver again.
using OutputQueueProbe = int (*)(PortHandle handle);
void SetOutputQueueProbe(OutputQueueProbe probe);
#endif

// Ascending by PortNumber; names without a usable number last, alphabetically.
// Duplicates are removed.
void SortPortNames(std::vector<std::string>& names);

}  // namespace comutils_internal
