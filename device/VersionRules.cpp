#include "device/VersionRules.h"

#include <algorithm>

namespace {

// Code unit by code unit, a proper prefix counting as smaller.
bool OrdinalLess(const QString& a, const QString& b) {
    return std::lexicographical_compare(a.utf16(), a.utf16() + a.size(), b.utf16(),
                                        b.utf16() + b.size());
}

}  // namespace

FirmwareGeneration GenerationOf(const QString& version) {
    const QString suffix = version.right(3);
    return {OrdinalLess(suffix, QStringLiteral("VER 02.001.033").right(3)),
            OrdinalLess(suffix, QStringLiteral("VER 02.001.046").right(3))};
}
