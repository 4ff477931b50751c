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
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/text.h"
#include "platform/registry_backend.h"
#include "regrepair/walked_files.h"

namespace korvane {

struct AppContext;

inline constexpr int kCategoryCount = 5;
// Every category bar is this many pixels wide when full.
inline constexpr int kBarWidth = 384;

// What Fix does to mend one problem: the broken part goes, not the working whole.
enum class FixAction {
  RemoveKey,    // the key with its subtree
  RemoveValue,  // one value
  EmptyValue,   // a string value set to "" (a sound event's "no sound")
};

// One change in a real hive (never HKEY_CLASSES_ROOT).
struct FixStep {
  FixStep() = default;
  FixStep(FixAction a, RegRoot r, std::string p, std::string v = {})
      : action(a), root(r), path(std::move(p)), value(std::move(v)) {}
  FixAction action = FixAction::RemoveKey;
  RegRoot root = RegRoot::LocalMachine;
  std::string path;   // no leading or trailing backslash
  std::string value;  // the value name (RemoveValue, EmptyValue)
  bool operator==(const FixStep&) const = default;
};

// One finding of the scan.
struct RegistryProblem {
  int category = 0;     // 1 to 5
  std::string reason;   // "File not found:" or "Relation not found:" (Language file)
  std::string subject;  // what is missing
  std::string line;     // the text of the detail list: reason, blank, subject
  RegRoot root = RegRoot::LocalMachine;
  std::string key;  // the key path as the check wrote it (leading backslash, none at the end)
  std::optional<std::string> value;  // the value name; none when the entry is the whole key
  // What Fix changes, decided by the check that knows what is broken. Through
  // HKEY_CLASSES_ROOT only the hive copies that are broken themselves.
  std::vector<FixStep> fix;
};

// "NAME.EXT=C:\FOLDER\" per file found; a non-empty index marks a completed scan.
using FileIndex = std::vector<std::string>;

// Owned by the registry page; reset at the start of every scan.
struct ScanState {
  bool ScanningFlag = false;  // cleared by the page's Stop, and by the engine at the end
  std::array<std::int32_t, kCategoryCount> ProblemCount{};
  std::array<std::vector<RegistryProblem>, kCategoryCount> Problems;  // in the order found
  FileIndex Index;
  bool FixDone = false;  // Fix ran on these results: a new scan comes first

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

  // Whether a path is really missing: nothing there (a folder counts, when
  // `folderCounts`) on a drive that is. Undecidable paths (UNC, absent drive,
  // relative, unknown variable, an answer the platform refused) are not
  // missing; a bare file name is looked for where Windows looks: App Paths, the
  // PATH folders, the Windows, System and System32 folders.
  bool IsMissing(std::string_view path, bool folderCounts = true);
  // IsMissing for the normalised `path` of a command line, and also for the
  // program Windows itself would run from `command` (quoted, or up to a blank,
  // ".EXE" added when it has no extension).
  bool CommandMissing(std::string_view command, const std::string& path);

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
              std::string_view key, std::optional<std::string> value,
              std::vector<FixStep> fix, bool blank = true);

  // What a class check found wrong with one key, and which part of it is broken.
  enum class PartKind { WholeKey, SubKey, Value };
  struct Finding {
    std::string topic;  // what was tested ("server", "TypeLib", ...), to match copies
    bool relation = false;
    std::string subject;
    PartKind part = PartKind::WholeKey;
    std::string partName;  // the subkey below the key, or the value name
  };
  using Findings = std::vector<Finding>;
  // A rule over one key, given open (null: the key could not be opened).
  using ClassRule = std::function<Findings(RegRoot root, const std::string& key, RegKey* opened)>;
  // Records what `rule` finds at (root, key). Seen through HKEY_CLASSES_ROOT,
  // the rule runs again on the user's and the machine's copy, and only the
  // copies broken themselves are changed; a finding no copy has alone is not one.
  void RecordClass(int category, RegRoot root, const std::string& key, RegKey* opened,
                   const ClassRule& rule);
  // RecordClass for a key of HKEY_CLASSES_ROOT that opens with full access;
  // `info` goes on the info line once it has.
  using ClassMethod = Findings (ScanEngine::*)(RegRoot, const std::string&, RegKey*);
  void RecordWritableClass(int category, const std::string& key, ClassMethod rule,
                           std::string_view info = {});
  std::vector<FixStep> StepsFor(const Finding& finding, RegRoot root, const std::string& key,
                                bool hidesWorkingCopy);
  Findings KnownProgram(RegRoot root, const std::string& key, RegKey* opened);
  // The extension key `opened`; its class is looked for below classPrefix of
  // classRoot, and in the merged view.
  Findings Extension(RegRoot classRoot, const std::string& classPrefix, RegKey* opened);
  Findings ComClass(RegRoot root, const std::string& key, RegKey* opened);
  Findings ActiveXName(RegRoot root, const std::string& key, RegKey* opened);
  Findings InterfaceKey(RegRoot root, const std::string& key, RegKey* opened);
  Findings TypeLibKey(RegRoot root, const std::string& key, RegKey* opened);
  // Whether the key's whole tree holds no value; nothing when Stop cut the walk short.
  std::optional<bool> TreeEmpty(RegRoot root, const std::string& key, RegKey* opened);
  // Whether another verb of the application runs something that is there.
  bool OtherVerbWorks(RegRoot root, const std::string& key, std::string_view brokenVerb);
  // A class identifier registered in either view of the registry: the shared
  // names of 32-bit programs point at classes of the 32-bit view.
  bool ClassIdExists(const std::string& id);

  // The missing-file fallback: the file name alone in the Windows folder, its
  // "System" or its "System32" folder.
  bool FoundInWindowsFolders(std::string_view path);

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
  // CommandMissing, and not found by the missing-file fallback either.
  bool MissingEverywhere(std::string_view command, const std::string& path);
  void WalkFolder(const std::string& folder, int depth);
  void TreeValues(RegRoot root, const std::string& path, RegKey* opened);

  AppContext& context_;
  ScanState& state_;
  ScanProgress& progress_;
  std::string fileNotFound_, relationNotFound_, errorsFound_;
  std::int64_t valueCounter_ = 0;
  std::string hintShown_;
  bool hintValid_ = false;
  bool quiet_ = false;  // a hive copy is being looked at: nothing is shown
  bool stopSeen_ = false;
  // Pumps and tells whether to go on: run between the names of long listings.
  const std::function<bool()> pace_;
  bool inScan_ = false;  // inside RunScan: the walk and the listings are current
  WalkedFiles walked_;
  std::map<std::pair<RegRoot, std::string>, Listing> listings_;
  class WalkLocator;
  std::unique_ptr<WalkLocator> locator_;
};

// Runs a whole scan (the page's Scan button).
ScanOutcome RunScan(AppContext& context, ScanState& state, ScanProgress& progress);

}  // namespace korvane
