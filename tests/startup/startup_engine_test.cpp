// The startup engine against the memory adapters and a classification library
// made in the test: sources, classes, file location and removal with its undo.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/registry.h"
#include "platform/memory/memory_file_system.h"
#include "support/memory_regedit_launcher.h"
#include "platform/memory/memory_registry.h"
#include "platform/memory/memory_shell.h"
#include "platform/memory/memory_system.h"
#include "startup/startup_engine.h"

namespace korvane {
namespace {

constexpr RegRoot HKCU = RegRoot::CurrentUser;
constexpr RegRoot HKLM = RegRoot::LocalMachine;
constexpr const char* kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kRunOnce = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr const char* kRun32 = "Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kMsConfig = "SOFTWARE\\Microsoft\\Shared Tools\\MSConfig\\startupreg";
constexpr const char* kUserStartup = "C:\\Users\\Ann\\Start Menu\\Startup";
constexpr const char* kCommonStartup = "C:\\ProgramData\\Start Menu\\Startup";

// A classification library: verdicts by upper-case path, one finding per scan.
struct FakeLibrary {
  struct Verdict {
    std::int32_t kind;
    std::string name;
  };
  std::map<std::string, Verdict> verdicts;
  std::vector<std::string> scanned, calls;
  int reported = 0;
  int findingsPerScan = 1;
  // Set: a scan lasts until the window has been pumped meanwhile (or 5 s).
  bool waitForPump = false;
  std::atomic<bool> pumped{false};
  bool pumpedDuringScan = false;
};
FakeLibrary* g_library = nullptr;

struct Finding {
  StopApiObject object;
  FakeLibrary::Verdict verdict;
};

std::int32_t KORVANE_STDCALL FindingKind(StopApiObject* self) {
  return reinterpret_cast<Finding*>(self)->verdict.kind;
}
const char* KORVANE_STDCALL FindingName(StopApiObject* self) {
  return reinterpret_cast<Finding*>(self)->verdict.name.c_str();
}
const void* kFindingTable[11] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr,
                                 reinterpret_cast<const void*>(&FindingKind),
                                 reinterpret_cast<const void*>(&FindingName)};

unsigned long KORVANE_STDCALL Count(StopApiObject*) { return 1; }
long KORVANE_STDCALL Query(StopApiObject*, const void*, void**) { return -1; }
void KORVANE_STDCALL LoadSet(StopApiObject*, const char* name) {
  g_library->calls.push_back(std::string("set ") + name);
}
void KORVANE_STDCALL Start7(StopApiObject*) { g_library->calls.push_back("7"); }
void KORVANE_STDCALL Start9(StopApiObject*) { g_library->calls.push_back("9"); }
void KORVANE_STDCALL Start11(StopApiObject*) { g_library->calls.push_back("11"); }
const void* kSubTable[12] = {reinterpret_cast<const void*>(&Query),
                             reinterpret_cast<const void*>(&Count),
                             reinterpret_cast<const void*>(&Count), nullptr, nullptr, nullptr,
                             nullptr, reinterpret_cast<const void*>(&Start7), nullptr,
                             reinterpret_cast<const void*>(&Start9), nullptr,
                             reinterpret_cast<const void*>(&Start11)};
StopApiObject g_sub{reinterpret_cast<const StopApiObject::Slots*>(kSubTable)};
StopApiObject* KORVANE_STDCALL GetSub(StopApiObject*, std::int32_t selector) {
  g_library->calls.push_back("sub " + std::to_string(selector));
  return &g_sub;
}
void KORVANE_STDCALL ScanFile(StopApiObject*, const char* path, StopApiObject* callback) {
  g_library->scanned.emplace_back(path);
  if (g_library->waitForPump) {
    g_library->pumped = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!g_library->pumped && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    g_library->pumpedDuringScan = g_library->pumped;
  }
  auto it = g_library->verdicts.find(path);
  Finding finding{{reinterpret_cast<const StopApiObject::Slots*>(kFindingTable)},
                  it == g_library->verdicts.end() ? FakeLibrary::Verdict{4, ""} : it->second};
  for (int i = 0; i < g_library->findingsPerScan; ++i)
    stopapi::Slot<void(KORVANE_STDCALL*)(StopApiObject*, StopApiObject*)>(
        callback, stopapi::kOnFinding)(callback, &finding.object);
}
void KORVANE_STDCALL Report(StopApiObject*, StopApiObject*, StopApiObject*) {
  ++g_library->reported;
}
const void* kEngineTable[15] = {
    reinterpret_cast<const void*>(&Query), reinterpret_cast<const void*>(&Count),
    reinterpret_cast<const void*>(&Count), nullptr, nullptr, nullptr, nullptr, nullptr,
    reinterpret_cast<const void*>(&GetSub), nullptr, nullptr,
    reinterpret_cast<const void*>(&LoadSet), nullptr, reinterpret_cast<const void*>(&ScanFile),
    reinterpret_cast<const void*>(&Report)};
StopApiObject g_engine{reinterpret_cast<const StopApiObject::Slots*>(kEngineTable)};
void KORVANE_STDCALL GetStopApi(StopApiObject** out) { *out = &g_engine; }

class Rows final : public StartupProgress {
 public:
  void ProcessMessages() override {
    ++pumps;
    if (g_library) g_library->pumped = true;
  }
  void RowsCleared() override { added = 0; }
  void RowAdded(const StartupItem&) override { ++added; }
  void SetWaitCursor(bool wait) override { cursor.push_back(wait); }
  int pumps = 0, added = 0;
  std::vector<bool> cursor;
};

class StartupEngineTest : public ::testing::Test {
 protected:
  StartupEngineTest() : context_(registry_, files_, system_) {
    g_library = &library_;
    ProgramFolders& f = context_.folders;
    f.windows = "C:\\WINDOWS\\";
    f.system = "C:\\WINDOWS\\SYSTEM32\\";
    f.programFiles = "C:\\PROGRAM FILES\\";
    f.undo = "C:\\Users\\Ann\\AppData\\Roaming\\Undo";
    context_.osMajorVersion = 6;
    system_.userName = "Ann";
    Str(HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Startup",
        kUserStartup);
    Str(HKLM, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
        "Common Startup", kCommonStartup);
    files_.AddDirectory(kUserStartup);
    files_.AddDirectory(kCommonStartup);
  }
  ~StartupEngineTest() override { g_library = nullptr; }

  void Str(RegRoot root, const std::string& key, const std::string& name, const std::string& text) {
    ASSERT_TRUE(context_.registry.WriteRegValue(root, key, name, MakeRegString(text)));
  }
  void WithLibrary() {
    system_.RegisterModule("StopAPI4.dll",
                           {{"GetStopAPI", reinterpret_cast<void*>(&GetStopApi)}});
  }
  StartupEngine& Engine() {
    if (!engine_) {
      engine_ = std::make_unique<StartupEngine>(context_, shell_, rows_);
      engine_->SetUp("C:\\Korvane\\");  // the Program folder
    }
    return *engine_;
  }
  std::vector<std::string> Column(std::string StartupItem::*field) {
    std::vector<std::string> out;
    for (const StartupItem& item : Engine().Items) out.push_back(item.*field);
    return out;
  }
  const StartupItem* Row(const std::string& name) {
    for (const StartupItem& item : Engine().Items)
      if (item.Name == name) return &item;
    return nullptr;
  }

  MemoryRegistry registry_;
  MemoryFileSystem files_;
  MemorySystem system_;
  MemoryShell shell_;
  AppContext context_;
  FakeLibrary library_;
  Rows rows_;
  std::unique_ptr<StartupEngine> engine_;
};

TEST_F(StartupEngineTest, SevenSourcesInOrderWithTheirUsersAndTags) {
  Str(HKCU, kRun, "", "C:\\default.exe");  // the default value gives no row
  Str(HKCU, kRun, "Mail", "c:\\mail.exe");
  Str(HKCU, kRunOnce, "Once", "C:\\once.exe");
  Str(HKLM, kRun, "Pad", "C:\\pad.exe");
  Str(HKLM, kRun32, "Old", "C:\\old.exe");
  Str(HKLM, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "Setup", "C:\\setup.exe");
  files_.AddFile(std::string(kUserStartup) + "\\Notes.lnk", "L");
  shell_.shortcuts["C:\\USERS\\ANN\\START MENU\\STARTUP\\NOTES.LNK"] = "C:\\notes.exe";
  files_.AddDirectory(std::string(kUserStartup) + "\\Folder.lnk");  // not a shortcut
  files_.AddFile(std::string(kCommonStartup) + "\\Broken.lnk", "?");  // target unreadable
  Str(HKLM, std::string(kMsConfig) + "\\tray", "item", "Tray");
  Str(HKLM, std::string(kMsConfig) + "\\tray", "command", "c:\\tray.exe /min");
  Str(HKLM, std::string(kMsConfig) + "\\tray", "hkey", "HKLM");
  Str(HKLM, std::string(kMsConfig) + "\\sync", "item", "Sync");
  Str(HKLM, std::string(kMsConfig) + "\\sync", "hkey", "HKCU");

  StartupEngine& engine = Engine();
  engine.RefreshStartUpList();
  const std::string userFolder = "C:\\USERS\\ANN\\START MENU\\STARTUP\\";
  const std::string commonFolder = "C:\\PROGRAMDATA\\START MENU\\STARTUP\\";
  const std::string msconfig = kMsConfigKey;
  EXPECT_EQ(Column(&StartupItem::Name),
            (std::vector<std::string>{"Mail", "Once", "Pad", "Old", "Setup", "Notes.lnk",
                                      "Broken.lnk", "SYNC", "TRAY"}));
  EXPECT_EQ(Column(&StartupItem::LocationTag),
            (std::vector<std::string>{"HKCU1", "HKCU2", "HKLM1", "HKLM1-32", "HKLM2", userFolder,
                                      commonFolder, msconfig, msconfig}));
  EXPECT_EQ(engine.LocationTags, Column(&StartupItem::LocationTag));
  EXPECT_EQ(Column(&StartupItem::User),
            (std::vector<std::string>{"Ann", "Ann", "All users", "All users", "All users", "Ann",
                                      "All users", "Ann", "All users"}));
  EXPECT_EQ(*Row("Mail")->Command, "C:\\MAIL.EXE");
  EXPECT_EQ(*Row("Notes.lnk")->Command, "C:\\notes.exe");
  EXPECT_FALSE(Row("Broken.lnk")->Command.has_value());
  EXPECT_EQ(*Row("TRAY")->Command, "C:\\TRAY.EXE /MIN");  // subkeys in the platform's order
  EXPECT_EQ(rows_.added, 9);
  // One class per row, also after a second refresh.
  engine.RefreshStartUpList();
  EXPECT_EQ(engine.Items.size(), 9u);
  EXPECT_EQ(engine.ClassCodes.size(), 9u);

  context_.osMajorVersion = 5;  // disabled entries exist only from version 6
  engine.RefreshStartUpList();
  EXPECT_EQ(engine.Items.size(), 7u);
}

TEST_F(StartupEngineTest, ClassesFromTheCommandTheFileAndTheLibrary) {
  WithLibrary();
  files_.AddFile("C:\\WINDOWS\\SYSTEM32\\helper.exe", "h");
  files_.AddFile("C:\\Apps\\bad.exe", "b");
  files_.AddFile("C:\\Apps\\odd.exe", "o");
  files_.AddFile("C:\\Apps\\vendor.exe", "v");
  files_.AddFile("C:\\Apps\\plain.exe", "p");
  files_.AddFile("C:\\Apps\\strange.exe", "s");
  library_.verdicts["C:\\APPS\\BAD.EXE"] = {1, "Trojan"};
  library_.verdicts["C:\\APPS\\ODD.EXE"] = {4, "#temp folder"};
  library_.verdicts["C:\\APPS\\VENDOR.EXE"] = {4, "Vendor"};
  library_.verdicts["C:\\APPS\\STRANGE.EXE"] = {7, "whatever"};
  Str(HKCU, kRun, "a", "rundll32 shell32.dll,Control_RunDLL");
  Str(HKCU, kRun, "b", "C:\\Windows\\System32\\nothing-there.exe");
  Str(HKCU, kRun, "c", "\"C:\\Apps\\bad.exe\" /x");
  Str(HKCU, kRun, "d", "C:\\Apps\\odd.exe");
  Str(HKCU, kRun, "e", "C:\\Apps\\vendor.exe");
  Str(HKCU, kRun, "f", "C:\\Apps\\plain.exe");
  Str(HKCU, kRun, "g", "C:\\Apps\\strange.exe");
  Str(HKCU, kRun, "h", "C:\\Gone\\missing.exe");
  Str(HKCU, kRun, "i", "helper.exe -q");  // a bare name found in the System folder, unknown
  files_.AddFile(std::string(kUserStartup) + "\\Unread.lnk", "?");

  StartupEngine& engine = Engine();
  EXPECT_EQ(library_.calls, (std::vector<std::string>{"set stop.set", "sub 1", "7", "sub 0", "9",
                                                      "sub 0", "11"}));
  EXPECT_EQ(rows_.cursor, (std::vector<bool>{true, false}));
  EXPECT_FALSE(engine.StartupBusy);
  engine.RefreshStartUpList();
  EXPECT_EQ(engine.ClassCodes, "0022011211");
  EXPECT_EQ(library_.reported, 2);  // what was classed Virus by the library is reported back
  EXPECT_EQ(library_.scanned.back(), "C:\\WINDOWS\\SYSTEM32\\HELPER.EXE");
  for (std::size_t i = 0; i < engine.Items.size(); ++i)
    EXPECT_EQ(static_cast<char>(*engine.Items[i].Class), engine.ClassCodes[i]);

  // A library that answers twice, or not at all, still gives one class per row.
  library_.findingsPerScan = 2;
  engine.RefreshStartUpList();
  EXPECT_EQ(engine.ClassCodes, "0022011211");
  library_.findingsPerScan = 0;
  engine.RefreshStartUpList();
  EXPECT_EQ(engine.ClassCodes, "0011111211");
}

TEST_F(StartupEngineTest, VirusOnlyForWhatWindowsCouldNotStart) {
  WithLibrary();
  system_.environment["LOCALAPPDATA"] = "C:\\Users\\Ann\\AppData\\Local";
  files_.AddFile("C:\\Users\\Ann\\AppData\\Local\\Chat\\chat.exe", "c");
  files_.AddFile("C:\\Apps\\tray.exe", "t");
  files_.AddFile("C:\\Scripts\\sync.ps1", "p");
  files_.AddFile("C:\\Scripts\\hide.vbs", "v");
  files_.AddDirectory("C:\\Users\\Ann\\Documents");
  files_.AddFile("C:\\Locked\\guard.exe", "g");
  ASSERT_TRUE(files_.RefuseAccess("C:\\Locked\\guard.exe"));
  library_.verdicts["C:\\APPS\\TRAY.EXE"] = {4, "Vendor"};
  // Healthy shapes: none of them is Virus.
  Str(HKCU, kRun, "a", "%LOCALAPPDATA%\\Chat\\chat.exe --minimized");
  Str(HKCU, kRun, "b", "cmd /c start \"\" \"C:\\Apps\\tray.exe\" -q");
  Str(HKCU, kRun, "c", "powershell -NoProfile -File C:\\Scripts\\sync.ps1");
  Str(HKCU, kRun, "d", "wscript //B \"C:\\Scripts\\hide.vbs\"");
  Str(HKCU, kRun, "e", "\\\\server\\share\\logon.exe");
  Str(HKCU, kRun, "f", "Q:\\Removable\\app.exe");
  Str(HKCU, kRun, "g", "C:\\Locked\\guard.exe");
  Str(HKCU, kRun, "h", "C:\\Bad|Name\\app.exe");
  files_.AddFile(std::string(kUserStartup) + "\\Docs.lnk", "L");
  shell_.shortcuts["C:\\USERS\\ANN\\START MENU\\STARTUP\\DOCS.LNK"] = "C:\\Users\\Ann\\Documents";
  files_.AddFile(std::string(kUserStartup) + "\\Store app.lnk", "L");
  shell_.shortcuts["C:\\USERS\\ANN\\START MENU\\STARTUP\\STORE APP.LNK"] = "";
  // Gone, plain or wrapped.
  Str(HKCU, kRunOnce, "x", "C:\\Gone\\app.exe");
  Str(HKCU, kRunOnce, "y", "cmd /c start \"\" \"C:\\Gone\\tray.exe\"");
  Str(HKCU, kRunOnce, "z", "wscript C:\\Gone\\job.vbs");

  StartupEngine& engine = Engine();
  engine.RefreshStartUpList();
  EXPECT_EQ(engine.ClassCodes, "10111111" "222" "11");
  // Wrappers are judged by what they start: the library saw the script, not the host.
  EXPECT_EQ(engine.LocateItemFile(1, LocateVariant::A), "C:\\APPS\\TRAY.EXE");
  EXPECT_EQ(engine.LocateItemFile(3, LocateVariant::A), "C:\\SCRIPTS\\HIDE.VBS");
  EXPECT_EQ(engine.LocateItemFile(11, LocateVariant::A), "");  // the folder: nothing to scan
  EXPECT_FALSE(engine.Items[12].Command.has_value());
}

TEST_F(StartupEngineTest, AUserWithoutAdministratorRightsSeesTheMachinesEntries) {
  Str(HKLM, kRun, "Pad", "C:\\pad.exe");
  Str(HKCU, kRun, "Mail", "C:\\mail.exe");
  files_.AddFile(std::string(kCommonStartup) + "\\Common.lnk", "L");
  files_.AddFile(std::string(kUserStartup) + "\\Mine.lnk", "L");
  ASSERT_TRUE(files_.ProtectFromRemoval(std::string(kCommonStartup) + "\\Common.lnk"));
  ASSERT_TRUE(registry_.SetWriteProtected(HKLM, kRun, true));
  StartupEngine& engine = Engine();
  engine.RefreshStartUpList();
  std::vector<std::string> rows;
  for (int row = 0; row < static_cast<int>(engine.Items.size()); ++row)
    rows.push_back(engine.Items[row].Name + (engine.MayRemove(row) ? "" : " (admin)"));
  EXPECT_EQ(rows, (std::vector<std::string>{"Mail", "Pad (admin)", "Mine.lnk", "Common.lnk (admin)"}));
  EXPECT_EQ(engine.RemoveItem(engine.Items[3]).status, RemovalStatus::Refused);
  EXPECT_TRUE(files_.FileExists(std::string(kCommonStartup) + "\\Common.lnk"));

  // No Shell Folders value: no folder is listed, not the current drive's root.
  files_.AddFile("C:\\Stray.lnk", "L");
  ASSERT_TRUE(context_.registry.DeleteRegValue(
      HKCU, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Startup"));
  engine_.reset();
  Engine().RefreshStartUpList();
  EXPECT_EQ(Engine().Items.size(), 3u);
  EXPECT_EQ(Row("Stray.lnk"), nullptr);
}

TEST_F(StartupEngineTest, TheWindowIsServedWhileTheLibraryReadsAFile) {
  WithLibrary();
  files_.AddFile("C:\\Apps\\huge.exe", "h");
  library_.verdicts["C:\\APPS\\HUGE.EXE"] = {1, "Trojan"};
  Str(HKCU, kRun, "a", "C:\\Apps\\huge.exe");
  StartupEngine& engine = Engine();
  library_.waitForPump = true;
  engine.RefreshStartUpList();
  EXPECT_TRUE(library_.pumpedDuringScan);
  EXPECT_EQ(engine.ClassCodes, "2");  // the verdict from the helper thread reaches the row
  EXPECT_EQ(library_.reported, 1);
}

TEST_F(StartupEngineTest, WithoutTheLibraryEveryFileThatExistsIsUserChoice) {
  files_.AddFile("C:\\Apps\\plain.exe", "p");
  Str(HKCU, kRun, "a", "C:\\Apps\\plain.exe");
  Str(HKCU, kRun, "b", "C:\\Apps\\gone.exe");
  Str(HKCU, kRun, "c", "C:\\Windows\\system32\\x.exe");
  StartupEngine& engine = Engine();
  EXPECT_FALSE(engine.HasClassifier());
  engine.RefreshStartUpList();
  EXPECT_EQ(engine.ClassCodes, "120");
}

TEST_F(StartupEngineTest, TheThreeWaysToFindTheFile) {
  files_.AddFile("C:\\WINDOWS\\tool.exe", "w");
  files_.AddFile("C:\\WINDOWS\\SYSTEM32\\tool.exe", "s");
  files_.AddFile("C:\\WINDOWS\\SYSTEM32\\Named.exe", "n");
  files_.AddFile("C:\\Apps\\real.exe", "r");
  Str(HKCU, kRun, "a", "tool.exe /q");
  Str(HKCU, kRun, "Named.exe", "C:\\Elsewhere\\other.exe -x");
  Str(HKCU, kRun, "c", "C:\\Apps\\real.exe");
  StartupEngine& engine = Engine();
  engine.RefreshStartUpList();
  // A: the System folder wins over the Windows folder.
  EXPECT_EQ(engine.LocateItemFile(0, LocateVariant::A), "C:\\WINDOWS\\SYSTEM32\\TOOL.EXE");
  // B: the Windows folder first; a missing file keeps the converted path.
  EXPECT_EQ(engine.LocateItemFile(0, LocateVariant::B), "C:\\WINDOWS\\TOOL.EXE");
  EXPECT_EQ(engine.LocateItemFile(1, LocateVariant::B), "C:\\ELSEWHERE\\OTHER.EXE");
  EXPECT_EQ(engine.LocateItemFile(1, LocateVariant::A), "");
  // C: the file the row was classified by; else the row's name in the Windows
  // folders before the command.
  EXPECT_EQ(engine.LocateItemFile(1, LocateVariant::C), "C:\\WINDOWS\\SYSTEM32\\Named.exe");
  EXPECT_EQ(engine.LocateItemFile(0, LocateVariant::C), "C:\\WINDOWS\\SYSTEM32\\TOOL.EXE");
  EXPECT_EQ(engine.LocateItemFile(2, LocateVariant::C), "C:\\APPS\\REAL.EXE");
  EXPECT_EQ(engine.LocateItemFile(7, LocateVariant::A), "");
}

TEST_F(StartupEngineTest, RemovalSavesTheWayBackForEverySource) {
  Str(HKCU, kRun, "Mail", "C:\\mail.exe");
  Str(HKLM, kRun32, "Old", "C:\\old.exe");
  Str(HKLM, kRun, "Old", "C:\\old64.exe");  // same name, the other view: stays
  Str(HKLM, std::string(kMsConfig) + "\\tray", "item", "Tray");
  Str(HKLM, std::string(kMsConfig) + "\\tray", "command", "c:\\tray.exe");
  files_.AddFile(std::string(kUserStartup) + "\\Notes.lnk", "LINK");
  shell_.shortcuts["C:\\USERS\\ANN\\START MENU\\STARTUP\\NOTES.LNK"] = "C:\\notes.exe";
  StartupEngine& engine = Engine();
  engine.RefreshStartUpList();
  const std::vector<StartupItem> items = engine.Items;
  ASSERT_EQ(items.size(), 5u);

  std::vector<std::string> undoFiles;
  for (const StartupItem& item : items) {
    const RemovalResult result = engine.RemoveItem(item);
    ASSERT_EQ(result.status, RemovalStatus::Removed) << item.Name;
    ASSERT_FALSE(result.undoPath.empty());
    if (result.undoPath.ends_with(".reg")) undoFiles.push_back(result.undoPath);
    // Gone: a second removal finds nothing and changes nothing.
    EXPECT_EQ(engine.RemoveItem(item).status, RemovalStatus::NotFound);
  }
  engine.RefreshStartUpList();
  EXPECT_TRUE(engine.Items.empty());

  // The shortcut waits in the Undo folder with a note of where it belongs.
  std::string saved, note;
  const std::string folder = "C:\\Users\\Ann\\AppData\\Roaming\\Undo\\Startup shortcut 2026-12-08 09-30-15";
  EXPECT_TRUE(files_.ReadAll(folder + "\\Notes.lnk", saved));
  EXPECT_EQ(saved, "LINK");
  EXPECT_TRUE(files_.ReadAll(folder + "\\Put back into.txt", note));
  EXPECT_EQ(note, "C:\\USERS\\ANN\\START MENU\\STARTUP\\\r\n");
  ASSERT_TRUE(files_.Copy(folder + "\\Notes.lnk", std::string(kUserStartup) + "\\Notes.lnk", false));

  MemoryRegeditLauncher regedit(files_, system_, registry_);
  for (const std::string& path : undoFiles) regedit.RunAndWait("regedit.exe", "/s \"" + path + "\"");
  engine.RefreshStartUpList();
  std::vector<std::string> restored;
  for (const StartupItem& item : engine.Items) restored.push_back(item.LocationTag + "|" + item.Name + "|" + *item.Command);
  std::vector<std::string> before;
  for (const StartupItem& item : items) before.push_back(item.LocationTag + "|" + item.Name + "|" + *item.Command);
  EXPECT_EQ(restored, before);
}

TEST_F(StartupEngineTest, NothingIsRemovedThatCannotBeSavedOrNoLongerMatches) {
  Str(HKCU, kRun, "Mail", "C:\\mail.exe");
  Str(HKLM, kRun, "Pad", "C:\\pad.exe");
  StartupEngine& engine = Engine();
  engine.RefreshStartUpList();
  StartupItem mail = engine.Items[0];
  const StartupItem pad = engine.Items[1];

  // The entry changed since the list was made.
  Str(HKCU, kRun, "Mail", "C:\\other.exe");
  EXPECT_EQ(engine.RemoveItem(mail).status, RemovalStatus::NotFound);
  EXPECT_TRUE(context_.registry.RegValueExists(HKCU, kRun, "Mail"));

  // No Undo folder to write to.
  mail.Command = "C:\\OTHER.EXE";
  const std::string undo = context_.folders.undo;
  context_.folders.undo.clear();
  EXPECT_EQ(engine.RemoveItem(mail).status, RemovalStatus::NotSaved);
  EXPECT_TRUE(context_.registry.RegValueExists(HKCU, kRun, "Mail"));
  context_.folders.undo = undo;

  // An undo file that reads back short, or with one byte changed, is no way
  // back: it is removed and the entry stays.
  using Stored = MemoryFileSystem::StoredBytes;
  for (const Stored stored : {Stored::Truncated, Stored::OneByteChanged}) {
    files_.SetStoredBytes(stored);
    EXPECT_EQ(engine.RemoveItem(mail).status, RemovalStatus::NotSaved);
    files_.SetStoredBytes(Stored::AsWritten);
    EXPECT_TRUE(context_.registry.RegValueExists(HKCU, kRun, "Mail"));
    FindEntry entry;
    EXPECT_EQ(files_.FindFirst(undo + "\\*.reg", entry), nullptr);
  }

  // Saved, but the platform refuses the change.
  ASSERT_TRUE(registry_.SetWriteProtected(HKLM, kRun, true));
  const RemovalResult refused = engine.RemoveItem(pad);
  EXPECT_EQ(refused.status, RemovalStatus::Refused);
  EXPECT_TRUE(context_.registry.RegValueExists(HKLM, kRun, "Pad"));
}

}  // namespace
}  // namespace korvane
