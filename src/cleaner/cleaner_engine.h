// The cleaner's engine: the walk of the Internet cache folder (CleanDir), the
// walk of the software branches for stale application history
// (CleanApplicationsHistory), and Clean, which removes what they listed after
// saving the values to an undo file. Windowless: it reports through
// CleanerProgress and tests ScanRunning at every pump.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/registry_backend.h"

namespace korvane {

struct AppContext;
class StaleTest;

// One listed registry value. Root, key and name stay apart from the walk on, so
// a value name holding backslashes is never read as part of its key.
struct TempValue {
  RegRoot root = RegRoot::CurrentUser;
  std::string key;    // "\Software\...\": a backslash at both ends
  std::string value;  // as enumerated; "" for the default value
  std::string data;   // the string as stored
  // "[HKCU]" or "[HKLM]", the key and the value name: the text users see.
  std::string Entry() const;
};

// Owned by the page (or the console); reset at the start of every scan.
struct CleanerState {
  bool ScanRunning = false;  // cleared by a confirmed Stop and at the end of a scan
  bool ScanDone = false;     // a scan ended (also a stopped one) since the page was shown
  std::string cacheFolder;   // the folder the last scan walked
  std::vector<std::string> TempFileList;
  std::vector<std::uint64_t> tempFileSizes;  // beside TempFileList, as listed
  std::int32_t TempFileCount = 0;
  std::int64_t TempFileBytes = 0;  // 64-bit: a cache can hold more than 2 GiB
  std::vector<TempValue> TempValueList;
  std::int32_t TempValueCount = 0;

  std::int32_t Total() const { return TempFileCount + TempValueCount; }
  void ClearLists();
};

// What the walks show while they run.
class CleanerProgress {
 public:
  virtual ~CleanerProgress() = default;
  virtual void ShowFileCount(std::int32_t count) = 0;   // after every listed file
  virtual void ShowValueCount(std::int32_t count) = 0;  // after every listed value
  // The folder or key path being walked; told only when it changes.
  virtual void SetProgressLine(std::string_view text) = 0;
  // The window system handles pending input; may throttle. Stop clears
  // ScanRunning here.
  virtual void ProcessMessages() = 0;
};

class CleanerEngine {
 public:
  CleanerEngine(AppContext& context, CleanerState& state, CleanerProgress& progress);
  ~CleanerEngine();

  // `folder` ends in a backslash. Lists every file below it but desktop.ini and
  // index.dat, when it is a browser's cache (BrowserCacheFolder); never enters
  // a reparse point.
  void CleanDir(const std::string& folder);
  // `keyPath` begins and ends with a backslash ("\Software\").
  void CleanApplicationsHistory(RegRoot root, const std::string& keyPath);

 private:
  void Pump();
  void SetProgressLine(std::string_view text);
  void WalkCache(const std::string& folder);

  AppContext& context_;
  CleanerState& state_;
  CleanerProgress& progress_;
  std::string shown_;
  std::unique_ptr<StaleTest> stale_;
};

// The whole scan as the page runs it: the cache folder, then the user's and
// the machine's software branches, each only while ScanRunning holds. Sets
// ScanRunning first and ScanDone at the end.
void RunCleanerScan(AppContext& context, CleanerState& state, CleanerProgress& progress,
                    const std::string& cacheFolder);

// " (N Kb)" below 1 MiB, else " (N Mb)", truncated.
std::string SizeText(std::int64_t bytes);

// "Summary: N items found (S Kb)" in the Language file's words.
std::string CleanerSummary(AppContext& context, const CleanerState& state);

// Whether a history string is worth testing: 5 characters or more, holding ":",
// "\" and ".", none of ",", "%", "~" or a double quote, and able to name one
// file: no wildcard, no list (";", "|", a line break), no control character,
// and a colon only after the drive letter.
bool HistoryCandidate(std::string_view text);

// Whether a value's key or name marks it as history: a key name or value name
// with a word beginning "Recent", "MRU", "History" or "Last", a numbered entry
// ("File1", "url5", "3"), or a letter a-z in a key that keeps an MRUList.
bool MarksHistory(std::string_view keyPath, std::string_view valueName, bool keyHasMruList);

// Whether the cleaner may walk `folder` and remove files below it: a full path
// on a local fixed drive, without "..", with a part named "Temporary Internet
// Files" (or ending in the cache's "Content.IE5" fallback), where neither the
// folder nor one above it is a junction or link.
bool BrowserCacheFolder(FileSystem& files, std::string_view folder);

// How Clean left one listed item.
enum class CleanOutcome {
  Removed,
  Gone,      // a file no longer there when Clean came to it
  InUse,     // a file the system would not remove (in use or protected)
  ReadOnly,  // a read-only file, left as it is
  Outside,   // a file no longer inside the cache folder, or no longer a file
  Changed,   // a value changed or gone since the scan, or what it names is back: left alone
  NotSaved,  // a value that could not be saved to the undo file, left as it is
  Refused,   // a value saved, but the registry refused the removal
  NotRun,    // the undo file could not be written: Clean removed nothing
};

// What Clean did. Files are skipped, never failed loudly: gone already, in use
// (or otherwise refused), or no longer inside the cache folder.
struct CleanResult {
  enum class Status { Cleaned, Busy, NothingListed, NotSaved };
  Status status = Status::Cleaned;
  std::int32_t filesRemoved = 0;
  std::int64_t bytesRemoved = 0;
  std::int32_t filesGone = 0;
  std::int32_t filesInUse = 0;
  std::int32_t filesReadOnly = 0;
  std::int32_t filesOutside = 0;
  std::int32_t valuesRemoved = 0;
  std::int32_t valuesGone = 0;      // changed since the scan, or what they name is back
  std::int32_t valuesNotSaved = 0;  // could not be saved to the undo file: left as they are
  std::int32_t valuesRefused = 0;   // saved, but the registry refused the removal
  std::string undoPath;            // "" when no value was removed
  std::vector<std::string> skippedFiles;   // "path: reason", in list order
  std::vector<std::string> skippedValues;  // "entry: reason"
  // Beside the file and value lists Clean was given, in their order.
  std::vector<CleanOutcome> fileOutcomes;
  std::vector<CleanOutcome> valueOutcomes;
};

// Removes what the last scan listed: the values only while they hold what was
// listed and what they name is still gone, and only after one undo file holds
// them all (with the recent-file order of their key, which is written again
// without them); the files only while they still lie inside the scanned cache
// folder, reached without a reparse point, each file counted once. Adds the
// removed files and bytes to the wizard's results and leaves in the lists only
// what was not removed. Busy while a scan runs. With a progress sink, the
// folder at work and the files still to go are shown, and messages are pumped
// on every item.
CleanResult CleanTemporaryItems(AppContext& context, CleanerState& state,
                                CleanerProgress* progress = nullptr);

// The one line the page shows after Clean: what went, what stayed and why.
std::string CleanResultLine(AppContext& context, const CleanResult& result);

}  // namespace korvane
