// Shared between the common port code and the platform backends; not for other callers.
#pragma once

#include <string>
#include <vector>

#include "device/COMUtils.h"

namespace comutils_internal {

// Records why OpenPort failed, for LastPortError() on the same thread.
void SetLastPortError(PortError error);

// Ascending by PortNumber; names without a usable number last, alphabetically.
// Duplicates are removed.
void SortPortNames(std::vector<std::string>& names);

}  // namespace comutils_internal
