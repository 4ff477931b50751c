// korvanec scan-registry and fix-registry.
#include "korvanec_commands.h"

#include <ostream>

#include "core/context.h"
#include "core/reg_file.h"
#include "regrepair/registry_fix.h"
#include "regrepair/scan_engine.h"

namespace korvane {

namespace {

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

}  // namespace

int ScanRegistry(AppContext& context, bool verbose, std::ostream& out, std::ostream& err) {
  ScanState state;
  const std::string summary = ScanAndPrint(context, state, verbose, out, err);
  PrintLine(out, {{"summary", summary}, {"counts", Counts(state)}});
  return kExitOk;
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

}  // namespace korvane
