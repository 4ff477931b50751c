// Lists a folder tree into WalkedFiles the way the scan does: every entry, the
// folder marked as listed once its search ends, links never entered.
#pragma once

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "regrepair/walked_files.h"

namespace korvane::test {

inline void WalkFolder(FileSystem& files, WalkedFiles& walked, const std::string& folder,
                       std::vector<std::string>* found = nullptr) {
  FindEntry entry;
  auto search = files.FindFirst(folder + "*.*", entry);
  if (!search) return;
  do {
    walked.AddEntry(folder, entry.name, entry.attributes);
    if (entry.name == "." || entry.name == "..") continue;
    if (!(entry.attributes & fileattr::Directory)) {
      if (found) found->push_back(folder + entry.name);
    } else if (!(entry.attributes & fileattr::ReparsePoint)) {
      WalkFolder(files, walked, folder + entry.name + "\\", found);
    }
  } while (search->Next(entry));
  walked.FolderListed(folder);
}

}  // namespace korvane::test
