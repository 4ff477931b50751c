#include "platform/memory/memory_file_system.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/memory/memory_system.h"

namespace korvane {

struct MemoryFileSystem::Node {
  enum class Kind { Drive, Directory, Link, File };

  Kind kind = Kind::Directory;
  std::string name;
  std::uint32_t attributes = 0;
  std::uint64_t size = 0;
  bool hasContent = false;  // a sized file reads as zeros
  std::string content;
  std::string linkTarget;
  bool accessRefused = false;     // answers "cannot tell", lists nothing
  bool heldOpen = false;          // another program has the file open: it cannot be removed
  bool protectedFile = false;     // the user has no right to remove it
  long failListingAfter = -1;     // a listing of this folder breaks after that many entries
  // Keyed by the upper-cased UTF-16 name, which is also the listing order.
  std::map<std::u16string, std::unique_ptr<Node>> children;

  bool IsFolder() const { return kind != Kind::File; }
  Node* Child(std::string_view childName) const {
    const auto found = children.find(MemoryNameKey(childName));
    return found == children.end() ? nullptr : found->second.get();
  }
};

namespace {

using Node = MemoryFileSystem::Node;
using Kind = Node::Kind;

// Bounds link chains (and cycles) the way the platform bounds reparse-point hops.
constexpr int kMaxLinkHops = 32;
constexpr std::size_t kMaxComponent = 255;                  // UTF-16 units
constexpr std::size_t kMaxPath = 32767;                     // bytes; bounds the depth too
constexpr std::uint64_t kMaxReadAll = 64ull * 1024 * 1024;  // larger files are not read whole

struct ParsedPath {
  std::string drive;               // "C:"
  std::vector<std::string> parts;  // after "." and ".." are applied
  bool trailingSeparator = false;
};

bool ValidComponent(std::string_view name, bool allowWildcards) {
  if (name.empty() || MemoryNameKey(name).size() > kMaxComponent) return false;
  for (char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20) return false;
    switch (c) {
      case '<':
      case '>':
      case ':':
      case '"':
      case '|':
      case '\\': return false;
      case '*':
      case '?':
        if (!allowWildcards) return false;
        break;
      default: break;
    }
  }
  return true;
}

// "C:\a\b", "c:/a/b\", "C:" and "C:\" are accepted; UNC, device and relative paths
// are not. Repeated separators collapse, "." and ".." are applied, as the platform does.
bool ParsePath(std::string_view text, ParsedPath& out) {
  if (text.size() > kMaxPath) return false;
  std::string path(text);
  for (char& c : path)
    if (c == '/') c = '\\';
  if (path.size() < 2 || path[1] != ':') return false;
  const char letter = path[0];
  if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) return false;
  if (path.size() > 2 && path[2] != '\\') return false;  // "C:dir" is relative to the drive
  out.drive = {static_cast<char>(letter & ~0x20), ':'};
  out.parts.clear();
  out.trailingSeparator = path.size() > 3 && path.back() == '\\';
  std::size_t start = 3;
  while (start < path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view part(path.data() + start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!out.parts.empty()) out.parts.pop_back();
      continue;
    }
    if (!ValidComponent(part, false)) return false;
    out.parts.emplace_back(part);
  }
  return true;
}

class Resolver {
 public:
  explicit Resolver(const Node& root) : root_(root) {}

  // The node for the first `count` parts. Links met on the way are followed; the
  // last one only when `followLast`. Null when missing, broken or too deep.
  Node* Find(const ParsedPath& path, std::size_t count, bool followLast) {
    Node* node = root_.Child(path.drive);
    for (std::size_t i = 0; node && i < count; ++i) {
      node = Follow(node);
      if (!node || !node->IsFolder()) return nullptr;
      node = node->Child(path.parts[i]);
    }
    return followLast ? Follow(node) : node;
  }
  Node* Find(const ParsedPath& path, bool followLast) {
    return Find(path, path.parts.size(), followLast);
  }
  // The folder that holds the last part of `path`, links followed; null if none.
  Node* Parent(const ParsedPath& path) {
    if (path.parts.empty()) return nullptr;
    Node* parent = Find(path, path.parts.size() - 1, true);
    return parent && parent->IsFolder() ? parent : nullptr;
  }
  Node* Follow(Node* node) {
    while (node && node->kind == Kind::Link) {
      if (++hops_ > kMaxLinkHops) return nullptr;
      ParsedPath target;
      if (!ParsePath(node->linkTarget, target)) return nullptr;
      node = Find(target, true);
    }
    return node;
  }

 private:
  const Node& root_;
  int hops_ = 0;
};

std::unique_ptr<Node> MakeNode(Kind kind, std::string_view name, std::uint32_t attributes) {
  auto node = std::make_unique<Node>();
  node->kind = kind;
  node->name = std::string(name);
  node->attributes = attributes;
  return node;
}

Node* AddChild(Node& parent, std::unique_ptr<Node> child) {
  const std::u16string key = MemoryNameKey(child->name);
  auto& slot = parent.children[key];
  slot = std::move(child);
  return slot.get();
}

// The attributes a listing reports: the kind's own bits are always right.
std::uint32_t ListedAttributes(const Node& node) {
  switch (node.kind) {
    case Kind::File: {
      const std::uint32_t bits = node.attributes & ~(fileattr::Directory | fileattr::ReparsePoint);
      return bits == 0 ? fileattr::Normal : bits;
    }
    case Kind::Link:
      return (node.attributes | fileattr::Directory | fileattr::ReparsePoint) & ~fileattr::Normal;
    default:
      return (node.attributes | fileattr::Directory) & ~(fileattr::Normal | fileattr::ReparsePoint);
  }
}

bool Glob(std::u16string_view mask, std::u16string_view name) {
  std::size_t m = 0, n = 0, starMask = std::u16string_view::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == u'?' || mask[m] == name[n])) {
      ++m, ++n;
    } else if (m < mask.size() && mask[m] == u'*') {
      starMask = m++;
      starName = n;
    } else if (starMask != std::u16string_view::npos) {
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == u'*') ++m;
  return m == mask.size();
}

// The platform's mask rules: "*" and "*.*" take every name, "x.*" also takes "x",
// "x." takes names without an extension; otherwise '*' and '?' without case.
bool MaskMatches(std::u16string_view mask, std::string_view name) {
  if (mask == u"*" || mask == u"*.*") return true;
  const std::u16string key = MemoryNameKey(name);
  if (Glob(mask, key)) return true;
  if (mask.size() >= 2 && mask.substr(mask.size() - 2) == u".*")
    return Glob(mask.substr(0, mask.size() - 2), key);
  if (mask.back() == u'.' && key.find(u'.') == std::u16string::npos)
    return Glob(mask.substr(0, mask.size() - 1), key);
  return false;
}

class MemoryFileSearch final : public FileSearch {
 public:
  MemoryFileSearch(std::vector<FindEntry> entries, bool breaks)
      : entries_(std::move(entries)), breaks_(breaks) {}
  bool Next(FindEntry& entry) override {
    if (next_ >= entries_.size()) return false;
    entry = entries_[next_++];
    return true;
  }
  bool ListedToEnd() const override { return !breaks_; }

 private:
  std::vector<FindEntry> entries_;  // a snapshot: changes during a walk cannot invalidate it
  bool breaks_;                     // the listing ends in an error after the last entry
  std::size_t next_ = 1;            // the first entry went out with FindFirst
};

}  // namespace

MemoryFileSystem::MemoryFileSystem() : root_(std::make_unique<Node>()) {
  AddChild(*root_, MakeNode(Kind::Drive, "C:", fileattr::Directory));
}

MemoryFileSystem::~MemoryFileSystem() = default;

std::unique_ptr<FileSearch> MemoryFileSystem::FindFirst(std::string_view pattern,
                                                        FindEntry& first) {
  std::string normal(pattern);
  for (char& c : normal)
    if (c == '/') c = '\\';
  const std::size_t cut = normal.rfind('\\');
  if (cut == std::string::npos) return nullptr;
  const std::string_view mask = std::string_view(normal).substr(cut + 1);
  ParsedPath folderPath;
  if (!ValidComponent(mask, true) || !ParsePath(normal.substr(0, cut), folderPath)) return nullptr;
  const Node* folder = Resolver(*root_).Find(folderPath, true);
  if (!folder || !folder->IsFolder() || folder->accessRefused) return nullptr;

  const std::u16string maskKey = MemoryNameKey(mask);
  std::vector<FindEntry> entries;
  if (folder->kind != Kind::Drive) {  // a drive's root has no "." or ".."
    for (const char* dots : {".", ".."})
      if (MaskMatches(maskKey, dots)) entries.push_back({dots, fileattr::Directory, 0});
  }
  for (const auto& [key, child] : folder->children) {
    if (!MaskMatches(maskKey, child->name)) continue;
    entries.push_back(
        {child->name, ListedAttributes(*child), child->kind == Kind::File ? child->size : 0});
  }
  bool breaks = false;
  if (folder->failListingAfter >= 0 &&
      entries.size() > static_cast<std::size_t>(folder->failListingAfter)) {
    entries.resize(static_cast<std::size_t>(folder->failListingAfter));
    breaks = true;
  }
  if (entries.empty()) return nullptr;
  first = entries.front();
  return std::make_unique<MemoryFileSearch>(std::move(entries), breaks);
}

bool MemoryFileSystem::FileExists(std::string_view path) {
  return Probe(path) == PathKind::File;
}

bool MemoryFileSystem::DirectoryExists(std::string_view path) {
  return Probe(path) == PathKind::Directory;
}

PathKind MemoryFileSystem::Probe(std::string_view path) {
  ParsedPath parsed;
  // A share, a relative path or an invalid name: the platform cannot say it is gone.
  if (!ParsePath(path, parsed)) return PathKind::Unknown;
  const Node* node = Resolver(*root_).Find(parsed, false);
  if (!node) return PathKind::Missing;
  if (node->accessRefused) return PathKind::Unknown;
  if (node->IsFolder()) return PathKind::Directory;
  // "file.txt\" names no folder the platform can tell about.
  return parsed.trailingSeparator ? PathKind::Unknown : PathKind::File;
}

MemoryFileSystem::Node* MemoryFileSystem::Entry(std::string_view path) {
  ParsedPath parsed;
  return ParsePath(path, parsed) ? Resolver(*root_).Find(parsed, false) : nullptr;
}

DriveKind MemoryFileSystem::DriveOf(std::string_view path) {
  ParsedPath parsed;
  if (path.size() < 2 || !ParsePath(path.substr(0, 2), parsed)) return DriveKind::Unknown;
  const auto set = driveKinds_.find(parsed.drive[0]);
  if (set != driveKinds_.end()) return set->second;
  return root_->Child(parsed.drive) ? DriveKind::Fixed : DriveKind::Absent;
}

void MemoryFileSystem::SetDriveKind(char letter, DriveKind kind) {
  driveKinds_[static_cast<char>(letter & ~0x20)] = kind;
}

bool MemoryFileSystem::ThroughReparsePoint(std::string_view path) {
  ParsedPath parsed;
  // ".." would be applied by the parse: a path holding one is not vouched for.
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  if (path.size() < 3 || !ParsePath(path, parsed)) return true;
  const Node* node = root_->Child(parsed.drive);
  for (const std::string& part : parsed.parts) {
    node = node ? node->Child(part) : nullptr;
    if (!node || node->kind == Kind::Link || node->accessRefused) return true;
  }
  return node == nullptr;
}

bool MemoryFileSystem::RefuseAccess(std::string_view path) {
  Node* node = Entry(path);
  if (!node) return false;
  node->accessRefused = true;
  return true;
}

bool MemoryFileSystem::HoldOpen(std::string_view path) {
  Node* node = Entry(path);
  if (!node || node->kind != Kind::File) return false;
  node->heldOpen = true;
  return true;
}

bool MemoryFileSystem::ProtectFromRemoval(std::string_view path) {
  Node* node = Entry(path);
  if (!node || node->kind != Kind::File) return false;
  node->protectedFile = true;
  return true;
}

bool MemoryFileSystem::FailListingAfter(std::string_view folder, long entries) {
  ParsedPath parsed;
  Node* node = ParsePath(folder, parsed) ? Resolver(*root_).Find(parsed, true) : nullptr;
  if (!node || !node->IsFolder()) return false;
  node->failListingAfter = entries;
  return true;
}

bool MemoryFileSystem::Copy(std::string_view from, std::string_view to, bool replace) {
  ParsedPath source, target;
  if (readOnly_ || !ParsePath(from, source) || !ParsePath(to, target)) return false;
  if (source.trailingSeparator || target.trailingSeparator) return false;
  Resolver resolver(*root_);
  const Node* file = resolver.Find(source, false);
  Node* folder = resolver.Parent(target);
  if (!file || file->kind != Kind::File || !folder) return false;
  Node* existing = folder->Child(target.parts.back());
  if (existing) {
    if (!replace || existing == file || existing->kind != Kind::File) return false;
    if (existing->attributes & fileattr::ReadOnly) return false;
  }
  auto copy =
      MakeNode(Kind::File, existing ? existing->name : target.parts.back(), file->attributes);
  copy->size = file->size;
  copy->hasContent = file->hasContent;
  copy->content = file->content;
  AddChild(*folder, std::move(copy));
  return true;
}

bool MemoryFileSystem::RemoveFile(std::string_view path) {
  ParsedPath parsed;
  if (readOnly_ || !ParsePath(path, parsed) || parsed.trailingSeparator) return false;
  Node* folder = Resolver(*root_).Parent(parsed);
  const Node* file = folder ? folder->Child(parsed.parts.back()) : nullptr;
  if (!file || file->kind != Kind::File || (file->attributes & fileattr::ReadOnly) ||
      file->heldOpen || file->protectedFile)
    return false;
  folder->children.erase(MemoryNameKey(file->name));
  return true;
}

bool MemoryFileSystem::MayRemove(std::string_view path) {
  const Node* file = Entry(path);
  return !readOnly_ && file && file->kind == Kind::File && !file->accessRefused &&
         !file->protectedFile;
}

bool MemoryFileSystem::CreateDirectories(std::string_view path) {
  ParsedPath parsed;
  if (!ParsePath(path, parsed)) return false;
  Resolver resolver(*root_);
  Node* node = root_->Child(parsed.drive);
  std::size_t i = 0;
  for (; node && i < parsed.parts.size(); ++i) {
    node = resolver.Follow(node);
    if (!node || !node->IsFolder()) return false;
    Node* next = node->Child(parsed.parts[i]);
    if (!next) break;
    node = next;
  }
  if (!node) return false;
  if (i == parsed.parts.size()) return node->IsFolder();  // already there: nothing to change
  if (readOnly_) return false;
  for (; i < parsed.parts.size(); ++i)
    node = AddChild(*node, MakeNode(Kind::Directory, parsed.parts[i], fileattr::Directory));
  return true;
}

bool MemoryFileSystem::RemoveEmptyDirectory(std::string_view path) {
  ParsedPath parsed;
  if (readOnly_ || !ParsePath(path, parsed)) return false;
  Node* folder = Resolver(*root_).Parent(parsed);
  const Node* node = folder ? folder->Child(parsed.parts.back()) : nullptr;
  if (!node || !node->IsFolder() || (node->attributes & fileattr::ReadOnly)) return false;
  // A link goes by itself; what it points at is untouched.
  if (node->kind == Kind::Directory && !node->children.empty()) return false;
  folder->children.erase(MemoryNameKey(node->name));
  return true;
}

bool MemoryFileSystem::ReadAll(std::string_view path, std::string& bytes) {
  ParsedPath parsed;
  if (!ParsePath(path, parsed) || parsed.trailingSeparator) return false;
  const Node* file = Resolver(*root_).Find(parsed, false);
  if (!file || file->kind != Kind::File || file->size > kMaxReadAll) return false;
  bytes = file->hasContent ? file->content : std::string(file->size, '\0');
  return true;
}

bool MemoryFileSystem::WriteAtomic(std::string_view path, std::string_view bytes) {
  ParsedPath parsed;
  if (readOnly_ || !ParsePath(path, parsed) || parsed.trailingSeparator) return false;
  Node* folder = Resolver(*root_).Parent(parsed);
  if (!folder) return false;
  Node* file = folder->Child(parsed.parts.back());
  if (file && (file->kind != Kind::File || (file->attributes & fileattr::ReadOnly))) return false;
  if (!file) file = AddChild(*folder, MakeNode(Kind::File, parsed.parts.back(), 0));
  // The renamed temporary file brings fresh attributes.
  file->attributes = fileattr::Archive;
  file->content = std::string(bytes);
  if (stored_ == StoredBytes::Truncated) file->content.resize(bytes.size() / 2);
  if (stored_ == StoredBytes::OneByteChanged && !bytes.empty())
    file->content[bytes.size() / 2] = static_cast<char>(file->content[bytes.size() / 2] ^ 0x20);
  file->size = file->content.size();
  file->hasContent = true;
  return true;
}

class MemoryFileSystem::Writer final : public FileWriter {
 public:
  Writer(MemoryFileSystem& files, std::string path) : files_(files), path_(std::move(path)) {}
  bool Write(std::string_view bytes) override { return open_ && files_.Append(path_, bytes); }
  bool Finish() override {
    const bool was = open_;
    open_ = false;
    return was && files_.FileExists(path_);
  }

 private:
  MemoryFileSystem& files_;
  std::string path_;
  bool open_ = true;
};

std::unique_ptr<FileWriter> MemoryFileSystem::CreateFileWriter(std::string_view path) {
  if (!WriteAtomic(path, {})) return nullptr;
  return std::make_unique<Writer>(*this, std::string(path));
}

bool MemoryFileSystem::Append(std::string_view path, std::string_view bytes) {
  ParsedPath parsed;
  if (readOnly_ || !ParsePath(path, parsed) || parsed.trailingSeparator) return false;
  Node* file = Resolver(*root_).Find(parsed, false);
  if (!file || file->kind != Kind::File) return false;
  file->content.append(bytes);
  file->size = file->content.size();
  return true;
}

bool MemoryFileSystem::MoveReplace(std::string_view from, std::string_view to) {
  ParsedPath source, target;
  if (readOnly_ || !ParsePath(from, source) || !ParsePath(to, target)) return false;
  if (source.trailingSeparator || target.trailingSeparator || source.drive != target.drive)
    return false;
  Resolver resolver(*root_);
  Node* sourceFolder = resolver.Parent(source);
  Node* targetFolder = resolver.Parent(target);
  Node* file = sourceFolder ? sourceFolder->Child(source.parts.back()) : nullptr;
  if (!file || file->kind != Kind::File || file->heldOpen || !targetFolder) return false;
  const Node* existing = targetFolder->Child(target.parts.back());
  if (existing == file) return true;
  if (existing && (existing->kind != Kind::File || (existing->attributes & fileattr::ReadOnly) ||
                   existing->heldOpen))
    return false;
  auto node = std::move(sourceFolder->children[MemoryNameKey(file->name)]);
  sourceFolder->children.erase(MemoryNameKey(node->name));
  node->name = target.parts.back();
  targetFolder->children[MemoryNameKey(node->name)] = std::move(node);
  return true;
}

// Set-up helpers work even on a read-only file system: they are the test's hand,
// not the program's.
MemoryFileSystem::Node* MemoryFileSystem::MakeFolder(std::string_view path, std::string& leaf) {
  ParsedPath parsed;
  if (!ParsePath(path, parsed) || parsed.parts.empty()) return nullptr;
  const bool wasReadOnly = readOnly_;
  readOnly_ = false;
  ParsedPath folderPath = parsed;
  folderPath.parts.pop_back();
  std::string folderText = folderPath.drive + "\\";
  for (const std::string& part : folderPath.parts) folderText += part + "\\";
  if (!root_->Child(parsed.drive))
    AddChild(*root_, MakeNode(Kind::Drive, parsed.drive, fileattr::Directory));
  const bool made = CreateDirectories(folderText);
  readOnly_ = wasReadOnly;
  if (!made) return nullptr;
  leaf = parsed.parts.back();
  return Resolver(*root_).Parent(parsed);
}

MemoryFileSystem::Node* MemoryFileSystem::AddFileNode(std::string_view path,
                                                     std::uint32_t attributes) {
  std::string leaf;
  Node* folder = MakeFolder(path, leaf);
  if (!folder) return nullptr;
  const Node* existing = folder->Child(leaf);
  if (existing && existing->kind != Kind::File) return nullptr;
  return AddChild(*folder, MakeNode(Kind::File, existing ? existing->name : leaf, attributes));
}

void MemoryFileSystem::AddFile(std::string_view path, std::string_view content,
                               std::uint32_t attributes) {
  if (Node* file = AddFileNode(path, attributes)) {
    file->content = std::string(content);
    file->size = content.size();
    file->hasContent = true;
  }
}

void MemoryFileSystem::AddSizedFile(std::string_view path, std::uint64_t size,
                                    std::uint32_t attributes) {
  if (Node* file = AddFileNode(path, attributes)) file->size = size;
}

void MemoryFileSystem::AddDirectory(std::string_view path, std::uint32_t attributes) {
  ParsedPath parsed;
  if (!ParsePath(path, parsed)) return;
  if (parsed.parts.empty()) {  // a drive of its own
    if (!root_->Child(parsed.drive))
      AddChild(*root_, MakeNode(Kind::Drive, parsed.drive, fileattr::Directory));
    return;
  }
  std::string leaf;
  Node* folder = MakeFolder(path, leaf);
  if (!folder) return;
  Node* existing = folder->Child(leaf);
  if (existing && existing->kind != Kind::Directory) return;
  if (!existing) existing = AddChild(*folder, MakeNode(Kind::Directory, leaf, 0));
  existing->attributes = attributes | fileattr::Directory;
}

void MemoryFileSystem::AddDirectoryLink(std::string_view path, std::string_view target) {
  std::string leaf;
  Node* folder = MakeFolder(path, leaf);
  if (!folder) return;
  const Node* existing = folder->Child(leaf);
  if (existing && existing->kind != Kind::Link) return;
  auto link = MakeNode(Kind::Link, leaf, fileattr::Directory | fileattr::ReparsePoint);
  link->linkTarget = std::string(target);
  AddChild(*folder, std::move(link));
}

bool MemoryFileSystem::SetAttributes(std::string_view path, std::uint32_t attributes) {
  ParsedPath parsed;
  if (!ParsePath(path, parsed) || parsed.parts.empty()) return false;
  Node* node = Resolver(*root_).Find(parsed, false);
  if (!node) return false;
  node->attributes = attributes;  // the listing keeps the kind's own bits right
  return true;
}

}  // namespace korvane
