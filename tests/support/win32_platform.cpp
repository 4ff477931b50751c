// Under Wine the shared tests run against the real adapters, in a private prefix.
#include <filesystem>

#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_registry.h"
#include "platform/win32/win32_system.h"
#include "platform/utf.h"
#include "support/common/scratch.h"
#include "support/test_platform.h"

namespace korvane::test {
namespace {

// The real system, but for the program's own path when a test names one.
class TestWin32System final : public Win32System {
 public:
  std::string moduleFileName;
  std::string ModuleFileName() override {
    return moduleFileName.empty() ? Win32System::ModuleFileName() : moduleFileName;
  }
};

class Win32TestPlatform final : public TestPlatform {
 public:
  Win32TestPlatform() {
    scratchKey_ = "Software\\KorvaneTest\\" + UniqueName("t");
    registry_.Create(RegRoot::CurrentUser, scratchKey_);
    std::string temp = system_.ExpandEnvironment("%TEMP%");
    if (temp.empty() || temp.front() == '%') temp = "C:\\windows\\temp";
    scratchDir_ = temp + "\\" + UniqueName("korvane-") + "\\";
    files_.CreateDirectories(scratchDir_);
    startDirectory_ = system_.CurrentDirectory();
  }
  ~Win32TestPlatform() override {
    ChangeDirectory(startDirectory_);
    registry_.DeleteTree(RegRoot::CurrentUser, scratchKey_);
    RemoveTree(files_, scratchDir_);
  }
  RegistryBackend& Registry() override { return registry_; }
  FileSystem& Files() override { return files_; }
  System& Sys() override { return system_; }
  const std::string& ScratchKey() const override { return scratchKey_; }
  const std::string& ScratchDir() const override { return scratchDir_; }
  bool IsMemory() const override { return false; }
  bool ProtectKey(RegRoot, const std::string&) override { return false; }
  void SetModuleFileName(const std::string& path) override { system_.moduleFileName = path; }
  bool ChangeDirectory(const std::string& path) override {
    std::error_code error;
    const std::u16string wide = Utf8ToUtf16(path);
    std::filesystem::current_path(
        std::filesystem::path(std::wstring(wide.begin(), wide.end())), error);
    return !error;
  }

 private:
  Win32Registry registry_;
  Win32FileSystem files_;
  TestWin32System system_;
  std::string scratchKey_;
  std::string scratchDir_;
  std::string startDirectory_;
};

}  // namespace

std::unique_ptr<TestPlatform> MakeTestPlatform() { return std::make_unique<Win32TestPlatform>(); }

}  // namespace korvane::test
