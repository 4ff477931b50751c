// Update lists the maker signed, for tests over the memory platform. That
// platform has no cryptography: a signature here is a well-formed DER value
// that the memory system is told to take as the built-in key's.
#pragma once

#include <string>
#include <string_view>

#include "core/sha256.h"
#include "core/update_list.h"
#include "platform/memory/memory_system.h"

namespace korvane::test {

// "name,sha256=<digest of content>,<size of content>"
inline std::string SignedLine(std::string_view name, std::string_view content) {
  return std::string(name) + ",sha256=" + Sha256Hex(content) + "," + std::to_string(content.size());
}

// The signature of `list` that `system` will accept.
inline std::string SignForMemory(MemorySystem& system, std::string_view list) {
  Sha256 hash;
  hash.Update(list);
  const auto digest = hash.Finish();
  const std::string digestBytes(reinterpret_cast<const char*>(digest.data()), digest.size());
  // r and s from the digest, kept positive and minimally encoded.
  std::string r = digestBytes, s = Sha256Hex(digestBytes).substr(0, 32);
  for (std::string* part : {&r, &s}) (*part)[0] = static_cast<char>(((*part)[0] & 0x7F) | 0x01);
  std::string point;
  ParseP256PublicKey(UpdatePublicKeyPem(), point);
  system.validSignatures.insert({point, digestBytes, r + s});
  return std::string("\x30\x44\x02\x20", 4) + r + std::string("\x02\x20", 2) + s;
}

}  // namespace korvane::test
