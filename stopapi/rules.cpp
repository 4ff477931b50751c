#include "rules.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "core/file_names.h"

namespace korvane::stopapi {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (IsBlank(text.front()) || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Calls `line` for every line that is neither empty nor a ';' comment.
template <typename Fn>
void ForEachLine(std::string_view text, Fn line) {
  if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) text.remove_prefix(kUtf8Bom.size());
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view current = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (current.empty() || current.front() == ';') continue;
    line(current);
  }
}

// One field: a run of non-blank characters, or a "quoted" text that may hold
// blanks. False when there is none or a quote is not closed.
bool NextField(std::string_view& rest, std::string& field) {
  rest = Trim(rest);
  if (rest.empty()) return false;
  if (rest.front() == '"') {
    const std::size_t close = rest.find('"', 1);
    if (close == std::string_view::npos) return false;
    field.assign(rest.substr(1, close - 1));
    rest.remove_prefix(close + 1);
    // A quoted field must stand alone.
    return rest.empty() || IsBlank(rest.front());
  }
  std::size_t end = 0;
  while (end < rest.size() && !IsBlank(rest[end])) ++end;
  field.assign(rest.substr(0, end));
  rest.remove_prefix(end);
  return true;
}

std::vector<std::string> SplitList(std::string_view text) {
  std::vector<std::string> items;
  while (!text.empty()) {
    const std::size_t end = text.find(';');
    std::string_view item = Trim(text.substr(0, end));
    if (!item.empty()) items.emplace_back(item);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return items;
}

bool IsVariableChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '(' || c == ')';
}

// Every '%' opens or closes a variable name made of variable characters.
bool ValidFolder(std::string_view folder) {
  if (folder.empty()) return false;
  for (std::size_t i = 0; i < folder.size(); ++i) {
    if (static_cast<unsigned char>(folder[i]) < 32) return false;
    if (folder[i] != '%') continue;
    const std::size_t close = folder.find('%', i + 1);
    if (close == std::string_view::npos || close == i + 1) return false;
    for (std::size_t j = i + 1; j < close; ++j)
      if (!IsVariableChar(folder[j])) return false;
    i = close;
  }
  return true;
}

bool ValidExtension(std::string_view extension) {
  return extension.size() >= 2 && extension.front() == '.' &&
         extension.find_first_of(".\\/:", 1) == std::string_view::npos;
}

bool ValidFolderList(const std::vector<std::string>& folders) {
  return !folders.empty() && std::all_of(folders.begin(), folders.end(),
                                         [](const std::string& f) { return ValidFolder(f); });
}

bool IsAnywhereFolder(std::string_view folder) {
  return folder.size() >= 2 && folder[0] == '\\' && folder[1] != '\\';
}

// `folder` is expanded: a leading "\" without a drive matches those
// components anywhere in the path, otherwise the path must start with it.
bool UnderFolder(const std::string& path, const std::string& folder) {
  if (IsAnywhereFolder(folder)) return path.find(folder) != std::string::npos;
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0;
}

std::string_view FileNameOf(std::string_view path) {
  const std::size_t slash = path.rfind('\\');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool InList(const std::string& item, const std::vector<std::string>& list, const Places& places) {
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& entry) { return places.Folded(entry) == item; });
}

bool IsSuspiciousName(std::string_view name) { return name.size() > 1 && name.front() == '#'; }
bool IsKnownName(std::string_view name) { return !name.empty() && name.front() != '#'; }

bool InAnyFolder(const std::string& path, const std::vector<std::string>& folders,
                 const Places& places) {
  return std::any_of(folders.begin(), folders.end(), [&](const std::string& folder) {
    const std::optional<std::string> expanded = ExpandFolder(folder, places);
    return expanded && UnderFolder(path, *expanded);
  });
}

// A publisher is named by the subject's organization or its common name.
bool SignedBy(const Signer& signer, const std::string& company, FoldFn fold) {
  const std::string wanted = fold(Trim(company));
  return !wanted.empty() &&
         (wanted == fold(Trim(signer.organization)) || wanted == fold(Trim(signer.commonName)));
}

struct ListedDigest {
  Digest digest;
  std::optional<std::uint64_t> size;
};

// "<64 hex> [<size>]": a field of digits only after the digest is the size of
// the file in bytes. None for a bad digest, or a size no file can have.
std::optional<ListedDigest> ParseListedDigest(std::string_view& rest) {
  std::string field;
  if (!NextField(rest, field)) return std::nullopt;
  const std::optional<Digest> digest = ParseDigest(field);
  if (!digest) return std::nullopt;
  ListedDigest listed{*digest, std::nullopt};
  const std::string_view after = Trim(rest);
  std::size_t end = 0;
  while (end < after.size() && !IsBlank(after[end])) ++end;
  const std::string_view token = after.substr(0, end);
  const bool digits = !token.empty() && std::all_of(token.begin(), token.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
  if (!digits) return listed;
  std::uint64_t size = 0;
  if (std::from_chars(token.data(), token.data() + token.size(), size).ec != std::errc())
    return std::nullopt;
  listed.size = size;
  rest = after.substr(end);
  return listed;
}

}  // namespace

std::optional<Digest> ParseDigest(std::string_view hex) {
  if (hex.size() != 64) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  Digest digest{};
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const int high = nibble(hex[2 * i]);
    const int low = nibble(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    digest[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return digest;
}

std::string DigestToHex(const Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(64);
  for (std::uint8_t byte : digest) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 15];
  }
  return hex;
}

std::string FoldAscii(std::string_view text) {
  std::string folded(text);
  for (char& c : folded)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return folded;
}

bool IsBareFileName(std::string_view name) { return korvane::IsBareFileName(name); }

DataKind DataKindOf(std::string_view fileName) {
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return DataKind::None;
  const std::string extension = FoldAscii(fileName.substr(dot));
  if (extension == ".AVB") return DataKind::BlockList;
  if (extension == ".TXT") return DataKind::Rules;
  return DataKind::None;
}

SetFile ParseSetFile(std::string_view text) {
  SetFile set;
  ForEachLine(text, [&](std::string_view line) {
    if (!IsBareFileName(line) || DataKindOf(line) == DataKind::None) {
      ++set.skippedLines;
      return;
    }
    const std::string folded = FoldAscii(line);
    const bool listed = std::any_of(set.files.begin(), set.files.end(),
                                    [&](const std::string& f) { return FoldAscii(f) == folded; });
    if (!listed) set.files.emplace_back(line);
  });
  return set;
}

std::size_t RuleSet::DigestHash::operator()(const Digest& digest) const {
  std::size_t value = 0;
  std::memcpy(&value, digest.data(), sizeof value);
  return value;
}

int RuleSet::AddBlockList(std::string_view text) {
  int malformed = 0;
  ForEachLine(text, [&](std::string_view line) {
    std::string_view rest = line;
    const std::optional<ListedDigest> listed = ParseListedDigest(rest);
    if (!listed) {
      ++malformed;
      return;
    }
    const std::string_view name = Trim(rest);
    blocked_.emplace(listed->digest,
                     name.empty() ? DigestToHex(listed->digest) : std::string(name));
    NoteDigestSize(listed->size);
  });
  return malformed;
}

void RuleSet::NoteDigestSize(std::optional<std::uint64_t> size) {
  if (size)
    digestSizes_.insert(*size);
  else
    unsizedDigest_ = true;
}

int RuleSet::AddRules(std::string_view text) {
  int malformed = 0;
  ForEachLine(text, [&](std::string_view line) {
    if (!ParseRule(line)) ++malformed;
  });
  return malformed;
}

bool RuleSet::ParseRule(std::string_view line) {
  std::string keyword;
  std::string_view rest = line;
  if (!NextField(rest, keyword)) return false;
  keyword = FoldAscii(keyword);
  std::string a;
  std::string b;
  if (keyword == "GOOD-SHA256") {
    const std::optional<ListedDigest> listed = ParseListedDigest(rest);
    const std::string_view name = Trim(rest);
    if (!listed || !IsKnownName(name)) return false;
    good_.emplace(listed->digest, std::string(name));
    NoteDigestSize(listed->size);
    return true;
  }
  if (keyword == "PUBLISHER") {
    if (!NextField(rest, a) || !NextField(rest, b)) return false;
    Publisher rule{std::string(Trim(a)), SplitList(b), std::string(Trim(rest))};
    if (rule.company.empty() || !ValidFolderList(rule.folders) || !IsKnownName(rule.name))
      return false;
    publishers_.push_back(std::move(rule));
    return true;
  }
  if (keyword == "SUSPICIOUS-FOLDER") {
    if (!NextField(rest, a)) return false;
    Suspicious rule{Shape::Folder, SplitList(a), {}, std::string(Trim(rest))};
    if (!ValidFolderList(rule.first) || !IsSuspiciousName(rule.name)) return false;
    suspicious_.push_back(std::move(rule));
    return true;
  }
  if (keyword == "DOUBLE-EXTENSION") {
    if (!NextField(rest, a) || !NextField(rest, b)) return false;
    Suspicious rule{Shape::DoubleExtension, SplitList(a), SplitList(b), std::string(Trim(rest))};
    auto valid = [](const std::vector<std::string>& list) {
      return !list.empty() && std::all_of(list.begin(), list.end(),
                                          [](const std::string& e) { return ValidExtension(e); });
    };
    if (!valid(rule.first) || !valid(rule.second) || !IsSuspiciousName(rule.name)) return false;
    suspicious_.push_back(std::move(rule));
    return true;
  }
  if (keyword == "SYSTEM-NAME") {
    if (!NextField(rest, a) || !NextField(rest, b)) return false;
    Suspicious rule{Shape::SystemName, {a}, SplitList(b), std::string(Trim(rest))};
    if (!IsBareFileName(a) || !ValidFolderList(rule.second) || !IsSuspiciousName(rule.name))
      return false;
    suspicious_.push_back(std::move(rule));
    return true;
  }
  return false;
}

std::set<std::string> RuleSet::Variables() const {
  std::set<std::string> names;
  auto collect = [&](const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
      for (std::size_t open = folder.find('%'); open != std::string::npos;) {
        const std::size_t close = folder.find('%', open + 1);
        names.insert(FoldAscii(std::string_view(folder).substr(open + 1, close - open - 1)));
        open = folder.find('%', close + 1);
      }
    }
  };
  for (const Suspicious& rule : suspicious_) {
    if (rule.shape == Shape::Folder) collect(rule.first);
    if (rule.shape == Shape::SystemName) collect(rule.second);
  }
  for (const Publisher& rule : publishers_) collect(rule.folders);
  return names;
}

std::string NormalizePath(std::string_view path, FoldFn fold) {
  if (path.starts_with("\\\\?\\") || path.starts_with("//?/")) path.remove_prefix(4);
  std::string clean;
  clean.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i] == '/' ? '\\' : path[i];
    // Keep the two separators that open a network path.
    if (c == '\\' && i > 1 && !clean.empty() && clean.back() == '\\') continue;
    clean += c;
  }
  return fold(clean);
}

const std::string& Places::Folded(const std::string& text) const {
  const auto known = folded_.find(text);
  if (known != folded_.end()) return known->second;
  return folded_.emplace(text, fold(text)).first->second;
}

namespace {

std::optional<std::string> Expand(std::string_view folder, const Places& places) {
  std::string expanded;
  for (std::size_t i = 0; i < folder.size(); ++i) {
    if (folder[i] != '%') {
      expanded += folder[i];
      continue;
    }
    const std::size_t close = folder.find('%', i + 1);
    if (close == std::string_view::npos) return std::nullopt;
    const auto found = places.folders.find(FoldAscii(folder.substr(i + 1, close - i - 1)));
    if (found == places.folders.end() || found->second.empty()) return std::nullopt;
    expanded += found->second;
    i = close;
  }
  expanded = NormalizePath(expanded, places.fold);
  if (expanded.empty()) return std::nullopt;
  if (expanded.back() != '\\') expanded += '\\';
  // A whole drive (a variable set to "C:\", say) would put every file under
  // one rule: a temporary folder there would make every program a threat.
  const bool driveRoot = expanded.size() == 3 && expanded[1] == ':';
  if (driveRoot || expanded == "\\" || expanded == "\\\\") return std::nullopt;
  return expanded;
}

}  // namespace

std::optional<std::string> ExpandFolder(std::string_view folder, const Places& places) {
  const std::string key(folder);
  const auto known = places.expanded.find(key);
  if (known != places.expanded.end()) return known->second;
  return places.expanded.emplace(key, Expand(folder, places)).first->second;
}

bool RuleSet::Matches(const Suspicious& rule, const std::string& path,
                      const Places& places) const {
  const std::string_view fileName = FileNameOf(path);
  switch (rule.shape) {
    case Shape::Folder:
      return InAnyFolder(path, rule.first, places);
    case Shape::DoubleExtension: {
      const std::size_t outerDot = fileName.rfind('.');
      if (outerDot == std::string_view::npos) return false;
      // Blanks between the two extensions only push the real one out of view.
      std::string_view front = fileName.substr(0, outerDot);
      while (!front.empty() && IsBlank(front.back())) front.remove_suffix(1);
      const std::size_t innerDot = front.rfind('.');
      if (innerDot == std::string_view::npos || innerDot == 0) return false;
      return InList(std::string(fileName.substr(outerDot)), rule.second, places) &&
             InList(std::string(front.substr(innerDot)), rule.first, places);
    }
    case Shape::SystemName: {
      if (places.Folded(rule.first.front()) != fileName) return false;
      const std::string_view parent(path.data(), path.size() - fileName.size());
      bool anyHome = false;
      for (const std::string& folder : rule.second) {
        const std::optional<std::string> home = ExpandFolder(folder, places);
        if (!home) continue;
        if (*home == parent) return false;
        anyHome = true;
      }
      // Without a single known home folder the rule cannot tell: no alarm.
      return anyHome;
    }
  }
  return false;
}

Verdict RuleSet::Classify(const FileFacts& facts, const Places& places) const {
  if (facts.digest)
    if (auto bad = blocked_.find(*facts.digest); bad != blocked_.end()) return {1, bad->second};
  const std::string path = NormalizePath(facts.path, places.fold);
  for (const Suspicious& rule : suspicious_)
    if (Matches(rule, path, places)) return {4, rule.name};
  if (facts.digest)
    if (auto good = good_.find(*facts.digest); good != good_.end()) return {4, good->second};
  if (facts.signer) {
    for (const Publisher& rule : publishers_)
      if (SignedBy(*facts.signer, rule.company, places.fold) &&
          InAnyFolder(path, rule.folders, places))
        return {4, rule.name};
  }
  return {4, {}};
}

bool RuleSet::WantsDigest(std::uint64_t size) const {
  return digestSizes_.count(size) != 0 || (unsizedDigest_ && size <= kUnsizedDigestLimit);
}

bool RuleSet::WantsSignature(const std::string& path, const Places& places) const {
  const std::string normal = NormalizePath(path, places.fold);
  return std::any_of(publishers_.begin(), publishers_.end(), [&](const Publisher& rule) {
    return InAnyFolder(normal, rule.folders, places);
  });
}

const FileFacts* FactsCache::Find(const std::string& key, const FileStamp& stamp) const {
  const auto found = entries_.find(key);
  if (found == entries_.end() || !(found->second.stamp == stamp)) return nullptr;
  return &found->second.facts;
}

void FactsCache::Store(const std::string& key, const FileStamp& stamp, FileFacts facts) {
  // A bound on memory for a process that scans without end; starting over
  // only costs reading the files again.
  if (entries_.size() >= limit_ && entries_.find(key) == entries_.end()) entries_.clear();
  entries_[key] = Entry{stamp, std::move(facts)};
}

}  // namespace korvane::stopapi
