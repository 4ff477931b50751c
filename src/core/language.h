// Language files: INI files whose entries replace the built-in English texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane {

class FileSystem;
class System;
struct AppContext;

// The platform INI reader's lookup over decoded (UTF-8) file text: section and
// key matched without regard to case, the value trimmed of blanks, one pair of
// enclosing quotes removed, cut to 2047 characters. nullopt when the section or
// key is missing.
std::optional<std::string> IniLookup(std::string_view text, std::string_view section,
                                     std::string_view key);

// Holds only the path; the file is read again at each lookup.
class LanguageFile {
 public:
  LanguageFile(FileSystem& files, System& system, std::string path);
  const std::string& Path() const { return path_; }
  // Missing file, section or key: the default. An empty value: "".
  std::string ReadText(std::string_view section, std::string_view key,
                       std::string_view defaultText) const;

 private:
  FileSystem& files_;
  System& system_;
  std::string path_;
};

// A text kept in a table and looked up later. Tables hold these rather than
// bare keys so every key stays a literal the text inventory can collect.
struct TextId {
  const char* section;
  const char* key;
  const char* english;
};

void OpenLanguageFile(AppContext& context, std::string path);
// The English default until a Language file has been opened.
std::string ReadText(const AppContext& context, std::string_view section, std::string_view key,
                     std::string_view defaultText);
std::string ReadText(const AppContext& context, const TextId& text);
void CloseLanguageFile(AppContext& context);

}  // namespace korvane
