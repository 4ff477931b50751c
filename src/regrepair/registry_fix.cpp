#include "regrepair/registry_fix.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "core/context.h"
#include "core/language.h"
#include "core/reg_export.h"
#include "core/registry.h"
#include "core/text.h"

namespace korvane {

namespace {

std::string KeyPath(std::string_view key) {
  std::string path(NormaliseKeyPath(key));
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

bool KeyExists(AppContext& context, RegRoot root, const std::string& path) {
  return context.registry.Backend().Open(root, path, RegAccess::Read) != nullptr;
}

bool ValueExists(AppContext& context, RegRoot root, const std::string& path,
                 const std::string& name) {
  auto key = context.registry.Backend().Open(root, path, RegAccess::Read);
  RegValue ignored;
  return key && key->QueryValue(name, ignored);
}

// `inner` is `outer` or lies below it (names compared without case).
bool Within(const std::string& inner, const std::string& outer) {
  if (inner.size() < outer.size()) return false;
  if (!EqualsNoCase(std::string_view(inner).substr(0, outer.size()), outer)) return false;
  return inner.size() == outer.size() || inner[outer.size()] == '\\';
}

bool SameTarget(const FixTarget& a, const FixTarget& b) {
  return a.root == b.root && a.isValue == b.isValue && EqualsNoCase(a.path, b.path) &&
         (!a.isValue || EqualsNoCase(a.value, b.value));
}

// Where an entry seen at (root, path) really lives.
void Resolve(AppContext& context, const RegistryProblem& problem,
             std::vector<FixTarget>& out) {
  const std::string path = KeyPath(problem.key);
  if (path.empty() && !problem.value) return;  // never a root itself
  FixTarget target{problem.root, path, problem.value.has_value(), problem.value.value_or("")};
  if (problem.root != RegRoot::ClassesRoot) {
    out.push_back(std::move(target));
    return;
  }
  // The merged view shows the user's key over the machine's; both go, or the
  // machine's would show through once the user's is removed.
  const std::string user = "Software\\Classes" + (path.empty() ? "" : "\\" + path);
  const std::string machine = "SOFTWARE\\Classes" + (path.empty() ? "" : "\\" + path);
  bool found = false;
  for (const auto& [root, real] : {std::pair{RegRoot::CurrentUser, user},
                                   std::pair{RegRoot::LocalMachine, machine}}) {
    const bool present = target.isValue ? ValueExists(context, root, real, target.value)
                                        : KeyExists(context, root, real);
    if (!present) continue;
    out.push_back(FixTarget{root, real, target.isValue, target.value});
    found = true;
  }
  // A platform whose classes root is neither hive: take it as it is seen.
  if (!found) out.push_back(std::move(target));
}

// String data the registry editor may not give back: an odd size or no
// terminating NUL unit (the quoted form cannot carry it, and the hex form of
// such data is where an import can fail).
bool HardToRestore(const RegValue& value) {
  if (value.type != regtype::Sz && value.type != regtype::ExpandSz &&
      value.type != regtype::MultiSz)
    return false;
  const auto& d = value.data;
  return d.size() < 2 || d.size() % 2 != 0 || d[d.size() - 1] != 0 || d[d.size() - 2] != 0;
}

std::string UndoFileStem() {
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss time{now - day};
  char text[64];
  std::snprintf(text, sizeof text, "Fix %04d-%02u-%02u %02d-%02d-%02d",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

// A name not yet taken in the Undo folder; "" when none could be found.
std::string NewUndoPath(AppContext& context) {
  const std::string folder = context.folders.undo;
  const std::string stem = folder + "\\" + UndoFileStem();
  for (int n = 1; n < 1000; ++n) {
    const std::string path = stem + (n == 1 ? "" : " (" + std::to_string(n) + ")") + ".reg";
    if (!context.files.FileExists(path) && !context.files.DirectoryExists(path)) return path;
  }
  return {};
}

// Writes the file and reads it back; a file that is not exactly what was meant
// is removed again so nobody later trusts it.
bool WriteUndoFile(AppContext& context, const RegFile& file, std::string& path) {
  if (context.folders.undo.empty()) return false;
  if (!context.files.CreateDirectories(context.folders.undo)) return false;
  const std::string target = NewUndoPath(context);
  if (target.empty()) return false;
  const std::string bytes = EncodeRegFile(file);
  if (!context.files.WriteAtomic(target, bytes)) return false;
  std::string readBack;
  RegFile parsed;
  RegFileError error;
  if (!context.files.ReadAll(target, readBack) || readBack != bytes ||
      !ParseRegFile(readBack, context.system, parsed, error) || !(parsed == file)) {
    context.files.RemoveFile(target);
    return false;
  }
  path = target;
  return true;
}

}  // namespace

std::vector<FixTarget> FixTargets(AppContext& context, const ScanState& state) {
  std::vector<FixTarget> all;
  for (const auto& list : state.Problems)
    for (const RegistryProblem& problem : list) Resolve(context, problem, all);

  std::vector<FixTarget> kept;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const FixTarget& t = all[i];
    bool covered = false;
    for (std::size_t j = 0; j < all.size() && !covered; ++j) {
      const FixTarget& other = all[j];
      if (j == i || other.isValue || other.root != t.root) continue;
      // A removed key takes its values and subkeys with it; of two equal keys
      // the first is kept.
      if (t.isValue ? Within(t.path, other.path)
                    : (Within(t.path, other.path) &&
                       (t.path.size() != other.path.size() || j < i)))
        covered = true;
    }
    for (const FixTarget& k : kept)
      if (SameTarget(k, t)) covered = true;
    if (!covered) kept.push_back(t);
  }
  return kept;
}

bool BuildUndoFile(AppContext& context, const std::vector<FixTarget>& targets, RegFile& file) {
  RegistryBackend& backend = context.registry.Backend();
  RegFile built;
  for (const FixTarget& t : targets) {
    if (t.isValue) {
      if (!ValueExists(context, t.root, t.path, t.value)) continue;
      RegFile one;
      if (!ExportValue(backend, t.root, t.path, t.value, one)) return false;
      // Values of one key (fonts, Run entries) share one section.
      RegFileKey& value = one.keys.front();
      if (!built.keys.empty() && built.keys.back().root == value.root &&
          EqualsNoCase(built.keys.back().path, value.path))
        built.keys.back().values.push_back(std::move(value.values.front()));
      else
        built.keys.push_back(std::move(value));
    } else {
      if (!KeyExists(context, t.root, t.path)) continue;
      if (!ExportKeyTree(backend, t.root, t.path, built)) return false;
    }
  }
  // Hard values each get a section of their own at the end: the keys already
  // exist by then, and an import that fails there has restored all the rest.
  std::vector<RegFileKey> last;
  for (RegFileKey& section : built.keys) {
    std::vector<RegFileValue> easy;
    for (RegFileValue& value : section.values) {
      if (HardToRestore(value.value))
        last.push_back(RegFileKey{section.root, section.path, false, {std::move(value)}});
      else
        easy.push_back(std::move(value));
    }
    section.values = std::move(easy);
  }
  // Odd-sized data is what the editor may crash on: after everything else.
  std::stable_partition(last.begin(), last.end(), [](const RegFileKey& section) {
    return section.values.front().value.data.size() % 2 == 0;
  });
  for (RegFileKey& section : last) built.keys.push_back(std::move(section));
  file = std::move(built);
  return true;
}

FixResult FixRegistryProblems(AppContext& context, const ScanState& state) {
  FixResult result;
  if (state.ScanningFlag) return result;  // Busy
  if (state.Index.empty()) {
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

  const std::vector<FixTarget> targets = FixTargets(context, state);
  RegFile undo;
  std::string undoPath;
  if (!BuildUndoFile(context, targets, undo) || !WriteUndoFile(context, undo, undoPath)) {
    result.status = FixStatus::UndoFailed;
    result.message = ReadText(context, "Page2", "UndoFailed",
                              "The undo file could not be written. Nothing was changed.");
    return result;
  }

  for (const FixTarget& t : targets) {
    if (t.isValue) {
      if (ValueExists(context, t.root, t.path, t.value) &&
          !context.registry.DeleteRegValue(t.root, t.path, t.value))
        ++result.removeFailures;
    } else if (KeyExists(context, t.root, t.path) &&
               !context.registry.DeleteRegKeyTree(t.root, t.path)) {
      ++result.removeFailures;
    }
  }

  // Every recorded problem counts as fixed, as the scan counted it.
  const std::string errorsFixed = ReadText(context, "Page2", "ErrorsFixed", "errors fixed");
  for (int i = 0; i < kCategoryCount; ++i)
    result.fixedTexts[i] = std::to_string(state.ProblemCount[i]) + " " + errorsFixed;
  result.total = state.Total();
  result.summary = ReadText(context, "Page2", "Summary", "Summary") + ": " +
                   std::to_string(result.total) + " " + errorsFixed + " !";
  context.results.FixedItems += result.total;
  result.status = FixStatus::Fixed;
  result.undoPath = undoPath;
  return result;
}

}  // namespace korvane
