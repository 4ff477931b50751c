#include "platform/memory/memory_resources.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/memory/memory_system.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Paths are UTF-8 here; a plain std::string would be taken as the ANSI code
// page on Windows hosts.
fs::path PathFromUtf8(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::string Utf8FromPath(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

bool IsSkinFile(const fs::path& path) {
  const std::u16string extension = MemoryNameKey(Utf8FromPath(path.extension()));
  return extension == u".BMP" || extension == u".ICO";
}

bool ReadHostFile(const fs::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  bytes = std::move(content);
  return true;
}

}  // namespace

void MemoryResources::Add(std::string name, std::string bytes) {
  entries_[MemoryNameKey(name)] = std::move(bytes);
}

bool MemoryResources::LoadFolder(const std::string& unixFolder) {
  std::error_code error;
  fs::directory_iterator it(PathFromUtf8(unixFolder), error);
  if (error) return false;
  std::vector<fs::path> files;
  while (it != fs::directory_iterator()) {
    std::error_code typeError;
    if (IsSkinFile(it->path()) && it->is_regular_file(typeError)) files.push_back(it->path());
    it.increment(error);
    if (error) return false;
  }
  if (files.empty()) return false;
  // Listing order differs between hosts; which file wins a name must not.
  std::sort(files.begin(), files.end());

  std::map<std::u16string, std::string> loaded;
  for (const fs::path& file : files) {
    std::string bytes;
    if (!ReadHostFile(file, bytes)) return false;
    loaded.try_emplace(MemoryNameKey(Utf8FromPath(file.stem())), std::move(bytes));
  }
  for (auto& [key, bytes] : loaded) entries_[key] = std::move(bytes);
  return true;
}

bool MemoryResources::Load(std::string_view name, std::string& bytes) {
  const auto found = entries_.find(MemoryNameKey(name));
  if (found == entries_.end()) return false;
  bytes = found->second;
  return true;
}

}  // namespace korvane
