#include "startup/startup_engine.h"

#include <cstring>

#include "core/context.h"
#include "core/folders.h"
#include "core/language.h"
#include "core/paths.h"
#include "core/registry.h"
#include "core/text.h"
#include "core/undo_file.h"
#include "platform/shell.h"

namespace korvane {

namespace {

constexpr const char* kRunKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\";
constexpr const char* kRunOnceKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce\\";
// What a 64-bit program reads of the 32-bit programs' view.
constexpr const char* kRun32Key = "\\Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run\\";
constexpr const char* kRunOnce32Key =
    "\\Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\RunOnce\\";

struct RegistrySource {
  const char* tag;
  RegRoot root;
  const char* path;
  bool machine;
};

// In list order: the 32-bit view's rows follow the 64-bit view's of the same key.
constexpr RegistrySource kRegistrySources[] = {
    {kTagUserRun, RegRoot::CurrentUser, kRunKey, false},
    {kTagUserRunOnce, RegRoot::CurrentUser, kRunOnceKey, false},
    {kTagMachineRun, RegRoot::LocalMachine, kRunKey, true},
    {kTagMachineRun32, RegRoot::LocalMachine, kRun32Key, true},
    {kTagMachineRunOnce, RegRoot::LocalMachine, kRunOnceKey, true},
    {kTagMachineRunOnce32, RegRoot::LocalMachine, kRunOnce32Key, true},
};

const RegistrySource* RegistrySourceOf(std::string_view tag) {
  for (const RegistrySource& source : kRegistrySources)
    if (tag == source.tag) return &source;
  return nullptr;
}

// A key path as the undo file names it: no backslash at either end.
std::string BarePath(std::string_view path) {
  std::string out(NormaliseKeyPath(path));
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

// The callback's positions 0 to 9, standard-call, object first.
long KORVANE_STDCALL CallbackQueryInterface(StopApiObject* self, const void* iid, void** out);
unsigned long KORVANE_STDCALL CallbackNoCount(StopApiObject*) { return static_cast<unsigned long>(-1); }
long KORVANE_STDCALL CallbackZero(StopApiObject*) { return 0; }
long KORVANE_STDCALL CallbackOne(StopApiObject*, void*) { return 1; }
void KORVANE_STDCALL CallbackIgnore(StopApiObject*, void*) {}
long KORVANE_STDCALL CallbackZeroWith(StopApiObject*, void*) { return 0; }
void KORVANE_STDCALL CallbackOnFinding(StopApiObject* self, StopApiObject* finding);
void KORVANE_STDCALL CallbackFindingSeen(StopApiObject*, StopApiObject* finding) {
  if (finding && finding->slots)
    (void)stopapi::Slot<stopapi::FindingKindFn>(finding, stopapi::kFindingKind)(finding);
}

const void* const kCallbackTable[stopapi::kCallbackSlots] = {
    reinterpret_cast<const void*>(&CallbackQueryInterface),
    reinterpret_cast<const void*>(&CallbackNoCount),
    reinterpret_cast<const void*>(&CallbackNoCount),
    reinterpret_cast<const void*>(&CallbackZero),
    reinterpret_cast<const void*>(&CallbackOne),
    reinterpret_cast<const void*>(&CallbackIgnore),
    reinterpret_cast<const void*>(&CallbackZeroWith),
    reinterpret_cast<const void*>(&CallbackIgnore),
    reinterpret_cast<const void*>(&CallbackOnFinding),
    reinterpret_cast<const void*>(&CallbackFindingSeen),
};

// {00000000-0000-0000-C000-000000000046}
constexpr unsigned char kUnknownIid[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};

}  // namespace

namespace {

// The object the library calls back: its table first, then the engine.
struct CallbackObject {
  StopApiObject object{reinterpret_cast<const StopApiObject::Slots*>(kCallbackTable)};
  StartupEngine* engine = nullptr;
};

long KORVANE_STDCALL CallbackQueryInterface(StopApiObject* self, const void* iid, void** out) {
  if (!out) return static_cast<long>(0x80004003L);  // E_POINTER
  if (iid && (std::memcmp(iid, stopapi::kCallbackIid, 16) == 0 ||
              std::memcmp(iid, kUnknownIid, 16) == 0)) {
    *out = self;
    return 0;
  }
  *out = nullptr;
  return static_cast<long>(0x80004002L);  // E_NOINTERFACE
}

void KORVANE_STDCALL CallbackOnFinding(StopApiObject* self, StopApiObject* finding) {
  // The table is the callback's first member, so its address is the callback's.
  if (StartupEngine* engine = reinterpret_cast<CallbackObject*>(self)->engine)
    engine->OnFinding(finding);
}

}  // namespace

struct StartupEngine::Callback : CallbackObject {};

StartupEngine::StartupEngine(AppContext& context, Shell& shell, StartupProgress& progress)
    : context_(context),
      shell_(shell),
      progress_(progress),
      callback_(std::make_unique<Callback>()),
      locator_(context) {
  callback_->engine = this;
}

StartupEngine::~StartupEngine() { TearDown(); }

std::string StartupEngine::GetCurrentUser() {
  std::string name = context_.system.UserName();
  if (name.size() > 258) name.resize(258);
  for (std::size_t i = 0; i < name.size(); ++i)
    if (static_cast<unsigned char>(name[i]) < 31) {
      name.resize(i);
      break;
    }
  return name;
}

void StartupEngine::SetUp(std::string_view libraryFolder) {
  RegistryAccess& reg = context_.registry;
  UserStartupFolder = WithBackslash(reg.ReadRegString(RegRoot::CurrentUser, kShellFoldersKey, "Startup"));
  CommonStartupFolder =
      WithBackslash(reg.ReadRegString(RegRoot::LocalMachine, kShellFoldersKey, "Common Startup"));
  userName_ = GetCurrentUser();
  LocationTags.clear();
  LoadStopApi(context_, libraryFolder);
  StartEngine();
}

void StartupEngine::TearDown() { UnloadStopApi(context_); }

bool StartupEngine::HasClassifier() const {
  return IsStopApiLoaded(context_) && context_.stopApi.Engine() != nullptr;
}

void StartupEngine::StartEngine() {
  StartupBusy = true;
  progress_.SetWaitCursor(true);
  if (HasClassifier()) {
    StopApiObject* engine = context_.stopApi.Engine();
    stopapi::Slot<stopapi::LoadSetFileFn>(engine, stopapi::kLoadSetFile)(engine, "stop.set");
    const std::pair<std::int32_t, int> calls[] = {{1, stopapi::kSubObjectStart1},
                                                  {0, stopapi::kSubObjectStart2},
                                                  {0, stopapi::kSubObjectStart3}};
    for (const auto& [selector, position] : calls) {
      StopApiObject* sub =
          stopapi::Slot<stopapi::GetSubObjectFn>(engine, stopapi::kGetSubObject)(engine, selector);
      if (sub && sub->slots) stopapi::Slot<stopapi::NoArgumentFn>(sub, position)(sub);
    }
  }
  progress_.SetWaitCursor(false);
  StartupBusy = false;
}

void StartupEngine::AddRow(StartupItem item) {
  LocationTags.push_back(item.LocationTag);
  Items.push_back(std::move(item));
  progress_.RowAdded(Items.back());
}

void StartupEngine::ReadRegistrySource(RegRoot root, const char* path, const char* tag,
                                       const std::string& user) {
  // Read access: a user without administrator rights sees the machine's entries too.
  RegistryBackend& backend = context_.registry.Backend();
  auto key = backend.Open(root, NormaliseKeyPath(path), RegAccess::Read);
  std::vector<NamedValue> values;
  if (!key || !key->ReadValues(values)) return;
  for (const NamedValue& value : values) {
    progress_.ProcessMessages();
    if (value.name.empty()) continue;  // the key's default value
    StartupItem item;
    item.User = user;
    item.Name = value.name;
    // As ReadRegString reads it: a string in ASCII upper case, else empty.
    const bool text = value.value.type == regtype::Sz || value.value.type == regtype::ExpandSz;
    item.Command = text ? AsciiUpper(RegStringData(value.value)) : std::string();
    item.LocationTag = tag;
    item.SourceKey = value.name;
    AddRow(std::move(item));
  }
}

void StartupEngine::RefreshStartUpList() {
  locator_.Forget();
  Items.clear();
  LocationTags.clear();
  progress_.RowsCleared();
  StartupBusy = true;
  RegistryAccess& reg = context_.registry;
  const std::string allUsers = ReadText(context_, "Page1", "AllUsers", "All users");

  for (const RegistrySource& source : kRegistrySources)
    ReadRegistrySource(source.root, source.path, source.tag, source.machine ? allUsers : userName_);

  for (const std::string* folder : {&UserStartupFolder, &CommonStartupFolder}) {
    // No folder value reads as "\": that would list the current drive's root.
    if (!IsAbsolute(*folder) || !context_.files.DirectoryExists(*folder)) continue;
    FindEntry entry;
    auto search = context_.files.FindFirst(*folder + "*.lnk", entry);
    for (bool more = search != nullptr; more; more = search->Next(entry)) {
      progress_.ProcessMessages();
      if (entry.attributes & fileattr::Directory) continue;
      StartupItem item;
      item.User = folder == &UserStartupFolder ? userName_ : allUsers;
      item.Name = entry.name;
      item.LocationTag = *folder;
      item.SourceKey = entry.name;
      // A shortcut to a Store app or a virtual folder has no path to show.
      std::string target;
      if (shell_.ShortcutTarget(*folder + entry.name, target) && !target.empty())
        item.Command = target;
      AddRow(std::move(item));
    }
  }

  if (context_.osMajorVersion == 6) {
    std::vector<std::string> subkeys;
    reg.ListSubKeys(RegRoot::LocalMachine, kMsConfigKey, subkeys);
    for (const std::string& subkey : subkeys) {
      progress_.ProcessMessages();
      const std::string path = std::string(kMsConfigKey) + subkey;
      StartupItem item;
      item.Name = reg.ReadRegString(RegRoot::LocalMachine, path, "item");
      item.Command = reg.ReadRegString(RegRoot::LocalMachine, path, "command");
      item.User = reg.ReadRegString(RegRoot::LocalMachine, path, "hkey") == "HKLM" ? allUsers
                                                                                  : userName_;
      item.LocationTag = kMsConfigKey;
      item.SourceKey = subkey;
      AddRow(std::move(item));
    }
  }

  ClassCodes.clear();
  for (int row = 0; row < static_cast<int>(Items.size()); ++row) {
    progress_.ProcessMessages();
    AnalyzeItem(row);
  }
  StartupBusy = false;
}

void StartupEngine::SetClass(int row, ItemClass c) {
  Items[row].Class = c;
  ClassCodes += static_cast<char>(c);
  progress_.RowClassified(row, c);
}

Found StartupEngine::FindProgram(int row, Located& at) {
  const std::string command(TrimControlAndBlanks(Items[row].Command.value_or(std::string())));
  if (command.empty()) return Found::CannotTell;
  // "cmd /c start ...", "wscript x.vbs" and the like: what counts is what they start.
  const std::string started = WrappedCommand(context_, command).value_or(command);
  // Upper case already, but for the folders put in: the locator is blind to case.
  const std::string path = CommandToFilePath(context_, started);
  if (path.empty()) return Found::CannotTell;
  return locator_.LocateProgram(started, path, &at);
}

void StartupEngine::AnalyzeItem(int row) {
  if (row < 0 || row >= static_cast<int>(Items.size())) return;
  const std::string command = context_.system.UpperLocale(Items[row].Command.value_or(""));
  if (command.find("RUNDLL32") != std::string::npos || command.find("SYSTEM") != std::string::npos) {
    SetClass(row, ItemClass::System);
    return;
  }
  // Only a program the file system says is not there is Virus. What cannot
  // be judged (no command, a share, a drive that is not ready, refused
  // access, a shortcut to a folder) is the user's choice.
  Located at;
  switch (FindProgram(row, at)) {
    case Found::No:
      SetClass(row, ItemClass::Virus);
      return;
    case Found::CannotTell:
      SetClass(row, ItemClass::UserChoice);
      return;
    case Found::Yes:
      break;
  }
  if (at.folder || !HasClassifier()) {
    SetClass(row, ItemClass::UserChoice);
    return;
  }
  CurrentAnalysisRow = row;
  gotVerdict_ = false;
  verdict_ = ItemClass::UserChoice;
  StopApiObject* engine = context_.stopApi.Engine();
  worker_.Run(
      [&] {
        stopapi::Slot<stopapi::ScanFileFn>(engine, stopapi::kScanFile)(engine, at.path.c_str(),
                                                                       &callback_->object);
      },
      [&] { progress_.ProcessMessages(); });
  // One verdict per file keeps ClassCodes in step with the rows.
  SetClass(row, gotVerdict_ ? verdict_ : ItemClass::UserChoice);
}

void StartupEngine::OnFinding(StopApiObject* finding) {
  const int row = CurrentAnalysisRow;
  if (gotVerdict_ || row < 0 || row >= static_cast<int>(Items.size()) || !finding ||
      !finding->slots)
    return;
  gotVerdict_ = true;
  const std::int32_t kind =
      stopapi::Slot<stopapi::FindingKindFn>(finding, stopapi::kFindingKind)(finding);
  bool report = false;
  ItemClass verdict = ItemClass::UserChoice;
  if (kind >= 1 && kind <= 3) {
    verdict = ItemClass::Virus;
    report = true;
  } else if (kind == stopapi::kKindVerdict) {
    const char* name = stopapi::Slot<stopapi::FindingNameFn>(finding, stopapi::kFindingName)(finding);
    if (name && name[0] == '#') {
      verdict = ItemClass::Virus;
      report = true;
    } else if (name && name[0] != '\0') {
      verdict = ItemClass::System;
    }
  }
  // The row's class is set on the window's thread, once the scan has returned.
  verdict_ = verdict;
  if (report) {
    StopApiObject* engine = context_.stopApi.Engine();
    stopapi::Slot<stopapi::ReportFindingFn>(engine, stopapi::kReportFinding)(engine, finding,
                                                                             &callback_->object);
  }
}

std::string StartupEngine::VerifiedSigner(int row) {
  const std::string path = LocateItemFile(row, LocateVariant::A);
  if (path.empty()) return {};
  std::string signer;
  worker_.Run([&] { signer = shell_.VerifiedSigner(path); }, [&] { progress_.ProcessMessages(); });
  return signer;
}

std::string StartupEngine::LocateItemFile(int row, LocateVariant variant) {
  if (row < 0 || row >= static_cast<int>(Items.size())) return {};
  const std::string command = Items[row].Command.value_or(std::string());
  FileSystem& files = context_.files;
  const ProgramFolders& folders = context_.folders;
  // The program as Windows finds it, where it is there.
  Located at;
  const bool found = FindProgram(row, at) == Found::Yes;
  switch (variant) {
    case LocateVariant::A:
      return found && !at.folder ? at.path : std::string();
    case LocateVariant::B: {
      std::string path = command;
      if (!files.FileExists(path)) {
        path = CommandToFilePath(context_, path);
        if (files.FileExists(folders.windows + path))
          path = folders.windows + path;
        else if (files.FileExists(folders.system + path))
          path = folders.system + path;
        else if (found)
          path = at.path;
      }
      return path;
    }
    case LocateVariant::C: {
      // The file the row was classified by, so the icon, version and signer
      // shown are that file's.
      if (found && !at.folder) return at.path;
      const std::string& name = Items[row].Name;
      if (files.FileExists(command)) return command;
      if (files.FileExists(folders.windows + name)) return folders.windows + name;
      if (files.FileExists(folders.system + name)) return folders.system + name;
      return CommandToFilePath(context_, command);
    }
  }
  return {};
}

namespace {

// Saves one registry entry into an undo file, then removes it.
RemovalResult RemoveRegistryEntry(AppContext& context, const UndoTarget& target) {
  RemovalResult result;
  const UndoContent undo = BuildUndoContent(context, {target});
  if (undo.saved.empty() || !undo.saved[0]) {
    result.status = RemovalStatus::NotSaved;
    return result;
  }
  result.undoPath = WriteUndoFile(context, undo.file, "Startup");
  if (result.undoPath.empty()) {
    result.status = RemovalStatus::NotSaved;
    return result;
  }
  RegistryAccess& reg = context.registry;
  const bool removed = target.isValue ? reg.DeleteRegValue(target.root, target.path, target.value)
                                      : reg.DeleteRegKeyTree(target.root, target.path);
  result.status = removed ? RemovalStatus::Removed : RemovalStatus::Refused;
  return result;
}

}  // namespace

std::string StartupEngine::ShortcutPath(const StartupItem& item) const {
  const std::string& folder = item.LocationTag;
  if (folder != UserStartupFolder && folder != CommonStartupFolder) return {};
  if (item.SourceKey.empty() || item.SourceKey.find('\\') != std::string::npos) return {};
  return folder + item.SourceKey;
}

bool StartupEngine::MayRemove(int row) {
  if (row < 0 || row >= static_cast<int>(Items.size())) return false;
  const StartupItem& item = Items[row];
  RegistryAccess& reg = context_.registry;
  if (const RegistrySource* source = RegistrySourceOf(item.LocationTag))
    return reg.CanOpenKeyForWriting(source->root, source->path);
  if (item.LocationTag == kMsConfigKey)
    return reg.CanOpenKeyForWriting(RegRoot::LocalMachine,
                                    std::string(kMsConfigKey) + item.SourceKey);
  const std::string shortcut = ShortcutPath(item);
  return !shortcut.empty() && context_.files.MayRemove(shortcut);
}

RemovalResult StartupEngine::RemoveItem(const StartupItem& item) {
  RegistryAccess& reg = context_.registry;
  const std::string command = item.Command.value_or(std::string());
  auto sameCommand = [&](const std::string& now) { return EqualsNoCase(now, command); };

  if (const RegistrySource* source = RegistrySourceOf(item.LocationTag)) {
    const std::string path = BarePath(source->path);
    if (item.SourceKey.empty() || !reg.RegValueExists(source->root, path, item.SourceKey) ||
        !sameCommand(reg.ReadRegString(source->root, path, item.SourceKey)))
      return {};
    return RemoveRegistryEntry(context_, {source->root, path, true, item.SourceKey});
  }

  if (item.LocationTag == kMsConfigKey) {
    const std::string path = BarePath(kMsConfigKey) + "\\" + item.SourceKey;
    if (item.SourceKey.empty() || !reg.RegKeyExists(RegRoot::LocalMachine, path) ||
        !EqualsNoCase(reg.ReadRegString(RegRoot::LocalMachine, path, "item"), item.Name) ||
        !sameCommand(reg.ReadRegString(RegRoot::LocalMachine, path, "command")))
      return {};
    return RemoveRegistryEntry(context_, {RegRoot::LocalMachine, path, false, {}});
  }

  // A shortcut: moved into the Undo folder, with a note of where it came from.
  const std::string& folder = item.LocationTag;
  const std::string source = ShortcutPath(item);
  if (source.empty() || !context_.files.FileExists(source)) return {};
  std::string target;
  if (item.Command ? !shell_.ShortcutTarget(source, target) || !sameCommand(target)
                   : shell_.ShortcutTarget(source, target))
    return {};

  RemovalResult result;
  result.status = RemovalStatus::NotSaved;
  if (context_.folders.undo.empty()) return result;
  const std::string stem = context_.folders.undo + "\\" + UndoFileStem(context_.system, "Startup shortcut");
  std::string saveFolder;
  for (int n = 1; n < 1000 && saveFolder.empty(); ++n) {
    const std::string candidate = stem + (n == 1 ? "" : " (" + std::to_string(n) + ")");
    if (context_.files.Probe(candidate) == PathKind::Missing) saveFolder = candidate;
  }
  std::string original, copy;
  const std::string saved = saveFolder + "\\" + item.SourceKey;
  if (saveFolder.empty() || !context_.files.CreateDirectories(saveFolder) ||
      !context_.files.WriteAtomic(saveFolder + "\\Put back into.txt", folder + "\r\n") ||
      !context_.files.Copy(source, saved, false) || !context_.files.ReadAll(source, original) ||
      !context_.files.ReadAll(saved, copy) || copy != original) {
    if (!saveFolder.empty()) {
      context_.files.RemoveFile(saved);
      context_.files.RemoveFile(saveFolder + "\\Put back into.txt");
      context_.files.RemoveEmptyDirectory(saveFolder);
    }
    return result;
  }
  result.undoPath = saveFolder;
  if (context_.files.RemoveFile(source)) {
    result.status = RemovalStatus::Removed;
  } else {
    // Still in its place: the copy would only mislead.
    context_.files.RemoveFile(saved);
    context_.files.RemoveFile(saveFolder + "\\Put back into.txt");
    context_.files.RemoveEmptyDirectory(saveFolder);
    result.undoPath.clear();
    result.status = RemovalStatus::Refused;
  }
  return result;
}

}  // namespace korvane
