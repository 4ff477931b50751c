// korvanec set-language.
#include "korvanec_commands.h"

#include <ostream>

#include "core/context.h"
#include "core/registry.h"
#include "core/settings.h"

namespace korvane {

namespace {

nlohmann::json LanguageJson(int number) {
  const std::string name(kLanguageNames[number - 1]);
  return {{"number", number}, {"name", name}, {"file", name + ".ini"}};
}

// The language the program would show: an unknown number means English.
int CurrentLanguage(AppContext& context) {
  const std::int32_t id =
      context.registry.ReadRegInteger(RegRoot::CurrentUser, kSettingsKey, setting::kLanguage);
  return id >= 1 && id <= static_cast<std::int32_t>(kLanguageNames.size()) ? id : 1;
}

}  // namespace

int ListLanguages(AppContext& context, std::ostream& out) {
  const int current = CurrentLanguage(context);
  for (int number = 1; number <= static_cast<int>(kLanguageNames.size()); ++number) {
    nlohmann::json line = LanguageJson(number);
    line["current"] = number == current;
    PrintLine(out, line);
  }
  return kExitOk;
}

int SetLanguage(AppContext& context, int number, std::ostream& out, std::ostream& err) {
  context.registry.WriteRegValue(RegRoot::CurrentUser, kSettingsKey, setting::kLanguage,
                                 MakeRegDword(static_cast<std::uint32_t>(number)));
  // Read back: a key the user may only read takes the write without a word.
  RegValue written;
  if (!context.registry.ReadRegValue(RegRoot::CurrentUser, kSettingsKey, setting::kLanguage, written) ||
      written.type != regtype::Dword ||
      context.registry.ReadRegInteger(RegRoot::CurrentUser, kSettingsKey, setting::kLanguage) != number) {
    err << "korvanec: the \"Language\" setting could not be written\n";
    return kExitFailed;
  }
  PrintLine(out, LanguageJson(number));
  return kExitOk;
}

}  // namespace korvane
