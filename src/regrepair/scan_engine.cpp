#include "regrepair/scan_engine.h"

#include <cctype>

#include "core/context.h"
#include "core/language.h"
#include "core/paths.h"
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

std::string FileName(std::string_view path) {
  const std::size_t cut = path.rfind('\\');
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string WithoutTrailingBackslash(std::string_view path) {
  if (path.size() > 1 && path.back() == '\\') path.remove_suffix(1);
  return std::string(path);
}

bool IsUnc(std::string_view path) {
  return path.size() >= 2 && (path[0] == '\\' || path[0] == '/') &&
         (path[1] == '\\' || path[1] == '/');
}

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

bool IsAbsolute(std::string_view path) {
  return IsUnc(path) || (HasDrive(path) && path.size() >= 3 && (path[2] == '\\' || path[2] == '/'));
}

bool IsBareName(std::string_view path) {
  return !path.empty() && !HasDrive(path) && path.find_first_of("\\/") == std::string_view::npos;
}

// "%NAME%" with a non-empty name somewhere in the text.
bool HasVariable(std::string_view text) {
  for (std::size_t open = text.find('%'); open != std::string_view::npos;
       open = text.find('%', open + 1)) {
    const std::size_t close = text.find('%', open + 1);
    if (close == std::string_view::npos) return false;
    if (close > open + 1) return true;
    open = close - 1;  // "%%": try again from the second sign
  }
  return false;
}

}  // namespace

std::int32_t ScanState::Total() const {
  std::int32_t total = 0;
  for (std::int32_t count : ProblemCount) total += count;
  return total;
}

std::int64_t RoundHalfEven(std::int64_t numerator, std::int64_t denominator) {
  if (denominator == 0) return 0;
  if (denominator < 0) {
    numerator = -numerator;
    denominator = -denominator;
  }
  std::int64_t quotient = numerator / denominator;
  std::int64_t remainder = numerator % denominator;
  if (remainder < 0) {  // floor division for negative numerators
    quotient -= 1;
    remainder += denominator;
  }
  const std::int64_t twice = 2 * remainder;
  if (twice > denominator || (twice == denominator && quotient % 2 != 0)) ++quotient;
  return quotient;
}

ScanEngine::ScanEngine(AppContext& context, ScanState& state, ScanProgress& progress)
    : context_(context), state_(state), progress_(progress), pace_([this] {
        Pump();
        return Scanning();
      }) {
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

void ScanEngine::SetInfo(std::string_view text) { progress_.SetInfoLine(text); }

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
                        std::string_view key, std::optional<std::string> value, bool blank) {
  RegistryProblem problem;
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

bool ScanEngine::DriveReady(char letter) {
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  const auto found = drives_.find(letter);
  if (found != drives_.end()) return found->second;
  const bool ready = context_.files.DirectoryExists(std::string(1, letter) + ":\\");
  drives_.emplace(letter, ready);
  return ready;
}

bool ScanEngine::IsMissing(std::string_view path) {
  std::string resolved(path);
  // Servers registered as "%ProgramW6432%\..." and the like are real: resolve them
  // the way the system will before deciding.
  if (HasVariable(resolved)) {
    resolved = context_.system.ExpandEnvironment(resolved);
    if (HasVariable(resolved)) return false;
  }
  // A network share or a drive that is not there (removable, unmapped) cannot
  // tell us the file is gone.
  if (IsUnc(resolved)) return false;
  if (HasDrive(resolved) && !DriveReady(resolved[0])) return false;
  if (FileThere(resolved)) return false;
  // A bare name ("notepad.exe %1") is found through the system's search path,
  // which holds the Windows folders.
  if (IsBareName(resolved)) return !FoundInWindowsFolders(resolved);
  return true;
}

bool ScanEngine::FoundInWindowsFolders(std::string_view path) {
  const std::string name = FileName(path);
  if (name.empty()) return false;
  const std::string& windows = context_.folders.windows;
  for (const char* sub : {"", "System\\", "System32\\"})
    if (FileThere(windows + sub + name)) return true;
  return false;
}

bool ScanEngine::FileThere(const std::string& path) {
  // Between the walk and this test a file may have come or gone; the scan's
  // results are a snapshot either way, and Fix keeps an undo file.
  if (inScan_)
    if (const std::optional<bool> known = walked_.FileExists(path)) return *known;
  return context_.files.FileExists(path);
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

bool ScanEngine::MissingEverywhere(const std::string& path) {
  return IsMissing(path) && !FoundInWindowsFolders(path);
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
  walked_.FolderListed(folder);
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
    if (IsMissing(path)) Record(1, false, path, HKLM, key, std::nullopt);
  });
}

void ScanEngine::CheckSharedPrograms() {
  std::vector<std::string> names;
  OpenValueListing(context_, HKLM, kSharedDlls, names, pace_);
  Items(1, names, true, true, [&](const std::string& name) {
    const std::string path = AsciiUpper(name);
    SetInfo(path);
    if (IsMissing(path)) Record(1, false, FileName(path), HKLM, kSharedDlls, name);
  });
}

void ScanEngine::CheckKnownPrograms() {
  const std::vector<std::string> names = StartSubKeyCheck(HKCR, kApplications);
  Items(1, names, true, true, [&](const std::string& name) {
    const std::string key = kApplications + name;
    auto opened = OpenKey(context_, HKCR, key, RegAccess::Read);
    if (!opened) return;  // no values and no subkeys
    RegValue ignored;
    if (opened->QueryValue("NoOpenWith", ignored)) return;
    if (opened->QueryValue("NoStartPage", ignored)) return;
    const SubKeys subKeys(context_, HKCR, key, opened.get(), pace_);
    opened.reset();
    if (subKeys.Empty()) return;
    std::string command = subKeys.Default("shell\\open\\command");
    if (command.empty()) command = subKeys.Default("shell\\edit\\command");
    SetInfo(command);
    std::string path;
    if (!command.empty()) {
      path = CommandToFilePath(context_, command);
      if (Contains(path, "RUNDLL32")) return;
      if (!IsMissing(path)) return;
    }
    if (Writable(context_, HKCR, key)) Record(1, false, path, HKCR, key, std::nullopt);
  });
}

void ScanEngine::CheckExtensions(RegRoot root, const std::string& prefix) {
  std::vector<std::string> names = StartSubKeyCheck(root, prefix);
  std::erase_if(names, [](const std::string& name) { return !name.starts_with('.'); });
  Items(1, names, true, false, [&](const std::string& extension) {
    const std::string key = prefix + extension;
    const std::string className = WritableKeyDefault(context_, root, key);
    if (className.empty()) return;
    if (SubKeyExists(root, prefix, className)) return;
    Record(1, false, className, root, key, std::nullopt);
  });
}

void ScanEngine::CheckFonts(const std::string& key) {
  std::vector<std::string> names;
  auto opened = OpenValueListing(context_, HKLM, key, names, pace_);
  const std::string fonts = context_.folders.windows + "Fonts\\";
  Items(2, names, true, true, [&](const std::string& name) {
    const std::string value = KeyString(opened.get(), name);
    if (value.empty()) return;
    // A font installed elsewhere is registered with its full path: look there.
    const bool missing = IsAbsolute(value) ? IsMissing(value) : IsMissing(fonts + value);
    if (missing) Record(2, false, value, HKLM, key, name);
  });
}

void ScanEngine::CheckSounds() {
  const std::vector<std::string> names = StartSubKeyCheck(HKCU, kSounds);
  Items(2, names, true, true, [&](const std::string& event) {
    const std::string key = kSounds + event;
    const std::string current = DefaultOf(context_, HKCU, key + "\\.Current");
    // ".Default" is read only when the rule looks at it.
    std::optional<std::string> fallback;
    auto defaultSound = [&]() -> const std::string& {
      if (!fallback) fallback = DefaultOf(context_, HKCU, key + "\\.Default");
      return *fallback;
    };
    if (current.empty() && defaultSound().empty()) {
      Record(2, false, event, HKCU, key, std::nullopt);
      return;
    }
    if (!current.empty()) {
      const std::string path = CommandToFilePath(context_, current);
      if (!IsMissing(path)) return;
      Record(2, false, path, HKCU, key, std::nullopt);
    }
    if (!defaultSound().empty()) {
      const std::string path = CommandToFilePath(context_, defaultSound());
      if (IsMissing(path)) Record(2, false, path, HKCU, key, std::nullopt);
    }
  });
}

void ScanEngine::CheckHelp(const std::string& key) {
  std::vector<std::string> names;
  auto opened = OpenValueListing(context_, HKLM, key, names, pace_);
  Items(2, names, true, true, [&](const std::string& name) {
    const std::string file = AsciiUpper(name);
    const std::string folder = KeyString(opened.get(), name);
    if (folder.empty()) return;
    const std::string path = WithBackslash(CommandToFilePath(context_, folder)) + file;
    if (IsMissing(path)) Record(2, false, path, HKLM, key, name);
  });
}

void ScanEngine::CheckCOM() {
  const std::vector<std::string> names = StartSubKeyCheck(HKCR, kClsid);
  Items(3, names, true, true, [&](const std::string& id) {
    const std::string key = kClsid + id;
    auto opened = OpenKey(context_, HKCR, key, RegAccess::Full);
    if (!opened) return;
    const SubKeys subKeys(context_, HKCR, key, opened.get(), pace_);
    opened.reset();
    std::string server = subKeys.Default("InprocServer32");
    if (server.empty()) server = subKeys.Default("LocalServer32");
    SetInfo(server);
    const std::string typeLib = subKeys.Default("TypeLib");
    if (!server.empty()) {
      const std::string path = CommandToFilePath(context_, server);
      if (MissingEverywhere(path))
        Record(3, false, FileName(path), HKCR, key, std::nullopt);
    }
    if (!typeLib.empty() && !SubKeyExists(HKCR, kTypeLib, typeLib))
      Record(3, true, typeLib, HKCR, key, std::nullopt);
  });
}

void ScanEngine::CheckActiveX() {
  const std::vector<std::string> names = StartSubKeyCheck(HKCR, "\\");
  Items(3, names, true, true, [&](const std::string& name) {
    // "urn:" is matched without regard to case: skipping more never removes anything.
    if (name.starts_with('.') || FindNoCase(name, "urn:") != std::string::npos ||
        EqualsNoCase(name, "CLSID") || EqualsNoCase(name, "LNKFILE"))
      return;
    SetInfo(name);
    const std::string key = "\\" + name;
    auto opened = OpenKey(context_, HKCR, key, RegAccess::Full);
    if (!opened) return;
    const SubKeys subKeys(context_, HKCR, key, opened.get(), pace_);
    opened.reset();
    if (subKeys.Empty()) return;  // no class, icon or command to test
    const std::string classId = subKeys.Default("CLSID");
    if (!classId.empty() && !SubKeyExists(HKCR, kClsid, classId)) {
      Record(3, true, classId, HKCR, key, std::nullopt);
      return;
    }
    const std::string icon = subKeys.Default("DefaultIcon");
    if (Contains(icon, "EXE") || Contains(icon, "DLL")) {
      const std::string path = CommandToFilePath(context_, icon);
      if (MissingEverywhere(path))
        Record(3, true, FileName(path), HKCR, key, std::nullopt);
    }
    for (const char* verb : {"shell\\open\\command", "shell\\edit\\command"}) {
      const std::string command = subKeys.Default(verb);
      if (Contains(command, "RUNDLL32") || Contains(command, "EXPLOR")) continue;
      if (!Contains(command, "EXE") && !Contains(command, "DLL")) continue;
      const std::string path = CommandToFilePath(context_, command);
      if (!path.starts_with('%') && MissingEverywhere(path))
        Record(3, false, FileName(path), HKCR, key, std::nullopt);
    }
  });
}

void ScanEngine::CheckInterfaces() {
  const std::vector<std::string> names = StartSubKeyCheck(HKCR, kInterface);
  Items(4, names, true, true, [&](const std::string& id) {
    const std::string key = kInterface + id;
    auto opened = OpenKey(context_, HKCR, key, RegAccess::Full);
    if (!opened) return;
    valueCounter_ = 0;
    TreeValues(HKCR, key + "\\", opened.get());
    // A walk cut short by Stop has not proved the tree empty.
    if (!Scanning()) return;
    if (valueCounter_ <= 0) {
      Record(4, true, key, HKCR, key, std::nullopt);
      return;
    }
    const SubKeys subKeys(context_, HKCR, key, opened.get(), pace_);
    opened.reset();
    const std::string typeLib = subKeys.Default("TypeLib");
    SetInfo(typeLib);
    if (!typeLib.empty() && !SubKeyExists(HKCR, kTypeLib, typeLib)) {
      Record(4, true, key + "\\TypeLib", HKCR, key, std::nullopt);
      return;
    }
    for (const char* stub : {"ProxyStubClsid", "ProxyStubClsid32"}) {
      const std::string classId = subKeys.Default(stub);
      if (!classId.empty() && !SubKeyExists(HKCR, kClsid, classId))
        Record(4, true, key + "\\" + stub, HKCR, key, std::nullopt);
    }
  });
}

void ScanEngine::CheckTypeLib() {
  const std::vector<std::string> names = StartSubKeyCheck(HKCR, kTypeLib);
  Items(4, names, true, true, [&](const std::string& id) {
    const std::string key = kTypeLib + id;
    auto opened = OpenKey(context_, HKCR, key, RegAccess::Full);
    if (!opened) return;
    SetInfo(id);
    valueCounter_ = 0;
    TreeValues(HKCR, key + "\\", opened.get());
    if (!Scanning()) return;
    if (valueCounter_ <= 0) {
      Record(4, true, key, HKCR, key, std::nullopt);
      return;
    }
    std::vector<std::string> versions;
    if (!opened->SubKeyNames(versions) || versions.empty()) return;
    opened.reset();
    const std::string helpDir = key + "\\" + versions.front() + "\\HELPDIR";
    auto help = OpenKey(context_, HKCR, helpDir, RegAccess::Read);
    // The entry is the help folder key: the library itself is registered and
    // works without help, so a fix must not take it away.
    if (help && KeyString(help.get(), "").empty())
      Record(4, false, helpDir, HKCR, helpDir, std::nullopt);
  });
}

void ScanEngine::CheckStartup(RegRoot root) {
  std::vector<std::string> names;
  auto opened = OpenValueListing(context_, root, kRun, names, pace_);
  Items(5, names, true, true, [&](const std::string& name) {
    SetInfo(name);
    const std::string command = KeyString(opened.get(), name);
    if (command.empty()) {
      Record(5, false, name, root, kRun, name);
      return;
    }
    const std::string path = CommandToFilePath(context_, command);
    if (Contains(path, "RUNDLL32") || Contains(path, "SYSTEMROOT")) return;
    if (MissingEverywhere(path))
      Record(5, false, FileName(path), root, kRun, name);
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
    if (KeyString(opened.get(), "UninstallString").empty() &&
        KeyString(opened.get(), "QuietUninstallString").empty())
      Record(5, false, name, HKLM, key, std::nullopt, false);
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
  stopSeen_ = false;
  hintValid_ = false;
  drives_.clear();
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
