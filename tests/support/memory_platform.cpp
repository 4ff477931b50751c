// Natively the shared tests run against the memory adapters.
#include "platform/memory/memory_file_system.h"
#include "platform/memory/memory_registry.h"
#include "platform/memory/memory_system.h"
#include "support/common/scratch.h"
#include "support/test_platform.h"

namespace korvane::test {
namespace {

class MemoryTestPlatform final : public TestPlatform {
 public:
  MemoryTestPlatform() {
    scratchKey_ = "Software\\KorvaneTest\\" + UniqueName("t");
    scratchDir_ = "C:\\KorvaneTest\\" + UniqueName("t") + "\\";
    files_.CreateDirectories(scratchDir_);
    system_.environment["SYSTEMROOT"] = system_.windowsDirectory;
    system_.environment["WINDIR"] = system_.windowsDirectory;
    system_.environment["TEMP"] = "C:\\Temp";
  }
  RegistryBackend& Registry() override { return registry_; }
  FileSystem& Files() override { return files_; }
  System& Sys() override { return system_; }
  const std::string& ScratchKey() const override { return scratchKey_; }
  const std::string& ScratchDir() const override { return scratchDir_; }
  bool IsMemory() const override { return true; }
  bool ProtectKey(RegRoot root, const std::string& path) override {
    return registry_.SetWriteProtected(root, path, true);
  }
  void SetModuleFileName(const std::string& path) override { system_.moduleFileName = path; }
  bool ChangeDirectory(const std::string& path) override {
    if (!files_.DirectoryExists(path)) return false;
    system_.currentDirectory = path;
    return true;
  }

 private:
  MemoryRegistry registry_;
  MemoryFileSystem files_;
  MemorySystem system_;
  std::string scratchKey_;
  std::string scratchDir_;
};

}  // namespace

std::unique_ptr<TestPlatform> MakeTestPlatform() { return std::make_unique<MemoryTestPlatform>(); }

}  // namespace korvane::test
