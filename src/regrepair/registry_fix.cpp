#include "regrepair/registry_fix.h"

#include <algorithm>

#include "core/context.h"
#include "core/language.h"
#include "core/registry.h"
#include "core/text.h"
#include "core/undo_file.h"

namespace korvane {

namespace {

enum class Outcome { Done, NotSaved, AccessDenied, Refused };

bool SameStep(const FixStep& a, const FixStep& b) {
  return a.action == b.action && a.root == b.root && EqualsNoCase(a.path, b.path) &&
         EqualsNoCase(a.value, b.value);
}

// `inner` is `outer` or lies below it (names compared without case).
bool Within(const std::string& inner, const std::string& outer) {
  if (inner.size() < outer.size()) return false;
  if (!EqualsNoCase(std::string_view(inner).substr(0, outer.size()), outer)) return false;
  return inner.size() == outer.size() || inner[outer.size()] == '\\';
}

// Whether the key removed by `outer` takes `inner` with it.
bool Covers(const FixStep& outer, const FixStep& inner) {
  if (outer.action != FixAction::RemoveKey || outer.root != inner.root) return false;
  if (!Within(inner.path, outer.path)) return false;
  return inner.action != FixAction::RemoveKey || inner.path.size() > outer.path.size();
}

std::unique_ptr<RegKey> OpenKey(AppContext& context, RegRoot root, const std::string& path,
                                RegAccess access) {
  return context.registry.Backend().Open(root, path, access);
}

// Some key of the tree refuses full access: what a user without the rights meets.
bool AnyKeyRefused(AppContext& context, RegRoot root, const std::string& path, int depth = 0) {
  auto key = OpenKey(context, root, path, RegAccess::Full);
  if (!key) return true;
  std::vector<std::string> names;
  if (!key->SubKeyNames(names)) return false;
  key.reset();
  for (const std::string& name : names)
    if (depth < 64 && AnyKeyRefused(context, root, path + "\\" + name, depth + 1)) return true;
  return false;
}

bool ReadValue(AppContext& context, const FixStep& step, RegValue& value) {
  return context.registry.ReadRegValue(step.root, step.path, step.value, value);
}

// Carries out one step and tells by looking afterwards, not by the call's answer.
Outcome Apply(AppContext& context, const FixStep& step) {
  RegistryAccess& registry = context.registry;
  RegValue value;
  switch (step.action) {
    case FixAction::RemoveKey:
      if (!registry.RegKeyExists(step.root, step.path)) return Outcome::Done;
      registry.DeleteRegKeyTree(step.root, step.path);
      if (!registry.RegKeyExists(step.root, step.path)) return Outcome::Done;
      return AnyKeyRefused(context, step.root, step.path) ? Outcome::AccessDenied
                                                          : Outcome::Refused;
    case FixAction::RemoveValue:
      if (!ReadValue(context, step, value)) return Outcome::Done;
      registry.DeleteRegValue(step.root, step.path, step.value);
      if (!ReadValue(context, step, value)) return Outcome::Done;
      break;
    case FixAction::EmptyValue: {
      if (!ReadValue(context, step, value) || RegStringData(value).empty()) return Outcome::Done;
      // "No sound" keeps the value's own string type.
      const std::uint32_t type = value.type == regtype::ExpandSz ? regtype::ExpandSz : regtype::Sz;
      if (auto key = OpenKey(context, step.root, step.path, RegAccess::Full))
        key->SetValue(step.value, MakeRegString("", type));
      if (ReadValue(context, step, value) && value.type == type && RegStringData(value).empty())
        return Outcome::Done;
      break;
    }
  }
  return OpenKey(context, step.root, step.path, RegAccess::Full) ? Outcome::Refused
                                                                  : Outcome::AccessDenied;
}

// What could not be fixed, one line per reason: "2 errors could not be fixed: ...".
std::string FailureMessage(AppContext& context, const std::vector<NotFixed>& notFixed) {
  const std::pair<FixFailure, std::string> reasons[] = {
      {FixFailure::AccessDenied,
       ReadText(context, "Page2", "NotFixedRights", "administrator rights are needed.")},
      {FixFailure::NotSaved,
       ReadText(context, "Page2", "NotFixedSaved",
                "they could not be saved to the undo file, so they were left as they are.")},
      {FixFailure::Refused,
       ReadText(context, "Page2", "NotFixedRefused", "the registry refused the change.")},
  };
  const std::string notFixedText =
      ReadText(context, "Page2", "NotFixed", "errors could not be fixed");
  std::string message;
  for (const auto& [reason, text] : reasons) {
    const auto count = std::count_if(notFixed.begin(), notFixed.end(),
                                     [&](const NotFixed& n) { return n.reason == reason; });
    if (count == 0) continue;
    if (!message.empty()) message += "\n";
    message += std::to_string(count) + " " + notFixedText + ": " + text;
  }
  return message;
}

}  // namespace

FixResult FixRegistryProblems(AppContext& context, ScanState& state) {
  FixResult result;
  if (state.ScanningFlag) return result;  // Busy
  if (state.Index.empty() || state.FixDone) {
    result.status = FixStatus::NotScanned;
    result.message = ReadText(context, "Page2", "Message1", "Please click \"Scan\" button!");
    return result;
  }
  const std::string errorsFound = ReadText(context, "Page2", "ErrorsFound", "errors found");
  if (state.Total() == 0) {
    result.status = FixStatus::NothingFound;
    result.message = "0 " + errorsFound + " !";
    return result;
  }

  // Every distinct step once, and per problem the steps that carry it out.
  std::vector<FixStep> steps;
  std::vector<std::vector<std::size_t>> uses;
  for (const auto& list : state.Problems) {
    for (const RegistryProblem& problem : list) {
      std::vector<std::size_t>& mine = uses.emplace_back();
      for (const FixStep& step : problem.fix) {
        auto found = std::find_if(steps.begin(), steps.end(),
                                  [&](const FixStep& s) { return SameStep(s, step); });
        if (found == steps.end()) found = steps.insert(steps.end(), step);
        mine.push_back(static_cast<std::size_t>(found - steps.begin()));
      }
    }
  }
  // A step inside a removed key is done by that removal (the outermost one).
  std::vector<std::size_t> doneBy(steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    doneBy[i] = i;
    for (std::size_t j = 0; j < steps.size(); ++j)
      if (j != i && Covers(steps[j], steps[i]) &&
          (doneBy[i] == i || steps[j].path.size() < steps[doneBy[i]].path.size()))
        doneBy[i] = j;
  }
  std::vector<std::size_t> own;  // the steps carried out, in problem order
  std::vector<UndoTarget> targets;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (doneBy[i] != i) continue;
    own.push_back(i);
    targets.push_back({steps[i].root, steps[i].path, steps[i].action != FixAction::RemoveKey,
                       steps[i].value});
  }

  const UndoContent undo = BuildUndoContent(context, targets);
  const std::string undoPath = WriteUndoFile(context, undo.file, "Fix");
  if (undoPath.empty()) {
    result.status = FixStatus::UndoFailed;
    result.message = ReadText(context, "Page2", "UndoFailed",
                              "The undo file could not be written. Nothing was changed.");
    return result;
  }

  std::vector<Outcome> outcomes(steps.size(), Outcome::Refused);
  for (std::size_t k = 0; k < own.size(); ++k)
    outcomes[own[k]] = undo.saved[k] ? Apply(context, steps[own[k]]) : Outcome::NotSaved;

  std::size_t problemIndex = 0;
  for (const auto& list : state.Problems) {
    for (const RegistryProblem& problem : list) {
      Outcome worst = Outcome::Done;
      for (std::size_t step : uses[problemIndex]) {
        const Outcome outcome = outcomes[doneBy[step]];
        if (outcome != Outcome::Done && (worst == Outcome::Done || outcome < worst))
          worst = outcome;
      }
      ++problemIndex;
      // A problem without steps has nothing Fix could change.
      if (problem.fix.empty()) worst = Outcome::Refused;
      if (worst == Outcome::Done) {
        if (problem.category >= 1 && problem.category <= kCategoryCount)
          ++result.fixedCounts[problem.category - 1];
        continue;
      }
      const FixFailure reason = worst == Outcome::NotSaved       ? FixFailure::NotSaved
                                : worst == Outcome::AccessDenied ? FixFailure::AccessDenied
                                                                 : FixFailure::Refused;
      result.notFixed.push_back({problem, reason});
    }
  }

  const std::string errorsFixed = ReadText(context, "Page2", "ErrorsFixed", "errors fixed");
  for (int i = 0; i < kCategoryCount; ++i) {
    result.fixedTexts[i] = std::to_string(result.fixedCounts[i]) + " " + errorsFixed;
    result.total += result.fixedCounts[i];
  }
  result.summary = ReadText(context, "Page2", "Summary", "Summary") + ": " +
                   std::to_string(result.total) + " " + errorsFixed + " !";
  result.message = FailureMessage(context, result.notFixed);
  context.results.FixedItems += result.total;
  state.FixDone = true;
  result.status = FixStatus::Fixed;
  result.undoPath = undoPath;
  return result;
}

}  // namespace korvane
