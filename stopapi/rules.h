// The classification library's portable part: reading the set file and the
// data files of the Base folder, and judging one file from what is known about
// it. The formats are described in FORMATS.md.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvane::stopapi {

using Digest = std::array<std::uint8_t, 32>;

// 64 hex digits, either case; none for anything else.
std::optional<Digest> ParseDigest(std::string_view hex);
std::string DigestToHex(const Digest& digest);

// Upper-cases text for comparing paths, names and company names. The default
// folds a-z only; the library passes the platform's invariant upper-casing.
using FoldFn = std::string (*)(std::string_view);
std::string FoldAscii(std::string_view text);

// A name that stays inside the folder it is looked up in: no separator, drive,
// control character or reserved character, not "." or "..", no trailing dot
// or blank, no device name.
bool IsBareFileName(std::string_view name);

struct SetFile {
  std::vector<std::string> files;  // bare names of .AVB and .TXT files, in order
  int skippedLines = 0;            // names that were not bare or not a data file
};
SetFile ParseSetFile(std::string_view text);

enum class DataKind { BlockList, Rules, None };
DataKind DataKindOf(std::string_view fileName);

struct Verdict {
  std::int32_t kind = 4;
  std::string name;
};

// An old-form digest line, which gives no size, can only match files up to
// this size: the engine hashes no bigger file for it.
inline constexpr std::uint64_t kUnsizedDigestLimit = 64ull << 20;

// The subject of the certificate a verified signature was made with.
struct Signer {
  std::string commonName;    // CN
  std::string organization;  // O
};

// What the library learnt about one file.
struct FileFacts {
  std::string path;              // full path
  std::optional<Digest> digest;  // none when no loaded digest could match its size
  // The signature is checked only where a publisher rule could take the file.
  bool signatureChecked = false;
  std::optional<Signer> signer;  // the verified signer; none when unverified or not checked
};

// The folders that rules name as %VARIABLE%, by upper-case variable name,
// without a trailing backslash.
struct Places {
  std::map<std::string, std::string> folders;
  FoldFn fold = FoldAscii;

  // `fold` of a rule's text, worked out once: every file meets the same rules.
  const std::string& Folded(const std::string& text) const;
  // What ExpandFolder gave for a rule's folder field.
  mutable std::unordered_map<std::string, std::optional<std::string>> expanded;

 private:
  mutable std::unordered_map<std::string, std::string> folded_;
};

class RuleSet {
 public:
  // Each returns the number of lines skipped as malformed.
  int AddBlockList(std::string_view text);
  int AddRules(std::string_view text);

  // Whether a file of `size` bytes could match a loaded digest: a line lists
  // that size, or the file is at most kUnsizedDigestLimit and a line gives no size.
  bool WantsDigest(std::uint64_t size) const;
  // Whether a publisher rule names a folder that holds the file.
  bool WantsSignature(const std::string& path, const Places& places) const;

  // Upper-case names of the variables the loaded rules use.
  std::set<std::string> Variables() const;

  // Known-bad digest first (kind 1), then the suspicious rules, then known-good
  // digests, then publishers whose company the verified signer's O or CN is
  // (kind 4 with the rule's name); otherwise kind 4 with an empty name.
  Verdict Classify(const FileFacts& facts, const Places& places) const;

  std::size_t BlockedCount() const { return blocked_.size(); }
  std::size_t RuleCount() const { return good_.size() + suspicious_.size() + publishers_.size(); }

 private:
  struct DigestHash {
    std::size_t operator()(const Digest& digest) const;
  };
  enum class Shape { Folder, DoubleExtension, SystemName };
  struct Suspicious {
    Shape shape;
    std::vector<std::string> first;   // folders; inner extensions; the file name
    std::vector<std::string> second;  // outer extensions; the folders it belongs in
    std::string name;
  };
  struct Publisher {
    std::string company;
    std::vector<std::string> folders;
    std::string name;
  };
  bool ParseRule(std::string_view line);
  // Remembers which file sizes the loaded digests need read.
  void NoteDigestSize(std::optional<std::uint64_t> size);
  bool Matches(const Suspicious& rule, const std::string& path, const Places& places) const;

  std::unordered_map<Digest, std::string, DigestHash> blocked_;
  std::unordered_map<Digest, std::string, DigestHash> good_;
  std::vector<Suspicious> suspicious_;
  std::vector<Publisher> publishers_;
  std::set<std::uint64_t> digestSizes_;  // sizes the digest lines list
  bool unsizedDigest_ = false;           // a digest line without a size is loaded
};

// Folded, with "\" separators, no repeated separators; the form paths and
// folders are compared in.
std::string NormalizePath(std::string_view path, FoldFn fold);
// A folder field with its %VARIABLES% replaced and a trailing backslash; none
// when a variable is unknown or empty, or the result is a whole drive.
std::optional<std::string> ExpandFolder(std::string_view folder, const Places& places);

// The size and last-write time a file had when its facts were read.
struct FileStamp {
  std::uint64_t size = 0;
  std::uint64_t writeTime = 0;
  bool operator==(const FileStamp&) const = default;
};

// Facts of the files already read, for the life of the engine, so that an
// unchanged file is not read again.
class FactsCache {
 public:
  explicit FactsCache(std::size_t limit = 65536) : limit_(limit) {}
  // key: the folded full path.
  const FileFacts* Find(const std::string& key, const FileStamp& stamp) const;
  void Store(const std::string& key, const FileStamp& stamp, FileFacts facts);
  void Clear() { entries_.clear(); }
  std::size_t Size() const { return entries_.size(); }

 private:
  struct Entry {
    FileStamp stamp;
    FileFacts facts;
  };
  std::size_t limit_;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace korvane::stopapi
