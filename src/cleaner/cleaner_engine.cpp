#include "cleaner/cleaner_engine.h"

#include <unordered_map>

#include "core/context.h"
#include "core/language.h"
#include "core/paths.h"
#include "core/registry.h"
#include "core/text.h"
#include "core/undo_file.h"

namespace korvane {
namespace {

bool IsDots(std::string_view name) { return name == "." || name == ".."; }

std::string_view KeyForBackend(std::string_view keyPath) {
  keyPath = NormaliseKeyPath(keyPath);
  while (!keyPath.empty() && keyPath.back() == '\\') keyPath.remove_suffix(1);
  return keyPath;
}


}  // namespace

std::string TempValue::Entry() const {
  return (root == RegRoot::CurrentUser ? "[HKCU]" : "[HKLM]") + key + value;
}

void CleanerState::ClearLists() {
  TempFileList.clear();
  tempFileSizes.clear();
  TempValueList.clear();
  TempFileCount = 0;
  TempFileBytes = 0;
  TempValueCount = 0;
}

CleanerEngine::CleanerEngine(AppContext& context, CleanerState& state, CleanerProgress& progress)
    : context_(context), state_(state), progress_(progress) {}

void CleanerEngine::Pump() { progress_.ProcessMessages(); }

void CleanerEngine::SetProgressLine(std::string_view text) {
  // Set for every entry of a folder: tell the page only when it changes.
  if (text == shown_) return;
  shown_ = std::string(text);
  progress_.SetProgressLine(text);
}

void CleanerEngine::CleanDir(const std::string& folder) {
  if (AsciiUpper(folder).find("TEMPORARY") == std::string::npos) return;
  FindEntry entry;
  const auto search = context_.files.FindFirst(folder + "*.*", entry);
  if (!search) return;
  do {
    Pump();
    if (!state_.ScanRunning) break;
    if (entry.attributes & fileattr::Directory) {
      // A junction or link leads out of the folder the walk was given.
      if (!IsDots(entry.name) && !(entry.attributes & fileattr::ReparsePoint))
        CleanDir(folder + entry.name + "\\");
      continue;
    }
    Pump();
    if (!state_.ScanRunning) break;
    SetProgressLine(folder);
    const std::string upper = AsciiUpper(entry.name);
    if (upper == "DESKTOP.INI" || upper == "INDEX.DAT") continue;
    state_.TempFileList.push_back(folder + entry.name);
    state_.tempFileSizes.push_back(entry.size);
    ++state_.TempFileCount;
    progress_.ShowFileCount(state_.TempFileCount);
    state_.TempFileBytes += static_cast<std::int64_t>(entry.size);
  } while (search->Next(entry));
}

bool HistoryCandidate(std::string_view text) {
  return text.size() >= 5 && text.find(':') != std::string_view::npos &&
         text.find('\\') != std::string_view::npos && text.find('.') != std::string_view::npos &&
         text.find_first_of(",%~\"") == std::string_view::npos;
}

bool CleanerEngine::DriveReady(char letter) {
  letter = AsciiUpper(std::string_view(&letter, 1))[0];
  const auto found = drives_.find(letter);
  if (found != drives_.end()) return found->second;
  const bool ready = context_.files.DirectoryExists(std::string(1, letter) + ":\\");
  drives_.emplace(letter, ready);
  return ready;
}

bool CleanerEngine::Gone(const std::string& path) {
  // Only a full path on a drive that answers can be known to be gone: a network
  // share, a removable drive that is out or a relative name cannot tell us.
  if (IsUnc(path) || !IsAbsolute(path) || !DriveReady(path[0])) return false;
  if (context_.files.Probe(path) != PathKind::Missing) return false;
  // 32-bit programs write System32 and are given SysWOW64.
  const std::string& system = context_.folders.system;
  if (system.size() > 1 && path.size() > system.size() &&
      EqualsNoCase(std::string_view(path).substr(0, system.size()), system))
    return context_.files.Probe(context_.folders.windows + "SysWOW64\\" +
                                path.substr(system.size())) == PathKind::Missing;
  return true;
}

bool CleanerEngine::Stale(const std::string& text) {
  // Drive A: is a floppy drive: asking it would make it seek.
  if (text[0] == 'A') return true;
  if (!Gone(text)) return false;
  const std::string program = CommandToFilePath(context_, text);
  return EqualsNoCase(program, text) || Gone(program);
}

void CleanerEngine::CleanApplicationsHistory(RegRoot root, const std::string& keyPath) {
  Pump();
  if (!state_.ScanRunning) return;
  const std::string upper = AsciiUpper(keyPath);
  if (upper.find("MICROSOFT") != std::string::npos || upper.find("CLASSES") != std::string::npos)
    return;
  SetProgressLine(keyPath);
  // The key stays open while its values are read and its subkeys walked.
  const auto key = context_.registry.Backend().Open(root, KeyForBackend(keyPath), RegAccess::Full);
  std::vector<std::string> subKeys, values;
  const auto between = [this] {
    Pump();
    return state_.ScanRunning;
  };
  if (key && key->SubKeyNamesPaced(subKeys, between)) key->ValueNamesPaced(values, between);
  for (const std::string& name : values) {
    Pump();
    if (!state_.ScanRunning) continue;
    RegValue value;
    if (!key->QueryValue(name, value)) continue;
    if (value.type != regtype::Sz && value.type != regtype::ExpandSz) continue;
    std::string text = RegStringData(value);
    if (!HistoryCandidate(text) || !Stale(text)) continue;
    state_.TempValueList.push_back(TempValue{root, keyPath, name, std::move(text)});
    ++state_.TempValueCount;
    progress_.ShowValueCount(state_.TempValueCount);
  }
  for (const std::string& name : subKeys)
    if (!name.empty()) CleanApplicationsHistory(root, keyPath + name + "\\");
}

void RunCleanerScan(AppContext& context, CleanerState& state, CleanerProgress& progress,
                    const std::string& cacheFolder) {
  state.ClearLists();
  state.cacheFolder = cacheFolder;
  state.ScanRunning = true;
  CleanerEngine engine(context, state, progress);
  engine.CleanDir(cacheFolder);
  progress.ProcessMessages();
  if (state.ScanRunning) engine.CleanApplicationsHistory(RegRoot::CurrentUser, "\\Software\\");
  progress.ProcessMessages();
  if (state.ScanRunning) engine.CleanApplicationsHistory(RegRoot::LocalMachine, "\\Software\\");
  state.ScanRunning = false;
  state.ScanDone = true;
}

std::string SizeText(std::int64_t bytes) {
  if (bytes < 0x100000) return " (" + std::to_string(bytes / 1024) + " Kb)";
  return " (" + std::to_string(bytes / 0x100000) + " Mb)";
}

std::string CleanerSummary(AppContext& context, const CleanerState& state) {
  return ReadText(context, "Page2", "Summary", "Summary") + ": " + std::to_string(state.Total()) +
         " " + ReadText(context, "Page3", "ItemsFound", "items found") +
         SizeText(state.TempFileBytes);
}

namespace {

// Whether a listed file may still be removed: inside the cache folder, reached
// only through real folders. What each folder is, is asked once per Clean.
class CacheGuard {
 public:
  CacheGuard(FileSystem& files, std::string cache) : files_(files), cache_(std::move(cache)) {}

  bool Inside(const std::string& path) {
    if (cache_.size() < 4 || path.size() <= cache_.size() ||
        !EqualsNoCase(std::string_view(path).substr(0, cache_.size()), cache_))
      return false;
    // Every folder between the cache and the file must be a plain folder.
    for (std::size_t from = cache_.size();;) {
      const std::size_t cut = path.find('\\', from);
      const std::string_view part = std::string_view(path).substr(from, cut - from);
      if (part.empty() || IsDots(part) || part.find('/') != std::string_view::npos) return false;
      if (cut == std::string::npos) return true;
      if (!PlainFolder(path.substr(0, cut))) return false;
      from = cut + 1;
    }
  }

 private:
  bool PlainFolder(const std::string& folder) {
    const std::string id = AsciiUpper(folder);
    const auto known = folders_.find(id);
    if (known != folders_.end()) return known->second;
    FindEntry entry;
    const bool plain = files_.FindFirst(folder, entry) != nullptr &&
                       (entry.attributes & fileattr::Directory) &&
                       !(entry.attributes & fileattr::ReparsePoint);
    folders_.emplace(id, plain);
    return plain;
  }

  FileSystem& files_;
  std::string cache_;
  std::unordered_map<std::string, bool> folders_;
};

void RemoveValues(AppContext& context, CleanerState& state, CleanResult& result,
                  CleanerProgress* progress) {
  std::vector<TempValue> current;  // listed, and still holding what was listed
  std::vector<std::size_t> currentAt;  // their places in the list
  std::vector<TempValue> kept;
  result.valueOutcomes.assign(state.TempValueList.size(), CleanOutcome::Changed);
  for (std::size_t at = 0; at < state.TempValueList.size(); ++at) {
    if (progress) progress->ProcessMessages();
    TempValue& value = state.TempValueList[at];
    RegValue stored;
    const std::string key(KeyForBackend(value.key));
    if (context.registry.ReadRegValue(value.root, key, value.value, stored) &&
        (stored.type == regtype::Sz || stored.type == regtype::ExpandSz) &&
        RegStringData(stored) == value.data) {
      current.push_back(std::move(value));
      currentAt.push_back(at);
    } else {
      ++result.valuesGone;
      result.skippedValues.push_back(value.Entry() + ": changed or gone since the scan");
    }
  }
  state.TempValueList.clear();
  if (current.empty()) return;
  std::vector<UndoTarget> targets;
  for (const TempValue& value : current)
    targets.push_back({value.root, std::string(KeyForBackend(value.key)), true, value.value});
  const UndoContent undo = BuildUndoContent(context, targets);
  result.undoPath = WriteUndoFile(context, undo.file, "Cleaner");
  if (result.undoPath.empty()) {
    result.status = CleanResult::Status::NotSaved;
    for (std::size_t at : currentAt) result.valueOutcomes[at] = CleanOutcome::NotRun;
    state.TempValueList = std::move(current);
    return;
  }
  for (std::size_t i = 0; i < current.size(); ++i) {
    const TempValue& value = current[i];
    CleanOutcome& outcome = result.valueOutcomes[currentAt[i]];
    if (undo.saved[i] && context.registry.DeleteRegValue(value.root, targets[i].path, value.value)) {
      ++result.valuesRemoved;
      outcome = CleanOutcome::Removed;
      continue;
    }
    outcome = undo.saved[i] ? CleanOutcome::Refused : CleanOutcome::NotSaved;
    ++result.valuesRefused;
    result.skippedValues.push_back(value.Entry() + (undo.saved[i] ? ": the registry refused"
                                                                  : ": could not be saved"));
    kept.push_back(value);
  }
  state.TempValueList = std::move(kept);
}

void RemoveFiles(AppContext& context, CleanerState& state, CleanResult& result,
                 CleanerProgress* progress) {
  CacheGuard guard(context.files, state.cacheFolder);
  std::vector<std::string> keptPaths;
  std::vector<std::uint64_t> keptSizes;
  std::int64_t keptBytes = 0;
  result.fileOutcomes.assign(state.TempFileList.size(), CleanOutcome::Removed);
  for (std::size_t i = 0; i < state.TempFileList.size(); ++i) {
    const std::string& path = state.TempFileList[i];
    if (progress) {
      progress->SetProgressLine(std::string_view(path).substr(0, path.rfind('\\') + 1));
      progress->ShowFileCount(static_cast<std::int32_t>(state.TempFileList.size() - i));
      progress->ProcessMessages();
    }
    CleanOutcome& outcome = result.fileOutcomes[i];
    const auto keep = [&](CleanOutcome why, std::int32_t& counter, const char* reason) {
      outcome = why;
      ++counter;
      result.skippedFiles.push_back(path + ": " + reason);
      keptPaths.push_back(path);
      keptSizes.push_back(state.tempFileSizes[i]);
      keptBytes += static_cast<std::int64_t>(state.tempFileSizes[i]);
    };
    if (!guard.Inside(path)) {
      keep(CleanOutcome::Outside, result.filesOutside, "not inside the cache folder");
      continue;
    }
    FindEntry entry;
    if (!context.files.FindFirst(path, entry)) {
      outcome = CleanOutcome::Gone;
      ++result.filesGone;  // nothing left to list
      continue;
    }
    if (entry.attributes & fileattr::Directory) {
      keep(CleanOutcome::Outside, result.filesOutside, "not a file");
      continue;
    }
    if (context.files.RemoveFile(path)) {
      ++result.filesRemoved;
      result.bytesRemoved += static_cast<std::int64_t>(entry.size);
    } else if (context.files.Probe(path) == PathKind::Missing) {
      outcome = CleanOutcome::Gone;
      ++result.filesGone;
    } else {
      keep(CleanOutcome::InUse, result.filesInUse, "in use or protected");
    }
  }
  state.TempFileList = std::move(keptPaths);
  state.tempFileSizes = std::move(keptSizes);
  state.TempFileBytes = keptBytes;
}

}  // namespace

CleanResult CleanTemporaryItems(AppContext& context, CleanerState& state,
                                CleanerProgress* progress) {
  CleanResult result;
  if (state.ScanRunning) {
    result.status = CleanResult::Status::Busy;
    return result;
  }
  if (state.TempFileList.empty() && state.TempValueList.empty()) {
    result.status = CleanResult::Status::NothingListed;
    return result;
  }
  // The values first: if their undo file cannot be made, nothing at all is
  // removed, so the user sees one clear failure.
  RemoveValues(context, state, result, progress);
  if (result.status == CleanResult::Status::NotSaved) {
    result.fileOutcomes.assign(state.TempFileList.size(), CleanOutcome::NotRun);
    return result;
  }
  RemoveFiles(context, state, result, progress);
  state.TempFileCount = static_cast<std::int32_t>(state.TempFileList.size());
  state.TempValueCount = static_cast<std::int32_t>(state.TempValueList.size());
  context.results.CleanedFiles += result.filesRemoved;
  context.results.CleanedBytes += result.bytesRemoved;
  return result;
}

std::string CleanResultLine(AppContext& context, const CleanResult& result) {
  const auto text = [&](std::string_view key, std::string_view english) {
    return ReadText(context, "Page3", key, english);
  };
  switch (result.status) {
    case CleanResult::Status::Busy:
    case CleanResult::Status::NothingListed:
      return {};
    case CleanResult::Status::NotSaved:
      return text("UndoFailed", "The undo file could not be written. Nothing was removed.");
    case CleanResult::Status::Cleaned:
      break;
  }
  std::string line = text("Removed", "Removed") + ": " + std::to_string(result.filesRemoved) + " " +
                     text("Files", "files") + SizeText(result.bytesRemoved) + ", " +
                     std::to_string(result.valuesRemoved) + " " + text("Values", "registry values");
  std::vector<std::string> skipped;
  const auto add = [&](std::int32_t count, const TextId& what) {
    if (count > 0) skipped.push_back(std::to_string(count) + " " + ReadText(context, what));
  };
  add(result.filesInUse, TextId{"Page3", "SkippedInUse", "files in use"});
  add(result.filesGone, TextId{"Page3", "SkippedGone", "files already gone"});
  add(result.filesOutside, TextId{"Page3", "SkippedOutside", "files outside the cache"});
  add(result.valuesGone, TextId{"Page3", "SkippedChanged", "values changed since the scan"});
  add(result.valuesRefused, TextId{"Page3", "SkippedRefused", "values the registry kept"});
  for (std::size_t i = 0; i < skipped.size(); ++i)
    line += (i == 0 ? "; " + text("Skipped", "skipped") + ": " : ", ") + skipped[i];
  return line + ".";
}

}  // namespace korvane
