// The program's fixed folders, computed once when the welcome page is created.
#pragma once

#include <string>

namespace korvane {

struct AppContext;

// Each ends in a backslash except `undo`.
struct ProgramFolders {
  std::string program;        // the running program's own folder
  std::string update;         // program + "Update\"
  std::string base;           // program + "Base\"
  std::string windows;        // as the system reports it
  std::string system;         // as the system reports it
  std::string programFiles;   // upper case
  std::string commonFiles;    // upper case
  std::string userProfile;    // upper case: the real profile folder
  std::string internetCache;  // upper case, but for an appended "Content.IE5\"
  std::string undo;           // "AppData" + "\Trenvik\Korvane\Undo", no trailing backslash
};

inline constexpr const char* kUndoSubfolder = "Trenvik\\Korvane\\Undo";

// Where the folders are read from.
inline constexpr const char* kCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
inline constexpr const char* kShellFoldersKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
inline constexpr const char* kCachePathsKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Cache\\Paths";

// Fills context.folders and creates the Undo, Base and Update folders; a folder
// that cannot be made is replaced by the Program folder.
void ComputeProgramFolders(AppContext& context);

class RegistryAccess;
class System;
// The folder of the running executable, with its backslash; the current folder
// only when the system cannot name the executable.
std::string ProgramFolderOf(System& system);
// The Internet cache folder as the registry names it now (see internetCache).
std::string InternetCacheFolder(RegistryAccess& reg);

}  // namespace korvane
