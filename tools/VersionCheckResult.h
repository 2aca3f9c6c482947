// How a version text stands against a release's entry for its component.
#pragma once

#include <cstdint>

namespace ZelvarData {

enum class VersionCheckResult : int32_t {
    Unknown = 0,      // the text names no known component
    Older = 1,        // older than the release's entry
    SameOrNewer = 2,  // the entry's version or newer
};

}  // namespace ZelvarData
