// Finds what a stored path or command line names the way Windows finds it when
// it starts the program: every variable expanded, the command read as the
// process start reads it, a bare name looked up in App Paths, the Windows
// folders and PATH, a 32-bit program's System32 in SysWOW64. The registry
// repair, the startup manager and the cleaner all decide "gone" by it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/file_system.h"

namespace korvane {

struct AppContext;

// Only No means gone. CannotTell (a share, a drive that is not there or not
// ready, refused access, an invalid name, a variable nobody knows, a relative
// path) is never taken for missing.
enum class Found { Yes, No, CannotTell };

// Where something was found.
struct Located {
  std::string path;
  bool folder = false;
};

// "%NAME%" with a non-empty name somewhere in the text.
bool HasVariable(std::string_view text);
// A file name without drive or folder ("notepad.exe").
bool IsBareName(std::string_view path);
// The part after the last backslash.
std::string FileName(std::string_view path);

// The programs Windows could run for a command line: the quoted part, or each
// text up to a blank (with ".EXE" when it has no extension), as the process
// start tries them. Upper case, folder variables expanded, ",n" arguments cut.
std::vector<std::string> ProgramCandidates(const AppContext& context, std::string_view command);

// The command line a wrapper starts: "cmd /c ..." (and /k), "start ["title"]
// [options] ...", "powershell ... -File X ...", "wscript X", "cscript X";
// wrappers inside wrappers are opened too. None when the command is no such
// wrapper, or the wrapper names nothing to start.
std::optional<std::string> WrappedCommand(const AppContext& context, std::string_view command);

class ProgramLocator {
 public:
  explicit ProgramLocator(AppContext& context);
  virtual ~ProgramLocator();
  ProgramLocator(const ProgramLocator&) = delete;
  ProgramLocator& operator=(const ProgramLocator&) = delete;

  // Forgets the drives, PATH and bare names it has looked up: files may have
  // come or gone since.
  void Forget();

  // Whether `path` names something that is there: a file, or a folder when
  // `folderCounts`. Variables are expanded through the environment first; a
  // bare file name is looked for where Windows looks for programs.
  Found Locate(std::string_view path, bool folderCounts, Located* at = nullptr);
  // A command line whose CommandToFilePath form is `path`: Yes as soon as that
  // path or any other reading of the command names a program that is there.
  Found LocateCommand(std::string_view command, const std::string& path, Located* at = nullptr);
  // LocateCommand, and failing that the file name alone in the Windows folder,
  // its System or its System32 folder.
  Found LocateProgram(std::string_view command, const std::string& path, Located* at = nullptr);
  // The file name of `path` in the Windows folder, its System or its System32 folder.
  Found InWindowsFolders(std::string_view path, Located* at = nullptr);

 protected:
  // What is at a full path; a scan that has walked the folder answers from its walk.
  virtual PathKind ProbePath(const std::string& path);

  AppContext& context_;

 private:
  // `path` probed: File is Yes, a folder Yes only when it counts.
  Found Present(const std::string& path, bool folderCounts, Located* at);
  bool DriveReady(char letter);
  // A bare name where Windows finds programs: App Paths, the Windows folders, PATH.
  Found WhereWindowsLooks(const std::string& name, Located* at);
  Found SearchWhereWindowsLooks(const std::string& name, Located* at);
  const std::vector<std::string>& PathFolders();

  std::unordered_map<char, bool> drives_;
  std::optional<std::vector<std::string>> pathFolders_;
  struct NameAnswer {
    Found found;
    std::string path;
  };
  std::unordered_map<std::string, NameAnswer> byName_;  // bare names looked up
};

}  // namespace korvane
