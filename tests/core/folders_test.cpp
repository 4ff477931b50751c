// Program folders and the path utilities on both platforms.
#include <gtest/gtest.h>

#include <optional>

#include "core/context.h"
#include "core/paths.h"
#include "core/text.h"
#include "platform/memory/memory_file_system.h"
#include "platform/memory/memory_registry.h"
#include "platform/memory/memory_system.h"
#include "support/test_platform.h"

namespace korvane {
namespace {

constexpr const char* kCurrentVersion = kCurrentVersionKey;
constexpr const char* kShellFolders = kShellFoldersKey;
constexpr const char* kCachePaths = kCachePathsKey;

// Sets a string value for the test's lifetime and puts the old one back.
class ScopedValue {
 public:
  ScopedValue(RegistryAccess& reg, RegRoot root, std::string path, std::string name,
              const std::string* text)
      : reg_(reg), root_(root), path_(std::move(path)), name_(std::move(name)) {
    had_ = reg_.ReadRegValue(root_, path_, name_, old_);
    if (text)
      reg_.WriteRegString(root_, path_, name_, *text);
    else
      reg_.DeleteRegValue(root_, path_, name_);
  }
  ~ScopedValue() {
    if (had_)
      reg_.WriteRegValue(root_, path_, name_, old_);
    else
      reg_.DeleteRegValue(root_, path_, name_);
  }

 private:
  RegistryAccess& reg_;
  RegRoot root_;
  std::string path_, name_;
  RegValue old_;
  bool had_ = false;
};

class Folders : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_ = test::MakeTestPlatform();
    context_ = std::make_unique<AppContext>(platform_->Registry(), platform_->Files(),
                                            platform_->Sys());
    work_ = platform_->ScratchDir() + "Program Dir";
    ASSERT_TRUE(platform_->Files().CreateDirectories(work_));
    platform_->SetModuleFileName(work_ + "\\Korvane.exe");
    // Started from elsewhere: the Program folder is still the program's own.
    ASSERT_TRUE(platform_->Files().CreateDirectories(platform_->ScratchDir() + "Elsewhere"));
    ASSERT_TRUE(platform_->ChangeDirectory(platform_->ScratchDir() + "Elsewhere"));
  }
  void Set(RegRoot root, const char* path, const char* name, std::optional<std::string> text) {
    values_.push_back(std::make_unique<ScopedValue>(context_->registry, root, path, name,
                                                    text ? &*text : nullptr));
  }
  void TearDown() override { values_.clear(); }

  std::unique_ptr<test::TestPlatform> platform_;
  std::unique_ptr<AppContext> context_;
  std::vector<std::unique_ptr<ScopedValue>> values_;
  std::string work_;
};

TEST_F(Folders, ComputedFromTheSystemAndTheRegistry) {
  const std::string appData = platform_->ScratchDir() + "Documents and Settings\\user\\Application Data";
  Set(RegRoot::LocalMachine, kCurrentVersion, "ProgramFilesDir", "C:\\Program Files");
  Set(RegRoot::LocalMachine, kCurrentVersion, "CommonFilesDir", "C:\\Program Files\\Common Files\\");
  Set(RegRoot::CurrentUser, kShellFolders, "AppData", appData);
  Set(RegRoot::LocalMachine, kCachePaths, "Directory", "c:\\cache");
  ComputeProgramFolders(*context_);
  const ProgramFolders& f = context_->folders;
  const std::string upperScratch = AsciiUpper(platform_->ScratchDir());

  EXPECT_EQ(f.program, work_ + "\\");
  EXPECT_EQ(f.update, work_ + "\\Update\\");
  EXPECT_EQ(f.base, work_ + "\\Base\\");
  EXPECT_EQ(f.windows, platform_->Sys().WindowsDirectory() + "\\");
  EXPECT_EQ(f.system, platform_->Sys().SystemDirectory() + "\\");
  EXPECT_EQ(f.programFiles, "C:\\PROGRAM FILES\\");
  EXPECT_EQ(f.commonFiles, "C:\\PROGRAM FILES\\COMMON FILES\\");
  // The platform's own profile folder where it tells one (Wine has the
  // post-Vista layout); the old rule only where nothing else answers.
  const std::string profile = platform_->Sys().UserProfileDirectory();
  if (platform_->IsMemory()) {
    EXPECT_EQ(f.userProfile, upperScratch + "DOCUMENTS AND SETTINGS\\USER\\");
  } else {
    ASSERT_FALSE(profile.empty());
    EXPECT_EQ(f.userProfile, AsciiUpper(profile) + "\\");
    EXPECT_TRUE(platform_->Files().DirectoryExists(f.userProfile));
    const std::string realAppData = platform_->Sys().ExpandEnvironment("%APPDATA%");
    EXPECT_EQ(AsciiUpper(realAppData).rfind(f.userProfile, 0), 0u) << realAppData;
  }
  EXPECT_EQ(f.internetCache, "C:\\CACHE\\");
  EXPECT_EQ(f.undo, upperScratch + "DOCUMENTS AND SETTINGS\\USER\\APPLICATION DATA\\Trenvik\\Korvane\\Undo");
  // The three working folders are made, parents and all, and none where it was started.
  FileSystem& files = platform_->Files();
  EXPECT_TRUE(files.DirectoryExists(f.undo));
  EXPECT_TRUE(files.DirectoryExists(f.base));
  EXPECT_TRUE(files.DirectoryExists(f.update));
  EXPECT_FALSE(files.DirectoryExists(platform_->ScratchDir() + "Elsewhere\\Update"));
}

TEST_F(Folders, CacheFallsBackToTheShellFolder) {
  // "X" gives "X\", shorter than three characters.
  Set(RegRoot::LocalMachine, kCachePaths, "Directory", "X");
  Set(RegRoot::CurrentUser, kShellFolders, "Cache", "c:\\users\\me\\Temporary Internet Files");
  ComputeProgramFolders(*context_);
  EXPECT_EQ(context_->folders.internetCache, "C:\\USERS\\ME\\TEMPORARY INTERNET FILES\\Content.IE5\\");
}

TEST_F(Folders, MissingValuesGiveASingleBackslash) {
  Set(RegRoot::LocalMachine, kCurrentVersion, "ProgramFilesDir", std::nullopt);
  Set(RegRoot::LocalMachine, kCachePaths, "Directory", std::nullopt);
  Set(RegRoot::CurrentUser, kShellFolders, "Cache", std::nullopt);
  Set(RegRoot::CurrentUser, kShellFolders, "AppData", "NoBackslash");
  ComputeProgramFolders(*context_);
  EXPECT_EQ(context_->folders.programFiles, "\\");
  EXPECT_EQ(context_->folders.internetCache, "\\Content.IE5\\");
  if (platform_->IsMemory()) {
    EXPECT_EQ(context_->folders.userProfile, "\\");
  }
}

TEST(ProfileFolder, TheRealProfileThenTheEnvironmentThenAppDatasParent) {
  MemoryRegistry registry;
  MemoryFileSystem files;
  MemorySystem system;
  AppContext context(registry, files, system);
  const auto profileFor = [&](const std::string& appData) {
    context.registry.WriteRegString(RegRoot::CurrentUser, kShellFoldersKey, "AppData", appData);
    ComputeProgramFolders(context);
    return context.folders.userProfile;
  };
  // Since Vista AppData is <profile>\AppData\Roaming.
  system.userProfileDirectory = "C:\\Users\\ann";
  system.environment["USERPROFILE"] = "C:\\Elsewhere";
  EXPECT_EQ(profileFor("C:\\Users\\ann\\AppData\\Roaming"), "C:\\USERS\\ANN\\");
  system.userProfileDirectory.clear();
  EXPECT_EQ(profileFor("C:\\Users\\ann\\AppData\\Roaming"), "C:\\ELSEWHERE\\");
  // The old layout, where AppData's parent is the profile.
  system.environment.clear();
  EXPECT_EQ(profileFor("C:\\Documents and Settings\\ann\\Application Data"),
            "C:\\DOCUMENTS AND SETTINGS\\ANN\\");
  EXPECT_EQ(context.folders.undo,
            "C:\\DOCUMENTS AND SETTINGS\\ANN\\APPLICATION DATA\\Trenvik\\Korvane\\Undo");
}

TEST_F(Folders, AFolderThatCannotBeMadeIsReplacedByTheProgramFolder) {
  // A file where a parent folder should be: creation must fail on any platform.
  const std::string blocker = platform_->ScratchDir() + "blocker";
  ASSERT_TRUE(platform_->Files().WriteAtomic(blocker, "x"));
  Set(RegRoot::CurrentUser, kShellFolders, "AppData", blocker + "\\AppData");
  ComputeProgramFolders(*context_);
  EXPECT_EQ(context_->folders.undo, context_->folders.program);
  EXPECT_EQ(context_->folders.base, work_ + "\\Base\\");
}

class PathUtilities : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_ = test::MakeTestPlatform();
    context_ = std::make_unique<AppContext>(platform_->Registry(), platform_->Files(),
                                            platform_->Sys());
    ProgramFolders& f = context_->folders;
    f.windows = "C:\\Windows\\";
    f.programFiles = "C:\\PROGRAM FILES\\";
    f.commonFiles = "C:\\PROGRAM FILES\\COMMON FILES\\";
    f.userProfile = "C:\\DOCUMENTS AND SETTINGS\\USER\\";
  }
  std::string Path(std::string_view command) { return CommandToFilePath(*context_, command); }

  std::unique_ptr<test::TestPlatform> platform_;
  std::unique_ptr<AppContext> context_;
};

TEST_F(PathUtilities, CommandLinesBecomeFilePaths) {
  EXPECT_EQ(Path("\"C:\\Program Files\\App\\app.exe\" /min"), "C:\\PROGRAM FILES\\APP\\APP.EXE");
  EXPECT_EQ(Path("rundll32.exe shell32.dll,Control_RunDLL"), "RUNDLL32.EXE");
  EXPECT_EQ(Path("%windir%\\system32\\ctfmon.exe"), "C:\\Windows\\SYSTEM32\\CTFMON.EXE");
  EXPECT_EQ(Path("start c:\\tools\\run.cmd"), "C:\\TOOLS\\RUN.CMD");
  EXPECT_EQ(Path("c:\\my.dlls\\tool.exe"), "C:\\MY.DLL");
  EXPECT_EQ(Path("   \t "), "");
  EXPECT_EQ(Path(""), "");
  EXPECT_EQ(Path("\t c:\\x\\setup.bat arg \r\n"), "C:\\X\\SETUP.BAT");
  // Other extensions keep their arguments; quotes go wherever they stand.
  EXPECT_EQ(Path("c:\\x\\saver.scr /s"), "C:\\X\\SAVER.SCR /S");
  EXPECT_EQ(Path("c:\\a\"b\"c.com"), "C:\\ABC.COM");
  EXPECT_EQ(Path("%ProgramFiles%\\Tool\\t.exe"), "C:\\PROGRAM FILES\\TOOL\\T.EXE");
  EXPECT_EQ(Path("%USERPROFILE%\\x.exe"), "C:\\DOCUMENTS AND SETTINGS\\USER\\X.EXE");
}

TEST_F(PathUtilities, UpperCaseFollowsTheLocaleBeyondAscii) {
  EXPECT_EQ(Path("c:\\données\\éditeur.exe"), "C:\\DONNÉES\\ÉDITEUR.EXE");
}

TEST_F(PathUtilities, ExpandPathVariables) {
  EXPECT_EQ(ExpandPathVariables(*context_, "%WINDIR%"), "%WINDIR%");
  EXPECT_EQ(ExpandPathVariables(*context_, "%windir%x"), "%WINDIR%X");
  EXPECT_EQ(ExpandPathVariables(*context_, "%SystemRoot%\\a;%systemroot%\\b"),
            "C:\\Windows\\A;C:\\Windows\\B");
  EXPECT_EQ(ExpandPathVariables(*context_, "%CommonProgramFiles%\\x.dll"),
            "C:\\PROGRAM FILES\\COMMON FILES\\X.DLL");
  // Only the five folder variables are expanded here.
  EXPECT_EQ(ExpandPathVariables(*context_, "%ProgramData%\\x"), "%PROGRAMDATA%\\X");
}

}  // namespace
}  // namespace korvane
