#include "korvanec_main.h"

#include <charconv>
#include <ostream>

#include "core/context.h"
#include "core/folders.h"
#include "core/language.h"
#include "core/settings.h"
#include "core/text.h"
#include "korvane_version.h"
#include "korvanec_commands.h"

namespace korvane {

const char* const kKorvanecUsage =
    "Usage: korvanec [--verbose] COMMAND\n"
    "\n"
    "Commands:\n"
    "  scan-registry   Scan the registry for entries that point at missing files,\n"
    "                  classes, interfaces or type libraries. Changes nothing.\n"
    "                  Prints one JSON object per problem, in the order found,\n"
    "                  then {\"summary\": ..., \"counts\": [c1, ..., c5]}.\n"
    "  fix-registry    Scan, write an undo file into the Undo folder, then mend\n"
    "                  the problems found. Prints the problems, one\n"
    "                  {\"notFixed\": problem, \"reason\": ...} per problem that\n"
    "                  could not be mended, then {\"undo\": path, \"summary\": ...,\n"
    "                  \"counts\": [fixed per category], \"notFixed\": n}.\n"
    "  list-startup    List every program started at log-on, classified. Changes\n"
    "                  nothing. One {\"user\", \"name\", \"command\", \"location\",\n"
    "                  \"class\", \"file\", \"signer\", \"removable\"} per entry, in\n"
    "                  the startup list's order: \"file\" is the program Windows\n"
    "                  would start, \"signer\" who signed it (a verified signature,\n"
    "                  else null), \"removable\" false where administrator rights\n"
    "                  are needed to delete it.\n"
    "  delete-startup --location TAG --name NAME\n"
    "                  Remove one entry from its source: a registry entry after\n"
    "                  writing its undo file into the Undo folder, a shortcut by\n"
    "                  moving it into a folder there. Prints {\"removed\": entry,\n"
    "                  \"undo\": path}.\n"
    "  update-startup-data\n"
    "                  Fetch the startup manager's classification data from the\n"
    "                  update server into the Update folder beside korvanec.exe,\n"
    "                  only when the maker signed the update list; the program\n"
    "                  puts it in place at its next start. Changes nothing else\n"
    "                  but the Settings value \"Update\". Prints {\"ending\": ...,\n"
    "                  \"message\": ..., \"fetched\": [names], \"skipped\":\n"
    "                  [{\"line\": ..., \"reason\": ...}]}.\n"
    "  scan-cleaner    List the Internet cache's files and the application\n"
    "                  history values that point at files that are gone.\n"
    "                  Changes nothing. Prints one {\"kind\": \"file\", \"path\",\n"
    "                  \"size\"} per file, then one {\"kind\": \"value\", \"entry\",\n"
    "                  \"root\", \"key\", \"value\", \"data\"} per value, in the\n"
    "                  order found, then {\"summary\": ..., \"files\": n,\n"
    "                  \"bytes\": n, \"values\": n}.\n"
    "  clean           Scan as scan-cleaner does, write the values into an undo\n"
    "                  file in the Undo folder, then remove what was listed.\n"
    "                  Prints {\"removed\": item} or {\"skipped\": item,\n"
    "                  \"reason\": ...} per item, then {\"undo\": path or null,\n"
    "                  \"summary\": ..., \"filesRemoved\": n, \"bytesRemoved\": n,\n"
    "                  \"valuesRemoved\": n, \"skipped\": n}.\n"
    "  memory-status   The memory figures as the memory page shows them: prints\n"
    "                  {\"totalMb\", \"usedMb\", \"freeMb\", \"used\": text,\n"
    "                  \"free\": text, \"usagePercent\", \"booster\": running,\n"
    "                  \"boosterAutostart\": bool}. Changes nothing.\n"
    "  list-tweaks     Show the six Windows settings. Changes nothing. One\n"
    "                  {\"number\", \"caption\", \"root\", \"key\", \"value\", \"on\"}\n"
    "                  per setting, in the page's order.\n"
    "  set-language [NAME]\n"
    "                  Choose the program's language: English, German, French,\n"
    "                  Spanish, Italian or Portuguese (any case). Writes only the\n"
    "                  Settings value \"Language\"; the program reads it at its\n"
    "                  next start. Prints {\"number\", \"name\", \"file\"}.\n"
    "                  Without NAME, lists the languages: one {\"number\",\n"
    "                  \"name\", \"file\", \"current\"} per language.\n"
    "  apply-tweaks [--on N,N,...] [--off N,N,...]\n"
    "                  Switch the settings named (1 to 6) On or Off. Only those\n"
    "                  not in that state already are written, after saving\n"
    "                  their values into an undo file in the Undo folder; the\n"
    "                  others keep their values. Prints {\"undo\": path, or null\n"
    "                  when nothing had to change}, then each setting as\n"
    "                  list-tweaks does, read back, with \"applied\" (in the\n"
    "                  state asked for) and \"changed\" (written) for the ones\n"
    "                  named. Some settings take effect after Windows restarts.\n"
    "\n"
    "Options:\n"
    "  --verbose       Progress on stderr.\n"
    "  --timeout=SECONDS\n"
    "                  update-startup-data: the longest wait for the connection\n"
    "                  and for each answer of the server (default 120 and 30).\n"
    "  --help          This text.\n"
    "  --version       The program's version.\n"
    "\n"
    "Exit codes: 0 done, 1 the fix could not run (nothing was changed) or left\n"
    "problems unmended (each is named on stderr), the entry to delete was not\n"
    "there or could not be removed (nothing was changed), the update was\n"
    "impossible, unsigned (nothing was fetched) or incomplete, or the clean could not write its undo file\n"
    "(nothing was changed) or left listed items in place (each is named on\n"
    "stderr; items already gone or changed since the scan are only skipped),\n"
    "or a setting could not be written (each is named on stderr; without\n"
    "its undo file nothing was changed), 2 bad usage.\n";

namespace {

constexpr std::string_view kShellFolders =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

}  // namespace

KorvanecCommand ParseKorvanecArgs(const std::vector<std::string>& args) {
  KorvanecCommand command;
  std::vector<std::string> commands;
  bool skipNext = false;
  for (const std::string& arg : args) {
    if (skipNext) {
      skipNext = false;
      continue;
    }
    if (arg == "--help" || arg == "-h" || arg == "/?") {
      command.action = KorvanecAction::Help;
      return command;
    }
    if (arg == "--version") {
      command.action = KorvanecAction::Version;
      return command;
    }
    if (arg == "--verbose" || arg == "-v") {
      command.verbose = true;
    } else if (arg.starts_with("--timeout=")) {
      const std::string number = arg.substr(10);
      int seconds = 0;
      const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), seconds);
      if (number.empty() || ec != std::errc() || end != number.data() + number.size() ||
          seconds < 1 || seconds > 600) {
        command.error = "bad time-out '" + number + "' (1 to 600 seconds)";
        return command;
      }
      command.timeoutSeconds = seconds;
    } else if (arg == "--location" || arg == "--name" || arg == "--on" || arg == "--off") {
      if (&arg == &args.back()) {
        command.error = "option '" + arg + "' needs a value";
        return command;
      }
      const std::string& value = *(&arg + 1);
      if (arg == "--on" || arg == "--off") {
        TweakFlags flags{};
        if (!ParseTweakNumbers(value, flags)) {
          command.error = "bad setting list '" + value + "' (numbers 1 to 6, separated by commas)";
          return command;
        }
        std::string& list = arg == "--on" ? command.on : command.off;
        list += (list.empty() ? "" : ",") + value;
      } else {
        (arg == "--location" ? command.location : command.name) = value;
      }
      skipNext = true;
    } else if (arg.starts_with('-')) {
      command.error = "unknown option '" + arg + "'";
      return command;
    } else {
      commands.push_back(arg);
    }
  }
  if (commands.size() == 2 && commands[0] == "set-language") {
    for (std::size_t i = 0; i < kLanguageNames.size(); ++i)
      if (EqualsNoCase(commands[1], kLanguageNames[i])) command.language = static_cast<int>(i) + 1;
    if (command.language == 0) {
      command.error = "unknown language '" + commands[1] +
                      "' (English, German, French, Spanish, Italian or Portuguese)";
      return command;
    }
    command.action = KorvanecAction::SetLanguage;
    return command;
  }
  if (commands.size() != 1) {
    command.error = commands.empty() ? "no command given" : "one command at a time";
    return command;
  }
  if (commands[0] == "scan-registry") {
    command.action = KorvanecAction::ScanRegistry;
  } else if (commands[0] == "fix-registry") {
    command.action = KorvanecAction::FixRegistry;
  } else if (commands[0] == "list-startup") {
    command.action = KorvanecAction::ListStartup;
  } else if (commands[0] == "delete-startup") {
    if (command.location.empty() || command.name.empty()) {
      command.error = "delete-startup needs --location TAG and --name NAME";
      return command;
    }
    command.action = KorvanecAction::DeleteStartup;
  } else if (commands[0] == "update-startup-data") {
    command.action = KorvanecAction::UpdateStartupData;
  } else if (commands[0] == "scan-cleaner") {
    command.action = KorvanecAction::ScanCleaner;
  } else if (commands[0] == "clean") {
    command.action = KorvanecAction::Clean;
  } else if (commands[0] == "memory-status") {
    command.action = KorvanecAction::MemoryStatus;
  } else if (commands[0] == "list-tweaks") {
    command.action = KorvanecAction::ListTweaks;
  } else if (commands[0] == "set-language") {
    command.action = KorvanecAction::ListLanguages;
  } else if (commands[0] == "apply-tweaks") {
    TweakFlags on{}, off{};
    ParseTweakNumbers(command.on, on);
    ParseTweakNumbers(command.off, off);
    bool any = false;
    for (std::size_t i = 0; i < on.size(); ++i) {
      if (on[i] && off[i]) {
        command.error = "setting " + std::to_string(i + 1) + " is both --on and --off";
        return command;
      }
      any = any || on[i] || off[i];
    }
    if (!any) {
      command.error = "apply-tweaks needs --on or --off";
      return command;
    }
    command.action = KorvanecAction::ApplyTweaks;
  } else {
    command.error = "unknown command '" + commands[0] + "'";
  }
  return command;
}

void PrepareKorvanecContext(AppContext& context) {
  // The program's folder rules, with nothing made: the console may be started
  // from any folder, and its Program folder is still the one it lies in. The Undo folder is
  // the program's own (so its undo manager lists our files) and is made by the
  // fix when it writes; without AppData there is none, and the fix refuses.
  ReadOnlyFileSystem view(context.files);
  AppContext probe(context.registry.Backend(), view, context.system);
  ComputeProgramFolders(probe);
  context.folders = probe.folders;
  const std::string appData =
      context.registry.ReadRegString(RegRoot::CurrentUser, kShellFolders, "AppData");
  context.folders.undo = appData.empty() ? "" : WithBackslash(appData) + kUndoSubfolder;
  std::int32_t major = 0;
  context.osMajorVersion = context.system.QueryOsVersion(major) ? major : 0;
  const std::int32_t id =
      context.registry.ReadRegInteger(RegRoot::CurrentUser, kSettingsKey, setting::kLanguage);
  context.languageId = id >= 1 && id <= 6 ? id : 1;
  context.languageFileName = std::string(kLanguageNames[context.languageId - 1]) + ".ini";
  OpenLanguageFile(context, WithBackslash(context.folders.program) + context.languageFileName);
}

int RunKorvanec(const std::vector<std::string>& args, AppContext& context, Shell& shell,
                std::ostream& out, std::ostream& err, Network* network) {
  const KorvanecCommand command = ParseKorvanecArgs(args);
  switch (command.action) {
    case KorvanecAction::Help:
      out << kKorvanecUsage;
      return kExitOk;
    case KorvanecAction::Version:
      out << "korvanec " << kVersionFull << "\n";
      return kExitOk;
    case KorvanecAction::ScanRegistry:
      return ScanRegistry(context, command.verbose, out, err);
    case KorvanecAction::FixRegistry:
      return FixRegistry(context, command.verbose, out, err);
    case KorvanecAction::ListStartup:
    case KorvanecAction::DeleteStartup:
      return StartupCommand(context, shell, command, out, err);
    case KorvanecAction::UpdateStartupData:
      return UpdateStartupData(context, command, network, out, err);
    case KorvanecAction::ScanCleaner:
      return ScanCleaner(context, command.verbose, out, err);
    case KorvanecAction::Clean:
      return Clean(context, command.verbose, out, err);
    case KorvanecAction::MemoryStatus:
      return MemoryStatus(context, out, err);
    case KorvanecAction::ListTweaks:
      return ListTweaks(context, out);
    case KorvanecAction::ApplyTweaks:
      return ApplyTweaksCommand(context, command, out, err);
    case KorvanecAction::ListLanguages:
      return ListLanguages(context, out);
    case KorvanecAction::SetLanguage:
      return SetLanguage(context, command.language, out, err);
    case KorvanecAction::BadUsage:
      break;
  }
  err << "korvanec: " << command.error << "\n\n" << kKorvanecUsage;
  return kExitUsage;
}

}  // namespace korvane
