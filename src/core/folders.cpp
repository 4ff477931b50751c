#include "core/folders.h"

#include "core/context.h"
#include "core/paths.h"
#include "core/text.h"

namespace korvane {
namespace {

// "C:\A\B" -> "C:\A\"; no backslash at all -> "\".
std::string UpToLastBackslash(const std::string& text) {
  const std::size_t last = text.rfind('\\');
  return WithBackslash(last == std::string::npos ? std::string() : text.substr(0, last + 1));
}

// The real profile folder: since Vista AppData is "<profile>\AppData\Roaming",
// so "AppData's parent" is right only for the old layout, the last resort.
std::string ProfileFolder(AppContext& context, const std::string& appData) {
  std::string profile = context.system.UserProfileDirectory();
  if (profile.empty()) {
    const std::string expanded = context.system.ExpandEnvironment("%USERPROFILE%");
    if (expanded.find('%') == std::string::npos) profile = expanded;
  }
  if (profile.empty()) return UpToLastBackslash(appData);
  return WithBackslash(AsciiUpper(profile));
}

void EnsureFolder(FileSystem& files, std::string& folder, const std::string& fallback) {
  if (files.DirectoryExists(folder)) return;
  files.CreateDirectories(folder);
  if (!files.DirectoryExists(folder)) folder = fallback;
}

}  // namespace

std::string ProgramFolderOf(System& system) {
  // The program's own folder, wherever it was started from: an elevated prompt
  // starts in System32, and nothing of ours belongs there.
  const std::string self = system.ModuleFileName();
  const std::size_t cut = self.rfind('\\');
  if (cut != std::string::npos && IsAbsolute(self)) return self.substr(0, cut + 1);
  return WithBackslash(system.CurrentDirectory());  // only when the system cannot tell
}

std::string InternetCacheFolder(RegistryAccess& reg) {
  std::string folder =
      WithBackslash(reg.ReadRegString(RegRoot::LocalMachine, kCachePathsKey, "Directory"));
  if (folder.size() < 3)
    folder = WithBackslash(reg.ReadRegString(RegRoot::CurrentUser, kShellFoldersKey, "Cache")) +
             "Content.IE5\\";
  return folder;
}

void ComputeProgramFolders(AppContext& context) {
  ProgramFolders& f = context.folders;
  RegistryAccess& reg = context.registry;

  f.program = ProgramFolderOf(context.system);
  f.update = f.program + "Update\\";
  f.base = f.program + "Base\\";
  f.windows = WithBackslash(context.system.WindowsDirectory());
  f.system = WithBackslash(context.system.SystemDirectory());
  f.programFiles = WithBackslash(reg.ReadRegString(RegRoot::LocalMachine, kCurrentVersionKey,
                                                   "ProgramFilesDir"));
  f.commonFiles = WithBackslash(reg.ReadRegString(RegRoot::LocalMachine, kCurrentVersionKey,
                                                  "CommonFilesDir"));
  const std::string appData = reg.ReadRegString(RegRoot::CurrentUser, kShellFoldersKey, "AppData");
  f.userProfile = ProfileFolder(context, appData);
  f.internetCache = InternetCacheFolder(reg);
  f.undo = WithBackslash(appData) + kUndoSubfolder;

  EnsureFolder(context.files, f.undo, f.program);
  EnsureFolder(context.files, f.base, f.program);
  EnsureFolder(context.files, f.update, f.program);
}

}  // namespace korvane
