#include "support/common/scratch.h"

#include <chrono>
#include <random>

namespace korvane::test {

void RemoveTree(FileSystem& files, const std::string& folder) {
  std::string base = folder;
  if (!base.empty() && base.back() != '\\') base += '\\';
  FindEntry entry;
  auto search = files.FindFirst(base + "*", entry);
  if (search) {
    do {
      if (entry.name == "." || entry.name == "..") continue;
      const std::string path = base + entry.name;
      const bool isLink = entry.attributes & fileattr::ReparsePoint;
      if ((entry.attributes & fileattr::Directory) && !isLink) {
        RemoveTree(files, path);
      } else if (entry.attributes & fileattr::Directory) {
        files.RemoveEmptyDirectory(path);
      } else {
        files.RemoveFile(path);
      }
    } while (search->Next(entry));
  }
  search.reset();
  files.RemoveEmptyDirectory(base);
}

std::string UniqueName(std::string_view prefix) {
  static std::mt19937_64 rng(
      std::random_device{}() ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  return std::string(prefix) + std::to_string(rng() % 1000000000ULL);
}

}  // namespace korvane::test
