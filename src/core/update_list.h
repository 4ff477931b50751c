// The update list "updates.set" and its signature "updates.sig": what a line
// may name, and whether the list is the maker's. The update run checks a list
// before it fetches anything; the start-up checks it again, with each file's
// digest, before it puts anything in place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

class System;

inline constexpr std::string_view kUpdateList = "updates.set";
inline constexpr std::string_view kUpdateSignature = "updates.sig";
// The only library an update may carry.
inline constexpr std::string_view kUpdateLibrary = "StopAPI4.dll";

// A list is a few lines of names, digests and sizes; a signature is some 72
// bytes; no data file or library of ours comes near 64 MiB.
inline constexpr std::int64_t kMaxUpdateListBytes = 1 << 20;
inline constexpr std::int64_t kMaxUpdateSignatureBytes = 1024;
inline constexpr std::int64_t kMaxUpdateFileBytes = std::int64_t{64} << 20;

// One usable line of the list: "NAME[,...],sha256=HEX[,...],SIZE".
struct UpdateEntry {
  std::string name;
  std::int64_t size = 0;
  std::string sha256;  // 64 lower-case hex digits
};

// Why a line is not used ("no-comma", "name", "extension", "library", "size",
// "too-large", "digest", "no-digest"), as the console prints it; "" when it is.
std::string_view CheckUpdateLine(std::string_view line, UpdateEntry& entry);

enum class UpdateKind { Data, Rules, Library };  // .AVB, .TXT, StopAPI4.dll
// Only for names CheckUpdateLine took.
UpdateKind UpdateKindOf(std::string_view name);

// The list's lines without their line ends (LF or CR LF).
std::vector<std::string> SplitUpdateLines(std::string_view text);

// The public key built into the program, as a PEM "PUBLIC KEY" (an ECDSA P-256
// SubjectPublicKeyInfo).
std::string_view UpdatePublicKeyPem();

// The uncompressed point (0x04, X, Y: 65 bytes) of a P-256 public key in PEM;
// false for anything else.
bool ParseP256PublicKey(std::string_view pem, std::string& point);
// An ECDSA signature in DER (SEQUENCE of the INTEGERs r and s, as signing tools
// write it) as r and s of 32 bytes each; false unless strictly well formed.
bool ParseEcdsaSignature(std::string_view der, std::string& rs);

// Whether `signature` is the maker's ECDSA P-256 / SHA-256 signature over the
// exact bytes of `list`, checked by the platform against the built-in key.
bool UpdateListSigned(System& system, std::string_view list, std::string_view signature);

}  // namespace korvane
