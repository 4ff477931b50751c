// SHA-256 (FIPS 180-4), for checking downloaded files against their listed
// digest and for the update list's signature. Fed in pieces, so a file is
// checked as it streams in.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvane {

class Sha256 {
 public:
  Sha256();
  void Update(std::string_view bytes);
  // The digest of everything fed; the object is spent afterwards.
  std::array<unsigned char, 32> Finish();
  std::string FinishHex();  // 64 lower-case hex digits

 private:
  std::array<std::uint32_t, 8> state_;
  std::array<unsigned char, 64> block_{};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;
};

// The digest of `bytes` as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);
// Bytes as lower-case hex.
std::string HexOf(std::string_view bytes);

}  // namespace korvane
