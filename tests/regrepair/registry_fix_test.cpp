// Fix: the undo file comes first and holds exactly what goes, a failed write
// removes nothing, classes are taken from the hive they live in, and the undo
// file brings the registry back as it was.
#include "scan_test_bed.h"

#include <functional>

#include "core/reg_export.h"
#include "regrepair/registry_fix.h"

namespace korvane::test {
namespace {

const std::string kRun = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kAppPaths = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
const std::string kUndo = "C:\\Users\\ann\\AppData\\Roaming\\Trenvik\\Korvane\\Undo";

// Calls `before` ahead of every removal, so a test can look at the disk then.
class WatchedKey final : public RegKey {
 public:
  WatchedKey(std::unique_ptr<RegKey> inner, std::function<void()>& before)
      : inner_(std::move(inner)), before_(before) {}
  bool SubKeyNames(std::vector<std::string>& n) override { return inner_->SubKeyNames(n); }
  bool ValueNames(std::vector<std::string>& n) override { return inner_->ValueNames(n); }
  bool HasSubKeys() override { return inner_->HasSubKeys(); }
  bool QueryValue(std::string_view n, RegValue& v) override { return inner_->QueryValue(n, v); }
  bool SetValue(std::string_view n, const RegValue& v) override { return inner_->SetValue(n, v); }
  bool DeleteValue(std::string_view n) override {
    before_();
    return inner_->DeleteValue(n);
  }

 private:
  std::unique_ptr<RegKey> inner_;
  std::function<void()>& before_;
};

class WatchedRegistry final : public RegistryBackend {
 public:
  explicit WatchedRegistry(RegistryBackend& inner) : inner_(inner) {}
  std::unique_ptr<RegKey> Open(RegRoot root, std::string_view path, RegAccess access) override {
    return Wrap(inner_.Open(root, path, access));
  }
  std::unique_ptr<RegKey> Create(RegRoot root, std::string_view path) override {
    return Wrap(inner_.Create(root, path));
  }
  bool DeleteTree(RegRoot root, std::string_view path) override {
    beforeRemoval();
    return inner_.DeleteTree(root, path);
  }
  std::function<void()> beforeRemoval = [] {};

 private:
  std::unique_ptr<RegKey> Wrap(std::unique_ptr<RegKey> key) {
    if (!key) return nullptr;
    return std::make_unique<WatchedKey>(std::move(key), beforeRemoval);
  }
  RegistryBackend& inner_;
};

class FixTest : public ScanTest {
 protected:
  FixTest() {
    context_.folders.undo = kUndo;
    File("C:\\Windows\\notepad.exe");
  }

  // A registry with one broken entry of each removal kind, and valid neighbours.
  void Broken() {
    Str(HKLM, kRun, "Note", "C:\\Windows\\notepad.exe");
    Str(HKLM, kRun, "Gone", "C:\\Nowhere\\gone.exe");
    Str(HKLM, kAppPaths + "gone.exe", "", "C:\\Nowhere\\gone.exe");
    Str(HKLM, kAppPaths + "gone.exe\\Options", "Mode", "fast");
    Str(HKLM, kAppPaths + "notepad.exe", "", "C:\\Windows\\notepad.exe");
    // A class with two problems: server and type library both missing.
    Str(HKLM, "SOFTWARE\\Classes\\CLSID\\{AAAA}\\InprocServer32", "", "C:\\Nowhere\\a.dll");
    Str(HKLM, "SOFTWARE\\Classes\\CLSID\\{AAAA}\\TypeLib", "", "{FFFF}");
    Str(HKLM, "SOFTWARE\\Classes\\CLSID\\{BBBB}\\InprocServer32", "", "C:\\Windows\\notepad.exe");
  }

  FixResult Scan_Fix() {
    RunScan(context_, state_, progress_);
    return FixRegistryProblems(context_, state_);
  }

  // Every key and value of the two real hives, in order.
  RegFile Snapshot() {
    RegFile all;
    ExportKeyTree(registry_, HKLM, "", all);
    ExportKeyTree(registry_, HKCU, "", all);
    return all;
  }

  std::vector<std::string> UndoFiles() {
    std::vector<std::string> names;
    FindEntry entry;
    auto search = files_.FindFirst(kUndo + "\\*.reg", entry);
    if (search) do names.push_back(entry.name); while (search->Next(entry));
    return names;
  }

  RegFile ReadUndo(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(files_.ReadAll(path, bytes));
    RegFile file;
    RegFileError error;
    EXPECT_TRUE(ParseRegFile(bytes, system_, file, error)) << error.message;
    return file;
  }
};

TEST_F(FixTest, TheUndoFileHoldsExactlyWhatGoesAndBringsItBack) {
  Broken();
  const RegFile before = Snapshot();
  const FixResult result = Scan_Fix();
  ASSERT_EQ(result.status, FixStatus::Fixed);
  EXPECT_TRUE(result.notFixed.empty());
  ASSERT_EQ(UndoFiles().size(), 1u);
  EXPECT_EQ(kUndo + "\\" + UndoFiles().front(), result.undoPath);

  std::string bytes;
  ASSERT_TRUE(files_.ReadAll(result.undoPath, bytes));
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  const RegFile undo = ReadUndo(result.undoPath);
  // The class's two problems save it once; nothing from HKEY_CLASSES_ROOT.
  std::vector<std::string> sections;
  for (const RegFileKey& key : undo.keys) {
    EXPECT_NE(key.root, HKCR);
    sections.push_back(std::string(RegRootName(key.root)) + "\\" + key.path);
  }
  const std::string version = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\";
  const std::string clsid = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID\\{AAAA}";
  EXPECT_EQ(sections, (std::vector<std::string>{
                          version + "App Paths\\gone.exe", version + "App Paths\\gone.exe\\Options",
                          clsid, clsid + "\\InprocServer32", clsid + "\\TypeLib",
                          version + "Run"}));
  ASSERT_EQ(undo.keys.back().values.size(), 1u);
  EXPECT_EQ(undo.keys.back().values[0].name, "Gone");

  // Everything in the file is gone; the valid neighbours stay.
  for (const RegFileKey& key : undo.keys) {
    if (key.values.empty()) {
      EXPECT_FALSE(context_.registry.RegKeyExists(key.root, key.path)) << key.path;
    } else {
      for (const RegFileValue& v : key.values)
        EXPECT_FALSE(context_.registry.RegValueExists(key.root, key.path, v.name)) << v.name;
    }
  }
  EXPECT_TRUE(context_.registry.RegValueExists(HKLM, kRun, "Note"));
  EXPECT_TRUE(context_.registry.RegKeyExists(HKLM, kAppPaths + "notepad.exe"));
  EXPECT_TRUE(context_.registry.RegKeyExists(HKCR, "CLSID\\{BBBB}"));

  // Applied again, the registry is what it was, key for key and byte for byte.
  EXPECT_EQ(ApplyRegFile(registry_, undo), 0);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(FixTest, TheUndoFileIsCompleteOnDiskBeforeTheFirstRemoval) {
  Broken();
  RunScan(context_, state_, progress_);
  WatchedRegistry watched(registry_);
  AppContext context(watched, files_, system_);
  context.folders = context_.folders;
  int removals = 0;
  bool undoWasThere = false;
  watched.beforeRemoval = [&] {
    if (removals++ > 0) return;
    const auto names = UndoFiles();
    if (names.size() != 1) return;
    RegFile undo = ReadUndo(kUndo + "\\" + names.front());
    undoWasThere = undo.keys.size() == 6;
  };
  const FixResult result = FixRegistryProblems(context, state_);
  EXPECT_EQ(result.status, FixStatus::Fixed);
  EXPECT_EQ(removals, 3);  // two key trees and one value
  EXPECT_TRUE(undoWasThere);
}

TEST_F(FixTest, AFailedUndoWriteRemovesNothingAndSaysSo) {
  Broken();
  RunScan(context_, state_, progress_);
  const RegFile before = Snapshot();
  // Refused, or "written" but read back short or with one byte changed.
  using Stored = MemoryFileSystem::StoredBytes;
  for (const Stored stored : {Stored::AsWritten, Stored::Truncated, Stored::OneByteChanged}) {
    SCOPED_TRACE(static_cast<int>(stored));
    files_.SetReadOnly(stored == Stored::AsWritten);
    files_.SetStoredBytes(stored);
    const FixResult result = FixRegistryProblems(context_, state_);
    files_.SetReadOnly(false);
    files_.SetStoredBytes(Stored::AsWritten);
    EXPECT_EQ(result.status, FixStatus::UndoFailed);
    EXPECT_EQ(result.message, "The undo file could not be written. Nothing was changed.");
    EXPECT_TRUE(result.undoPath.empty());
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(context_.results.FixedItems, 0);
    EXPECT_TRUE(UndoFiles().empty());
  }
}

TEST_F(FixTest, NoUndoFolderMeansNoFix) {
  Broken();
  RunScan(context_, state_, progress_);
  const RegFile before = Snapshot();
  context_.folders.undo.clear();
  EXPECT_EQ(FixRegistryProblems(context_, state_).status, FixStatus::UndoFailed);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(FixTest, FixIsRefusedWithoutACompletedScan) {
  Broken();
  const RegFile before = Snapshot();
  // Lists from an earlier scan, but the page was shown again since.
  RunScan(context_, state_, progress_);
  state_.Index.clear();
  FixResult result = FixRegistryProblems(context_, state_);
  EXPECT_EQ(result.status, FixStatus::NotScanned);
  EXPECT_EQ(result.message, "Please click \"Scan\" button!");

  // A stopped scan.
  progress_.stopAtPump = progress_.pumps + 3;
  RunScan(context_, state_, progress_);
  result = FixRegistryProblems(context_, state_);
  EXPECT_EQ(result.status, FixStatus::NotScanned);

  // A scan still running.
  state_.ScanningFlag = true;
  state_.Index = {"X=C:\\"};
  state_.ProblemCount[0] = 1;
  EXPECT_EQ(FixRegistryProblems(context_, state_).status, FixStatus::Busy);

  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(UndoFiles().empty());
  EXPECT_EQ(context_.results.FixedItems, 0);
}

TEST_F(FixTest, NothingFoundIsSaid) {
  RunScan(context_, state_, progress_);
  const FixResult result = FixRegistryProblems(context_, state_);
  EXPECT_EQ(result.status, FixStatus::NothingFound);
  EXPECT_EQ(result.message, "0 errors found !");
  EXPECT_TRUE(UndoFiles().empty());
}

TEST_F(FixTest, CountsAndSummaryAreTheScansAndAddToFixedItems) {
  Broken();
  context_.results.FixedItems = 2;
  const FixResult result = Scan_Fix();
  ASSERT_EQ(result.status, FixStatus::Fixed);
  // App path, and the class twice; the Run value.
  EXPECT_EQ(result.fixedTexts,
            (std::array<std::string, 5>{"1 errors fixed", "0 errors fixed", "2 errors fixed",
                                        "0 errors fixed", "1 errors fixed"}));
  EXPECT_EQ(result.summary, "Summary: 4 errors fixed !");
  EXPECT_EQ(result.total, 4);
  EXPECT_EQ(context_.results.FixedItems, 6);
  // The lists stay for the detail links.
  EXPECT_EQ(state_.Total(), 4);
  EXPECT_EQ(state_.Problems[2].size(), 2u);
}

TEST_F(FixTest, ASecondFixNeedsANewScanAndKeepsTheFirstUndoFile) {
  Broken();
  const FixResult first = Scan_Fix();
  ASSERT_EQ(first.status, FixStatus::Fixed);
  // The results are spent: counting them again would claim work not done.
  EXPECT_EQ(FixRegistryProblems(context_, state_).status, FixStatus::NotScanned);
  EXPECT_EQ(context_.results.FixedItems, 4);
  // A new problem in the same second: a new file beside the first, in local time.
  Str(HKLM, kRun, "Later", "C:\\Nowhere\\later.exe");
  const FixResult second = Scan_Fix();
  ASSERT_EQ(second.status, FixStatus::Fixed);
  EXPECT_EQ(first.undoPath, kUndo + "\\Fix 2026-12-08 09-30-15.reg");
  EXPECT_EQ(second.undoPath, kUndo + "\\Fix 2026-12-08 09-30-15 (2).reg");
  EXPECT_EQ(ReadUndo(first.undoPath).keys.size(), 6u);
  EXPECT_EQ(ReadUndo(second.undoPath).keys.size(), 1u);
}

// A class key seen through HKEY_CLASSES_ROOT goes from the hive it lives in.
class ClassesHive : public FixTest {
 protected:
  void Extension(RegRoot root) {
    const std::string classes = root == HKCU ? "Software\\Classes\\" : "SOFTWARE\\Classes\\";
    Str(root, classes + ".zzz", "", "NoSuchClass");
    Str(root, classes + ".zzz\\ShellNew", "NullFile", "");
  }
  std::vector<RegRoot> UndoRoots(const FixResult& result) {
    std::vector<RegRoot> roots;
    for (const RegFileKey& key : ReadUndo(result.undoPath).keys)
      if (key.path.ends_with(".zzz")) roots.push_back(key.root);
    return roots;
  }
};

TEST_F(ClassesHive, TheUsersClassLosesItsBrokenRelationInTheUsersHive) {
  Extension(HKCU);
  Str(HKLM, "SOFTWARE\\Classes\\.yyy", "", "txtfile");
  Key(HKLM, "SOFTWARE\\Classes\\txtfile");
  const RegFile before = Snapshot();
  const FixResult result = Scan_Fix();
  ASSERT_EQ(result.status, FixStatus::Fixed);
  EXPECT_EQ(UndoRoots(result), std::vector<RegRoot>{HKCU});
  // The class name is the broken part; its "new file" entry still works.
  EXPECT_FALSE(context_.registry.RegValueExists(HKCU, "Software\\Classes\\.zzz", ""));
  EXPECT_TRUE(context_.registry.RegKeyExists(HKCU, "Software\\Classes\\.zzz\\ShellNew"));
  EXPECT_TRUE(context_.registry.RegKeyExists(HKLM, "SOFTWARE\\Classes\\.yyy"));
  EXPECT_EQ(ApplyRegFile(registry_, ReadUndo(result.undoPath)), 0);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(ClassesHive, TheMachinesClassIsRemovedFromTheMachinesHiveOnce) {
  // Found twice: through HKEY_CLASSES_ROOT and under HKLM\SOFTWARE\Classes.
  Extension(HKLM);
  const FixResult result = Scan_Fix();
  ASSERT_EQ(result.status, FixStatus::Fixed);
  EXPECT_EQ(state_.ProblemCount[0], 2);
  EXPECT_EQ(UndoRoots(result), std::vector<RegRoot>{HKLM});
  EXPECT_FALSE(context_.registry.RegValueExists(HKLM, "SOFTWARE\\Classes\\.zzz", ""));
  EXPECT_EQ(result.total, 2);
}

TEST_F(ClassesHive, AClassInBothHivesIsRemovedFromBoth) {
  Extension(HKCU);
  Extension(HKLM);
  const RegFile before = Snapshot();
  const FixResult result = Scan_Fix();
  ASSERT_EQ(result.status, FixStatus::Fixed);
  EXPECT_EQ(UndoRoots(result), (std::vector<RegRoot>{HKCU, HKLM}));
  // Mending only the user's copy would leave the machine's broken one showing through.
  EXPECT_FALSE(context_.registry.RegValueExists(HKCU, "Software\\Classes\\.zzz", ""));
  EXPECT_FALSE(context_.registry.RegValueExists(HKLM, "SOFTWARE\\Classes\\.zzz", ""));
  EXPECT_EQ(ApplyRegFile(registry_, ReadUndo(result.undoPath)), 0);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(ClassesHive, AClassSeenOnlyThroughTheMergedViewGoesFromBothHives) {
  // Only the COM check sees this class, and only through HKEY_CLASSES_ROOT.
  const std::string server = "CLSID\\{CCCC}\\InprocServer32";
  Str(HKCU, "Software\\Classes\\" + server, "", "C:\\Nowhere\\c.dll");
  Str(HKLM, "SOFTWARE\\Classes\\" + server, "", "C:\\Nowhere\\c.dll");
  const RegFile before = Snapshot();
  const FixResult result = Scan_Fix();
  ASSERT_EQ(result.status, FixStatus::Fixed);
  EXPECT_EQ(state_.ProblemCount[2], 1);
  EXPECT_FALSE(context_.registry.RegKeyExists(HKCU, "Software\\Classes\\CLSID\\{CCCC}"));
  EXPECT_FALSE(context_.registry.RegKeyExists(HKLM, "SOFTWARE\\Classes\\CLSID\\{CCCC}"));
  EXPECT_EQ(ApplyRegFile(registry_, ReadUndo(result.undoPath)), 0);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(ClassesHive, ABrokenUserCopyOverAWorkingMachineCopyIsAllThatGoes) {
  // The user's extension and class hide the machine's working ones.
  Extension(HKCU);
  Str(HKLM, "SOFTWARE\\Classes\\.zzz", "", "txtfile");
  Key(HKLM, "SOFTWARE\\Classes\\txtfile");
  const std::string server = "CLSID\\{DDDD}\\InprocServer32";
  Str(HKCU, "Software\\Classes\\" + server, "", "C:\\Nowhere\\d.dll");
  Str(HKLM, "SOFTWARE\\Classes\\" + server, "", "C:\\Windows\\notepad.exe");
  const RegFile before = Snapshot();
  const FixResult result = Scan_Fix();
  ASSERT_EQ(result.status, FixStatus::Fixed);
  EXPECT_EQ(result.total, 2);
  EXPECT_FALSE(context_.registry.RegKeyExists(HKCU, "Software\\Classes\\.zzz"));
  EXPECT_FALSE(context_.registry.RegKeyExists(HKCU, "Software\\Classes\\CLSID\\{DDDD}"));
  // What the merged view shows now is the machine's, untouched and working.
  EXPECT_EQ(context_.registry.ReadRegString(HKCR, ".zzz", ""), "TXTFILE");
  EXPECT_EQ(context_.registry.ReadRegString(HKCR, server, ""), "C:\\WINDOWS\\NOTEPAD.EXE");
  EXPECT_EQ(ApplyRegFile(registry_, ReadUndo(result.undoPath)), 0);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(FixTest, AStaleSoundIsClearedAndTheEventStays) {
  const std::string event = "AppEvents\\Schemes\\Apps\\.Default\\Mail";
  Str(HKCU, event + "\\.Current", "", "%SystemRoot%\\media\\gone.wav", regtype::ExpandSz);
  const RegFile before = Snapshot();
  const FixResult result = Scan_Fix();
  ASSERT_EQ(result.status, FixStatus::Fixed);
  EXPECT_EQ(result.total, 1);
  RegValue value;
  ASSERT_TRUE(context_.registry.ReadRegValue(HKCU, event + "\\.Current", "", value));
  EXPECT_EQ(value, MakeRegString("", regtype::ExpandSz));
  EXPECT_EQ(ApplyRegFile(registry_, ReadUndo(result.undoPath)), 0);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(FixTest, WhatCouldNotBeRemovedOrSavedIsReportedAndNotCounted) {
  Broken();
  // Deleting the tree meets a key the user may not change.
  Str(HKLM, kAppPaths + "gone.exe\\Options\\Policy", "Lock", "1");
  ASSERT_TRUE(registry_.SetWriteProtected(HKLM, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion"
                                                "\\App Paths\\gone.exe\\Options\\Policy", true));
  // A class whose tree holds a key nobody may read cannot be saved whole.
  Str(HKLM, "SOFTWARE\\Classes\\CLSID\\{AAAA}\\Secret", "", "x");
  ASSERT_TRUE(registry_.SetUnreadable(HKLM, "SOFTWARE\\Classes\\CLSID\\{AAAA}\\Secret", true));
  RunScan(context_, state_, progress_);
  ASSERT_EQ(state_.Total(), 4);
  const FixResult result = FixRegistryProblems(context_, state_);
  ASSERT_EQ(result.status, FixStatus::Fixed);
  // Only the Run value went.
  EXPECT_EQ(result.total, 1);
  EXPECT_EQ(result.fixedTexts[0], "0 errors fixed");
  EXPECT_EQ(result.summary, "Summary: 1 errors fixed !");
  EXPECT_EQ(context_.results.FixedItems, 1);
  ASSERT_EQ(result.notFixed.size(), 3u);
  EXPECT_EQ(result.notFixed[0].reason, FixFailure::AccessDenied);
  EXPECT_EQ(result.notFixed[1].reason, FixFailure::NotSaved);
  EXPECT_EQ(result.notFixed[2].reason, FixFailure::NotSaved);
  EXPECT_EQ(result.message,
            "1 errors could not be fixed: administrator rights are needed.\n"
            "2 errors could not be fixed: they could not be saved to the undo file, so they "
            "were left as they are.");
  // The class that could not be saved is as it was, and not in the undo file.
  EXPECT_TRUE(context_.registry.RegKeyExists(HKCR, "CLSID\\{AAAA}\\TypeLib"));
  for (const RegFileKey& key : ReadUndo(result.undoPath).keys)
    EXPECT_EQ(key.path.find("{AAAA}"), std::string::npos) << key.path;
  EXPECT_FALSE(context_.registry.RegValueExists(HKLM, kRun, "Gone"));
}

TEST_F(FixTest, StringsTheEditorMayNotRestoreComeLast) {
  // A one-byte and an unterminated string: both read as empty, so recorded.
  ASSERT_TRUE(context_.registry.WriteRegValue(HKLM, kRun, "Odd", RegValue{regtype::Sz, {0x41}}));
  ASSERT_TRUE(context_.registry.WriteRegValue(HKCU, kRun, "Open",
                                              RegValue{regtype::Sz, {0x41, 0x00}}));
  Str(HKLM, kAppPaths + "gone.exe", "", "C:\\Nowhere\\gone.exe");
  Str(HKLM, kAppPaths + "gone.exe", "Path", "C:\\Nowhere");
  ASSERT_TRUE(context_.registry.WriteRegValue(HKLM, kAppPaths + "gone.exe", "Raw",
                                              RegValue{regtype::ExpandSz, {0x41, 0x00, 0x42}}));
  const RegFile before = Snapshot();
  const FixResult result = Scan_Fix();
  ASSERT_EQ(result.status, FixStatus::Fixed);
  const RegFile undo = ReadUndo(result.undoPath);
  ASSERT_EQ(undo.keys.size(), 6u);
  // The key with its easy values first, the two Run keys (they stay), then one
  // section per hard value.
  EXPECT_EQ(undo.keys[0].values.size(), 2u);
  EXPECT_TRUE(undo.keys[1].values.empty());
  EXPECT_TRUE(undo.keys[2].values.empty());
  // Odd sizes, which the editor may crash on, after the unterminated one.
  std::vector<std::string> last;
  for (std::size_t i = 3; i < 6; ++i) {
    ASSERT_EQ(undo.keys[i].values.size(), 1u);
    last.push_back(undo.keys[i].values[0].name);
  }
  EXPECT_EQ(last, (std::vector<std::string>{"Open", "Raw", "Odd"}));
  EXPECT_EQ(ApplyRegFile(registry_, undo), 0);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(FixTest, AnEmptyHelpFolderGoesButItsTypeLibraryStays) {
  const std::string lib = "SOFTWARE\\Classes\\TypeLib\\{CCCC}\\1.0";
  Str(HKLM, lib, "", "Library");
  Str(HKLM, lib + "\\0\\win32", "", "C:\\Windows\\notepad.exe");
  Key(HKLM, lib + "\\HELPDIR");
  const FixResult result = Scan_Fix();
  ASSERT_EQ(result.status, FixStatus::Fixed) << result.message;
  EXPECT_EQ(result.total, 1);
  EXPECT_FALSE(context_.registry.RegKeyExists(HKLM, lib + "\\HELPDIR"));
  EXPECT_EQ(context_.registry.ReadRegString(HKLM, lib + "\\0\\win32", ""),
            "C:\\WINDOWS\\NOTEPAD.EXE");
}

TEST_F(FixTest, ValuesOfOneKeyShareASection) {
  Str(HKLM, kRun, "One", "C:\\Nowhere\\one.exe");
  Str(HKLM, kRun, "Two", "C:\\Nowhere\\two.exe");
  Str(HKCU, kRun, "Three", "C:\\Nowhere\\three.exe");
  const FixResult result = Scan_Fix();
  ASSERT_EQ(result.status, FixStatus::Fixed);
  const RegFile undo = ReadUndo(result.undoPath);
  ASSERT_EQ(undo.keys.size(), 2u);
  EXPECT_EQ(undo.keys[0].root, HKLM);
  ASSERT_EQ(undo.keys[0].values.size(), 2u);
  EXPECT_EQ(undo.keys[0].values[0].name, "One");
  EXPECT_EQ(undo.keys[0].values[1].name, "Two");
  EXPECT_EQ(undo.keys[1].root, HKCU);
  EXPECT_EQ(undo.keys[1].values.size(), 1u);
}

}  // namespace
}  // namespace korvane::test
