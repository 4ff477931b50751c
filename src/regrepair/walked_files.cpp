#include "regrepair/walked_files.h"

#include <cctype>

#include "core/text.h"
#include "platform/file_system.h"

namespace korvane {

namespace {

constexpr std::size_t kMaxPath = 260;  // with its terminator; longer paths need "\\?\"

// Names the system takes for a device in any folder and with any extension.
bool IsDeviceName(std::string_view component) {
  std::string_view base = component.substr(0, component.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  const std::string upper = AsciiUpper(base);
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL" ||
      upper == "CONIN$" || upper == "CONOUT$")
    return true;
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         std::isdigit(static_cast<unsigned char>(upper[3]));
}

bool IsPlainComponent(std::string_view component) {
  if (component.empty() || component.back() == '.' || component.back() == ' ') return false;
  for (const char c : component) {
    const auto byte = static_cast<unsigned char>(c);
    // "~" may be a short name, ":" a stream; the rest the system refuses or rewrites.
    if (byte < 0x20 || byte >= 0x7F) return false;
    if (std::string_view("\"*/:<>?|~").find(c) != std::string_view::npos) return false;
  }
  return !IsDeviceName(component);
}

}  // namespace

bool WalkedFiles::IsPlain(std::string_view path, bool folder) {
  if (path.size() >= kMaxPath || path.size() < 3) return false;
  if (!std::isalpha(static_cast<unsigned char>(path[0])) || path[1] != ':' || path[2] != '\\')
    return false;
  std::string_view rest = path.substr(3);
  if (folder && !rest.empty() && rest.back() == '\\') rest.remove_suffix(1);
  if (rest.empty()) return folder;
  for (std::size_t start = 0;;) {
    const std::size_t cut = rest.find('\\', start);
    if (!IsPlainComponent(rest.substr(start, cut - start))) return false;
    if (cut == std::string_view::npos) return true;
    start = cut + 1;
  }
}

void WalkedFiles::Clear() {
  entries_.clear();
  listed_.clear();
  unsure_.clear();
}

void WalkedFiles::AddEntry(std::string_view folder, std::string_view name,
                           std::uint32_t attributes) {
  if (name.empty() || name == "." || name == "..") return;
  const std::string upperFolder = AsciiUpper(folder);
  if (!IsAscii(name)) unsure_.insert(upperFolder);
  Kind kind = Kind::File;
  if (attributes & fileattr::Directory)
    kind = Kind::Folder;
  else if (attributes & fileattr::ReparsePoint)
    kind = Kind::Other;  // a link to a file: the system tests the link, not its target
  const auto [at, added] = entries_.emplace(upperFolder + AsciiUpper(name), kind);
  // Two names that differ only in case (possible on a host file system): which
  // one the system picks is not ours to guess.
  if (!added && at->second != kind) at->second = Kind::Other;
}

void WalkedFiles::FolderListed(std::string_view folder) { listed_.insert(AsciiUpper(folder)); }

std::optional<PathKind> WalkedFiles::Probe(std::string_view path) const {
  if (!IsPlain(path, false)) return std::nullopt;
  const std::string upper = AsciiUpper(path);
  // From the file's own folder up to the deepest folder listed whole.
  for (std::size_t end = upper.rfind('\\');; end = upper.rfind('\\', end - 1)) {
    const std::string folder = upper.substr(0, end + 1);
    if (listed_.contains(folder)) {
      const std::size_t next = upper.find('\\', end + 1);
      const auto found = entries_.find(upper.substr(0, next));
      if (found == entries_.end()) {
        if (unsure_.contains(folder)) return std::nullopt;
        return PathKind::Missing;
      }
      if (next == std::string::npos) {  // the path itself
        if (found->second == Kind::Other) return std::nullopt;
        return found->second == Kind::File ? PathKind::File : PathKind::Directory;
      }
      // A file where the path needs a folder: nothing below it can exist. A
      // folder not listed whole (a link, too deep, unreadable) cannot tell.
      if (found->second == Kind::File) return PathKind::Missing;
      return std::nullopt;
    }
    if (end <= 2) return std::nullopt;
  }
}

std::optional<bool> WalkedFiles::FileExists(std::string_view path) const {
  const std::optional<PathKind> kind = Probe(path);
  if (!kind) return std::nullopt;
  return *kind == PathKind::File;
}

}  // namespace korvane
