#include "core/language.h"

#include "core/context.h"
#include "core/text.h"
#include "platform/file_system.h"
#include "platform/utf.h"

namespace korvane {
namespace {

// The lookup buffer holds 2048 characters with the terminator.
constexpr std::size_t kMaxTextLength = 2047;

std::string_view NextLine(std::string_view& text) {
  const std::size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  return line;
}

std::string_view StripQuotes(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

}  // namespace

std::optional<std::string> IniLookup(std::string_view text, std::string_view section,
                                     std::string_view key) {
  bool inSection = false;
  bool sectionSeen = false;
  while (!text.empty()) {
    const std::string_view line = TrimWhitespace(NextLine(text));
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const std::size_t close = line.rfind(']');
      if (close == std::string_view::npos) continue;  // damaged header: ignored
      // Only the first section of a name is searched, as the platform does.
      if (inSection) return std::nullopt;
      inSection = !sectionSeen &&
                  EqualsNoCase(TrimWhitespace(line.substr(1, close - 1)), section);
      sectionSeen = sectionSeen || inSection;
      continue;
    }
    if (!inSection) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;  // damaged line: ignored
    if (!EqualsNoCase(TrimWhitespace(line.substr(0, equals)), key)) continue;
    const std::string_view value = StripQuotes(TrimWhitespace(line.substr(equals + 1)));
    return std::string(Utf8Prefix(value, kMaxTextLength));
  }
  return std::nullopt;
}

LanguageFile::LanguageFile(FileSystem& files, System& system, std::string path)
    : files_(files), system_(system), path_(std::move(path)) {}

std::string LanguageFile::ReadText(std::string_view section, std::string_view key,
                                   std::string_view defaultText) const {
  std::string bytes;
  if (!files_.ReadAll(path_, bytes)) return std::string(defaultText);
  const std::optional<std::string> found = IniLookup(DecodeTextFile(bytes, system_), section, key);
  return found ? *found : std::string(defaultText);
}

void OpenLanguageFile(AppContext& context, std::string path) {
  context.language = std::make_unique<LanguageFile>(context.files, context.system, std::move(path));
}

std::string ReadText(const AppContext& context, std::string_view section, std::string_view key,
                     std::string_view defaultText) {
  if (!context.language) return std::string(defaultText);
  return context.language->ReadText(section, key, defaultText);
}

std::string ReadText(const AppContext& context, const TextId& text) {
  return ReadText(context, text.section, text.key, text.english);
}

void CloseLanguageFile(AppContext& context) { context.language.reset(); }

}  // namespace korvane
