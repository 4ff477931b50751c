#include "core/program_locator.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "core/context.h"
#include "core/paths.h"
#include "core/text.h"

namespace korvane {

namespace {

const char* const kAppPaths = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

// Wrappers inside wrappers deeper than this are not a shape Windows sets up.
constexpr int kMaxWrapperDepth = 4;

bool StartsWithNoCase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && EqualsNoCase(text.substr(0, start.size()), start);
}

// A command line read the way programs read their arguments: blanks separate,
// double quotes group (and are dropped from the token).
class CommandReader {
 public:
  explicit CommandReader(std::string_view text) : text_(text) {}

  bool Next(std::string& token) {
    SkipBlanks();
    if (at_ >= text_.size()) return false;
    token.clear();
    bool quoted = false;
    for (; at_ < text_.size(); ++at_) {
      const char c = text_[at_];
      if (c == '"') {
        quoted = !quoted;
      } else if (!quoted && (c == ' ' || c == '\t')) {
        break;
      } else {
        token += c;
      }
    }
    return true;
  }
  // What is left, as written.
  std::string_view Rest() {
    SkipBlanks();
    return text_.substr(at_);
  }

 private:
  void SkipBlanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
  }
  std::string_view text_;
  std::size_t at_ = 0;
};

std::optional<std::string> NonEmpty(std::string_view text) {
  text = TrimControlAndBlanks(text);
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

// "cmd [options] /c COMMAND": cmd drops the outer quotes of a quoted command
// unless it holds exactly two.
std::optional<std::string> AfterCmd(CommandReader& reader) {
  std::string token;
  for (;;) {
    const std::string_view before = reader.Rest();
    if (!reader.Next(token)) return std::nullopt;
    if (!token.starts_with('/')) return std::nullopt;  // a plain cmd starts nothing of its own
    if (!StartsWithNoCase(token, "/C") && !StartsWithNoCase(token, "/K")) continue;
    std::string rest(token.size() > 2 && StartsWithNoCase(before, "/") ? before.substr(2)
                                                                       : reader.Rest());
    rest = std::string(TrimControlAndBlanks(rest));
    if (rest.starts_with('"') && std::count(rest.begin(), rest.end(), '"') != 2) {
      rest.erase(0, 1);
      const std::size_t last = rest.rfind('"');
      if (last != std::string::npos) rest.erase(last, 1);
    }
    return NonEmpty(rest);
  }
}

// "start ["title"] [/options] COMMAND".
std::optional<std::string> AfterStart(CommandReader& reader) {
  std::string token;
  if (reader.Rest().starts_with('"')) reader.Next(token);  // the window's title
  for (;;) {
    const std::string_view rest = reader.Rest();
    if (!rest.starts_with('/')) return NonEmpty(rest);
    reader.Next(token);
    // The options that take a value of their own.
    if (EqualsNoCase(token, "/D") || EqualsNoCase(token, "/NODE") ||
        EqualsNoCase(token, "/AFFINITY"))
      reader.Next(token);
  }
}

// "powershell [options] -File SCRIPT [arguments]"; -Command runs no file.
std::optional<std::string> AfterPowerShell(CommandReader& reader) {
  std::string token;
  while (reader.Next(token)) {
    if (token.size() < 2 || (token[0] != '-' && token[0] != '/')) continue;
    // Parameters may be shortened: -f, -fi and -fil are -File.
    if (token.size() <= 5 && StartsWithNoCase("FILE", std::string_view(token).substr(1)))
      return NonEmpty(reader.Rest());
  }
  return std::nullopt;
}

// "wscript [//options] SCRIPT [arguments]", and cscript alike.
std::optional<std::string> AfterScriptHost(CommandReader& reader) {
  std::string token;
  for (;;) {
    const std::string_view rest = reader.Rest();
    if (!rest.starts_with('/')) return NonEmpty(rest);
    reader.Next(token);
  }
}

std::optional<std::string> UnwrapOnce(const AppContext& context, std::string_view command) {
  CommandReader reader(TrimControlAndBlanks(command));
  std::string program;
  if (!reader.Next(program)) return std::nullopt;
  std::string name =
      AsciiUpper(FileName(HasVariable(program) ? context.system.ExpandEnvironment(program) : program));
  if (name.ends_with(".EXE")) name.resize(name.size() - 4);
  if (name == "CMD") return AfterCmd(reader);
  if (name == "START") return AfterStart(reader);
  if (name == "POWERSHELL" || name == "PWSH") return AfterPowerShell(reader);
  if (name == "WSCRIPT" || name == "CSCRIPT") return AfterScriptHost(reader);
  return std::nullopt;
}

}  // namespace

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

bool IsBareName(std::string_view path) {
  return !path.empty() && !HasDrive(path) && path.find_first_of("\\/") == std::string_view::npos;
}

std::string FileName(std::string_view path) {
  const std::size_t cut = path.rfind('\\');
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::vector<std::string> ProgramCandidates(const AppContext& context, std::string_view command) {
  constexpr std::size_t kMaxCandidates = 32;
  const std::string text = ExpandPathVariables(context, TrimControlAndBlanks(command));
  std::vector<std::string> out;
  const auto add = [&](std::string candidate) {
    const std::size_t name = candidate.rfind('\\');
    const std::size_t comma = candidate.find(',', name == std::string::npos ? 0 : name);
    if (comma != std::string::npos) candidate.resize(comma);
    while (!candidate.empty() && candidate.back() == ' ') candidate.pop_back();
    if (candidate.empty() || out.size() >= kMaxCandidates) return;
    const std::size_t last = candidate.rfind('\\');
    const bool extension =
        candidate.find('.', last == std::string::npos ? 0 : last) != std::string::npos;
    out.push_back(candidate);
    if (!extension) out.push_back(candidate + ".EXE");
  };
  if (text.starts_with('"')) {
    const std::size_t close = text.find('"', 1);
    add(text.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return out;
  }
  for (std::size_t blank = text.find(' '); blank != std::string::npos;
       blank = text.find(' ', blank + 1))
    add(text.substr(0, blank));
  add(text);
  return out;
}

std::optional<std::string> WrappedCommand(const AppContext& context, std::string_view command) {
  std::optional<std::string> inner;
  for (int depth = 0; depth < kMaxWrapperDepth; ++depth) {
    std::optional<std::string> next = UnwrapOnce(context, inner ? *inner : command);
    if (!next) break;
    inner = std::move(next);
  }
  return inner;
}

ProgramLocator::ProgramLocator(AppContext& context) : context_(context) {}

ProgramLocator::~ProgramLocator() = default;

void ProgramLocator::Forget() {
  drives_.clear();
  pathFolders_.reset();
  byName_.clear();
}

PathKind ProgramLocator::ProbePath(const std::string& path) { return context_.files.Probe(path); }

Found ProgramLocator::Present(const std::string& path, bool folderCounts, Located* at) {
  if (!IsValidPathText(path)) return Found::CannotTell;
  switch (ProbePath(path)) {
    case PathKind::File:
      if (at) *at = {path, false};
      return Found::Yes;
    case PathKind::Directory:
      if (!folderCounts) return Found::No;
      if (at) *at = {path, true};
      return Found::Yes;
    case PathKind::Unknown:  // refused, not ready, an invalid name: never taken for gone
      return Found::CannotTell;
    case PathKind::Missing:
      break;
  }
  return Found::No;
}

bool ProgramLocator::DriveReady(char letter) {
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  const auto found = drives_.find(letter);
  if (found != drives_.end()) return found->second;
  const bool ready = context_.files.DirectoryExists(std::string(1, letter) + ":\\");
  drives_.emplace(letter, ready);
  return ready;
}

Found ProgramLocator::Locate(std::string_view path, bool folderCounts, Located* at) {
  std::string resolved(path);
  // Programs registered as "%LOCALAPPDATA%\..." and the like are real:
  // resolve them the way the system will before deciding.
  if (HasVariable(resolved)) {
    resolved = context_.system.ExpandEnvironment(resolved);
    if (HasVariable(resolved)) return Found::CannotTell;
  }
  // A network share or a drive that is not there (removable, unmapped) cannot
  // tell us the file is gone, nor can a path relative to a folder we do not know.
  if (IsUnc(resolved) || !IsValidPathText(resolved)) return Found::CannotTell;
  if (IsBareName(resolved)) return WhereWindowsLooks(resolved, at);
  if (!IsAbsolute(resolved) || !DriveReady(resolved[0])) return Found::CannotTell;
  const std::string& windows = context_.folders.windows;
  // A 64-bit program reaches the real System32 by this name.
  const std::string sysnative = windows + "Sysnative\\";
  if (windows.size() > 1 && StartsWithNoCase(resolved, sysnative))
    resolved = context_.folders.system + resolved.substr(sysnative.size());
  const Found found = Present(resolved, folderCounts, at);
  if (found != Found::No) return found;
  // 32-bit programs name their system folder System32, and the system gives
  // them SysWOW64 instead.
  const std::string& system = context_.folders.system;
  if (system.size() > 1 && resolved.size() > system.size() && StartsWithNoCase(resolved, system))
    return Present(windows + "SysWOW64\\" + resolved.substr(system.size()), folderCounts, at);
  return Found::No;
}

Found ProgramLocator::LocateCommand(std::string_view command, const std::string& path,
                                    Located* at) {
  const Found found = Locate(path, true, at);
  if (found == Found::Yes) return found;
  // Another reading decides only by naming a program that is there.
  for (const std::string& candidate : ProgramCandidates(context_, command))
    if (candidate != path && Locate(candidate, false, at) == Found::Yes) return Found::Yes;
  return found;
}

Found ProgramLocator::LocateProgram(std::string_view command, const std::string& path,
                                    Located* at) {
  const Found found = LocateCommand(command, path, at);
  return found == Found::No ? InWindowsFolders(path, at) : found;
}

Found ProgramLocator::InWindowsFolders(std::string_view path, Located* at) {
  const std::string name = FileName(path);
  if (name.empty()) return Found::No;
  const std::string& windows = context_.folders.windows;
  const std::string& system = context_.folders.system;
  const std::string folders[] = {system, windows + "System32\\", windows + "System\\", windows};
  Found answer = Found::No;
  for (std::size_t i = 0; i < std::size(folders); ++i) {
    const std::string& folder = folders[i];
    if (!IsAbsolute(folder) || (i > 0 && EqualsNoCase(folder, system))) continue;
    const Found found = Present(folder + name, false, at);
    if (found == Found::Yes) return found;
    if (found == Found::CannotTell) answer = found;
  }
  return answer;
}

Found ProgramLocator::WhereWindowsLooks(const std::string& name, Located* at) {
  // Programs named alone repeat across a registry: look each up once.
  const auto known = byName_.find(name);
  if (known != byName_.end()) {
    if (at && known->second.found == Found::Yes) *at = {known->second.path, false};
    return known->second.found;
  }
  Located where;
  const Found found = SearchWhereWindowsLooks(name, &where);
  byName_.emplace(name, NameAnswer{found, where.path});
  if (at && found == Found::Yes) *at = where;
  return found;
}

Found ProgramLocator::SearchWhereWindowsLooks(const std::string& name, Located* at) {
  // The process start's order: the Windows folders, then PATH; the shell
  // also knows the programs registered by name alone ("tool.exe /x").
  Found answer = InWindowsFolders(name, at);
  if (answer == Found::Yes) return answer;
  for (const std::string& folder : PathFolders()) {
    const Found found = Present(folder + name, false, at);
    if (found == Found::Yes) return found;
    if (found == Found::CannotTell) answer = found;
  }
  for (const RegRoot root : {RegRoot::CurrentUser, RegRoot::LocalMachine}) {
    std::string target = CommandToFilePath(
        context_, context_.registry.ReadRegString(root, std::string(kAppPaths) + name, ""));
    if (HasVariable(target)) target = context_.system.ExpandEnvironment(target);
    if (!IsAbsolute(target) || HasVariable(target) || IsUnc(target)) continue;
    const Found found = Present(target, false, at);
    if (found == Found::Yes) return found;
    if (found == Found::CannotTell) answer = found;
  }
  return answer;
}

const std::vector<std::string>& ProgramLocator::PathFolders() {
  if (pathFolders_) return *pathFolders_;
  pathFolders_.emplace();
  const std::string path = context_.system.ExpandEnvironment("%PATH%");
  if (path == "%PATH%") return *pathFolders_;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find(';', start);
    if (end == std::string::npos) end = path.size();
    std::string folder(TrimControlAndBlanks(std::string_view(path).substr(start, end - start)));
    std::erase(folder, '"');
    if (IsAbsolute(folder)) pathFolders_->push_back(WithBackslash(folder));
    start = end + 1;
  }
  return *pathFolders_;
}

}  // namespace korvane
