// The cleaner's walks and Clean against the memory adapters.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "cleaner/cleaner_engine.h"
#include "core/context.h"
#include "core/registry.h"
#include "core/text.h"
#include "platform/memory/memory_file_system.h"
#include "support/memory_regedit_launcher.h"
#include "platform/memory/memory_registry.h"
#include "platform/memory/memory_system.h"

namespace korvane {
namespace {

constexpr RegRoot HKCU = RegRoot::CurrentUser;
constexpr RegRoot HKLM = RegRoot::LocalMachine;
constexpr const char* kCache = "C:\\USERS\\ANN\\TEMPORARY INTERNET FILES\\";

// Records what the page would show; Stop can be pressed at a chosen pump.
struct Recorder : CleanerProgress {
  CleanerState* state = nullptr;
  int pumps = 0;
  int stopAtPump = -1;
  std::vector<std::int32_t> fileCounts, valueCounts;
  std::vector<std::string> lines;
  std::function<void()> onPump;
  void ShowFileCount(std::int32_t n) override { fileCounts.push_back(n); }
  void ShowValueCount(std::int32_t n) override { valueCounts.push_back(n); }
  void SetProgressLine(std::string_view text) override { lines.emplace_back(text); }
  void ProcessMessages() override {
    if (++pumps == stopAtPump) state->ScanRunning = false;
    if (onPump) onPump();
  }
};

class CleanerEngineTest : public ::testing::Test {
 protected:
  CleanerEngineTest() : context_(registry_, files_, system_) {
    context_.folders.windows = "C:\\WINDOWS\\";
    context_.folders.system = "C:\\WINDOWS\\SYSTEM32\\";
    context_.folders.undo = "C:\\Users\\Ann\\AppData\\Roaming\\Undo";
    files_.CreateDirectories(context_.folders.undo);
    progress_.state = &state_;
  }

  void Str(RegRoot root, const std::string& key, const std::string& name, const std::string& text,
           std::uint32_t type = regtype::Sz) {
    ASSERT_TRUE(context_.registry.WriteRegValue(root, key, name, MakeRegString(text, type)));
  }
  void Scan(const std::string& cache = kCache) { RunCleanerScan(context_, state_, progress_, cache); }
  std::vector<std::string> Entries() const {
    std::vector<std::string> out;
    for (const TempValue& value : state_.TempValueList) out.push_back(value.Entry());
    return out;
  }
  // The listed value names, sorted: value order is the platform's.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const TempValue& value : state_.TempValueList) out.push_back(value.value);
    std::sort(out.begin(), out.end());
    return out;
  }
  RegValue Value(RegRoot root, const std::string& key, const std::string& name) {
    RegValue value;
    context_.registry.ReadRegValue(root, key, name, value);
    return value;
  }

  MemoryRegistry registry_;
  MemoryFileSystem files_;
  MemorySystem system_;
  AppContext context_;
  CleanerState state_;
  Recorder progress_;
};

TEST(CleanerTexts, SizeTextAndCandidateRules) {
  EXPECT_EQ(SizeText(0), " (0 Kb)");
  EXPECT_EQ(SizeText(1048575), " (1023 Kb)");
  EXPECT_EQ(SizeText(1048576), " (1 Mb)");
  EXPECT_EQ(SizeText(3000000), " (2 Mb)");
  EXPECT_EQ(SizeText(5LL << 30), " (5120 Mb)");  // past 2 GiB, no wrap

  EXPECT_TRUE(HistoryCandidate("C:\\a.b"));
  EXPECT_FALSE(HistoryCandidate("C:\\."));  // four characters
  for (const char* text : {"C:\\PROGRA~1\\x.exe", "%APPDATA%\\x.txt", "C:\\x.dll,1",
                           "\"C:\\x.exe\"", "http://host/page.html", "C:\\folder\\noextension"})
    EXPECT_FALSE(HistoryCandidate(text)) << text;
}

TEST_F(CleanerEngineTest, CacheWalkListsFilesBelowTemporaryOnlyAndSkipsTheIndexFiles) {
  const std::string cache = kCache;
  files_.AddFile(cache + "a.gif", std::string(1000, 'a'), fileattr::Hidden | fileattr::System);
  files_.AddFile(cache + "Desktop.ini", "x");
  files_.AddFile(cache + "Content.IE5\\X1\\index.DAT", "x");
  files_.AddFile(cache + "Content.IE5\\X1\\INDEX.DAT.BAK", std::string(24, 'b'));
  files_.AddFile(cache + "Content.IE5\\X1\\deep\\desktop.INI", "x");
  files_.AddSizedFile(cache + "Content.IE5\\big.bin", 3ULL << 30);
  // A junction inside the cache that leads elsewhere is not entered.
  files_.AddFile("C:\\Users\\Ann\\Documents\\Temporary\\letter.doc", "keep");
  files_.AddDirectoryLink(cache + "Escape", "C:\\Users\\Ann\\Documents\\Temporary");
  Scan();
  EXPECT_EQ(state_.TempFileList,
            (std::vector<std::string>{cache + "a.gif", cache + "Content.IE5\\big.bin",
                                      cache + "Content.IE5\\X1\\INDEX.DAT.BAK"}));
  EXPECT_EQ(state_.TempFileCount, 3);
  EXPECT_EQ(state_.TempFileBytes, (3LL << 30) + 1024);
  EXPECT_EQ(progress_.fileCounts, (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(progress_.lines.front(), cache);
  EXPECT_TRUE(state_.ScanDone);
  EXPECT_FALSE(state_.ScanRunning);

  // The rule holds at every level: without "TEMPORARY" in the path, nothing.
  files_.AddFile("C:\\Users\\Ann\\INetCache\\Temporary\\x.gif", "x");
  Scan("C:\\USERS\\ANN\\INETCACHE\\");
  EXPECT_TRUE(state_.TempFileList.empty());
  Scan("C:\\MISSING\\TEMPORARY\\");
  EXPECT_EQ(state_.Total(), 0);
}

TEST_F(CleanerEngineTest, HistoryWalkListsOnlyValuesPointingAtWhatIsGone) {
  const std::string app = "Software\\Vendor\\App\\Recent";
  files_.AddFile("C:\\Docs\\here.doc", "x");
  files_.AddFile("C:\\App\\App.exe", "x");
  files_.AddDirectory("C:\\Docs\\Folder.d");
  files_.AddDirectory("A:\\Disk");  // a drive A: that answers
  Str(HKCU, app, "File1", "C:\\Old\\report.doc");
  Str(HKCU, app, "File2", "C:\\Docs\\here.doc");
  Str(HKCU, app, "Dir", "C:\\Docs\\Folder.d");
  Str(HKCU, app, "Cmd", "C:\\App\\App.exe /min");
  Str(HKCU, app, "GoneCmd", "C:\\Gone\\Tool.exe /min", regtype::ExpandSz);
  Str(HKCU, app, "Floppy", "A:\\SETUP.EXE");
  Str(HKCU, app, "LowerA", "a:\\setup.exe");  // tested like any other path
  Str(HKCU, app, "Share", "\\\\server\\share\\x.doc:");
  Str(HKCU, app, "OtherDrive", "Q:\\Music\\song.mp3");  // drive not there: cannot tell
  Str(HKCU, app, "", "C:\\Old\\default.txt");
  Str(HKCU, app, "Dir\\Name", "C:\\Old\\slash.txt");
  ASSERT_TRUE(context_.registry.WriteRegValue(HKCU, app, "Bin", MakeRegDword(1)));
  Str(HKCU, app, "Multi", "C:\\Old\\m.txt", regtype::MultiSz);
  Str(HKCU, "Software\\Microsoft\\Office", "F", "C:\\Old\\skip.doc");
  Str(HKCU, "Software\\Vendor\\MyClasses", "F", "C:\\Old\\skip.doc");
  Str(HKLM, "Software\\Classes\\x", "F", "C:\\Old\\skip.doc");
  Str(HKLM, "Software\\Tool", "Last", "C:\\Old\\machine.log");
  Scan();
  const std::string key = "\\Software\\Vendor\\App\\Recent\\";
  std::vector<std::string> entries = Entries();
  std::sort(entries.begin(), entries.end());  // value order is the platform's
  EXPECT_EQ(entries, (std::vector<std::string>{
                         "[HKCU]" + key, "[HKCU]" + key + "Dir\\Name", "[HKCU]" + key + "File1",
                         "[HKCU]" + key + "Floppy", "[HKCU]" + key + "GoneCmd",
                         "[HKCU]" + key + "LowerA", "[HKLM]\\Software\\Tool\\Last"}));
  for (const TempValue& value : state_.TempValueList)
    if (value.value == "Dir\\Name") {
      EXPECT_EQ(value.key, key);
    }
  EXPECT_EQ(progress_.valueCounts.back(), 7);
  EXPECT_EQ(state_.TempValueCount, 7);
}

TEST_F(CleanerEngineTest, StopEndsEveryLevelAndSkipsTheMachineWalk) {
  for (int i = 0; i < 5; ++i)
    files_.AddFile(std::string(kCache) + "a\\b\\c\\f" + std::to_string(i) + ".tmp", "x");
  Str(HKCU, "Software\\V\\A", "F", "C:\\Old\\a.doc");
  Str(HKLM, "Software\\V\\B", "F", "C:\\Old\\b.doc");
  // Stop once the HKCU walk has listed its value.
  progress_.onPump = [this] {
    if (state_.TempValueCount == 1) state_.ScanRunning = false;
  };
  Scan();
  EXPECT_EQ(Entries(), std::vector<std::string>{"[HKCU]\\Software\\V\\A\\F"});
  EXPECT_EQ(state_.TempFileCount, 5);

  // Stop in the middle of the deep folder: what was found stays listed.
  progress_.onPump = nullptr;
  progress_.pumps = 0;
  progress_.stopAtPump = 16;
  Scan();
  EXPECT_GT(state_.TempFileCount, 0);
  EXPECT_LT(state_.TempFileCount, 5);
  EXPECT_EQ(static_cast<std::int32_t>(state_.TempFileList.size()), state_.TempFileCount);
  EXPECT_TRUE(state_.TempValueList.empty());
  EXPECT_TRUE(state_.ScanDone);
}

TEST_F(CleanerEngineTest, CleanRemovesWhatWasListedAfterSavingTheValuesAndSkipsTheRest) {
  const std::string cache = kCache;
  files_.AddFile(cache + "one.gif", std::string(2048, '1'));
  files_.AddFile(cache + "sub\\two.gif", std::string(1024, '2'));
  files_.AddFile(cache + "busy.dat", "x");
  files_.AddFile(cache + "vanish.gif", "x");
  files_.AddFile(cache + "moved\\inside.gif", "x");
  const std::string key = "Software\\Vendor\\App\\Recent";
  Str(HKCU, key, "Dir\\Name", "C:\\Old\\slash.txt");
  Str(HKCU, key, "Dir", "C:\\Old\\other.txt");
  Str(HKCU, key, "Changed", "C:\\Old\\changed.txt");
  Scan();
  ASSERT_EQ(state_.TempFileCount, 5);
  ASSERT_EQ(state_.TempValueCount, 3);

  files_.HoldOpen(cache + "busy.dat");
  files_.RemoveFile(cache + "vanish.gif");
  // The folder became a junction to somewhere else after the scan.
  files_.RemoveFile(cache + "moved\\inside.gif");
  files_.RemoveEmptyDirectory(cache + "moved");
  files_.AddFile("C:\\Elsewhere\\inside.gif", "keep");
  files_.AddDirectoryLink(cache + "moved", "C:\\Elsewhere");
  Str(HKCU, key, "Changed", "C:\\Now\\fine.txt");
  Str(HKCU, key, "Dir", "unrelated");  // changed after the scan: left alone
  Str(HKCU, key + "\\Dir", "Name", "C:\\Old\\keep.txt");

  const std::vector<std::string> listed = state_.TempFileList;
  const std::vector<TempValue> listedValues = state_.TempValueList;
  const CleanResult result = CleanTemporaryItems(context_, state_);
  ASSERT_EQ(result.status, CleanResult::Status::Cleaned);
  // Each listed item's outcome sits beside it.
  ASSERT_EQ(result.fileOutcomes.size(), listed.size());
  std::map<std::string, CleanOutcome> outcomes;
  for (std::size_t i = 0; i < listed.size(); ++i) outcomes[listed[i]] = result.fileOutcomes[i];
  for (std::size_t i = 0; i < listedValues.size(); ++i)
    outcomes[listedValues[i].value] = result.valueOutcomes.at(i);
  EXPECT_EQ(outcomes, (std::map<std::string, CleanOutcome>{
                          {cache + "one.gif", CleanOutcome::Removed},
                          {cache + "sub\\two.gif", CleanOutcome::Removed},
                          {cache + "busy.dat", CleanOutcome::InUse},
                          {cache + "vanish.gif", CleanOutcome::Gone},
                          {cache + "moved\\inside.gif", CleanOutcome::Outside},
                          {"Dir\\Name", CleanOutcome::Removed},
                          {"Dir", CleanOutcome::Changed},
                          {"Changed", CleanOutcome::Changed}}));
  EXPECT_EQ(result.filesRemoved, 2);
  EXPECT_EQ(result.bytesRemoved, 3072);
  EXPECT_EQ(result.filesInUse, 1);
  EXPECT_EQ(result.filesGone, 1);
  EXPECT_EQ(result.filesOutside, 1);
  EXPECT_EQ(result.valuesRemoved, 1);
  EXPECT_EQ(result.valuesGone, 2);
  EXPECT_FALSE(files_.FileExists(cache + "one.gif"));
  EXPECT_TRUE(files_.FileExists("C:\\Elsewhere\\inside.gif"));
  EXPECT_EQ(state_.TempFileList,
            (std::vector<std::string>{cache + "busy.dat", cache + "moved\\inside.gif"}));
  EXPECT_EQ(state_.TempFileCount, 2);
  EXPECT_TRUE(state_.TempValueList.empty());
  // The value whose name holds a backslash went, not the one in the subkey "Dir".
  RegValue value;
  EXPECT_FALSE(context_.registry.ReadRegValue(HKCU, key, "Dir\\Name", value));
  EXPECT_EQ(context_.registry.ReadRegStringAsStored(HKCU, key + "\\Dir", "Name"), "C:\\Old\\keep.txt");
  EXPECT_EQ(context_.results.CleanedFiles, 2);
  EXPECT_EQ(context_.results.CleanedBytes, 3072);
  EXPECT_EQ(CleanResultLine(context_, result),
            "Removed: 2 files (3 Kb), 1 registry values; skipped: 1 files in use, 1 files already "
            "gone, 1 files outside the cache, 2 values changed since the scan.");

  // The undo file brings the value back as it was.
  MemoryRegeditLauncher regedit(files_, system_, registry_);
  regedit.RunAndWait("regedit.exe", "/s \"" + result.undoPath + "\"");
  EXPECT_EQ(context_.registry.ReadRegStringAsStored(HKCU, key, "Dir\\Name"), "C:\\Old\\slash.txt");
}

TEST_F(CleanerEngineTest, CleanIsRefusedWhileScanningAndChangesNothingWithoutItsUndoFile) {
  files_.AddFile(std::string(kCache) + "one.gif", "1");
  Str(HKCU, "Software\\V", "F", "C:\\Old\\a.doc");
  // Clean pressed during the scan's own pump works from half-built lists: refused.
  CleanResult during;
  progress_.onPump = [&] {
    if (state_.ScanRunning && state_.TempFileCount == 1) during = CleanTemporaryItems(context_, state_);
  };
  Scan();
  EXPECT_EQ(during.status, CleanResult::Status::Busy);
  ASSERT_EQ(state_.Total(), 2);

  // The undo file cannot be written, or reads back short or with one byte changed.
  using Stored = MemoryFileSystem::StoredBytes;
  for (const Stored stored : {Stored::AsWritten, Stored::Truncated, Stored::OneByteChanged}) {
    SCOPED_TRACE(static_cast<int>(stored));
    files_.SetReadOnly(stored == Stored::AsWritten);
    files_.SetStoredBytes(stored);
    const CleanResult result = CleanTemporaryItems(context_, state_);
    files_.SetReadOnly(false);
    files_.SetStoredBytes(Stored::AsWritten);
    EXPECT_EQ(result.status, CleanResult::Status::NotSaved);
    EXPECT_TRUE(files_.FileExists(std::string(kCache) + "one.gif"));
    EXPECT_EQ(context_.registry.ReadRegStringAsStored(HKCU, "Software\\V", "F"), "C:\\Old\\a.doc");
    EXPECT_EQ(state_.Total(), 2);
    EXPECT_EQ(context_.results.CleanedFiles, 0);
    FindEntry entry;
    EXPECT_EQ(files_.FindFirst(context_.folders.undo + "\\*.reg", entry), nullptr);
  }
}

// Each healthy shape below would be taken for a stale path by a looser rule; the
// key marks them all as history, so only the shape of the text decides.
TEST_F(CleanerEngineTest, OnlyATextNamingOnePathIsTestedAndOnlyAColonBackslashIsDriveA) {
  const std::string key = "Software\\Vendor\\App\\Recent";
  files_.AddFile("C:\\Docs\\secret.doc", "x");
  files_.RefuseAccess("C:\\Docs\\secret.doc");
  const std::map<std::string, std::string> healthy = {
      {"Filter", "C:\\Gone\\*.txt"},
      {"Pattern", "C:\\Gone\\report?.doc"},
      {"List", "C:\\Gone\\a.txt;b.txt"},
      {"Pipe", "C:\\Gone\\a.txt|b.txt"},
      {"Lines", "C:\\Gone\\a.txt\r\nC:\\Gone\\b.txt"},
      {"Tab", "C:\\Gone\\a\tb.txt"},
      {"Stream", "C:\\Gone\\a.txt:stream"},
      {"Note", "Archive: C:\\Gone\\a.txt"},
      {"DriveRelative", "A:setup\\x.exe"},
      {"Refused", "C:\\Docs\\secret.doc"},
  };
  for (const auto& [name, text] : healthy) Str(HKCU, key, name, text);
  Str(HKCU, key, "Floppy", "A:\\SETUP.EXE");  // no drive A here: listed without asking it
  Str(HKCU, key, "Stale", "C:\\Gone\\report.doc");
  Scan();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Floppy", "Stale"}));
}

TEST_F(CleanerEngineTest, HistoryIsListedBesideItsFolderConfigurationOnlyWithItsFolderGone) {
  files_.AddFile("C:\\Docs\\here.doc", "x");
  files_.AddFile("C:\\Tools\\run.ps1", "x");
  files_.AddDirectory("C:\\Program Files");
  const std::string settings = "Software\\Vendor\\App\\Settings";
  Str(HKCU, settings, "LogFile", "C:\\Docs\\app.log");            // not written yet
  Str(HKCU, settings, "Script", "C:\\Tools\\gone.ps1 -Out \\x");   // its folder stands
  Str(HKCU, settings, "Letter", "C:\\Docs\\b.doc");                 // a letter, but no MRUList
  Str(HKCU, settings, "Output", "C:\\Gone\\out.txt");               // the folder went too
  Str(HKCU, settings, "Old App", "C:\\Program Files\\Old App\\x.txt");
  Str(HKCU, settings, "LastExport", "C:\\Docs\\export.pdf");
  Str(HKCU, settings, "File1", "C:\\Docs\\one.doc");
  Str(HKCU, settings, "url5", "C:\\Docs\\five.htm");
  Str(HKCU, "Software\\Vendor\\Elastic", "Model", "C:\\Docs\\m.obj");
  Str(HKCU, "Software\\Vendor\\Recent Files", "Doc", "C:\\Docs\\r.doc");
  Str(HKCU, "Software\\Vendor\\OpenMRU", "MRUList", "ba");
  Str(HKCU, "Software\\Vendor\\OpenMRU", "a", "C:\\Docs\\a.doc");
  Str(HKCU, "Software\\Vendor\\OpenMRU", "b", "C:\\Docs\\here.doc");
  Str(HKCU, "Software\\Vendor\\Listed", "MRUList", "a");
  Str(HKCU, "Software\\Vendor\\Listed", "Letter", "C:\\Docs\\l.doc");
  Scan();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Doc", "File1", "LastExport", "Old App", "Output",
                                               "a", "url5"}));
}

TEST_F(CleanerEngineTest, AProgramWithItsArgumentsOrThroughSysnativeIsFound) {
  const std::string key = "Software\\Vendor\\App\\Recent";
  for (const char* name : {"run.ps1", "tool.py", "s.vbs", "m.msc", "app.jar", "t.com"}) {
    files_.AddFile(std::string("C:\\Tools\\") + name, "x");
    Str(HKCU, key, name, std::string("C:\\Tools\\") + name + " /quiet -x");
  }
  files_.AddFile("C:\\WINDOWS\\SYSTEM32\\native.exe", "x");
  Str(HKCU, key, "Native", "C:\\Windows\\Sysnative\\native.exe");
  Str(HKCU, key, "Gone", "C:\\Tools\\gone.ps1 /quiet");
  Scan();
  EXPECT_EQ(Names(), std::vector<std::string>{"Gone"});
}

TEST_F(CleanerEngineTest, CleanKeepsRecentFileListsWholeAndTheUndoFileRestoresThem) {
  files_.AddFile("C:\\Docs\\here.doc", "x");
  const std::string letters = "Software\\Vendor\\Editor\\OpenMRU";
  Str(HKCU, letters, "MRUList", "cab");
  Str(HKCU, letters, "a", "C:\\Docs\\here.doc");
  Str(HKCU, letters, "b", "C:\\Docs\\gone.doc");
  Str(HKCU, letters, "c", "C:\\Gone\\x.doc");
  const std::string numbers = "Software\\Vendor\\Viewer\\Recent";
  const auto order = [](std::vector<std::uint8_t> bytes) { return RegValue{regtype::Binary, bytes}; };
  const RegValue before = order({2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff});
  ASSERT_TRUE(context_.registry.WriteRegValue(HKCU, numbers, "MRUListEx", before));
  Str(HKCU, numbers, "0", "C:\\Docs\\here.doc");
  Str(HKCU, numbers, "1", "C:\\Gone\\y.doc");
  Str(HKCU, numbers, "2", "C:\\Gone\\z.doc");
  Scan();
  ASSERT_EQ(Names(), (std::vector<std::string>{"1", "2", "b", "c"}));
  const CleanResult result = CleanTemporaryItems(context_, state_);
  ASSERT_EQ(result.valuesRemoved, 4);
  EXPECT_EQ(context_.registry.ReadRegStringAsStored(HKCU, letters, "MRUList"), "a");
  EXPECT_EQ(Value(HKCU, numbers, "MRUListEx"), order({0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}));

  MemoryRegeditLauncher regedit(files_, system_, registry_);
  regedit.RunAndWait("regedit.exe", "/s \"" + result.undoPath + "\"");
  EXPECT_EQ(context_.registry.ReadRegStringAsStored(HKCU, letters, "MRUList"), "cab");
  EXPECT_EQ(context_.registry.ReadRegStringAsStored(HKCU, letters, "b"), "C:\\Docs\\gone.doc");
  EXPECT_EQ(Value(HKCU, numbers, "MRUListEx"), before);
  EXPECT_EQ(context_.registry.ReadRegStringAsStored(HKCU, numbers, "2"), "C:\\Gone\\z.doc");
}

TEST_F(CleanerEngineTest, OnlyABrowserCacheOnALocalFixedDriveReachedWithoutLinksIsWalked) {
  files_.AddFile("C:\\Users\\Ann\\Documents\\Temporary Projects\\mine.doc", "x");
  files_.AddFile("E:\\Temporary Internet Files\\mine.doc", "x");
  files_.SetDriveKind('E', DriveKind::Removable);
  files_.AddFile("C:\\Elsewhere\\Temporary Internet Files\\mine.doc", "x");
  files_.AddDirectoryLink("C:\\Link", "C:\\Elsewhere");
  for (const char* folder : {"C:\\Users\\Ann\\Documents\\Temporary Projects\\",
                             "C:\\Elsewhere\\Temporary Internet Files\\..\\..\\Users\\Ann\\Documents\\",
                             "E:\\Temporary Internet Files\\", "C:\\Link\\Temporary Internet Files\\",
                             "\\\\server\\share\\Temporary Internet Files\\", "Temporary Internet Files\\"}) {
    Scan(folder);
    EXPECT_TRUE(state_.TempFileList.empty()) << folder;
  }
  // The folder the cache falls back to is one.
  files_.AddFile("C:\\Users\\Ann\\Cache\\Content.IE5\\X1\\a.gif", "x");
  Scan("C:\\Users\\Ann\\Cache\\Content.IE5\\");
  EXPECT_EQ(state_.TempFileCount, 1);

  // Checked again at Clean: a cache no longer on a fixed drive keeps its files.
  files_.SetDriveKind('C', DriveKind::Remote);
  const CleanResult result = CleanTemporaryItems(context_, state_);
  EXPECT_EQ(result.filesOutside, 1);
  EXPECT_TRUE(files_.FileExists("C:\\Users\\Ann\\Cache\\Content.IE5\\X1\\a.gif"));
}

TEST_F(CleanerEngineTest, CleanTestsAgainThatWhatAValueNamesIsStillGone) {
  Str(HKCU, "Software\\Vendor\\Recent", "File1", "C:\\Old\\back.doc");
  Str(HKCU, "Software\\Vendor\\Settings", "Output", "C:\\Out\\result.txt");
  Str(HKCU, "Software\\Vendor\\Recent", "File2", "C:\\Old\\gone.doc");
  Scan();
  ASSERT_EQ(Names(), (std::vector<std::string>{"File1", "File2", "Output"}));
  files_.AddFile("C:\\Old\\back.doc", "x");  // the file came back
  files_.AddDirectory("C:\\Out");            // the configured folder came back
  const CleanResult result = CleanTemporaryItems(context_, state_);
  EXPECT_EQ(result.valuesRemoved, 1);
  EXPECT_EQ(result.valuesGone, 2);
  EXPECT_EQ(context_.registry.ReadRegStringAsStored(HKCU, "Software\\Vendor\\Recent", "File1"),
            "C:\\Old\\back.doc");
  EXPECT_EQ(context_.registry.ReadRegStringAsStored(HKCU, "Software\\Vendor\\Settings", "Output"),
            "C:\\Out\\result.txt");
}

TEST_F(CleanerEngineTest, CountsTellWhatHappenedToEachItem) {
  const std::string cache = kCache;
  files_.AddFile(cache + "twice.gif", std::string(1000, 't'));
  files_.AddFile(cache + "locked.gif", "x", fileattr::ReadOnly);
  files_.AddFile(cache + "unlisted\\kept.gif", "x");
  Str(HKLM, "Software\\Vendor\\Recent", "File1", "C:\\Old\\machine.doc");
  Scan();
  ASSERT_EQ(state_.TempFileCount, 3);
  ASSERT_TRUE(registry_.SetWriteProtected(HKLM, "Software\\Vendor\\Recent", true));
  // Listed twice, in two cases: one file, counted once.
  state_.TempFileList.push_back(AsciiUpper(cache + "twice.gif"));
  state_.tempFileSizes.push_back(1000);
  // The folder can no longer be listed, but its file is there: not "already gone".
  files_.FailListingAfter(cache + "unlisted", 0);
  const CleanResult result = CleanTemporaryItems(context_, state_);
  EXPECT_EQ(result.filesRemoved, 1);
  EXPECT_EQ(result.bytesRemoved, 1000);
  EXPECT_EQ(result.filesGone, 0);
  EXPECT_EQ(result.filesReadOnly, 1);
  EXPECT_EQ(result.filesInUse, 1);
  EXPECT_EQ(result.valuesRefused, 1);
  EXPECT_EQ(result.valuesNotSaved, 0);
  EXPECT_EQ(CleanResultLine(context_, result),
            "Removed: 1 files (0 Kb), 0 registry values; skipped: 1 files in use, 1 read-only "
            "files, 1 values the registry kept.");
}

}  // namespace
}  // namespace korvane
