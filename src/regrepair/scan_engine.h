// The registry scan: a walk of the Windows and Program Files folders into the
// FileIndex, then thirteen checks in five categories that record registry
// entries pointing at files, classes, interfaces or type libraries that are gone.
// The engine never touches a window: everything it shows goes to a ScanProgress.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/registry_backend.h"
#include "regrepair/walked_files.h"

namespace korvane {

struct AppContext;

inline constexpr int kCategoryCount = 5;
// Every category bar is this many pixels wide when full.
inline constexpr int kBarWidth = 384;

// One finding of the scan.
struct RegistryProblem {
  int category = 0;     // 1 to 5
  std::string reason;   // "File not found:" or "Relation not found:" (Language file)
  std::string subject;  // what is missing
  std::string line;     // the text of the detail list: reason, blank, subject
  RegRoot root = RegRoot::LocalMachine;
  std::string key;  // the key path as the check wrote it (leading backslash, none at the end)
  std::optional<std::string> value;  // the value name; none when the entry is the whole key
};

// "NAME.EXT=C:\FOLDER\" per file found; a non-empty index marks a completed scan.
using FileIndex = std::vector<std::string>;

// Owned by the registry page; reset at the start of every scan.
struct ScanState {
  bool ScanningFlag = false;  // cleared by the page's Stop, and by the engine at the end
  std::array<std::int32_t, kCategoryCount> ProblemCount{};
  std::array<std::vector<RegistryProblem>, kCategoryCount> Problems;  // in the order found
  FileIndex Index;

  std::int32_t Total() const;
};

enum class SuggestedButton { Next, Fix };

// What the page shows while a scan runs. Categories are 1 to 5. Info and hint
// texts are given whole; the page's labels shorten paths (path ellipsis).
class ScanProgress {
 public:
  virtual ~ScanProgress() = default;
  virtual void SetBarWidth(int category, int pixels) = 0;
  virtual void SetBarFull(int category) = 0;
  virtual void SetInfoLine(std::string_view text) = 0;  // the current item
  virtual void SetHintLine(std::string_view text) = 0;  // the current folder; "" clears
  // `text` is the display form, e.g. "12 errors found".
  virtual void ShowCount(int category, std::int32_t count, std::string_view text) = 0;
  // Called once or more per item; may throttle. The page's Stop clears ScanningFlag here.
  virtual void ProcessMessages() = 0;
  virtual void ShowSummary(std::string_view summary, SuggestedButton suggested) = 0;
};

struct ScanOutcome {
  bool ran = false;      // false when a scan was already running
  bool stopped = false;  // ScanningFlag was cleared before the end
  std::int32_t total = 0;
};

// round(numerator / denominator) with ties to even; 0 for a zero denominator.
std::int64_t RoundHalfEven(std::int64_t numerator, std::int64_t denominator);

// One scan. The check operations are public so each can be run on its own.
class ScanEngine {
 public:
  ScanEngine(AppContext& context, ScanState& state, ScanProgress& progress);
  ~ScanEngine();
  ScanEngine(const ScanEngine&) = delete;
  ScanEngine& operator=(const ScanEngine&) = delete;

  ScanOutcome RunScan();

  // Appends every file below `folder` (with trailing backslash) to the index.
  void ScanSystemFolder(const std::string& folder);

  void CheckSoftwareLocations();
  void CheckSharedPrograms();
  void CheckKnownPrograms();
  void CheckExtensions(RegRoot root, const std::string& prefix);
  void CheckFonts(const std::string& key);
  void CheckSounds();
  void CheckHelp(const std::string& key);
  void CheckCOM();
  void CheckActiveX();
  void CheckInterfaces();
  void CheckTypeLib();
  void CheckStartup(RegRoot root);
  void CheckUninstall();

  // Adds the values found in the tree to the run-wide counter, stopping at the
  // first. The caller zeroes the counter; above 0 afterwards means "has values".
  void KeyTreeHasValues(RegRoot root, const std::string& path);
  std::int64_t& ValueCounter() { return valueCounter_; }

  // Whether a path is really missing: a file that is not there on a drive that is.
  // Undecidable paths (UNC, absent drive, unknown variable) are not missing; a
  // bare file name is looked for in the Windows folders as the search path would.
  bool IsMissing(std::string_view path);

 private:
  // The item loop shared by the checks: pumps messages, tests the flag, moves
  // the bar and hands each non-empty name to `rule`.
  void Items(int category, const std::vector<std::string>& names, bool resetBar, bool fillBar,
             const std::function<void(const std::string&)>& rule);
  void LoadTexts();
  bool Scanning() const;
  void Pump();
  void SetInfo(std::string_view text);
  void SetHint(std::string_view text);
  void ShowCount(int category);
  void Record(int category, bool relation, std::string subject, RegRoot root,
              std::string_view key, std::optional<std::string> value, bool blank = true);
  // The missing-file fallback: the file name alone in the Windows folder, its
  // "System" or its "System32" folder.
  bool FoundInWindowsFolders(std::string_view path);
  bool DriveReady(char letter);
  // An existence test, answered from the walk when it can be during a scan.
  bool FileThere(const std::string& path);

  // The subkeys of one key, listed once per check (once per scan inside
  // RunScan), so relation tests need no open of their own.
  struct Listing {
    bool listed = false;
    bool nonAscii = false;  // such a name may match an ASCII one in another case
    std::vector<std::string> names;
    std::unordered_set<std::string> upper;
  };
  const Listing& SubKeyListing(RegRoot root, const std::string& path);
  // Whether `parent` + `name` is a key; `parent` ends with a backslash.
  bool SubKeyExists(RegRoot root, const std::string& parent, const std::string& name);
  // A check's own listing of the subkeys it goes through. Outside a scan each
  // check starts with fresh listings.
  std::vector<std::string> StartSubKeyCheck(RegRoot root, const std::string& path);
  // Missing, and not found by the missing-file fallback either.
  bool MissingEverywhere(const std::string& path);
  void WalkFolder(const std::string& folder, int depth);
  void TreeValues(RegRoot root, const std::string& path, RegKey* opened);

  AppContext& context_;
  ScanState& state_;
  ScanProgress& progress_;
  std::string fileNotFound_, relationNotFound_, errorsFound_;
  std::int64_t valueCounter_ = 0;
  std::string hintShown_;
  bool hintValid_ = false;
  std::map<char, bool> drives_;
  bool stopSeen_ = false;
  // Pumps and tells whether to go on: run between the names of long listings.
  const std::function<bool()> pace_;
  bool inScan_ = false;  // inside RunScan: the walk and the listings are current
  WalkedFiles walked_;
  std::map<std::pair<RegRoot, std::string>, Listing> listings_;
};

// Runs a whole scan (the page's Scan button).
ScanOutcome RunScan(AppContext& context, ScanState& state, ScanProgress& progress);

}  // namespace korvane
