#include "support/memory_regedit_launcher.h"

#include "core/reg_export.h"
#include "core/reg_file.h"

namespace korvane {

std::string MemoryRegeditLauncher::QuotedPath(std::string_view commandLine) {
  const std::size_t open = commandLine.find('"');
  if (open == std::string_view::npos) return {};
  const std::size_t close = commandLine.find('"', open + 1);
  if (close == std::string_view::npos) return {};
  std::string path(commandLine.substr(open + 1, close - open - 1));
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

bool MemoryRegeditLauncher::RunAndWait(std::string_view program, std::string_view commandLine,
                                       const std::function<void()>& whileWaiting) {
  if (failToStart) return false;
  whileWaiting();
  runs.push_back(Run{std::string(program), std::string(commandLine)});
  if (importNothing) return true;
  // Like the real editor with /s: a missing or unreadable file is silently skipped.
  std::string bytes;
  const std::string path = QuotedPath(commandLine);
  if (path.empty() || !files_.ReadAll(path, bytes)) return true;
  RegFile file;
  RegFileError error;
  if (ParseRegFile(bytes, system_, file, error)) ApplyRegFile(registry_, file);
  return true;
}

}  // namespace korvane
