// What the library reads from the system: digests through the platform's
// hashing provider, its own folder and the folders rules name.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stopapi/rules.h"

namespace korvane::stopapi {

class Sha256 {
 public:
  Sha256() = default;
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  ~Sha256();

  // Reads an open file from where it stands to its end, in chunks; none when
  // it cannot be read.
  std::optional<Digest> HashFile(HANDLE file);

 private:
  bool Open();
  void* algorithm_ = nullptr;  // BCRYPT_ALG_HANDLE
  std::vector<unsigned char> object_;
  std::vector<unsigned char> buffer_;
};

// Upper case by the invariant rules, so that no user locale changes a match.
std::string FoldInvariant(std::string_view text);

// Full form of a path, without touching the disk.
std::wstring FullPathOf(const std::wstring& path);
// Full, long form of a path (the 8.3 form of a folder would not match a rule).
std::wstring LongPathOf(const std::wstring& path);

// The folder this library was loaded from, with a trailing backslash.
std::wstring LibraryFolder();

// The folder a %VARIABLE% of the rules stands for, without a trailing
// backslash; empty when unknown. WINDIR and SYSTEMROOT are the Windows folder,
// SYSTEM the System folder, anything else the environment's value.
std::string ResolveFolder(const std::string& variable);

// A whole data file, at most `limit` bytes; false when it cannot be read.
bool ReadWholeFile(const std::wstring& path, std::string& text, std::size_t limit);

}  // namespace korvane::stopapi
