#include "core/paths.h"

#include <array>
#include <cctype>
#include <cstring>

#include "core/context.h"
#include "core/text.h"

namespace korvane {

bool IsUnc(std::string_view path) {
  return path.size() >= 2 && (path[0] == '\\' || path[0] == '/') &&
         (path[1] == '\\' || path[1] == '/');
}

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

bool IsAbsolute(std::string_view path) {
  return IsUnc(path) || (HasDrive(path) && path.size() >= 3 && (path[2] == '\\' || path[2] == '/'));
}

bool IsValidPathText(std::string_view path) {
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (c < 32 || std::strchr("<>\"|*?", c) != nullptr) return false;
    if (c == ':' && !(i == 1 && HasDrive(path))) return false;
  }
  return true;
}

std::string ExpandPathVariables(const AppContext& context, std::string_view text) {
  const ProgramFolders& f = context.folders;
  const std::array<std::pair<std::string_view, const std::string*>, 5> patterns{{
      {"%WINDIR%\\", &f.windows},
      {"%SYSTEMROOT%\\", &f.windows},
      {"%PROGRAMFILES%\\", &f.programFiles},
      {"%COMMONPROGRAMFILES%\\", &f.commonFiles},
      {"%USERPROFILE%\\", &f.userProfile},
  }};
  std::string out = AsciiUpper(text);
  for (const auto& [pattern, folder] : patterns) {
    std::size_t at = FindNoCase(out, pattern);
    while (at != std::string::npos) {
      out.replace(at, pattern.size(), *folder);
      at = FindNoCase(out, pattern, at + folder->size());
    }
  }
  return out;
}

std::string CommandToFilePath(const AppContext& context, std::string_view commandLine) {
  const std::string_view trimmed = TrimControlAndBlanks(commandLine);
  if (trimmed.empty()) return {};
  std::string text = ExpandPathVariables(context, context.system.UpperLocale(trimmed));
  std::erase(text, '"');
  for (std::string_view extension : {".EXE", ".DLL", ".BAT", ".CMD"}) {
    const std::size_t at = text.find(extension);
    if (at != std::string::npos) text.resize(at + extension.size());
  }
  if (text.starts_with("START ")) text.erase(0, 6);
  return text;
}

}  // namespace korvane
