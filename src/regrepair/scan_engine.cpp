#include "regrepair/scan_engine.h"

#include <algorithm>
#include <cctype>

#include "core/context.h"
#include "core/language.h"
#include "core/paths.h"
#include "core/program_locator.h"
#include "core/registry.h"
#include "core/text.h"

namespace korvane {

namespace {

constexpr RegRoot HKCR = RegRoot::ClassesRoot;
constexpr RegRoot HKLM = RegRoot::LocalMachine;
constexpr RegRoot HKCU = RegRoot::CurrentUser;

// Real trees are far shallower; the bound keeps a pathological one off the stack.
constexpr int kMaxFolderDepth = 256;

const char* const kAppPaths = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
const char* const kSharedDlls = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs\\";
const char* const kApplications = "\\Applications\\";
const char* const kFonts = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Fonts\\";
const char* const kFontsNt = "\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts\\";
const char* const kSounds = "\\AppEvents\\Schemes\\Apps\\.Default\\";
const char* const kHelp = "\\SOFTWARE\\Microsoft\\Windows\\Help\\";
const char* const kHtmlHelp = "\\SOFTWARE\\Microsoft\\Windows\\HTML Help\\";
const char* const kClsid = "\\CLSID\\";
const char* const kInterface = "\\Interface\\";
const char* const kTypeLib = "\\Typelib\\";
// The 32-bit view's classes, seen from a 64-bit program.
const char* const kClsid32 = "\\Wow6432Node\\CLSID\\";
const char* const kRun = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\";
const char* const kUninstall = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

std::unique_ptr<RegKey> OpenKey(AppContext& context, RegRoot root, std::string_view path,
                                RegAccess access) {
  return context.registry.Backend().Open(root, NormaliseKeyPath(path), access);
}

// ReadRegString's result, through a key that is already open.
std::string KeyString(RegKey* key, std::string_view name) {
  RegValue value;
  if (!key || !key->QueryValue(name, value)) return {};
  if (value.type != regtype::Sz && value.type != regtype::ExpandSz) return {};
  return AsciiUpper(RegStringData(value));
}

// ReadRegInteger's result, through a key that is already open.
std::int32_t KeyInteger(RegKey* key, std::string_view name) {
  RegValue value;
  if (!key || !key->QueryValue(name, value) || value.type != regtype::Dword ||
      value.data.size() < 4)
    return 0;
  std::uint32_t number = 0;
  for (int i = 0; i < 4; ++i) number |= static_cast<std::uint32_t>(value.data[i]) << (8 * i);
  return static_cast<std::int32_t>(number);
}

// The unnamed value of a key, as ReadRegString gives it.
std::string DefaultOf(AppContext& context, RegRoot root, std::string_view path) {
  auto key = OpenKey(context, root, path, RegAccess::Read);
  return KeyString(key.get(), "");
}

// The unnamed value of a key that can be opened for writing, else "". A key
// refusing full access is never recorded: one open answers both tests.
std::string WritableKeyDefault(AppContext& context, RegRoot root, std::string_view path) {
  auto key = OpenKey(context, root, path, RegAccess::Full);
  return KeyString(key.get(), "");
}

bool KeyExists(AppContext& context, RegRoot root, std::string_view path) {
  return OpenKey(context, root, path, RegAccess::Read) != nullptr;
}

bool Writable(AppContext& context, RegRoot root, std::string_view path) {
  return OpenKey(context, root, path, RegAccess::Full) != nullptr;
}

// ListValueNames, paced, keeping the (full-access) key open so the loop can
// read the values through it instead of opening the key once per value.
std::unique_ptr<RegKey> OpenValueListing(AppContext& context, RegRoot root, std::string_view path,
                                         std::vector<std::string>& names,
                                         const std::function<bool()>& pace) {
  names.clear();
  auto key = OpenKey(context, root, path, RegAccess::Full);
  if (key && !key->ValueNamesPaced(names, pace)) names.clear();
  return key;
}

// The subkeys of `path`, listed through its open `key`, so that a missing
// subkey costs no failed open. When the listing fails every subkey is taken as
// possibly there. A big key ("Interface" among the class names) is listed with
// `pace` between names.
class SubKeys {
 public:
  SubKeys(AppContext& context, RegRoot root, std::string path, RegKey* key,
          const std::function<bool()>& pace)
      : context_(context),
        root_(root),
        path_(std::move(path)),
        listed_(key && key->SubKeyNamesPaced(names_, [&, first = true]() mutable {
          // The item loop has just pumped: the first call has nothing to do.
          if (first) {
            first = false;
            return true;
          }
          return pace();
        })) {}
  bool MayHave(std::string_view name) const {
    if (!listed_) return true;
    for (const std::string& n : names_)
      if (EqualsNoCase(n, name)) return true;
    return false;
  }
  bool Empty() const { return listed_ && names_.empty(); }
  // The unnamed value of the key `below` ("shell\open\command"); not opened
  // when its first part is not a subkey.
  std::string Default(std::string_view below) const {
    if (!MayHave(below.substr(0, below.find('\\')))) return {};
    return DefaultOf(context_, root_, path_ + "\\" + std::string(below));
  }

 private:
  AppContext& context_;
  RegRoot root_;
  std::string path_;
  std::vector<std::string> names_;
  bool listed_;
};

bool Contains(std::string_view text, std::string_view what) {
  return text.find(what) != std::string_view::npos;
}

std::string WithoutTrailingBackslash(std::string_view path) {
  if (path.size() > 1 && path.back() == '\\') path.remove_suffix(1);
  return std::string(path);
}

bool EndsWithNoCase(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && EqualsNoCase(text.substr(text.size() - end.size()), end);
}

// A key path as a fix step names it: no leading or trailing backslash.
std::string StepPath(std::string_view path) {
  std::string out(NormaliseKeyPath(path));
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

}  // namespace

std::int32_t ScanState::Total() const {
  std::int32_t total = 0;
  for (std::int32_t count : ProblemCount) total += count;
  return total;
}

// The shared locator, answering from the walk while a scan runs.
class ScanEngine::WalkLocator final : public ProgramLocator {
 public:
  WalkLocator(AppContext& context, const ScanEngine& engine)
      : ProgramLocator(context), engine_(engine) {}

 protected:
  PathKind ProbePath(const std::string& path) override {
    // Between the walk and this test a file may have come or gone; the scan's
    // results are a snapshot either way, and Fix keeps an undo file.
    if (engine_.inScan_)
      if (const std::optional<PathKind> kind = engine_.walked_.Probe(path)) return *kind;
    return ProgramLocator::ProbePath(path);
  }

 private:
  const ScanEngine& engine_;
};

ScanEngine::ScanEngine(AppContext& context, ScanState& state, ScanProgress& progress)
    : context_(context), state_(state), progress_(progress), pace_([this] {
        Pump();
        return Scanning();
      }), locator_(std::make_unique<WalkLocator>(context, *this)) {
  LoadTexts();
}

void ScanEngine::LoadTexts() {
  // Read once per scan rather than once per problem: the Language file is read
  // again at every lookup.
  fileNotFound_ = ReadText(context_, "Page2", "Error1", "File not found:");
  relationNotFound_ = ReadText(context_, "Page2", "Error2", "Relation not found:");
  errorsFound_ = ReadText(context_, "Page2", "ErrorsFound", "errors found");
}

ScanEngine::~ScanEngine() = default;

bool ScanEngine::Scanning() const { return state_.ScanningFlag; }

void ScanEngine::Pump() {
  progress_.ProcessMessages();
  if (!state_.ScanningFlag) stopSeen_ = true;
}

void ScanEngine::SetInfo(std::string_view text) {
  if (!quiet_) progress_.SetInfoLine(text);
}

void ScanEngine::SetHint(std::string_view text) {
  // The walk shows its folder for every entry; tell the page only when it changes.
  if (hintValid_ && hintShown_ == text) return;
  hintShown_ = std::string(text);
  hintValid_ = true;
  progress_.SetHintLine(text);
}

void ScanEngine::ShowCount(int category) {
  const std::int32_t count = state_.ProblemCount[category - 1];
  progress_.ShowCount(category, count, std::to_string(count) + " " + errorsFound_);
}

void ScanEngine::Record(int category, bool relation, std::string subject, RegRoot root,
                        std::string_view key, std::optional<std::string> value,
                        std::vector<FixStep> fix, bool blank) {
  RegistryProblem problem;
  problem.fix = std::move(fix);
  problem.category = category;
  problem.reason = relation ? relationNotFound_ : fileNotFound_;
  problem.line = problem.reason + (blank ? " " : "") + subject;
  problem.subject = std::move(subject);
  problem.root = root;
  problem.key = WithoutTrailingBackslash(key);
  problem.value = std::move(value);
  state_.Problems[category - 1].push_back(std::move(problem));
  ++state_.ProblemCount[category - 1];
}

bool ScanEngine::IsMissing(std::string_view path, bool folderCounts) {
  return locator_->Locate(path, folderCounts) == Found::No;
}

bool ScanEngine::CommandMissing(std::string_view command, const std::string& path) {
  return locator_->LocateCommand(command, path) == Found::No;
}

bool ScanEngine::FoundInWindowsFolders(std::string_view path) {
  return locator_->InWindowsFolders(path) != Found::No;
}

const ScanEngine::Listing& ScanEngine::SubKeyListing(RegRoot root, const std::string& path) {
  std::string id = AsciiUpper(NormaliseKeyPath(path));
  while (!id.empty() && id.back() == '\\') id.pop_back();
  const auto [at, added] = listings_.try_emplace({root, std::move(id)});
  Listing& listing = at->second;
  if (!added) return listing;
  auto key = OpenKey(context_, root, path, RegAccess::Full);
  if (key && key->SubKeyNamesPaced(listing.names, pace_)) {
    listing.listed = true;
    listing.upper.reserve(listing.names.size());
    for (const std::string& name : listing.names) {
      listing.upper.insert(AsciiUpper(name));
      if (!IsAscii(name)) listing.nonAscii = true;
    }
  } else {
    listing.names.clear();
  }
  return listing;
}

bool ScanEngine::SubKeyExists(RegRoot root, const std::string& parent, const std::string& name) {
  const auto open = [&] { return KeyExists(context_, root, parent + name); };
  // A deeper path, or a name the ASCII rule cannot compare, is opened.
  if (name.empty() || name.find('\\') != std::string::npos || !IsAscii(name)) return open();
  const Listing& listing = SubKeyListing(root, parent);
  if (!listing.listed) return open();
  if (listing.upper.contains(AsciiUpper(name))) return true;
  return listing.nonAscii ? open() : false;
}

std::vector<std::string> ScanEngine::StartSubKeyCheck(RegRoot root, const std::string& path) {
  if (!inScan_) listings_.clear();
  return SubKeyListing(root, path).names;
}

bool ScanEngine::MissingEverywhere(std::string_view command, const std::string& path) {
  return locator_->LocateProgram(command, path) == Found::No;
}

bool ScanEngine::ClassIdExists(const std::string& id) {
  return SubKeyExists(HKCR, kClsid, id) || SubKeyExists(HKCR, kClsid32, id);
}

void ScanEngine::Items(int category, const std::vector<std::string>& names, bool resetBar,
                       bool fillBar, const std::function<void(const std::string&)>& rule) {
  if (resetBar) progress_.SetBarWidth(category, 0);
  const auto count = static_cast<std::int64_t>(names.size());
  std::int64_t lastPercent = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    Pump();
    // After Stop the rest of the list has nothing left to do.
    if (!Scanning()) break;
    const std::int64_t percent = RoundHalfEven(i * 100, count);
    if (percent > lastPercent) {
      lastPercent = percent;
      progress_.SetBarWidth(category, static_cast<int>(RoundHalfEven(percent * kBarWidth, 100)));
    }
    const std::string& name = names[static_cast<std::size_t>(i)];
    if (name.empty()) continue;
    rule(name);
  }
  if (fillBar) progress_.SetBarFull(category);
}

void ScanEngine::ScanSystemFolder(const std::string& folder) {
  // A folder value that is missing reads as "\": that would walk a whole drive.
  if (!IsAbsolute(folder)) return;
  WalkFolder(WithBackslash(folder), 0);
}

void ScanEngine::WalkFolder(const std::string& folder, int depth) {
  FindEntry entry;
  auto search = context_.files.FindFirst(folder + "*.*", entry);
  if (!search) return;
  do {
    Pump();
    if (!Scanning()) return;
    SetHint(folder);
    walked_.AddEntry(folder, entry.name, entry.attributes);
    if (!(entry.attributes & fileattr::Directory)) {
      state_.Index.push_back(context_.system.UpperLocale(entry.name) + "=" + folder);
    } else if (entry.name != "." && entry.name != ".." &&
               !(entry.attributes & fileattr::ReparsePoint) && depth < kMaxFolderDepth) {
      // Junctions and links lead out of the folder (or in circles): never followed.
      // A file's own search finds nothing, so only folders are entered.
      WalkFolder(folder + entry.name + "\\", depth + 1);
    }
  } while (search->Next(entry));
  // A listing cut short by an error is not the whole folder: tests below it
  // go to the file system.
  if (search->ListedToEnd()) walked_.FolderListed(folder);
}

void ScanEngine::KeyTreeHasValues(RegRoot root, const std::string& path) {
  TreeValues(root, path, nullptr);
}

void ScanEngine::TreeValues(RegRoot root, const std::string& path, RegKey* opened) {
  Pump();
  if (!Scanning() || valueCounter_ > 0) return;
  std::unique_ptr<RegKey> own;
  RegKey* key = opened;
  if (!key) {
    own = OpenKey(context_, root, path, RegAccess::Full);
    key = own.get();
  }
  if (!key) return;
  std::vector<std::string> names;
  if (key->ValueNames(names)) valueCounter_ += static_cast<std::int64_t>(names.size());
  if (valueCounter_ > 0) return;
  std::vector<std::string> subKeys;
  if (!key->SubKeyNames(subKeys)) return;
  own.reset();  // no handle held open down the tree
  for (const std::string& sub : subKeys) {
    Pump();
    if (!Scanning() || valueCounter_ > 0) return;
    if (!sub.empty()) TreeValues(root, path + sub + "\\", nullptr);
  }
}

void ScanEngine::CheckSoftwareLocations() {
  const std::vector<std::string> names = StartSubKeyCheck(HKLM, kAppPaths);
  Items(1, names, false, true, [&](const std::string& name) {
    const std::string key = kAppPaths + name;
    const std::string value = WritableKeyDefault(context_, HKLM, key);
    if (value.empty()) return;
    const std::string path = CommandToFilePath(context_, value);
    SetInfo(path);
    // The key registers that one program: it goes whole.
    if (CommandMissing(value, path))
      Record(1, false, path, HKLM, key, std::nullopt, {{FixAction::RemoveKey, HKLM, StepPath(key)}});
  });
}

void ScanEngine::CheckSharedPrograms() {
  std::vector<std::string> names;
  OpenValueListing(context_, HKLM, kSharedDlls, names, pace_);
  Items(1, names, true, true, [&](const std::string& name) {
    const std::string path = AsciiUpper(name);
    SetInfo(path);
    // Shared folders are counted too: a folder that is there is not missing.
    if (IsMissing(path))
      Record(1, false, FileName(path), HKLM, kSharedDlls, name,
             {{FixAction::RemoveValue, HKLM, StepPath(kSharedDlls), name}});
  });
}

ScanEngine::Findings ScanEngine::KnownProgram(RegRoot root, const std::string& key,
                                              RegKey* opened) {
  if (!opened) return {};  // no values and no subkeys
  RegValue ignored;
  if (opened->QueryValue("NoOpenWith", ignored)) return {};
  if (opened->QueryValue("NoStartPage", ignored)) return {};
  const SubKeys subKeys(context_, root, key, opened, pace_);
  if (subKeys.Empty()) return {};
  std::string verb = "open";
  std::string command = subKeys.Default("shell\\open\\command");
  if (command.empty()) {
    verb = "edit";
    command = subKeys.Default("shell\\edit\\command");
  }
  SetInfo(command);
  // A verb that delegates its execution, or a key holding only supported types
  // or an icon, has no command line: nothing to test.
  if (command.empty()) return {};
  const std::string path = CommandToFilePath(context_, command);
  if (Contains(path, "RUNDLL32") || !CommandMissing(command, path)) return {};
  // The key registers one program; while another verb still runs something,
  // only the broken verb goes.
  if (OtherVerbWorks(root, key, verb))
    return {{"verb", false, path, PartKind::SubKey, "shell\\" + verb}};
  return {{"verb", false, path, PartKind::WholeKey, ""}};
}

bool ScanEngine::OtherVerbWorks(RegRoot root, const std::string& key, std::string_view brokenVerb) {
  const std::string shell = key + "\\shell";
  auto opened = OpenKey(context_, root, shell, RegAccess::Read);
  std::vector<std::string> verbs;
  if (!opened || !opened->SubKeyNames(verbs)) return false;
  for (const std::string& verb : verbs) {
    if (verb.empty() || EqualsNoCase(verb, brokenVerb)) continue;
    auto command = OpenKey(context_, root, shell + "\\" + verb + "\\command", RegAccess::Read);
    if (!command) continue;
    const std::string line = KeyString(command.get(), "");
    // An empty command line with a command key: the verb delegates its execution.
    if (line.empty() || !CommandMissing(line, CommandToFilePath(context_, line))) return true;
  }
  return false;
}

void ScanEngine::CheckKnownPrograms() {
  const std::vector<std::string> names = StartSubKeyCheck(HKCR, kApplications);
  Items(1, names, true, true, [&](const std::string& name) {
    const std::string key = kApplications + name;
    // The writability test comes after the rule: nothing else needs full access.
    auto opened = OpenKey(context_, HKCR, key, RegAccess::Read);
    Findings findings = KnownProgram(HKCR, key, opened.get());
    opened.reset();
    if (findings.empty() || !Writable(context_, HKCR, key)) return;
    RecordClass(1, HKCR, key, nullptr, [&](RegRoot root, const std::string& path, RegKey* key) {
      // The merged view was judged above; copies are judged on their own.
      return root == HKCR ? findings : KnownProgram(root, path, key);
    });
  });
}

ScanEngine::Findings ScanEngine::Extension(RegRoot classRoot, const std::string& classPrefix,
                                           RegKey* opened) {
  const std::string className = KeyString(opened, "");
  if (className.empty()) return {};
  // A class this user sees (a per-user class for a machine-wide extension) works.
  if (SubKeyExists(classRoot, classPrefix, className) ||
      (classRoot != HKCR && SubKeyExists(HKCR, "\\", className)))
    return {};
  return {{"class", false, className, PartKind::Value, ""}};
}

void ScanEngine::CheckExtensions(RegRoot root, const std::string& prefix) {
  std::vector<std::string> names = StartSubKeyCheck(root, prefix);
  std::erase_if(names, [](const std::string& name) { return !name.starts_with('.'); });
  Items(1, names, true, false, [&](const std::string& extension) {
    const std::string key = prefix + extension;
    // Never recorded unless writable: one full open answers both.
    auto opened = OpenKey(context_, root, key, RegAccess::Full);
    if (!opened) return;
    RecordClass(1, root, key, opened.get(), [&](RegRoot, const std::string&, RegKey* k) {
      return Extension(root, prefix, k);
    });
  });
}

void ScanEngine::CheckFonts(const std::string& key) {
  std::vector<std::string> names;
  auto opened = OpenValueListing(context_, HKLM, key, names, pace_);
  const std::string fonts = context_.folders.windows + "Fonts\\";
  Items(2, names, true, true, [&](const std::string& name) {
    const std::string value = KeyString(opened.get(), name);
    if (value.empty()) return;
    // A font installed elsewhere is registered with its full path (or one made
    // of variables): look there.
    const bool own = IsAbsolute(value) || HasVariable(value);
    if (IsMissing(own ? value : fonts + value))
      Record(2, false, value, HKLM, key, name, {{FixAction::RemoveValue, HKLM, StepPath(key), name}});
  });
}

void ScanEngine::CheckSounds() {
  const std::vector<std::string> names = StartSubKeyCheck(HKCU, kSounds);
  const std::string media = context_.folders.windows + "Media\\";
  Items(2, names, true, true, [&](const std::string& event) {
    const std::string key = kSounds + event;
    // Sounds named alone are played from the Media folder.
    const auto missing = [&](const std::string& path) {
      if (IsBareName(path) && locator_->Locate(media + path, false) != Found::No) return false;
      return IsMissing(path, false);
    };
    // A stale sound is cleared where it is named: the event stays in the
    // system's sound settings, with "no sound" (an empty value) instead.
    const auto record = [&](const std::string& path, const char* which) {
      Record(2, false, path, HKCU, key, std::nullopt,
             {{FixAction::EmptyValue, HKCU, StepPath(key + which), ""}});
    };
    const std::string current = DefaultOf(context_, HKCU, key + "\\.Current");
    // No sound set at all is the normal state of many events.
    if (!current.empty()) {
      const std::string path = CommandToFilePath(context_, current);
      if (!missing(path)) return;
      record(path, "\\.Current");
    }
    const std::string fallback = DefaultOf(context_, HKCU, key + "\\.Default");
    if (!fallback.empty()) {
      const std::string path = CommandToFilePath(context_, fallback);
      if (missing(path)) record(path, "\\.Default");
    }
  });
}

void ScanEngine::CheckHelp(const std::string& key) {
  std::vector<std::string> names;
  auto opened = OpenValueListing(context_, HKLM, key, names, pace_);
  Items(2, names, true, true, [&](const std::string& name) {
    const std::string file = AsciiUpper(name);
    const std::string value = KeyString(opened.get(), name);
    if (value.empty()) return;
    const std::string folder = CommandToFilePath(context_, value);
    const std::string path = WithBackslash(folder) + file;
    bool missing = IsMissing(path, false);
    // Some installers store the help file's own path rather than its folder.
    if (missing && EndsWithNoCase(folder, "\\" + file)) missing = IsMissing(folder, false);
    if (missing)
      Record(2, false, path, HKLM, key, name, {{FixAction::RemoveValue, HKLM, StepPath(key), name}});
  });
}

ScanEngine::Findings ScanEngine::ComClass(RegRoot root, const std::string& key, RegKey* opened) {
  if (!opened) return {};
  const SubKeys subKeys(context_, root, key, opened, pace_);
  std::string server = subKeys.Default("InprocServer32");
  const bool inproc = !server.empty();
  if (!inproc) server = subKeys.Default("LocalServer32");
  SetInfo(server);
  const std::string typeLib = subKeys.Default("TypeLib");
  Findings findings;
  if (!server.empty()) {
    const std::string path = CommandToFilePath(context_, server);
    if (MissingEverywhere(server, path)) {
      // A class with a working local server still works without its in-process one.
      const std::string local = inproc ? subKeys.Default("LocalServer32") : std::string();
      const bool localWorks =
          !local.empty() && !MissingEverywhere(local, CommandToFilePath(context_, local));
      findings.push_back({"server", false, FileName(path),
                          localWorks ? PartKind::SubKey : PartKind::WholeKey,
                          localWorks ? "InprocServer32" : ""});
    }
  }
  // A class whose server is there loses only the broken relation.
  if (!typeLib.empty() && !SubKeyExists(HKCR, kTypeLib, typeLib))
    findings.push_back({"TypeLib", true, typeLib, PartKind::SubKey, "TypeLib"});
  return findings;
}

void ScanEngine::CheckCOM() {
  const std::vector<std::string> names = StartSubKeyCheck(HKCR, kClsid);
  Items(3, names, true, true, [&](const std::string& id) {
    RecordWritableClass(3, kClsid + id, &ScanEngine::ComClass);
  });
}

ScanEngine::Findings ScanEngine::ActiveXName(RegRoot root, const std::string& key,
                                             RegKey* opened) {
  if (!opened) return {};
  const SubKeys subKeys(context_, root, key, opened, pace_);
  if (subKeys.Empty()) return {};  // no class, icon or command to test
  const std::string classId = subKeys.Default("CLSID");
  if (!classId.empty() && !ClassIdExists(classId))
    return {{"CLSID", true, classId, PartKind::SubKey, "CLSID"}};
  Findings findings;
  const std::string icon = subKeys.Default("DefaultIcon");
  if (Contains(icon, "EXE") || Contains(icon, "DLL")) {
    const std::string path = CommandToFilePath(context_, icon);
    if (MissingEverywhere(icon, path))
      findings.push_back({"DefaultIcon", true, FileName(path), PartKind::SubKey, "DefaultIcon"});
  }
  for (const char* verb : {"open", "edit"}) {
    const std::string command = subKeys.Default(std::string("shell\\") + verb + "\\command");
    if (Contains(command, "RUNDLL32") || Contains(command, "EXPLOR")) continue;
    if (!Contains(command, "EXE") && !Contains(command, "DLL")) continue;
    const std::string path = CommandToFilePath(context_, command);
    if (!path.starts_with('%') && MissingEverywhere(command, path))
      findings.push_back(
          {verb, false, FileName(path), PartKind::SubKey, std::string("shell\\") + verb});
  }
  return findings;
}

void ScanEngine::CheckActiveX() {
  const std::vector<std::string> names = StartSubKeyCheck(HKCR, "\\");
  Items(3, names, true, true, [&](const std::string& name) {
    // "urn:" is matched without regard to case: skipping more never removes anything.
    if (name.starts_with('.') || FindNoCase(name, "urn:") != std::string::npos ||
        EqualsNoCase(name, "CLSID") || EqualsNoCase(name, "LNKFILE"))
      return;
    SetInfo(name);
    RecordWritableClass(3, "\\" + name, &ScanEngine::ActiveXName);
  });
}

std::optional<bool> ScanEngine::TreeEmpty(RegRoot root, const std::string& key, RegKey* opened) {
  valueCounter_ = 0;
  TreeValues(root, key + "\\", opened);
  // A walk cut short by Stop has not proved the tree empty.
  if (!Scanning()) return std::nullopt;
  return valueCounter_ <= 0;
}

ScanEngine::Findings ScanEngine::InterfaceKey(RegRoot root, const std::string& key,
                                              RegKey* opened) {
  if (!opened) return {};
  const std::optional<bool> empty = TreeEmpty(root, key, opened);
  if (!empty) return {};
  if (*empty) return {{"empty", true, key, PartKind::WholeKey, ""}};
  const SubKeys subKeys(context_, root, key, opened, pace_);
  const std::string typeLib = subKeys.Default("TypeLib");
  SetInfo(typeLib);
  if (!typeLib.empty() && !SubKeyExists(HKCR, kTypeLib, typeLib))
    return {{"TypeLib", true, key + "\\TypeLib", PartKind::SubKey, "TypeLib"}};
  Findings findings;
  for (const char* stub : {"ProxyStubClsid", "ProxyStubClsid32"}) {
    const std::string classId = subKeys.Default(stub);
    if (!classId.empty() && !ClassIdExists(classId))
      findings.push_back({stub, true, key + "\\" + stub, PartKind::SubKey, stub});
  }
  return findings;
}

void ScanEngine::CheckInterfaces() {
  const std::vector<std::string> names = StartSubKeyCheck(HKCR, kInterface);
  Items(4, names, true, true, [&](const std::string& id) {
    RecordWritableClass(4, kInterface + id, &ScanEngine::InterfaceKey);
  });
}

ScanEngine::Findings ScanEngine::TypeLibKey(RegRoot root, const std::string& key,
                                            RegKey* opened) {
  if (!opened) return {};
  const std::optional<bool> empty = TreeEmpty(root, key, opened);
  if (!empty) return {};
  if (*empty) return {{"empty", true, key, PartKind::WholeKey, ""}};
  std::vector<std::string> versions;
  if (!opened->SubKeyNames(versions) || versions.empty()) return {};
  const std::string helpDir = versions.front() + "\\HELPDIR";
  auto help = OpenKey(context_, root, key + "\\" + helpDir, RegAccess::Read);
  // Only the help folder key goes: the library is registered and works without help.
  if (help && KeyString(help.get(), "").empty())
    return {{"HELPDIR", false, key + "\\" + helpDir, PartKind::SubKey, helpDir}};
  return {};
}

void ScanEngine::CheckTypeLib() {
  const std::vector<std::string> names = StartSubKeyCheck(HKCR, kTypeLib);
  Items(4, names, true, true, [&](const std::string& id) {
    RecordWritableClass(4, kTypeLib + id, &ScanEngine::TypeLibKey, id);
  });
}

void ScanEngine::RecordWritableClass(int category, const std::string& key, ClassMethod rule,
                                     std::string_view info) {
  // Never recorded unless it can be opened with full access, as Fix needs it.
  auto opened = OpenKey(context_, HKCR, key, RegAccess::Full);
  if (!opened) return;
  if (!info.empty()) SetInfo(info);
  RecordClass(category, HKCR, key, opened.get(),
              [&](RegRoot r, const std::string& path, RegKey* k) { return (this->*rule)(r, path, k); });
}

void ScanEngine::RecordClass(int category, RegRoot root, const std::string& key, RegKey* opened,
                             const ClassRule& rule) {
  const Findings seen = rule(root, key, opened);
  if (seen.empty()) return;
  struct Copy {
    RegRoot root;
    std::string path;
    Findings findings;
  };
  std::vector<Copy> copies;
  if (root == HKCR) {
    const std::string userPath = "Software\\Classes" + key;
    const std::string machinePath = "SOFTWARE\\Classes" + key;
    auto user = OpenKey(context_, HKCU, userPath, RegAccess::Read);
    if (!user) {
      // Without a user's copy the merged view is the machine's copy, subkeys
      // and all: what was seen is what that copy holds.
      copies.push_back({HKLM, machinePath, seen});
    } else {
      // The user's copy shows over the machine's: judge each alone.
      quiet_ = true;
      Findings findings = rule(HKCU, userPath, user.get());
      copies.push_back({HKCU, userPath, std::move(findings)});
      user.reset();
      if (auto machine = OpenKey(context_, HKLM, machinePath, RegAccess::Read)) {
        findings = rule(HKLM, machinePath, machine.get());
        copies.push_back({HKLM, machinePath, std::move(findings)});
      }
      quiet_ = false;
    }
  } else {
    copies.push_back({root, std::string(NormaliseKeyPath(key)), seen});
  }
  const auto has = [](const Findings& findings, const std::string& topic) -> const Finding* {
    for (const Finding& f : findings)
      if (f.topic == topic) return &f;
    return nullptr;
  };
  for (const Finding& finding : seen) {
    std::vector<FixStep> steps;
    for (std::size_t i = 0; i < copies.size(); ++i) {
      const Finding* own = has(copies[i].findings, finding.topic);
      if (!own) continue;
      // The user's broken copy over a working machine copy goes whole, so the
      // working one shows through again.
      const bool hides = i == 0 && copies.size() == 2 && copies[0].root == HKCU &&
                         !has(copies[1].findings, finding.topic);
      for (FixStep& step : StepsFor(*own, copies[i].root, copies[i].path, hides))
        steps.push_back(std::move(step));
    }
    // Broken only in the merged view, no copy alone: nothing Fix could mend.
    if (steps.empty()) continue;
    Record(category, finding.relation, finding.subject, root, key, std::nullopt, std::move(steps));
  }
}

std::vector<FixStep> ScanEngine::StepsFor(const Finding& finding, RegRoot root,
                                          const std::string& key, bool hidesWorkingCopy) {
  const std::string path = StepPath(key);
  switch (finding.part) {
    case PartKind::WholeKey:
      return {{FixAction::RemoveKey, root, path}};
    case PartKind::SubKey:
      // Subkeys merge key by key: the machine's shows through where the user's goes.
      return {{FixAction::RemoveKey, root, path + "\\" + finding.partName}};
    case PartKind::Value:
      break;
  }
  // Values do not merge: the user's key hides all of the machine's, so it goes whole.
  if (hidesWorkingCopy) return {{FixAction::RemoveKey, root, path}};
  // The value is the broken part; a key that holds nothing else goes with it.
  auto opened = OpenKey(context_, root, path, RegAccess::Read);
  std::vector<std::string> values;
  const bool more = opened && (opened->HasSubKeys() ||
                               (opened->ValueNames(values) &&
                                std::any_of(values.begin(), values.end(), [&](const auto& v) {
                                  return !EqualsNoCase(v, finding.partName);
                                })));
  if (more) return {{FixAction::RemoveValue, root, path, finding.partName}};
  return {{FixAction::RemoveKey, root, path}};
}

void ScanEngine::CheckStartup(RegRoot root) {
  std::vector<std::string> names;
  auto opened = OpenValueListing(context_, root, kRun, names, pace_);
  Items(5, names, true, true, [&](const std::string& name) {
    SetInfo(name);
    const std::vector<FixStep> remove{{FixAction::RemoveValue, root, StepPath(kRun), name}};
    const std::string command = KeyString(opened.get(), name);
    if (command.empty()) {
      Record(5, false, name, root, kRun, name, remove);
      return;
    }
    const std::string path = CommandToFilePath(context_, command);
    if (Contains(path, "RUNDLL32") || Contains(path, "SYSTEMROOT")) return;
    if (MissingEverywhere(command, path)) Record(5, false, FileName(path), root, kRun, name, remove);
  });
}

void ScanEngine::CheckUninstall() {
  const std::vector<std::string> names = StartSubKeyCheck(HKLM, kUninstall);
  Items(5, names, true, true, [&](const std::string& name) {
    SetInfo(name);
    if (Contains(name, "{") || Contains(name, "}")) return;
    const std::string key = kUninstall + name;
    // Never recorded unless writable, and nothing else is shown: one full open.
    auto opened = OpenKey(context_, HKLM, key, RegAccess::Full);
    if (!opened) return;
    if (KeyInteger(opened.get(), "NoRemove") == 1) return;
    if (KeyInteger(opened.get(), "SystemComponent") == 1) return;
    if (!KeyString(opened.get(), "UninstallString").empty() ||
        !KeyString(opened.get(), "QuietUninstallString").empty())
      return;
    // Without a name the entry is not in the installed-programs list at all:
    // Windows keeps such keys for its own components.
    if (KeyString(opened.get(), "DisplayName").empty()) return;
    Record(5, false, name, HKLM, key, std::nullopt, {{FixAction::RemoveKey, HKLM, StepPath(key)}},
           false);
  });
}

ScanOutcome ScanEngine::RunScan() {
  ScanOutcome outcome;
  if (state_.ScanningFlag) return outcome;  // Scan pressed again inside a running scan
  outcome.ran = true;
  LoadTexts();

  state_.ProblemCount = {};
  for (auto& list : state_.Problems) list.clear();
  state_.Index.clear();
  for (int category = 1; category <= kCategoryCount; ++category)
    progress_.SetBarWidth(category, 0);
  state_.ScanningFlag = true;
  state_.FixDone = false;
  stopSeen_ = false;
  locator_->Forget();
  hintValid_ = false;
  walked_.Clear();
  listings_.clear();
  inScan_ = true;

  SetInfo(ReadText(context_, "Page2", "Item0", "Scan system folders. Please wait..."));
  ScanSystemFolder(context_.folders.windows);
  Pump();
  if (Scanning()) {
    ScanSystemFolder(context_.folders.programFiles);
    Pump();
  }
  if (Scanning()) {
    SetHint("");
    auto step = [&](int category, const std::function<void()>& check) {
      if (!Scanning()) return;
      check();
      ShowCount(category);
    };
    step(1, [&] { CheckSoftwareLocations(); });
    step(1, [&] { CheckSharedPrograms(); });
    step(1, [&] { CheckKnownPrograms(); });
    step(1, [&] { CheckExtensions(HKCR, "\\"); });
    step(1, [&] { CheckExtensions(HKLM, "\\SOFTWARE\\Classes\\"); });
    step(2, [&] { CheckFonts(kFonts); });
    step(2, [&] { CheckFonts(kFontsNt); });
    step(2, [&] { CheckSounds(); });
    step(2, [&] {
      CheckHelp(kHelp);
      CheckHelp(kHtmlHelp);
    });
    step(3, [&] { CheckCOM(); });
    step(3, [&] { CheckActiveX(); });
    step(4, [&] { CheckInterfaces(); });
    step(4, [&] { CheckTypeLib(); });
    step(5, [&] {
      CheckStartup(HKLM);
      CheckStartup(HKCU);
    });
    step(5, [&] { CheckUninstall(); });
  }

  inScan_ = false;
  walked_.Clear();
  listings_.clear();
  outcome.total = state_.Total();
  outcome.stopped = stopSeen_ || !state_.ScanningFlag;
  // A stopped scan is not a scan Fix may act on, whoever cleared the flag.
  if (outcome.stopped) state_.Index.clear();
  const std::string summary = ReadText(context_, "Page2", "Summary", "Summary") + ": " +
                              std::to_string(outcome.total) + " " + errorsFound_ + " !";
  if (outcome.total < 1) {
    SetHint("");
    progress_.ShowSummary(summary, SuggestedButton::Next);
  } else {
    SetHint(ReadText(context_, "Page2", "Message2", "Click \"Fix\" button to fix the errors."));
    progress_.ShowSummary(summary, SuggestedButton::Fix);
  }
  state_.ScanningFlag = false;
  return outcome;
}

ScanOutcome RunScan(AppContext& context, ScanState& state, ScanProgress& progress) {
  ScanEngine engine(context, state, progress);
  return engine.RunScan();
}

}  // namespace korvane
