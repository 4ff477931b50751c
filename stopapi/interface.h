// The library's own sub-objects, beyond the positions the program calls
// (core/stop_api.h). Every position takes the object only.
#pragma once

#include <cstdint>

namespace korvane::stopapi {

// GetSubObject selectors. Any other selector gives an object whose positions
// do nothing, so a caller never receives null.
inline constexpr std::int32_t kSelectorCache = 0;       // 9: forget digests; 11: reset counters
inline constexpr std::int32_t kSelectorData = 1;        // 7: look up the folders the rules name
inline constexpr std::int32_t kSelectorStatistics = 2;  // the figures below

inline constexpr int kCacheClear = 9;
inline constexpr int kCacheResetCounters = 11;
inline constexpr int kDataResolveFolders = 7;

// Statistics, each () -> int32 except the name (() -> const char*, valid until
// the next report). The load figures describe the last LoadSetFile.
inline constexpr int kStatLoadedFiles = 3;
inline constexpr int kStatMissingFiles = 4;
inline constexpr int kStatSkippedSetLines = 5;
inline constexpr int kStatMalformedLines = 6;
inline constexpr int kStatFilesRead = 7;
inline constexpr int kStatScans = 8;
inline constexpr int kStatReported = 9;
inline constexpr int kStatLastReportedKind = 10;
inline constexpr int kStatLastReportedName = 11;
inline constexpr int kStatCachedFiles = 12;

}  // namespace korvane::stopapi
