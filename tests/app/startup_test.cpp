// Program entry checks, the settings read at start and the pending update files,
// against the memory adapters.
#include "app/startup.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/folders.h"
#include "core/language.h"
#include "core/registry.h"
#include "platform/memory/memory_file_system.h"
#include "platform/memory/memory_registry.h"
#include "platform/memory/memory_system.h"
#include "support/signed_update.h"

namespace korvane {
namespace {

constexpr const char* kProgram = "C:\\Korvane\\";
constexpr const char* kUpdate = "C:\\Korvane\\Update\\";
constexpr const char* kBase = "C:\\Korvane\\Base\\";
constexpr const char* kShellFolders =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// ---------------------------------------------------------------- entry checks

TEST(StartupEntry, RefusesOutsideTheNtFamilyBeforeTouchingMutexes) {
  MemorySystem system;
  system.ntPlatform = false;
  system.mutexes.insert("Korvane");
  EXPECT_EQ(CheckEntry(system), EntryVerdict::NotNt);
  EXPECT_EQ(system.mutexes.count("KorvaneDemo"), 0u);
}

TEST(StartupEntry, RefusesWhileTheTestedMutexExistsAndCreatesNothing) {
  MemorySystem system;
  system.mutexes.insert("Korvane");
  EXPECT_EQ(CheckEntry(system), EntryVerdict::AlreadyRunning);
  EXPECT_EQ(system.mutexes.size(), 1u);
}

TEST(StartupEntry, ProceedsAndHoldsItsOwnMutex) {
  MemorySystem system;
  EXPECT_EQ(CheckEntry(system), EntryVerdict::Proceed);
  EXPECT_EQ(system.mutexes.count("KorvaneDemo"), 1u);
  // The tested name is not the created one, so it is never held by us.
  EXPECT_EQ(system.mutexes.count("Korvane"), 0u);
}

TEST(StartupEntry, EitherNameRefusesAndOfTwoCopiesOnlyTheFirstProceeds) {
  MemorySystem system;
  system.mutexes.insert("KorvaneDemo");
  EXPECT_EQ(CheckEntry(system), EntryVerdict::AlreadyRunning);
  // Mutex names compare with case, as on the platform.
  system.mutexes = {"korvane", "KORVANE", "korvanedemo"};
  EXPECT_EQ(CheckEntry(system), EntryVerdict::Proceed);

  // Two copies on one system: the second finds the name the first created.
  MemorySystem shared;
  EXPECT_EQ(CheckEntry(shared), EntryVerdict::Proceed);
  EXPECT_EQ(CheckEntry(shared), EntryVerdict::AlreadyRunning);
  EXPECT_EQ(shared.mutexes, (std::set<std::string>{"KorvaneDemo"}));
}

TEST(StartupMemoryMutex, CreationTellsNewFromExistingAndRefusesBadNames) {
  MemorySystem system;
  EXPECT_EQ(system.CreateNamedMutex(""), MutexCreation::Failed);
  EXPECT_EQ(system.CreateNamedMutex(std::string("Korvane\0x", 9)), MutexCreation::Failed);
  EXPECT_TRUE(system.mutexes.empty());
  EXPECT_EQ(system.CreateNamedMutex("Korvane"), MutexCreation::Created);
  EXPECT_EQ(system.CreateNamedMutex("Korvane"), MutexCreation::AlreadyExists);
  EXPECT_FALSE(system.MutexExists(std::string("Korvane\0x", 9)));
  EXPECT_TRUE(system.MutexExists("Korvane"));
}

TEST(StartupMemoryVersion, AFailedQueryLeavesTheOutputAlone) {
  MemorySystem system;
  system.osMajorVersion = 10;
  std::int32_t major = -7;
  ASSERT_TRUE(system.QueryOsVersion(major));
  EXPECT_EQ(major, 10);
  system.versionQueryFails = true;
  major = -7;
  EXPECT_FALSE(system.QueryOsVersion(major));
  EXPECT_EQ(major, -7);
}

// ---------------------------------------------------------------- names

TEST(StartupLanguageFile, ChosenByNumberWithEnglishForAnythingElse) {
  EXPECT_EQ(LanguageFileNameFor(1), "English.ini");
  EXPECT_EQ(LanguageFileNameFor(2), "German.ini");
  EXPECT_EQ(LanguageFileNameFor(3), "French.ini");
  EXPECT_EQ(LanguageFileNameFor(4), "Spanish.ini");
  EXPECT_EQ(LanguageFileNameFor(5), "Italian.ini");
  EXPECT_EQ(LanguageFileNameFor(6), "Portuguese.ini");
  for (std::int32_t other : {0, 7, 9, -1, INT_MIN, INT_MAX})
    EXPECT_EQ(LanguageFileNameFor(other), "English.ini") << other;
}

TEST(StartupUpdateNames, OnlyPlainFileNamesAreSafe) {
  for (const char* plain : {"stop.set", "A.AVB", ".hidden", "no extension", "a..TXT", "x..dll"})
    EXPECT_TRUE(IsBareFileName(plain)) << plain;
  for (const char* bad : {"", ".", "..", "..\\x.dll", "a\\b.txt", "a/b.txt", "C:x.dll",
                          "C:\\x.dll", "\\\\server\\share\\x.dll", "a:stream", "../x.dll"})
    EXPECT_FALSE(IsBareFileName(bad)) << bad;
  EXPECT_FALSE(IsBareFileName(std::string("a\0b", 3)));
}

// ---------------------------------------------------------------- welcome creation

class StartupSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    files_.AddDirectory("C:\\Korvane");
    system_.currentDirectory = "C:\\Korvane";
    system_.moduleFileName = "C:\\Korvane\\Korvane.exe";
    context_.registry.WriteRegString(RegRoot::CurrentUser, kShellFolders, "AppData",
                                     "C:\\Users\\me\\AppData\\Roaming");
  }

  std::optional<RegValue> Setting(const char* name) {
    RegValue value;
    if (!context_.registry.ReadRegValue(RegRoot::CurrentUser, kSettingsKey, name, value))
      return std::nullopt;
    return value;
  }
  void SetSetting(const char* name, const RegValue& value) {
    ASSERT_TRUE(context_.registry.WriteRegValue(RegRoot::CurrentUser, kSettingsKey, name, value));
  }
  std::optional<RegValue> CompatValue(const std::string& name) {
    RegValue value;
    if (!context_.registry.ReadRegValue(RegRoot::CurrentUser, kCompatLayersKey, name, value))
      return std::nullopt;
    return value;
  }
  std::string Content(const std::string& path) {
    std::string bytes;
    return files_.ReadAll(path, bytes) ? bytes : "<missing>";
  }
  void Start() { InitialiseFromWelcomeCreation(context_, [this] { ++pumps_; }); }
  // What an update run leaves: the files, and the list it checked with its signature.
  void Fetched(const std::vector<std::pair<std::string, std::string>>& wanted) {
    std::string list;
    for (const auto& [name, content] : wanted) {
      files_.AddFile(std::string(kUpdate) + name, content);
      list += test::SignedLine(name, content) + "\r\n";
    }
    files_.AddFile(std::string(kUpdate) + "updates.set", list);
    files_.AddFile(std::string(kUpdate) + "updates.sig", test::SignForMemory(system_, list));
  }

  MemoryRegistry registry_;
  MemoryFileSystem files_;
  MemorySystem system_;
  AppContext context_{registry_, files_, system_};
  int pumps_ = 0;
};

TEST_F(StartupSettings, FirstStartWritesTheDefaultsButNoUpdateValue) {
  Start();
  EXPECT_EQ(Setting("DisplayName"), MakeRegString("Korvane Demo"));
  EXPECT_EQ(Setting("Version"), MakeRegString("3.1"));
  EXPECT_EQ(Setting("Language"), MakeRegDword(1));
  EXPECT_EQ(Setting("ShowFeedBackWindow"), MakeRegDword(1));
  EXPECT_EQ(Setting("ShowTrenvikWindow"), MakeRegDword(1));
  EXPECT_EQ(Setting("ShowSubscribeWindow"), MakeRegDword(1));
  EXPECT_FALSE(Setting("Update").has_value());

  EXPECT_EQ(context_.languageId, 1);
  EXPECT_EQ(context_.languageFileName, "English.ini");
  EXPECT_TRUE(context_.showFeedBackWindow);
  EXPECT_TRUE(context_.showTrenvikWindow);
  EXPECT_TRUE(context_.showSubscribeWindow);
  EXPECT_EQ(context_.folders.program, kProgram);
  EXPECT_TRUE(files_.DirectoryExists(kUpdate));
  EXPECT_TRUE(files_.DirectoryExists(kBase));
  ASSERT_TRUE(context_.language);
  EXPECT_EQ(context_.language->Path(), "C:\\Korvane\\English.ini");
  EXPECT_EQ(pumps_, 0);
}

TEST_F(StartupSettings, TheSettingsKeyIsOpenedOnceForAllItsValues) {
  system_.osMajorVersion = 5;  // no compatibility write
  registry_.ResetStats();
  ComputeProgramFolders(context_);
  const std::size_t folderOpens = registry_.GetStats().opens;
  SetSetting("Update", MakeRegDword(0));
  registry_.ResetStats();
  Start();
  EXPECT_EQ(registry_.GetStats().opens, folderOpens + 1);
  EXPECT_EQ(Setting("ShowSubscribeWindow"), MakeRegDword(1));
}

TEST_F(StartupSettings, StoredValuesAreReadAndNotOverwritten) {
  SetSetting("DisplayName", MakeRegString("Old name"));
  SetSetting("Version", MakeRegString("2.0"));
  SetSetting("Language", MakeRegDword(2));
  SetSetting("ShowFeedBackWindow", MakeRegDword(0));
  SetSetting("ShowTrenvikWindow", MakeRegDword(7));  // any non-zero number is true
  SetSetting("ShowSubscribeWindow", MakeRegDword(0));
  files_.AddFile("C:\\Korvane\\German.ini", "[Welcome]\nTitle=Willkommen\n");

  Start();

  EXPECT_EQ(context_.languageId, 2);
  EXPECT_EQ(context_.languageFileName, "German.ini");
  EXPECT_EQ(ReadText(context_, "Welcome", "Title", "Welcome"), "Willkommen");
  EXPECT_FALSE(context_.showFeedBackWindow);
  EXPECT_TRUE(context_.showTrenvikWindow);
  EXPECT_FALSE(context_.showSubscribeWindow);

  // Name and version are rewritten at every start; the rest stays as stored.
  EXPECT_EQ(Setting("DisplayName"), MakeRegString("Korvane Demo"));
  EXPECT_EQ(Setting("Version"), MakeRegString("3.1"));
  EXPECT_EQ(Setting("Language"), MakeRegDword(2));
  EXPECT_EQ(Setting("ShowFeedBackWindow"), MakeRegDword(0));
  EXPECT_EQ(Setting("ShowTrenvikWindow"), MakeRegDword(7));
  EXPECT_EQ(Setting("ShowSubscribeWindow"), MakeRegDword(0));
}

TEST_F(StartupSettings, UnknownLanguageNumbersOpenEnglishButKeepTheirNumber) {
  for (std::int32_t number : {0, 9, -3}) {
    SetSetting("Language", MakeRegDword(static_cast<std::uint32_t>(number)));
    Start();
    EXPECT_EQ(context_.languageId, number);
    EXPECT_EQ(context_.languageFileName, "English.ini") << number;
    EXPECT_EQ(Setting("Language"), MakeRegDword(static_cast<std::uint32_t>(number)));
  }
}

TEST_F(StartupSettings, ValuesOfTheWrongTypeGiveTheDefaultAndAreLeftAlone) {
  // A number written as text, a boolean as a QWORD, a cut-short DWORD.
  SetSetting("Language", MakeRegString("2"));
  SetSetting("ShowFeedBackWindow", RegValue{regtype::Qword, {0, 0, 0, 0, 0, 0, 0, 0}});
  SetSetting("ShowSubscribeWindow", RegValue{regtype::Dword, {0, 0}});
  SetSetting("Update", MakeRegString("1"));
  files_.AddFile(std::string(kUpdate) + "A.AVB", "new");

  Start();

  EXPECT_EQ(context_.languageId, 1);
  EXPECT_EQ(context_.languageFileName, "English.ini");
  EXPECT_TRUE(context_.showFeedBackWindow);
  EXPECT_TRUE(context_.showSubscribeWindow);
  EXPECT_EQ(Setting("Language"), MakeRegString("2"));
  EXPECT_EQ(Setting("ShowFeedBackWindow"), (RegValue{regtype::Qword, {0, 0, 0, 0, 0, 0, 0, 0}}));
  EXPECT_EQ(Setting("ShowSubscribeWindow"), (RegValue{regtype::Dword, {0, 0}}));
  // An unreadable "Update" means nothing is waiting.
  EXPECT_EQ(Content(std::string(kUpdate) + "A.AVB"), "new");
  EXPECT_EQ(Setting("Update"), MakeRegString("1"));
}

TEST_F(StartupSettings, EveryRunValueIsResetEvenOnASecondCreation) {
  context_.languageId = 4;
  context_.showFeedBackWindow = false;
  context_.skipRequested = true;
  context_.results = {3, 4, 5, 6};
  context_.updateWorkList = {"stale"};
  Start();
  EXPECT_EQ(context_.languageId, 1);
  EXPECT_TRUE(context_.showFeedBackWindow);
  EXPECT_FALSE(context_.skipRequested);
  EXPECT_EQ(context_.results.FixedItems, 0);
  EXPECT_EQ(context_.results.CleanedFiles, 0);
  EXPECT_EQ(context_.results.CleanedBytes, 0);
  EXPECT_EQ(context_.results.MemoryReleasedPercent, 0);
  EXPECT_TRUE(context_.updateWorkList.empty());
}

TEST_F(StartupSettings, AnUnwritableSettingsKeyLeavesTheDefaults) {
  ASSERT_TRUE(registry_.Create(RegRoot::CurrentUser, "SOFTWARE\\Trenvik"));
  ASSERT_TRUE(registry_.SetWriteProtected(RegRoot::CurrentUser, "SOFTWARE\\Trenvik", true));
  files_.AddFile(std::string(kUpdate) + "A.AVB", "new");
  context_.languageId = 3;

  Start();

  EXPECT_FALSE(context_.registry.RegKeyExists(RegRoot::CurrentUser, kSettingsKey));
  EXPECT_EQ(context_.languageId, 1);
  EXPECT_EQ(context_.languageFileName, "English.ini");
  EXPECT_TRUE(context_.showFeedBackWindow && context_.showTrenvikWindow &&
              context_.showSubscribeWindow);
  ASSERT_TRUE(context_.language);
  EXPECT_EQ(ReadText(context_, "Welcome", "Title", "Welcome"), "Welcome");
  EXPECT_EQ(Content(std::string(kUpdate) + "A.AVB"), "new");  // no update applied
}

TEST_F(StartupSettings, AReadOnlySettingsKeyIsStillReadButNotWritten) {
  SetSetting("Language", MakeRegDword(5));
  SetSetting("ShowTrenvikWindow", MakeRegDword(0));
  ASSERT_TRUE(registry_.SetWriteProtected(RegRoot::CurrentUser, kSettingsKey, true));

  Start();

  EXPECT_EQ(context_.languageId, 5);
  EXPECT_EQ(context_.languageFileName, "Italian.ini");
  EXPECT_FALSE(context_.showTrenvikWindow);
  EXPECT_FALSE(Setting("DisplayName").has_value());
  EXPECT_FALSE(Setting("ShowFeedBackWindow").has_value());
}

// ---------------------------------------------------------------- compatibility flag

TEST_F(StartupSettings, CompatibilityLayersAreSetOnMajorVersionSixOnly) {
  system_.osMajorVersion = 6;
  Start();
  EXPECT_EQ(context_.osMajorVersion, 6);
  EXPECT_EQ(CompatValue("C:\\Korvane\\Korvane.exe"),
            MakeRegString("RUNASADMIN ELEVATECREATEPROCESS"));

  ASSERT_TRUE(context_.registry.DeleteRegKeyTree(RegRoot::CurrentUser, kCompatLayersKey));
  for (std::int32_t major : {5, 7, 10}) {
    system_.osMajorVersion = major;
    Start();
    EXPECT_EQ(context_.osMajorVersion, major);
    EXPECT_FALSE(context_.registry.RegKeyExists(RegRoot::CurrentUser, kCompatLayersKey)) << major;
  }
}

TEST_F(StartupSettings, AFailedVersionQueryMeansZeroAndNoCompatibilityValue) {
  system_.versionQueryFails = true;
  context_.osMajorVersion = 6;
  Start();
  EXPECT_EQ(context_.osMajorVersion, 0);
  EXPECT_FALSE(context_.registry.RegKeyExists(RegRoot::CurrentUser, kCompatLayersKey));
  // The rest of the start goes on.
  EXPECT_EQ(Setting("Language"), MakeRegDword(1));
}

TEST_F(StartupSettings, AnUnknownProgramPathNeverWritesTheUnnamedValue) {
  system_.moduleFileName.clear();
  Start();
  std::vector<std::string> names;
  EXPECT_EQ(context_.registry.ListValueNames(RegRoot::CurrentUser, kCompatLayersKey, names), 0);
}

// ---------------------------------------------------------------- pending updates

TEST_F(StartupSettings, WaitingUpdateFilesAreCopiedIntoPlaceAndRemoved) {
  SetSetting("Update", MakeRegDword(1));
  files_.AddFile(std::string(kBase) + "A.AVB", "old block list");
  Fetched({{"A.AVB", "avb"}, {"B.txt", "txt"}, {"StopAPI4.dll", "dll"}});
  files_.AddFile(std::string(kUpdate) + "C.DLL", "dll");
  files_.AddFile(std::string(kUpdate) + "D.BIN", "bin");

  Start();

  EXPECT_EQ(Content(std::string(kBase) + "A.AVB"), "avb");  // replaced
  EXPECT_EQ(Content(std::string(kBase) + "B.txt"), "txt");
  EXPECT_EQ(Content(std::string(kProgram) + "StopAPI4.dll"), "dll");
  EXPECT_FALSE(files_.FileExists(std::string(kBase) + "StopAPI4.dll"));
  // Nothing the signed list does not name is put anywhere.
  for (const char* name : {"C.DLL", "D.BIN", "updates.set", "updates.sig"}) {
    EXPECT_FALSE(files_.FileExists(std::string(kBase) + name)) << name;
    EXPECT_FALSE(files_.FileExists(std::string(kProgram) + name)) << name;
  }
  for (const char* name : {"A.AVB", "B.txt", "StopAPI4.dll", "C.DLL", "D.BIN", "updates.set", "updates.sig"})
    EXPECT_FALSE(files_.FileExists(std::string(kUpdate) + name)) << name;
  EXPECT_EQ(Setting("Update"), MakeRegDword(0));
  EXPECT_GE(pumps_, 7);  // the window lives on through every file
}

TEST_F(StartupSettings, OnlyFilesOfAListThatStillCarriesItsSignatureGoIntoPlace) {
  Start();
  SetSetting("Update", MakeRegDword(1));
  // Files without a list, as an earlier version or a planted file leaves them.
  files_.AddFile(std::string(kUpdate) + "StopAPI4.dll", "planted");
  files_.AddFile(std::string(kUpdate) + "A.AVB", "planted");
  ApplyPendingUpdates(context_, {});
  EXPECT_FALSE(files_.FileExists(std::string(kProgram) + "StopAPI4.dll"));
  EXPECT_FALSE(files_.FileExists(std::string(kBase) + "A.AVB"));
  EXPECT_FALSE(files_.FileExists(std::string(kUpdate) + "StopAPI4.dll"));
  EXPECT_EQ(Setting("Update"), MakeRegDword(0));

  // A file changed after the run checked it stays out; the others go in.
  SetSetting("Update", MakeRegDword(1));
  Fetched({{"StopAPI4.dll", "library"}, {"A.AVB", "avb"}});
  files_.AddFile(std::string(kUpdate) + "StopAPI4.dll", "LIBRARY");  // same size, other bytes
  ApplyPendingUpdates(context_, {});
  EXPECT_FALSE(files_.FileExists(std::string(kProgram) + "StopAPI4.dll"));
  EXPECT_EQ(Content(std::string(kBase) + "A.AVB"), "avb");

  // A list changed after it was signed: nothing at all.
  SetSetting("Update", MakeRegDword(1));
  Fetched({{"B.TXT", "txt"}});
  std::string list = Content(std::string(kUpdate) + "updates.set");
  files_.AddFile(std::string(kUpdate) + "updates.set", list + "\r\n");
  ApplyPendingUpdates(context_, {});
  EXPECT_FALSE(files_.FileExists(std::string(kBase) + "B.TXT"));
  EXPECT_FALSE(files_.FileExists(std::string(kUpdate) + "B.TXT"));
  EXPECT_EQ(Setting("Update"), MakeRegDword(0));
}

TEST_F(StartupSettings, TheProgramFolderIsTheExecutablesWhereverItIsStartedFrom) {
  // An elevated prompt starts in System32, with whatever library lies there.
  system_.currentDirectory = "C:\\Windows\\System32";
  files_.AddDirectory("C:\\Windows\\System32");
  Start();
  EXPECT_EQ(context_.folders.program, kProgram);
  EXPECT_EQ(context_.folders.update, kUpdate);
  EXPECT_FALSE(files_.DirectoryExists("C:\\Windows\\System32\\Update"));
  EXPECT_FALSE(files_.DirectoryExists("C:\\Windows\\System32\\Base"));
}

TEST_F(StartupSettings, NoUpdateValueOrZeroLeavesTheUpdateFolderAlone) {
  files_.AddFile(std::string(kUpdate) + "A.AVB", "avb");
  Start();
  EXPECT_EQ(Content(std::string(kUpdate) + "A.AVB"), "avb");
  EXPECT_FALSE(Setting("Update").has_value());

  SetSetting("Update", MakeRegDword(0));
  Start();
  EXPECT_EQ(Content(std::string(kUpdate) + "A.AVB"), "avb");
  EXPECT_FALSE(files_.FileExists(std::string(kBase) + "A.AVB"));
  EXPECT_EQ(pumps_, 0);
}

TEST_F(StartupSettings, AnEmptyUpdateFolderStillClearsTheUpdateValue) {
  SetSetting("Update", MakeRegDword(1));
  Start();
  EXPECT_EQ(Setting("Update"), MakeRegDword(0));
  EXPECT_EQ(pumps_, 2);  // "." and ".."
}

TEST_F(StartupSettings, AMissingUpdateFolderKeepsTheUpdateValue) {
  Start();
  ASSERT_TRUE(files_.RemoveEmptyDirectory(kUpdate));
  SetSetting("Update", MakeRegDword(1));
  int pumps = 0;
  ApplyPendingUpdates(context_, [&] { ++pumps; });
  EXPECT_EQ(Setting("Update"), MakeRegDword(1));
  EXPECT_EQ(pumps, 0);
}

TEST_F(StartupSettings, AnUpdateFolderThatFellBackToTheProgramFolderIsNotEmptied) {
  // A file where the Update folder belongs: the folder cannot be made, and the
  // Program folder stands in for it.
  files_.AddFile("C:\\Korvane\\Update", "in the way");
  files_.AddFile("C:\\Korvane\\English.ini", "[Welcome]\nTitle=Hello\n");
  files_.AddFile("C:\\Korvane\\Korvane.exe", "MZ");
  SetSetting("Update", MakeRegDword(1));

  Start();

  ASSERT_EQ(context_.folders.update, kProgram);
  EXPECT_EQ(Content("C:\\Korvane\\English.ini"), "[Welcome]\nTitle=Hello\n");
  EXPECT_EQ(Content("C:\\Korvane\\Korvane.exe"), "MZ");
  EXPECT_EQ(Setting("Update"), MakeRegDword(1));
}

TEST_F(StartupSettings, FoldersAreLeftAloneAndEveryFileIsRemoved) {
  Start();
  files_.AddFile(std::string(kUpdate) + "Sub\\inner.dll", "inner");
  Fetched({{"a.b.TXT", "odd"}});
  files_.AddFile(std::string(kUpdate) + "stop.set", "set");
  SetSetting("Update", MakeRegDword(1));

  int pumps = 0;
  ApplyPendingUpdates(context_, [&] { ++pumps; });

  EXPECT_GE(pumps, 5);  // ".", "..", the folder and the files
  EXPECT_EQ(Content(std::string(kUpdate) + "Sub\\inner.dll"), "inner");
  EXPECT_FALSE(files_.FileExists(std::string(kProgram) + "inner.dll"));
  // Dots inside a plain name reach nowhere: copied like any other.
  EXPECT_EQ(Content(std::string(kBase) + "a.b.TXT"), "odd");
  EXPECT_FALSE(files_.FileExists(std::string(kUpdate) + "a.b.TXT"));
  // An extension not copied is still removed.
  EXPECT_FALSE(files_.FileExists(std::string(kUpdate) + "stop.set"));
  EXPECT_EQ(Setting("Update"), MakeRegDword(0));
}

TEST_F(StartupSettings, AFailedCopyDoesNotStopTheRest) {
  Start();
  files_.AddDirectory(std::string(kBase) + "A.AVB");  // a folder where the copy goes
  Fetched({{"A.AVB", "avb"}, {"B.TXT", "txt"}});
  SetSetting("Update", MakeRegDword(1));

  ApplyPendingUpdates(context_, {});  // no message pump: must not be called

  EXPECT_TRUE(files_.DirectoryExists(std::string(kBase) + "A.AVB"));
  EXPECT_FALSE(files_.FileExists(std::string(kUpdate) + "A.AVB"));
  EXPECT_EQ(Content(std::string(kBase) + "B.TXT"), "txt");
  EXPECT_FALSE(files_.FileExists(std::string(kUpdate) + "B.TXT"));
  EXPECT_EQ(Setting("Update"), MakeRegDword(0));
}

TEST_F(StartupSettings, ExtensionsMatchWithoutCaseFromTheLastDot) {
  Start();
  Fetched({{"rules.v2.Avb", "a"}, {"stopapi4.DLL", "d"}});
  files_.AddFile(std::string(kUpdate) + "notes.txt.bak", "b");
  files_.AddFile(std::string(kUpdate) + "AVB", "c");  // no dot: no extension
  SetSetting("Update", MakeRegDword(1));

  ApplyPendingUpdates(context_, [] {});

  EXPECT_EQ(Content(std::string(kBase) + "rules.v2.Avb"), "a");
  EXPECT_FALSE(files_.FileExists(std::string(kBase) + "notes.txt.bak"));
  EXPECT_FALSE(files_.FileExists(std::string(kBase) + "AVB"));
  EXPECT_EQ(Content(std::string(kProgram) + "StopAPI4.dll"), "d");
  FindEntry entry;
  auto search = files_.FindFirst(std::string(kUpdate) + "*.*", entry);
  ASSERT_TRUE(search);
  std::vector<std::string> left;
  do left.push_back(entry.name);
  while (search->Next(entry));
  EXPECT_EQ(left, (std::vector<std::string>{".", ".."}));
}

}  // namespace
}  // namespace korvane
