#include "cleaner/cleaner_engine.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

#include "core/context.h"
#include "core/language.h"
#include "core/paths.h"
#include "core/program_locator.h"
#include "core/registry.h"
#include "core/text.h"
#include "core/undo_file.h"

namespace korvane {
namespace {

constexpr auto npos = std::string::npos;
constexpr std::string_view kMruList = "MRUList";
constexpr std::string_view kMruListEx = "MRUListEx";

bool IsDots(std::string_view name) { return name == "." || name == ".."; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLetter(char c) { return IsLower(c) || IsUpper(c); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view KeyForBackend(std::string_view keyPath) {
  keyPath = NormaliseKeyPath(keyPath);
  while (!keyPath.empty() && keyPath.back() == '\\') keyPath.remove_suffix(1);
  return keyPath;
}

// The key's own name: the last part of its path.
std::string_view KeyName(std::string_view keyPath) {
  keyPath = KeyForBackend(keyPath);
  const std::size_t cut = keyPath.rfind('\\');
  return cut == npos ? keyPath : keyPath.substr(cut + 1);
}

// A word of the name begins with one of history's words: "Recent File List",
// "FileMRU", "lastDir", "Most Recent", but not "Elastic" or "Blast".
bool HasHistoryWord(std::string_view name) {
  static constexpr std::string_view kWords[] = {"RECENT", "MRU", "HISTORY", "LAST"};
  for (std::size_t i = 0; i < name.size(); ++i) {
    const bool wordStart = i == 0 || !IsLetter(name[i - 1]) ||
                           (IsLower(name[i - 1]) && IsUpper(name[i]));
    if (!wordStart) continue;
    for (std::string_view word : kWords)
      if (name.size() - i >= word.size() && EqualsNoCase(name.substr(i, word.size()), word))
        return true;
  }
  return false;
}

// "File1", "Item3", "url5", "0": letters, then digits, nothing else.
bool NumberedEntry(std::string_view name) {
  std::size_t letters = 0;
  while (letters < name.size() && IsLetter(name[letters])) ++letters;
  return letters < name.size() && std::all_of(name.begin() + letters, name.end(), IsDigit);
}

bool IsStringValue(const RegValue& value) {
  return value.type == regtype::Sz || value.type == regtype::ExpandSz;
}

// The cache's own shape, from its text alone: a full path on a drive, no "..",
// and a part named "Temporary Internet Files" or, for the folder the cache
// falls back to, a last part "Content.IE5".
bool CacheFolderShape(std::string_view folder) {
  if (!HasDrive(folder) || !IsAbsolute(folder) || !IsValidPathText(folder)) return false;
  bool named = false;
  std::string_view last;
  for (std::size_t start = 3; start < folder.size();) {
    std::size_t end = folder.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = folder.size();
    const std::string_view part = folder.substr(start, end - start);
    if (part == "..") return false;
    if (!part.empty()) last = part;
    named = named || EqualsNoCase(part, "Temporary Internet Files");
    start = end + 1;
  }
  return named || EqualsNoCase(last, "Content.IE5");
}

}  // namespace

// Whether a history value names one path that is gone, as the shared locator
// finds paths. It remembers drives and the like while it lives: Clean asks a
// fresh one, since a drive may have been plugged in since the scan.
class StaleTest final : public ProgramLocator {
 public:
  using ProgramLocator::ProgramLocator;

  // `history`: the value's key or name marks it as history.
  bool Stale(const std::string& text, bool history) {
    // Drive A: is a floppy drive: asking it would make it seek.
    if (text.starts_with("A:\\")) return true;
    probed_.clear();
    if (Locate(text, true) != Found::No) return false;
    // A program with its arguments, whatever its extension, and what a
    // command line starts.
    if (LocateCommand(text, CommandToFilePath(context_, text)) != Found::No) return false;
    // Outside history, a file not there yet in a folder that is (a log, an
    // output) is configuration: only a folder gone as well makes it stale.
    return history || FolderGone(text);
  }

 protected:
  // The readings of one text often name one path in another case: ask once.
  PathKind ProbePath(const std::string& path) override {
    for (const auto& [seen, kind] : probed_)
      if (EqualsNoCase(seen, path)) return kind;
    const PathKind kind = ProgramLocator::ProbePath(path);
    probed_.emplace_back(path, kind);
    return kind;
  }

 private:
  // The folder of the whole text, and of each leading part up to a blank that
  // ends in a file name with an extension ("C:\Tools\run.ps1 -o \x" lies in
  // C:\Tools\): all of them gone.
  bool FolderGone(const std::string& text) {
    const auto gone = [this](std::string_view reading) {
      const std::size_t cut = reading.rfind('\\');
      return cut != std::string_view::npos && Locate(reading.substr(0, cut + 1), true) == Found::No;
    };
    for (std::size_t blank = text.find(' '); blank != npos; blank = text.find(' ', blank + 1)) {
      const std::string_view reading = std::string_view(text).substr(0, blank);
      const std::size_t name = reading.rfind('\\');
      if (name != std::string_view::npos && reading.find('.', name) != std::string_view::npos &&
          !gone(reading))
        return false;
    }
    return gone(text);
  }

  std::vector<std::pair<std::string, PathKind>> probed_;
};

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
    : context_(context), state_(state), progress_(progress),
      stale_(std::make_unique<StaleTest>(context)) {}

CleanerEngine::~CleanerEngine() = default;

void CleanerEngine::Pump() { progress_.ProcessMessages(); }

void CleanerEngine::SetProgressLine(std::string_view text) {
  // Set for every entry of a folder: tell the page only when it changes.
  if (text == shown_) return;
  shown_ = std::string(text);
  progress_.SetProgressLine(text);
}

bool MarksHistory(std::string_view keyPath, std::string_view valueName, bool keyHasMruList) {
  return HasHistoryWord(KeyName(keyPath)) || HasHistoryWord(valueName) ||
         NumberedEntry(valueName) ||
         (keyHasMruList && valueName.size() == 1 && IsLetter(valueName[0]));
}

bool BrowserCacheFolder(FileSystem& files, std::string_view folder) {
  return CacheFolderShape(folder) && files.DriveOf(folder) == DriveKind::Fixed &&
         !files.ThroughReparsePoint(folder);
}

void CleanerEngine::CleanDir(const std::string& folder) {
  // A folder the registry names could be anyone's: only a browser's cache is walked.
  if (BrowserCacheFolder(context_.files, folder)) WalkCache(folder);
}

void CleanerEngine::WalkCache(const std::string& folder) {
  FindEntry entry;
  const auto search = context_.files.FindFirst(folder + "*.*", entry);
  if (!search) return;
  do {
    Pump();
    if (!state_.ScanRunning) break;
    if (entry.attributes & fileattr::Directory) {
      // A junction or link leads out of the folder the walk was given.
      if (!IsDots(entry.name) && !(entry.attributes & fileattr::ReparsePoint))
        WalkCache(folder + entry.name + "\\");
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
  // ";" may stand in a file name, but in a value it separates a list of paths.
  return text.size() >= 5 && text.find(':') != std::string_view::npos &&
         text.find('\\') != std::string_view::npos && text.find('.') != std::string_view::npos &&
         text.find_first_of(",%~\";") == std::string_view::npos && IsValidPathText(text);
}

void CleanerEngine::CleanApplicationsHistory(RegRoot root, const std::string& keyPath) {
  Pump();
  if (!state_.ScanRunning) return;
  const std::string upper = AsciiUpper(keyPath);
  if (upper.find("MICROSOFT") != std::string::npos || upper.find("CLASSES") != std::string::npos)
    return;
  SetProgressLine(keyPath);
  // The key stays open while its values are read and its subkeys walked.
  // A registry link would lead the walk, and Clean after it, out of the branch.
  const auto key =
      context_.registry.Backend().OpenNoFollow(root, KeyForBackend(keyPath), RegAccess::Full);
  std::vector<std::string> subKeys, values;
  const auto between = [this] {
    Pump();
    return state_.ScanRunning;
  };
  if (key && key->SubKeyNamesPaced(subKeys, between)) key->ValueNamesPaced(values, between);
  const bool mruList = std::any_of(values.begin(), values.end(), [](const std::string& name) {
    return EqualsNoCase(name, kMruList);
  });
  for (const std::string& name : values) {
    Pump();
    if (!state_.ScanRunning) continue;
    RegValue value;
    if (!key->QueryValue(name, value) || !IsStringValue(value)) continue;
    std::string text = RegStringData(value);
    if (!HistoryCandidate(text) || !stale_->Stale(text, MarksHistory(keyPath, name, mruList)))
      continue;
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

// Whether a listed file may still be removed: inside the cache folder by its
// text, and its folder still on a local fixed drive with no junction or link
// from the drive down, checked again whenever Clean comes to another folder.
class CacheGuard {
 public:
  CacheGuard(FileSystem& files, std::string cache)
      : files_(files), cache_(std::move(cache)), shaped_(CacheFolderShape(cache_)) {}

  bool Inside(const std::string& path) {
    if (!shaped_ || cache_.size() < 4 || path.size() <= cache_.size() ||
        !EqualsNoCase(std::string_view(path).substr(0, cache_.size()), cache_))
      return false;
    for (std::size_t from = cache_.size();;) {
      const std::size_t cut = path.find('\\', from);
      const std::string_view part = std::string_view(path).substr(from, cut - from);
      if (part.empty() || IsDots(part) || part.find('/') != std::string_view::npos) return false;
      if (cut == npos) break;
      from = cut + 1;
    }
    const std::string folder = path.substr(0, path.rfind('\\') + 1);
    if (!EqualsNoCase(folder, checked_)) {
      checked_ = folder;
      plain_ = files_.DriveOf(folder) == DriveKind::Fixed && !files_.ThroughReparsePoint(folder);
    }
    return plain_;
  }

 private:
  FileSystem& files_;
  std::string cache_;
  bool shaped_;
  std::string checked_;  // the folder last checked
  bool plain_ = false;
};

// A key's recent-file order: MRUList, letters naming its entries ("cba"), or
// MRUListEx, the entries' numbers as 32-bit values ending with 0xFFFFFFFF.
struct MruOrder {
  std::string_view name;
  RegValue value;  // as it was before Clean
  std::size_t target = npos;  // its place among the undo targets, when it changes

  bool Letters() const { return name == kMruList; }
  static constexpr std::uint32_t kEnd = 0xFFFFFFFFu;
  static std::uint32_t Number(const RegValue& value, std::size_t at) {
    const auto* d = value.data.data() + at;
    return d[0] | (d[1] << 8) | (d[2] << 16) | (std::uint32_t{d[3]} << 24);
  }
  // The entry number a value name stands for in MRUListEx; kEnd for none.
  static std::uint32_t EntryNumber(std::string_view entry) {
    if (entry.empty() || entry.size() > 9 || !std::all_of(entry.begin(), entry.end(), IsDigit))
      return kEnd;
    return static_cast<std::uint32_t>(std::stoul(std::string(entry)));
  }

  bool Names(std::string_view entry) const {
    if (Letters())
      return entry.size() == 1 && IsLetter(entry[0]) &&
             FindNoCase(RegStringData(value), entry) != npos;
    const std::uint32_t number = EntryNumber(entry);
    for (std::size_t at = 0; number != kEnd && at + 4 <= value.data.size(); at += 4) {
      const std::uint32_t listed = Number(value, at);
      if (listed == kEnd) break;
      if (listed == number) return true;
    }
    return false;
  }

  // The order without the entries named in `gone`.
  RegValue Without(const std::vector<std::string_view>& gone) const {
    const auto going = [&](std::string_view entry) {
      return std::any_of(gone.begin(), gone.end(),
                         [&](std::string_view name) { return EqualsNoCase(name, entry); });
    };
    if (Letters()) {
      std::string letters = RegStringData(value);
      const std::size_t before = letters.size();
      std::erase_if(letters, [&](char c) { return going(std::string_view(&c, 1)); });
      return letters.size() == before ? value : MakeRegString(letters, value.type);
    }
    RegValue out{value.type, {}};
    bool ended = false;
    std::size_t at = 0;
    for (; at + 4 <= value.data.size(); at += 4) {
      const std::uint32_t number = Number(value, at);
      ended = ended || number == kEnd;
      if (!ended && going(std::to_string(number))) continue;
      out.data.insert(out.data.end(), value.data.begin() + at, value.data.begin() + at + 4);
    }
    out.data.insert(out.data.end(), value.data.begin() + at, value.data.end());
    return out;
  }
};

// The listed values of one key that are still to go, and the orders it keeps.
struct KeyAtClean {
  RegRoot root = RegRoot::CurrentUser;
  std::string path;                 // as the backend takes it
  std::vector<std::size_t> values;  // places in the list
  std::vector<MruOrder> orders;
};

void RemoveValues(AppContext& context, CleanerState& state, CleanResult& result,
                  CleanerProgress* progress) {
  RegistryBackend& backend = context.registry.Backend();
  std::vector<TempValue>& list = state.TempValueList;
  result.valueOutcomes.assign(list.size(), CleanOutcome::Changed);
  StaleTest stale(context);  // a fresh one: drives and files as they are now
  std::vector<KeyAtClean> keys;
  std::map<std::pair<RegRoot, std::string>, std::size_t> keyAt;
  std::unique_ptr<RegKey> open;  // the key of the value last read
  std::size_t openFor = npos;
  for (std::size_t at = 0; at < list.size(); ++at) {
    if (progress) progress->ProcessMessages();
    const TempValue& value = list[at];
    const std::string path(KeyForBackend(value.key));
    const auto [place, added] = keyAt.emplace(std::pair(value.root, AsciiUpper(path)), keys.size());
    if (added) keys.push_back(KeyAtClean{value.root, path, {}, {}});
    KeyAtClean& key = keys[place->second];
    if (openFor != place->second) {
      open = backend.OpenNoFollow(value.root, path, RegAccess::Read);
      openFor = place->second;
      key.orders.clear();
      for (std::string_view name : {kMruList, kMruListEx}) {
        RegValue order;
        if (open && open->QueryValue(name, order) &&
            (name == kMruList ? IsStringValue(order) : order.type == regtype::Binary))
          key.orders.push_back(MruOrder{name, std::move(order)});
      }
    }
    RegValue stored;
    const bool same = open && open->QueryValue(value.value, stored) && IsStringValue(stored) &&
                      RegStringData(stored) == value.data;
    const bool mruList = !key.orders.empty() && key.orders.front().Letters();
    // A drive plugged in or a file come back since the scan: the value stays.
    if (!same || !stale.Stale(value.data, MarksHistory(value.key, value.value, mruList))) {
      ++result.valuesGone;
      result.skippedValues.push_back(value.Entry() + (same ? ": what it names is there again"
                                                           : ": changed or gone since the scan"));
      continue;
    }
    key.values.push_back(at);
  }
  open.reset();

  // One undo file holds every value and, before they change, the orders naming them.
  std::vector<UndoTarget> targets;
  std::vector<std::size_t> targetOf(list.size(), npos);
  for (KeyAtClean& key : keys) {
    std::vector<std::string_view> names;
    for (std::size_t at : key.values) {
      targetOf[at] = targets.size();
      targets.push_back({key.root, key.path, true, list[at].value});
      names.push_back(list[at].value);
    }
    for (MruOrder& order : key.orders) {
      if (order.Without(names) == order.value) continue;
      order.target = targets.size();
      targets.push_back({key.root, key.path, true, std::string(order.name)});
    }
  }
  std::vector<TempValue> kept;
  const auto keep = [&](std::size_t at, CleanOutcome why) {
    result.valueOutcomes[at] = why;
    kept.push_back(list[at]);
  };
  if (targets.empty()) {
    list.clear();
    return;
  }
  const UndoContent undo = BuildUndoContent(context, targets);
  result.undoPath = WriteUndoFile(context, undo.file, "Cleaner");
  if (result.undoPath.empty()) {
    result.status = CleanResult::Status::NotSaved;
    for (const KeyAtClean& key : keys)
      for (std::size_t at : key.values) keep(at, CleanOutcome::NotRun);
    list = std::move(kept);
    return;
  }

  for (const KeyAtClean& key : keys) {
    if (key.values.empty()) continue;
    // A value goes only when it is saved, and so is every order that names it.
    std::vector<std::size_t> going;
    for (std::size_t at : key.values) {
      const bool saved =
          undo.saved[targetOf[at]] &&
          std::none_of(key.orders.begin(), key.orders.end(), [&](const MruOrder& order) {
            return order.target != npos && !undo.saved[order.target] && order.Names(list[at].value);
          });
      if (saved) {
        going.push_back(at);
      } else {
        ++result.valuesNotSaved;
        result.skippedValues.push_back(list[at].Entry() + ": could not be saved");
        keep(at, CleanOutcome::NotSaved);
      }
    }
    const auto refuse = [&](std::size_t at) {
      ++result.valuesRefused;
      result.skippedValues.push_back(list[at].Entry() + ": the registry refused");
      keep(at, CleanOutcome::Refused);
    };
    const auto full = backend.OpenNoFollow(key.root, key.path, RegAccess::Full);
    const auto namesOf = [&](const std::vector<std::size_t>& places) {
      std::vector<std::string_view> names;
      for (std::size_t at : places) names.push_back(list[at].value);
      return names;
    };
    // The order first: an entry it no longer names does no harm if it stays.
    for (const MruOrder& order : key.orders) {
      const RegValue shorter = order.Without(namesOf(going));
      if (shorter == order.value || (full && full->SetValue(order.name, shorter))) continue;
      std::erase_if(going, [&](std::size_t at) {
        if (!order.Names(list[at].value)) return false;
        refuse(at);
        return true;
      });
    }
    std::vector<std::size_t> removed;
    for (std::size_t at : going) {
      if (full && full->DeleteValue(list[at].value)) {
        ++result.valuesRemoved;
        result.valueOutcomes[at] = CleanOutcome::Removed;
        removed.push_back(at);
      } else {
        refuse(at);
      }
    }
    // An entry the registry kept goes back into its order.
    if (full && removed.size() != going.size())
      for (const MruOrder& order : key.orders)
        if (order.Without(namesOf(going)) != order.value)
          full->SetValue(order.name, order.Without(namesOf(removed)));
  }
  list = std::move(kept);
}

void RemoveFiles(AppContext& context, CleanerState& state, CleanResult& result,
                 CleanerProgress* progress) {
  CacheGuard guard(context.files, state.cacheFolder);
  std::vector<std::string> keptPaths;
  std::vector<std::uint64_t> keptSizes;
  std::int64_t keptBytes = 0;
  std::unordered_map<std::string, std::size_t> seen;  // upper-cased path: its first place
  result.fileOutcomes.assign(state.TempFileList.size(), CleanOutcome::Removed);
  for (std::size_t i = 0; i < state.TempFileList.size(); ++i) {
    const std::string& path = state.TempFileList[i];
    if (progress) {
      progress->SetProgressLine(std::string_view(path).substr(0, path.rfind('\\') + 1));
      progress->ShowFileCount(static_cast<std::int32_t>(state.TempFileList.size() - i));
      progress->ProcessMessages();
    }
    CleanOutcome& outcome = result.fileOutcomes[i];
    // A file listed twice is removed, counted and kept once.
    const auto [first, isNew] = seen.emplace(AsciiUpper(path), i);
    if (!isNew) {
      outcome = result.fileOutcomes[first->second];
      continue;
    }
    const auto keep = [&](CleanOutcome why, std::int32_t& counter, const char* reason) {
      outcome = why;
      ++counter;
      result.skippedFiles.push_back(path + ": " + reason);
      keptPaths.push_back(path);
      keptSizes.push_back(state.tempFileSizes[i]);
      keptBytes += static_cast<std::int64_t>(state.tempFileSizes[i]);
    };
    const auto gone = [&] {
      outcome = CleanOutcome::Gone;
      ++result.filesGone;  // nothing left to list
    };
    if (!guard.Inside(path)) {
      keep(CleanOutcome::Outside, result.filesOutside, "not inside the cache folder");
      continue;
    }
    FindEntry entry;
    if (!context.files.FindFirst(path, entry)) {
      // Only the file system's "not there" is gone: a refusal is not.
      if (context.files.Probe(path) == PathKind::Missing)
        gone();
      else
        keep(CleanOutcome::InUse, result.filesInUse, "in use or protected");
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
      gone();
    } else if (entry.attributes & fileattr::ReadOnly) {
      keep(CleanOutcome::ReadOnly, result.filesReadOnly, "read-only");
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
  add(result.filesReadOnly, TextId{"Page3", "SkippedReadOnly", "read-only files"});
  add(result.filesGone, TextId{"Page3", "SkippedGone", "files already gone"});
  add(result.filesOutside, TextId{"Page3", "SkippedOutside", "files outside the cache"});
  add(result.valuesGone, TextId{"Page3", "SkippedChanged", "values changed since the scan"});
  add(result.valuesNotSaved, TextId{"Page3", "SkippedNotSaved", "values that could not be saved"});
  add(result.valuesRefused, TextId{"Page3", "SkippedRefused", "values the registry kept"});
  for (std::size_t i = 0; i < skipped.size(); ++i)
    line += (i == 0 ? "; " + text("Skipped", "skipped") + ": " : ", ") + skipped[i];
  return line + ".";
}

}  // namespace korvane
