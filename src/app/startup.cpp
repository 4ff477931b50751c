#include "app/startup.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <vector>

#include "core/context.h"
#include "core/folders.h"
#include "core/language.h"
#include "core/registry.h"
#include "core/sha256.h"
#include "core/update_list.h"
#include "core/text.h"
#include "platform/file_system.h"
#include "platform/registry_backend.h"
#include "platform/system.h"

namespace korvane {
namespace {

constexpr std::array<const char*, 6> kLanguageFiles = {
    "English.ini", "German.ini", "French.ini", "Spanish.ini", "Italian.ini", "Portuguese.ini",
};

enum class ReadResult { Absent, Unreadable, Read };

// Settings numbers and booleans are REG_DWORD. A value of another type is
// "Unreadable": the caller keeps its default and leaves the value as the user
// (or another tool) wrote it, rather than overwriting data it does not understand.
ReadResult ReadDword(RegKey& key, std::string_view name, std::int32_t& number) {
  RegValue value;
  if (!key.QueryValue(name, value)) return ReadResult::Absent;
  if (value.type != regtype::Dword || value.data.size() < 4) return ReadResult::Unreadable;
  std::uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(value.data[i]) << (8 * i);
  number = static_cast<std::int32_t>(bits);
  return ReadResult::Read;
}

// Reads the value into `number`, or writes `number` when there is none.
void ReadOrWriteNumber(RegKey& key, std::string_view name, std::int32_t& number) {
  if (ReadDword(key, name, number) == ReadResult::Absent)
    key.SetValue(name, MakeRegDword(static_cast<std::uint32_t>(number)));
}

void ReadOrWriteBool(RegKey& key, std::string_view name, bool& flag) {
  std::int32_t number = flag ? 1 : 0;
  ReadOrWriteNumber(key, name, number);
  flag = number != 0;
}

// The Settings key is opened once and kept open for all its reads and writes.
// Returns the pending-update flag; false when the key cannot be had at all.
bool ReadSettings(AppContext& context) {
  RegistryBackend& backend = context.registry.Backend();
  std::unique_ptr<RegKey> key = backend.Create(RegRoot::CurrentUser, kSettingsKey);
  // A key the user may only read (set by policy) still gives its settings; the
  // writes below then fail silently.
  if (!key) key = backend.Open(RegRoot::CurrentUser, kSettingsKey, RegAccess::Read);
  if (!key) return false;  // defaults stay; nothing to report to the user
  key->SetValue(setting::kDisplayName, MakeRegString(kDisplayName));
  key->SetValue(setting::kVersion, MakeRegString(kVersion));
  ReadOrWriteNumber(*key, setting::kLanguage, context.languageId);
  ReadOrWriteBool(*key, setting::kShowFeedBackWindow, context.showFeedBackWindow);
  ReadOrWriteBool(*key, setting::kShowTrenvikWindow, context.showTrenvikWindow);
  ReadOrWriteBool(*key, setting::kShowSubscribeWindow, context.showSubscribeWindow);
  // Absent means no update is waiting; it is written only by the update run.
  std::int32_t update = 0;
  ReadDword(*key, setting::kUpdate, update);
  return update != 0;
}

}  // namespace

EntryVerdict CheckEntry(System& system) {
  if (!system.IsNtPlatform()) return EntryVerdict::NotNt;
  if (system.MutexExists(kTestedMutex)) return EntryVerdict::AlreadyRunning;
  // Creating is the test for our own name: of two copies started together only
  // one can be the first to create it. A failure for any other reason does not
  // stop the program; it only loses the name others test.
  if (system.CreateNamedMutex(kCreatedMutex) == MutexCreation::AlreadyExists)
    return EntryVerdict::AlreadyRunning;
  return EntryVerdict::Proceed;
}

std::string LanguageFileNameFor(std::int32_t languageId) {
  if (languageId < 1 || languageId > static_cast<std::int32_t>(kLanguageFiles.size()))
    return kLanguageFiles[0];
  return kLanguageFiles[static_cast<std::size_t>(languageId - 1)];
}

void InitialiseFromWelcomeCreation(AppContext& context,
                                   const std::function<void()>& processMessages) {
  ComputeProgramFolders(context);

  std::int32_t major = 0;
  context.osMajorVersion = context.system.QueryOsVersion(major) ? major : 0;
  if (context.osMajorVersion == 6) {
    // Without our own path the value would land on the key's unnamed value.
    const std::string self = context.system.ModuleFileName();
    if (!self.empty())
      context.registry.WriteRegString(RegRoot::CurrentUser, kCompatLayersKey, self, kCompatLayers);
  }

  context.languageId = 1;
  context.showFeedBackWindow = true;
  context.showTrenvikWindow = true;
  context.showSubscribeWindow = true;
  context.skipRequested = false;

  const bool updateWaiting = ReadSettings(context);

  context.languageFileName = LanguageFileNameFor(context.languageId);
  // The Program folder ends in a backslash already; no second one is added.
  OpenLanguageFile(context, WithBackslash(context.folders.program) + context.languageFileName);

  context.updateWorkList.clear();
  context.results = {};

  if (updateWaiting) ApplyPendingUpdates(context, processMessages);
}

void ApplyPendingUpdates(AppContext& context, const std::function<void()>& processMessages) {
  const ProgramFolders& folders = context.folders;
  // When the Update folder could not be made it stands for the Program folder;
  // emptying that would delete the program's own files.
  if (folders.update.empty() || EqualsNoCase(folders.update, folders.program)) return;

  FileSystem& files = context.files;
  FindEntry entry;
  std::unique_ptr<FileSearch> search = files.FindFirst(folders.update + "*.*", entry);
  if (!search) return;  // "Update" keeps its value for the next start
  std::vector<std::string> waiting;
  do {
    if (processMessages) processMessages();
    // Folders and "." / ".." are not update files; a name that could reach
    // outside the Update folder is never joined to a path.
    if ((entry.attributes & fileattr::Directory) == 0 && IsBareFileName(entry.name))
      waiting.push_back(entry.name);
  } while (search->Next(entry));
  search.reset();

  // The folder may have changed since the update run checked the list: check
  // it again, and each file against its digest, with the very bytes that are
  // then written into place.
  std::string list, signature;
  const bool trusted = files.ReadAll(folders.update + std::string(kUpdateList), list) &&
                       static_cast<std::int64_t>(list.size()) <= kMaxUpdateListBytes &&
                       files.ReadAll(folders.update + std::string(kUpdateSignature), signature) &&
                       static_cast<std::int64_t>(signature.size()) <= kMaxUpdateSignatureBytes &&
                       UpdateListSigned(context.system, list, signature);
  std::vector<std::string> placed;
  for (const std::string& line : trusted ? SplitUpdateLines(DecodeTextFile(list, context.system))
                                         : std::vector<std::string>{}) {
    if (processMessages) processMessages();
    UpdateEntry wanted;
    if (!CheckUpdateLine(line, wanted).empty()) continue;
    // The first line of a name is the one the update run fetched.
    const auto same = [&](const std::string& name) { return EqualsNoCase(name, wanted.name); };
    if (std::any_of(placed.begin(), placed.end(), same)) continue;
    placed.push_back(wanted.name);
    const std::string source = folders.update + wanted.name;
    std::string bytes;
    FindEntry found;
    try {
      if (!files.FindFirst(source, found) ||
          found.size != static_cast<std::uint64_t>(wanted.size) || !files.ReadAll(source, bytes) ||
          static_cast<std::int64_t>(bytes.size()) != wanted.size ||
          Sha256Hex(bytes) != wanted.sha256)
        continue;
    } catch (const std::bad_alloc&) {
      continue;  // no memory for it now: it is not put in place
    }
    const std::string& target = UpdateKindOf(wanted.name) == UpdateKind::Library
                                    ? WithBackslash(folders.program)
                                    : folders.base;
    files.WriteAtomic(target + wanted.name, bytes);  // failures are ignored
  }

  for (const std::string& name : waiting) {
    if (processMessages) processMessages();
    files.RemoveFile(folders.update + name);  // whatever it was; failures are ignored
  }
  context.registry.WriteRegBool(RegRoot::CurrentUser, kSettingsKey, setting::kUpdate, false);
}

}  // namespace korvane
