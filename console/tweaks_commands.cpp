// korvanec list-tweaks and apply-tweaks.
#include "korvanec_commands.h"

#include <charconv>
#include <ostream>

#include "core/context.h"
#include "tweaks/tweaks_engine.h"

namespace korvane {

namespace {

nlohmann::json TweakJson(AppContext& context, const TweakSetting& setting, bool on) {
  const char* root =
      setting.root == RegRoot::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
  return {{"number", setting.number},
          {"caption", ReadText(context, setting.caption)},
          {"root", root},
          {"key", setting.key},
          {"value", setting.value},
          {"on", on}};
}

}  // namespace

int ListTweaks(AppContext& context, std::ostream& out) {
  const TweakFlags state = RefreshTweaks(context.registry);
  for (std::size_t i = 0; i < kTweakSettings.size(); ++i)
    PrintLine(out, TweakJson(context, kTweakSettings[i], state[i]));
  return kExitOk;
}

// "1,2,5" into `flags`; false for anything but numbers 1 to 6.
bool ParseTweakNumbers(std::string_view list, TweakFlags& flags) {
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    int number = 0;
    const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), number);
    if (item.empty() || ec != std::errc() || end != item.data() + item.size() || number < 1 ||
        number > kTweakCount)
      return false;
    flags[number - 1] = true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
    if (list.empty()) return false;  // a trailing comma
  }
  return true;
}

int ApplyTweaksCommand(AppContext& context, const KorvanecCommand& command, std::ostream& out,
                       std::ostream& err) {
  TweakFlags on{}, off{};
  ParseTweakNumbers(command.on, on);  // checked when the command line was read
  ParseTweakNumbers(command.off, off);
  TweakFlags chosen{};
  for (std::size_t i = 0; i < chosen.size(); ++i) chosen[i] = on[i] || off[i];
  const TweakApplyResult result = ApplyTweaks(context, on, chosen);
  if (result.status == TweakApplyResult::Status::NotSaved) {
    PrintLine(out, {{"undo", nullptr}});
    err << "korvanec: the undo file could not be written; nothing was changed\n";
    return kExitFailed;
  }
  // Nothing to write, nothing saved: a named setting in its state already stays as it is.
  if (result.undoPath.empty())
    PrintLine(out, {{"undo", nullptr}});
  else
    PrintLine(out, {{"undo", result.undoPath}});
  bool failed = false;
  for (std::size_t i = 0; i < kTweakSettings.size(); ++i) {
    nlohmann::json line = TweakJson(context, kTweakSettings[i], result.state[i]);
    if (chosen[i]) {
      line["applied"] = result.applied[i];
      line["changed"] = result.changed[i];
    }
    PrintLine(out, line);
    if (!chosen[i] || result.applied[i]) continue;
    failed = true;
    err << "korvanec: not written: " << TweakEntry(kTweakSettings[i]) << '\n';
  }
  if (!failed) return kExitOk;
  err << "korvanec: run from an elevated prompt to change the machine's settings\n";
  return kExitFailed;
}

}  // namespace korvane
