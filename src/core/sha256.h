// SHA-256 (FIPS 180-4), for checking downloaded files against their listed digest.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

// The digest of `bytes` as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);

}  // namespace korvane
