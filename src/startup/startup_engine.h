// The startup manager's engine: collects every program Windows starts at
// log-on from seven sources, classifies each row through the classification
// library, and removes an entry from its source after saving a way back.
// Windowless: it reports through StartupProgress.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/program_locator.h"
#include "core/pumped_worker.h"
#include "core/stop_api.h"
#include "platform/registry_backend.h"

namespace korvane {

struct AppContext;
class Shell;

enum class ItemClass : char { System = '0', UserChoice = '1', Virus = '2' };

// The mark's index in the row icon list: 0 green, 1 blue, 2 red.
inline int ClassImageIndex(ItemClass c) { return static_cast<char>(c) - '0'; }

// Tags of the registry sources. The machine's Run keys are read in both
// registry views; the 32-bit view's rows carry their own tags.
inline constexpr const char* kTagUserRun = "HKCU1";
inline constexpr const char* kTagUserRunOnce = "HKCU2";
inline constexpr const char* kTagMachineRun = "HKLM1";
inline constexpr const char* kTagMachineRunOnce = "HKLM2";
inline constexpr const char* kTagMachineRun32 = "HKLM1-32";
inline constexpr const char* kTagMachineRunOnce32 = "HKLM2-32";
// Disabled entries: the tag is the key path itself.
inline constexpr const char* kMsConfigKey = "\\SOFTWARE\\Microsoft\\Shared Tools\\MSConfig\\startupreg\\";

struct StartupItem {
  std::optional<ItemClass> Class;  // none until classified
  std::string User;
  std::string Name;  // value name, shortcut file name, or a disabled entry's "item"
  std::optional<std::string> Command;  // none: a shortcut whose target could not be read
  std::string LocationTag;
  // Where exactly the entry lives in its source: the value name, the shortcut's
  // file name, or the disabled entry's subkey name. Removal goes by this.
  std::string SourceKey;
};

// What the engine tells its front end (the page, the console, tests).
class StartupProgress {
 public:
  virtual ~StartupProgress() = default;
  // Once per item: the window system handles pending input.
  virtual void ProcessMessages() {}
  // The list was emptied (start of a refresh).
  virtual void RowsCleared() {}
  // A row was appended (its index is Items.size() - 1 of the engine).
  virtual void RowAdded(const StartupItem& /*item*/) {}
  // Row `row` got its class.
  virtual void RowClassified(int /*row*/, ItemClass /*c*/) {}
  // The hour-glass during the library's start-up sequence.
  virtual void SetWaitCursor(bool /*wait*/) {}
};

enum class LocateVariant { A, B, C };

enum class RemovalStatus {
  Removed,      // gone from its source; its way back is `undoPath`
  NotFound,     // no such entry (any more): nothing changed
  NotSaved,     // the undo file or the shortcut's copy could not be made: nothing changed
  Refused,      // saved, but the platform refused the change (rights, file in use)
};

struct RemovalResult {
  RemovalStatus status = RemovalStatus::NotFound;
  // The undo file (registry entries) or the folder the shortcut was moved to.
  std::string undoPath;
};

class StartupEngine {
 public:
  StartupEngine(AppContext& context, Shell& shell, StartupProgress& progress);
  ~StartupEngine();
  StartupEngine(const StartupEngine&) = delete;
  StartupEngine& operator=(const StartupEngine&) = delete;

  // Set-up (once, with the page): startup folders, user name, the library from
  // `libraryFolder` (the Program folder; "" loads none) and its start-up sequence.
  void SetUp(std::string_view libraryFolder = {});
  // Tear-down: releases the engine interface and unloads the library.
  void TearDown();

  std::string GetCurrentUser();
  void RefreshStartUpList();
  void AnalyzeItem(int row);
  std::string LocateItemFile(int row, LocateVariant variant);
  // The verified signer of the row's program (see Shell::VerifiedSigner); ""
  // when it has none or no file was found. Pumps while the file is read.
  std::string VerifiedSigner(int row);

  // Whether this user may remove the row's entry from its source (a machine's
  // entry needs administrator rights).
  bool MayRemove(int row);

  // Removes the row's entry from its source, after saving a way back. The row
  // must still match what its source holds (name and command), or nothing changes.
  RemovalResult RemoveItem(const StartupItem& item);

  std::vector<StartupItem> Items;
  std::vector<std::string> LocationTags;  // one per row, in row order
  std::string ClassCodes;
  bool StartupBusy = false;
  int CurrentAnalysisRow = -1;
  std::string UserStartupFolder;
  std::string CommonStartupFolder;

  // Whether the library and its engine are there to classify files; without
  // them every row whose file exists is User choice.
  bool HasClassifier() const;

  // The library's verdict on the file being scanned, through the callback; it
  // may come on the helper thread that runs the scan.
  void OnFinding(StopApiObject* finding);

 private:
  struct Callback;
  void SetClass(int row, ItemClass c);
  void AddRow(StartupItem item);
  void StartEngine();
  // The program the row's command starts (through its wrappers), found the way
  // Windows finds it.
  Found FindProgram(int row, Located& at);
  void ReadRegistrySource(RegRoot root, const char* path, const char* tag, const std::string& user);
  // The shortcut a row names in one of the Startup folders; "" for another source.
  std::string ShortcutPath(const StartupItem& item) const;

  AppContext& context_;
  Shell& shell_;
  StartupProgress& progress_;
  std::string userName_;
  std::unique_ptr<Callback> callback_;
  ProgramLocator locator_;
  // The library reads whole files (digests, signatures): it works here while
  // the window keeps being served.
  PumpedWorker worker_;
  bool gotVerdict_ = false;
  ItemClass verdict_ = ItemClass::UserChoice;
};

}  // namespace korvane
