// korvanec scan-cleaner and clean.
#include "korvanec_commands.h"

#include <ostream>

#include "cleaner/cleaner_engine.h"
#include "core/context.h"

namespace korvane {

namespace {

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

}  // namespace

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

}  // namespace korvane
