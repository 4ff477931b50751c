// korvanec: the console front end over the engines, as JSON Lines on
// stdout. The portable part: command line, output and the read-only guard; the
// Windows entry point only builds the real adapters around it.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/forwarding_file_system.h"
#include "platform/network.h"
#include "platform/registry_backend.h"

namespace korvane {

struct AppContext;
class Shell;

enum class KorvanecAction {
  Help,
  Version,
  ScanRegistry,
  FixRegistry,
  ListStartup,
  DeleteStartup,
  UpdateStartupData,
  ScanCleaner,
  Clean,
  MemoryStatus,
  ListTweaks,
  ApplyTweaks,
  ListLanguages,
  SetLanguage,
  BadUsage,
};

struct KorvanecCommand {
  KorvanecAction action = KorvanecAction::BadUsage;
  bool verbose = false;   // progress on stderr
  int timeoutSeconds = 0; // update-startup-data: connection and read time-out; 0 = the program's
  std::string error;      // what was wrong (BadUsage)
  std::string location;   // delete-startup: the entry's location tag
  std::string name;       // delete-startup: the entry's name
  std::string on, off;    // apply-tweaks: the settings' numbers, "1,2,5"
  int language = 0;       // set-language: the "Language" number, 1 to 6
  // Whether the command may change the registry or the disk.
  bool Changes() const {
    return action == KorvanecAction::FixRegistry || action == KorvanecAction::DeleteStartup ||
           action == KorvanecAction::Clean || action == KorvanecAction::ApplyTweaks;
  }
  // The update may write only into the Update folder and the "Update" setting.
  bool ChangesUpdateOnly() const { return action == KorvanecAction::UpdateStartupData; }
  // set-language writes the "Language" setting and nothing else.
  bool ChangesLanguageOnly() const { return action == KorvanecAction::SetLanguage; }
};

// `args` without the program name.
KorvanecCommand ParseKorvanecArgs(const std::vector<std::string>& args);

extern const char* const kKorvanecUsage;

// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the action could not run (no undo file) or left things
inline constexpr int kExitUsage = 2;

// Computes the program folders and opens the Language file as the program
// does (language number from the Settings key, read only), but makes no folder.
// The Language file is looked for beside the executable when its path is known.
void PrepareKorvanecContext(AppContext& context);

// Runs the command over a context that PrepareKorvanecContext (or a test) set up.
// The shell reads shortcut targets for the startup commands; `network` is
// needed only by update-startup-data.
int RunKorvanec(const std::vector<std::string>& args, AppContext& context, Shell& shell,
                std::ostream& out, std::ostream& err, Network* network = nullptr);

// Wrappers that make every change fail, so a command that must change nothing
// cannot, whatever the code below it does. Full access is still granted to
// existing keys: the scan's writability tests depend on it.
class ReadOnlyRegistry final : public RegistryBackend {
 public:
  explicit ReadOnlyRegistry(RegistryBackend& inner) : inner_(inner) {}
  std::unique_ptr<RegKey> Open(RegRoot root, std::string_view path, RegAccess access) override;
  std::unique_ptr<RegKey> OpenNoFollow(RegRoot root, std::string_view path,
                                       RegAccess access) override;
  std::unique_ptr<RegKey> Create(RegRoot root, std::string_view path) override;
  bool DeleteTree(RegRoot, std::string_view) override { return false; }

 private:
  RegistryBackend& inner_;
};

class ReadOnlyFileSystem final : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  bool Copy(std::string_view, std::string_view, bool) override { return false; }
  bool RemoveFile(std::string_view) override { return false; }
  // True only for a folder that is already there, as the port promises.
  bool CreateDirectories(std::string_view path) override { return inner_.DirectoryExists(path); }
  bool RemoveEmptyDirectory(std::string_view) override { return false; }
  bool WriteAtomic(std::string_view, std::string_view) override { return false; }
  std::unique_ptr<FileWriter> CreateFileWriter(std::string_view) override { return nullptr; }
  bool MoveReplace(std::string_view, std::string_view) override { return false; }
};

// The guards of update-startup-data: files change only inside `folder` (set
// once the folders are known), and the registry only in one Settings value
// ("Update"; set-language uses the same guard for "Language").
class UpdateFolderOnlyFileSystem final : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  std::string folder;
  bool Copy(std::string_view from, std::string_view to, bool replace) override {
    return Inside(to) && inner_.Copy(from, to, replace);
  }
  bool RemoveFile(std::string_view path) override { return Inside(path) && inner_.RemoveFile(path); }
  bool CreateDirectories(std::string_view path) override;
  bool RemoveEmptyDirectory(std::string_view) override { return false; }
  bool WriteAtomic(std::string_view path, std::string_view bytes) override {
    return Inside(path) && inner_.WriteAtomic(path, bytes);
  }
  std::unique_ptr<FileWriter> CreateFileWriter(std::string_view path) override {
    return Inside(path) ? inner_.CreateFileWriter(path) : nullptr;
  }
  bool MoveReplace(std::string_view from, std::string_view to) override {
    return Inside(from) && Inside(to) && inner_.MoveReplace(from, to);
  }

 private:
  bool Inside(std::string_view path) const;
};

class SettingValueOnlyRegistry final : public RegistryBackend {
 public:
  SettingValueOnlyRegistry(RegistryBackend& inner, std::string value)
      : inner_(inner), readOnly_(inner), value_(std::move(value)) {}
  std::unique_ptr<RegKey> Open(RegRoot root, std::string_view path, RegAccess access) override;
  std::unique_ptr<RegKey> Create(RegRoot root, std::string_view path) override;
  bool DeleteTree(RegRoot, std::string_view) override { return false; }

 private:
  RegistryBackend& inner_;
  ReadOnlyRegistry readOnly_;
  std::string value_;
};

}  // namespace korvane
