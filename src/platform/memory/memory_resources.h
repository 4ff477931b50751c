// Resources held in memory: added by a test, or read from a folder of skin
// files on the host (the generated BMP and icon files), so the program's
// pictures can be used where there is no executable to carry them.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/resources.h"

namespace korvane {

class MemoryResources final : public Resources {
 public:
  // Replaces an entry of the same name (compared without case).
  void Add(std::string name, std::string bytes);
  // Every *.bmp and *.ico file of a folder on the host, named by the file name
  // without its extension; of two files with the same name, the one first in
  // name order is kept. False when the folder cannot be listed, a file cannot
  // be read, or there is no such file; nothing is added then.
  bool LoadFolder(const std::string& unixFolder);
  std::size_t Count() const { return entries_.size(); }

  // Names compare without case, as Windows compares resource names.
  bool Load(std::string_view name, std::string& bytes) override;

 private:
  std::map<std::u16string, std::string> entries_;  // by MemoryNameKey
};

}  // namespace korvane
