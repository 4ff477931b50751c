// Who signed a file, as the platform's trust check proves it: never what the
// file says about itself.
#pragma once

#include <optional>
#include <string>

namespace korvane {

// The subject of the certificate a verified signature was made with.
struct SignerName {
  std::string commonName;    // CN; "" when the subject has none
  std::string organization;  // O; "" when the subject has none
};

// The signer of the file when its Authenticode signature verifies through the
// whole chain to a trusted root: its own signature, or for a file without one,
// that of a system catalog listing the file's hash (files up to 64 MiB).
// Revocation is not checked on line and nothing is shown to the user. None
// for an unsigned, altered, untrusted or unreadable file; never throws.
std::optional<SignerName> VerifiedSignerOf(const std::wstring& path) noexcept;

}  // namespace korvane
