// How the scans turn a stored command line into a file path.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

struct AppContext;

// Path shapes: "\\server\share" (either slash), "C:..." and a full path
// ("C:\..." or UNC).
bool IsUnc(std::string_view path);
bool HasDrive(std::string_view path);
bool IsAbsolute(std::string_view path);
// Whether a text could be the path of a file: no control character, no
// wildcard, none of < > " |, and a colon only after the drive letter. The file
// systems answer such texts differently ("not found" under some), so they are
// told apart before any is asked.
bool IsValidPathText(std::string_view path);

// Upper-cases (a-z) and replaces "%WINDIR%\", "%SYSTEMROOT%\", "%PROGRAMFILES%\",
// "%COMMONPROGRAMFILES%\" and "%USERPROFILE%\" by their folders.
std::string ExpandPathVariables(const AppContext& context, std::string_view text);

// Trim, locale upper case, ExpandPathVariables, drop quotes, cut after the first
// ".EXE", ".DLL", ".BAT", ".CMD" in turn, drop a leading "START ".
std::string CommandToFilePath(const AppContext& context, std::string_view commandLine);

}  // namespace korvane
