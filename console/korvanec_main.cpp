#include "korvanec_main.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <functional>
#include <ostream>

#include "boost/memory_page.h"
#include "cleaner/cleaner_engine.h"
#include "core/context.h"
#include "core/settings.h"
#include "core/folders.h"
#include "core/language.h"
#include "core/reg_file.h"
#include "core/text.h"
#include "korvane_version.h"
#include "platform/shell.h"
#include "regrepair/registry_fix.h"
#include "regrepair/scan_engine.h"
#include "startup/startup_engine.h"
#include "startup/update_run.h"
#include "tweaks/tweaks_engine.h"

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

// Refuses every change but, when named, the one value it may write.
class ReadOnlyKey final : public RegKey {
 public:
  explicit ReadOnlyKey(std::unique_ptr<RegKey> inner, std::string_view writable = {})
      : inner_(std::move(inner)), writable_(writable) {}
  bool SubKeyNames(std::vector<std::string>& n) override { return inner_->SubKeyNames(n); }
  bool SubKeyNamesPaced(std::vector<std::string>& n,
                        const std::function<bool()>& between) override {
    return inner_->SubKeyNamesPaced(n, between);
  }
  bool ValueNames(std::vector<std::string>& n) override { return inner_->ValueNames(n); }
  bool ValueNamesPaced(std::vector<std::string>& n,
                       const std::function<bool()>& between) override {
    return inner_->ValueNamesPaced(n, between);
  }
  bool HasSubKeys() override { return inner_->HasSubKeys(); }
  bool QueryValue(std::string_view n, RegValue& v) override { return inner_->QueryValue(n, v); }
  bool SetValue(std::string_view n, const RegValue& v) override {
    return !writable_.empty() && EqualsNoCase(n, writable_) && inner_->SetValue(n, v);
  }
  bool DeleteValue(std::string_view) override { return false; }

 private:
  std::unique_ptr<RegKey> inner_;
  std::string writable_;
};

// Prints nothing, or with --verbose what the page would show, on stderr.
class ConsoleProgress final : public ScanProgress {
 public:
  ConsoleProgress(std::ostream& err, bool verbose) : err_(err), verbose_(verbose) {}
  void SetBarWidth(int, int) override {}
  void SetBarFull(int) override {}
  void SetInfoLine(std::string_view) override {}
  void SetHintLine(std::string_view text) override {
    if (verbose_ && !text.empty()) err_ << text << '\n';
  }
  void ShowCount(int category, std::int32_t, std::string_view text) override {
    if (verbose_) err_ << "category " << category << ": " << text << '\n';
  }
  void ProcessMessages() override {}
  void ShowSummary(std::string_view text, SuggestedButton) override {
    summary = std::string(text);
    if (verbose_) err_ << text << '\n';
  }

  std::string summary;

 private:
  std::ostream& err_;
  bool verbose_;
};

// One JSON object per line; text that is not UTF-8 is replaced, never thrown on.
void PrintLine(std::ostream& out, const nlohmann::json& object) {
  out << object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

nlohmann::json ProblemJson(const RegistryProblem& problem) {
  nlohmann::json object;
  object["category"] = problem.category;
  object["reason"] = problem.reason;
  object["subject"] = problem.subject;
  object["line"] = problem.line;
  object["root"] = std::string(RegRootName(problem.root));
  object["key"] = problem.key;
  object["value"] = problem.value ? nlohmann::json(*problem.value) : nlohmann::json(nullptr);
  return object;
}

nlohmann::json Counts(const ScanState& state) {
  nlohmann::json counts = nlohmann::json::array();
  for (std::int32_t count : state.ProblemCount) counts.push_back(count);
  return counts;
}

// Runs the scan and prints its problems; the summary text comes back.
std::string ScanAndPrint(AppContext& context, ScanState& state, bool verbose, std::ostream& out,
                         std::ostream& err) {
  ConsoleProgress progress(err, verbose);
  RunScan(context, state, progress);
  for (const auto& list : state.Problems)
    for (const RegistryProblem& problem : list) PrintLine(out, ProblemJson(problem));
  return progress.summary;
}

int ScanRegistry(AppContext& context, bool verbose, std::ostream& out, std::ostream& err) {
  ScanState state;
  const std::string summary = ScanAndPrint(context, state, verbose, out, err);
  PrintLine(out, {{"summary", summary}, {"counts", Counts(state)}});
  return kExitOk;
}

struct FailureWords {
  const char* name;  // for scripts
  const char* text;  // for people
};

FailureWords Words(FixFailure reason) {
  switch (reason) {
    case FixFailure::NotSaved:
      return {"not-saved", "could not be saved to the undo file, left as it is"};
    case FixFailure::AccessDenied:
      return {"access-denied", "access denied"};
    case FixFailure::Refused:
      break;
  }
  return {"refused", "the registry refused the change"};
}

// Each problem left as it was, on stdout for scripts and on stderr for people.
int ReportNotFixed(const FixResult& result, std::ostream& out, std::ostream& err) {
  bool rights = false;
  for (const NotFixed& n : result.notFixed) {
    const FailureWords words = Words(n.reason);
    PrintLine(out, {{"notFixed", ProblemJson(n.problem)}, {"reason", words.name}});
    err << "korvanec: not fixed: " << n.problem.line << " (" << RegRootName(n.problem.root)
        << n.problem.key << (n.problem.value ? "\\" + *n.problem.value : "") << "): "
        << words.text << '\n';
    rights = rights || n.reason == FixFailure::AccessDenied;
  }
  if (result.notFixed.empty()) return kExitOk;
  err << "korvanec: " << result.notFixed.size() << " problems could not be fixed"
      << (rights ? "; run from an elevated prompt" : "") << '\n';
  return kExitFailed;
}

int FixRegistry(AppContext& context, bool verbose, std::ostream& out, std::ostream& err) {
  ScanState state;
  ScanAndPrint(context, state, verbose, out, err);
  const FixResult result = FixRegistryProblems(context, state);
  switch (result.status) {
    case FixStatus::Fixed: {
      const int code = ReportNotFixed(result, out, err);
      PrintLine(out, {{"undo", result.undoPath},
                      {"summary", result.summary},
                      {"counts", result.fixedCounts},
                      {"notFixed", result.notFixed.size()}});
      return code;
    }
    case FixStatus::NothingFound:
      PrintLine(out, {{"undo", nullptr}, {"summary", result.message}, {"counts", Counts(state)}});
      return kExitOk;
    case FixStatus::NotScanned:
    case FixStatus::UndoFailed:
    case FixStatus::Busy:
      break;
  }
  err << "korvanec: " << (result.message.empty() ? "the fix did not run" : result.message)
      << '\n';
  return kExitFailed;
}

// The update's progress without a window: the "window" is open from the start
// of the run to its end, and the final message is kept for the JSON.
class ConsoleUpdateSink final : public UpdateSink {
 public:
  ConsoleUpdateSink(std::ostream& err, bool verbose) : err_(err), verbose_(verbose) {}
  bool WindowVisible() override { return visible_; }
  void ShowWindow() override { visible_ = true; }
  void CloseWindow() override { visible_ = false; }
  void SetStatus(std::string_view text) override {
    if (verbose_) err_ << text << '\n';
  }
  int Gauge() override { return gauge_; }
  void SetGauge(int percent) override { gauge_ = percent; }
  void ProcessMessages() override {}
  void Inform(std::string_view text) override { message = std::string(text); }

  std::string message;

 private:
  std::ostream& err_;
  bool verbose_;
  bool visible_ = false;
  int gauge_ = 0;
};

int UpdateStartupData(AppContext& context, const KorvanecCommand& command, Network* network,
                      std::ostream& out, std::ostream& err) {
  if (!network) {
    err << "korvanec: no network here\n";
    return kExitFailed;
  }
  // The Update and Base folders are the program's, beside korvanec.exe; only
  // the Update folder is made.
  context.folders.update = WithBackslash(context.folders.program) + "Update\\";
  context.folders.base = WithBackslash(context.folders.program) + "Base\\";
  if (!context.files.CreateDirectories(context.folders.update)) context.folders.update.clear();
  UpdateOptions options;
  if (command.timeoutSeconds > 0) {
    options.connectLimitMs = command.timeoutSeconds * 1000;
    options.replyTimeoutMs = command.timeoutSeconds * 1000;
  }
  ConsoleUpdateSink sink(err, command.verbose);
  bool busy = false;
  const UpdateReport report = RunUpdate(context, *network, sink, busy, options);
  nlohmann::json skipped = nlohmann::json::array();
  for (const auto& s : report.skipped) skipped.push_back({{"line", s.line}, {"reason", s.reason}});
  PrintLine(out, {{"ending", std::string(UpdateEndingName(report.ending))},
                  {"message", sink.message},
                  {"fetched", report.fetched},
                  {"skipped", skipped}});
  switch (report.ending) {
    case UpdateEnding::Impossible:
    case UpdateEnding::ListUnreadable:
    case UpdateEnding::Unsigned:
    case UpdateEnding::Incomplete:
      err << "korvanec: " << sink.message << '\n';
      return kExitFailed;
    default:
      return kExitOk;
  }
}

const char* ClassName(const std::optional<ItemClass>& c) {
  if (!c) return "User choice";
  switch (*c) {
    case ItemClass::System:
      return "System";
    case ItemClass::Virus:
      return "Virus";
    case ItemClass::UserChoice:
      break;
  }
  return "User choice";
}

nlohmann::json TextOrNull(const std::string& text) {
  return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text);
}

nlohmann::json StartupJson(StartupEngine& engine, int row) {
  const StartupItem& item = engine.Items[row];
  return {{"user", item.User},
          {"name", item.Name},
          {"command", item.Command ? nlohmann::json(*item.Command) : nlohmann::json(nullptr)},
          {"location", item.LocationTag},
          {"class", ClassName(item.Class)},
          {"file", TextOrNull(engine.LocateItemFile(row, LocateVariant::A))},
          {"signer", TextOrNull(engine.VerifiedSigner(row))},
          {"removable", engine.MayRemove(row)}};
}

int ListStartup(StartupEngine& engine, std::ostream& out) {
  engine.RefreshStartUpList();
  for (int row = 0; row < static_cast<int>(engine.Items.size()); ++row)
    PrintLine(out, StartupJson(engine, row));
  return kExitOk;
}

int DeleteStartup(StartupEngine& engine, const KorvanecCommand& command, std::ostream& out,
                  std::ostream& err) {
  engine.RefreshStartUpList();
  std::vector<int> rows;
  for (int row = 0; row < static_cast<int>(engine.Items.size()); ++row)
    if (EqualsNoCase(engine.Items[row].LocationTag, command.location) &&
        engine.Items[row].Name == command.name)
      rows.push_back(row);
  if (rows.size() != 1) {
    err << "korvanec: " << (rows.empty() ? "no startup entry" : "more than one startup entry")
        << " named '" << command.name << "' at " << command.location
        << "; nothing was changed\n";
    return kExitFailed;
  }
  const StartupItem item = engine.Items[rows[0]];
  const nlohmann::json entry = StartupJson(engine, rows[0]);
  const RemovalResult result = engine.RemoveItem(item);
  switch (result.status) {
    case RemovalStatus::Removed:
      PrintLine(out, {{"removed", entry}, {"undo", result.undoPath}});
      return kExitOk;
    case RemovalStatus::NotFound:
      err << "korvanec: the entry changed while it was being removed; nothing was changed\n";
      break;
    case RemovalStatus::NotSaved:
      err << "korvanec: the entry could not be saved into the Undo folder; nothing was changed\n";
      break;
    case RemovalStatus::Refused:
      err << "korvanec: the entry could not be removed (access denied); run from an elevated "
             "prompt\n";
      break;
  }
  return kExitFailed;
}

// Lists nothing on stderr: the console has no window to keep alive.
class QuietStartupProgress final : public StartupProgress {};

// With --verbose, the folder or key being walked, as the page's progress line
// shows it; the items themselves go to stdout.
class ConsoleCleanerProgress final : public CleanerProgress {
 public:
  ConsoleCleanerProgress(std::ostream& err, bool verbose) : err_(err), verbose_(verbose) {}
  void ShowFileCount(std::int32_t) override {}
  void ShowValueCount(std::int32_t) override {}
  void SetProgressLine(std::string_view text) override {
    if (verbose_) err_ << text << '\n';
  }
  void ProcessMessages() override {}

 private:
  std::ostream& err_;
  bool verbose_;
};

nlohmann::json CleanerFileJson(const std::string& path, std::uint64_t size) {
  return {{"kind", "file"}, {"path", path}, {"size", size}};
}

nlohmann::json CleanerValueJson(const TempValue& value) {
  return {{"kind", "value"},
          {"entry", value.Entry()},
          {"root", value.root == RegRoot::CurrentUser ? "HKCU" : "HKLM"},
          {"key", value.key},
          {"value", value.value},
          {"data", value.data}};
}

void RunConsoleCleanerScan(AppContext& context, CleanerState& state, bool verbose,
                           std::ostream& err) {
  ConsoleCleanerProgress progress(err, verbose);
  RunCleanerScan(context, state, progress, InternetCacheFolder(context.registry));
  if (verbose) err << CleanerSummary(context, state) << '\n';
}

int MemoryStatus(AppContext& context, std::ostream& out, std::ostream& err) {
  const MemoryMb memory = ReadMemoryMb(context.system);
  if (memory.total == 0) {
    err << "korvanec: the system did not tell its memory figures\n";
    return kExitFailed;
  }
  PrintLine(out, {{"totalMb", memory.total},
                  {"usedMb", memory.Used()},
                  {"freeMb", memory.free},
                  {"used", ReadText(context, "Page5", "UsedMemory", "Used memory") + " " +
                               std::to_string(memory.Used()) + " Mb"},
                  {"free", ReadText(context, "Page5", "FreeMemory", "Free memory") + " " +
                               std::to_string(memory.free) + " Mb"},
                  {"usagePercent", std::uint64_t{memory.Used()} * 100 / memory.total},
                  {"booster", context.system.TopLevelWindowExists(kBoosterTitle)},
                  {"boosterAutostart",
                   context.registry.RegValueExists(RegRoot::CurrentUser, kRunKey, kBoosterTitle)}});
  return kExitOk;
}

int ScanCleaner(AppContext& context, bool verbose, std::ostream& out, std::ostream& err) {
  CleanerState state;
  RunConsoleCleanerScan(context, state, verbose, err);
  for (std::size_t i = 0; i < state.TempFileList.size(); ++i)
    PrintLine(out, CleanerFileJson(state.TempFileList[i], state.tempFileSizes[i]));
  for (const TempValue& value : state.TempValueList) PrintLine(out, CleanerValueJson(value));
  PrintLine(out, {{"summary", CleanerSummary(context, state)},
                  {"files", state.TempFileCount},
                  {"bytes", state.TempFileBytes},
                  {"values", state.TempValueCount}});
  return kExitOk;
}

struct OutcomeWords {
  const char* name;  // for scripts
  const char* text;  // for people
  bool left;         // the item is still there as it was listed
};

OutcomeWords Words(CleanOutcome outcome) {
  switch (outcome) {
    case CleanOutcome::Removed:
      return {"removed", "removed", false};
    case CleanOutcome::Gone:
      return {"already-gone", "already gone", false};
    case CleanOutcome::Changed:
      return {"changed", "changed or gone since the scan, left alone", false};
    case CleanOutcome::InUse:
      return {"in-use", "in use or protected", true};
    case CleanOutcome::ReadOnly:
      return {"read-only", "read-only", true};
    case CleanOutcome::Outside:
      return {"outside-cache", "no longer a file inside the cache folder", true};
    case CleanOutcome::NotSaved:
      return {"not-saved", "could not be saved to the undo file, left as it is", true};
    case CleanOutcome::Refused:
      return {"refused", "the registry refused the removal", true};
    case CleanOutcome::NotRun:
      break;
  }
  return {"not-run", "the undo file could not be written, nothing was removed", true};
}

int Clean(AppContext& context, bool verbose, std::ostream& out, std::ostream& err) {
  CleanerState state;
  RunConsoleCleanerScan(context, state, verbose, err);
  // The lists as scanned: Clean keeps in them only what it left.
  const std::vector<std::string> files = state.TempFileList;
  const std::vector<std::uint64_t> sizes = state.tempFileSizes;
  const std::vector<TempValue> values = state.TempValueList;
  const CleanResult result = CleanTemporaryItems(context, state);
  if (result.status == CleanResult::Status::Busy) {
    err << "korvanec: a scan is running; nothing was changed\n";
    return kExitFailed;
  }
  const bool ran = result.status == CleanResult::Status::Cleaned;
  std::size_t skipped = 0, left = 0;
  bool refused = false;
  const auto report = [&](nlohmann::json item, CleanOutcome outcome, const std::string& name) {
    if (outcome == CleanOutcome::Removed) {
      PrintLine(out, {{"removed", std::move(item)}});
      return;
    }
    const OutcomeWords words = Words(outcome);
    PrintLine(out, {{"skipped", std::move(item)}, {"reason", words.name}});
    ++skipped;
    if (!words.left || !ran) return;
    ++left;
    refused = refused || outcome == CleanOutcome::Refused;
    err << "korvanec: not removed: " << name << ": " << words.text << '\n';
  };
  for (std::size_t i = 0; i < result.fileOutcomes.size() && i < files.size(); ++i)
    report(CleanerFileJson(files[i], sizes[i]), result.fileOutcomes[i], files[i]);
  for (std::size_t i = 0; i < result.valueOutcomes.size() && i < values.size(); ++i)
    report(CleanerValueJson(values[i]), result.valueOutcomes[i], values[i].Entry());
  const std::string summary = result.status == CleanResult::Status::NothingListed
                                  ? CleanerSummary(context, state)
                                  : CleanResultLine(context, result);
  PrintLine(out, {{"undo", result.undoPath.empty() ? nlohmann::json(nullptr)
                                                   : nlohmann::json(result.undoPath)},
                  {"summary", summary},
                  {"filesRemoved", result.filesRemoved},
                  {"bytesRemoved", result.bytesRemoved},
                  {"valuesRemoved", result.valuesRemoved},
                  {"skipped", skipped}});
  if (result.status == CleanResult::Status::NotSaved) {
    err << "korvanec: " << summary << '\n';
    return kExitFailed;
  }
  if (left == 0) return kExitOk;
  err << "korvanec: " << left << " listed items could not be removed"
      << (refused ? "; run from an elevated prompt" : "") << '\n';
  return kExitFailed;
}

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

}  // namespace

bool UpdateFolderOnlyFileSystem::Inside(std::string_view path) const {
  return !folder.empty() && path.size() > folder.size() &&
         EqualsNoCase(path.substr(0, folder.size()), folder) &&
         path.find("..", folder.size()) == std::string_view::npos;
}

bool UpdateFolderOnlyFileSystem::CreateDirectories(std::string_view path) {
  const std::string_view bare = path.ends_with('\\') ? path.substr(0, path.size() - 1) : path;
  if (!folder.empty() && EqualsNoCase(bare, std::string_view(folder).substr(0, folder.size() - 1)))
    return inner_.CreateDirectories(path);
  return inner_.DirectoryExists(path);
}

std::unique_ptr<RegKey> SettingValueOnlyRegistry::Open(RegRoot root, std::string_view path,
                                                      RegAccess access) {
  if (root != RegRoot::CurrentUser || !EqualsNoCase(NormaliseKeyPath(path), kSettingsKey))
    return readOnly_.Open(root, path, access);
  auto key = inner_.Open(root, path, access);
  return key ? std::make_unique<ReadOnlyKey>(std::move(key), value_) : nullptr;
}

std::unique_ptr<RegKey> SettingValueOnlyRegistry::Create(RegRoot root, std::string_view path) {
  if (root != RegRoot::CurrentUser || !EqualsNoCase(NormaliseKeyPath(path), kSettingsKey))
    return readOnly_.Create(root, path);
  auto key = inner_.Create(root, path);
  return key ? std::make_unique<ReadOnlyKey>(std::move(key), value_) : nullptr;
}

std::unique_ptr<RegKey> ReadOnlyRegistry::Open(RegRoot root, std::string_view path,
                                               RegAccess access) {
  auto key = inner_.Open(root, path, access);
  if (!key) return nullptr;
  return std::make_unique<ReadOnlyKey>(std::move(key));
}

std::unique_ptr<RegKey> ReadOnlyRegistry::OpenNoFollow(RegRoot root, std::string_view path,
                                                       RegAccess access) {
  auto key = inner_.OpenNoFollow(root, path, access);
  if (!key) return nullptr;
  return std::make_unique<ReadOnlyKey>(std::move(key));
}

std::unique_ptr<RegKey> ReadOnlyRegistry::Create(RegRoot root, std::string_view path) {
  // An existing key opens as Create would; a missing one is not made.
  return Open(root, path, RegAccess::Full);
}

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
    case KorvanecAction::DeleteStartup: {
      QuietStartupProgress progress;
      StartupEngine engine(context, shell, progress);
      engine.SetUp(context.folders.program);  // the library beside the program, by its full path
      return command.action == KorvanecAction::ListStartup
                 ? ListStartup(engine, out)
                 : DeleteStartup(engine, command, out, err);
    }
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
