// The six settings' read rules and Apply with its undo file, against the
// memory adapters.
#include "tweaks/tweaks_engine.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/context.h"
#include "core/registry.h"
#include "core/text.h"
#include "platform/memory/memory_file_system.h"
#include "support/memory_regedit_launcher.h"
#include "platform/memory/memory_registry.h"
#include "platform/memory/memory_system.h"

namespace korvane {
namespace {

constexpr RegRoot HKLM = RegRoot::LocalMachine;
constexpr const char* kControl = "SYSTEM\\CurrentControlSet\\Control";
constexpr const char* kCrash = "SYSTEM\\CurrentControlSet\\Control\\CrashControl";
constexpr const char* kExplorer = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer";

class TweaksEngineTest : public ::testing::Test {
 protected:
  TweaksEngineTest() : context_(registry_, files_, system_) {
    context_.folders.undo = "C:\\Users\\Ann\\AppData\\Roaming\\Undo";
  }
  void Dword(RegRoot root, const char* key, const char* name, std::uint32_t n) {
    ASSERT_TRUE(context_.registry.WriteRegValue(root, key, name, MakeRegDword(n)));
  }
  void Str(const char* text) {
    ASSERT_TRUE(
        context_.registry.WriteRegValue(HKLM, kControl, "AutoRestartShell", MakeRegString(text)));
  }
  bool Setting6() { return RefreshTweaks(context_.registry)[5]; }
  std::size_t UndoFileCount() {
    std::size_t count = 0;
    FindEntry entry;
    auto search = files_.FindFirst(context_.folders.undo + "\\Tweaks *.reg", entry);
    for (bool more = search != nullptr; more; more = search->Next(entry)) ++count;
    return count;
  }

  MemoryRegistry registry_;
  MemoryFileSystem files_;
  MemorySystem system_;
  AppContext context_;
};

TEST(TweaksNumber, LeadingWholeNumber) {
  EXPECT_EQ(LeadingWholeNumber("2500 ms"), 2500);
  EXPECT_EQ(LeadingWholeNumber("  +20000"), 20000);
  EXPECT_EQ(LeadingWholeNumber("-3000"), -3000);
  EXPECT_EQ(LeadingWholeNumber(""), 0);
  EXPECT_EQ(LeadingWholeNumber("ms 2500"), 0);
  EXPECT_EQ(LeadingWholeNumber("99999999999999999999999"),
            std::numeric_limits<std::int64_t>::max());
}

TEST_F(TweaksEngineTest, ReadRules) {
  EXPECT_EQ(RefreshTweaks(context_.registry), TweakFlags{});  // nothing there: all Off
  Dword(HKLM, kExplorer, "AlwaysUnloadDLL", 2);               // only exactly 1 is On
  Dword(HKLM, kCrash, "AutoReboot", 1);
  TweakFlags state = RefreshTweaks(context_.registry);
  EXPECT_FALSE(state[0]);
  EXPECT_TRUE(state[1]);

  // Setting 6 is a string under Control, not the Winlogon DWORD of the same name.
  Dword(HKLM, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "AutoRestartShell", 1);
  Dword(HKLM, kControl, "AutoRestartShell", 20000);
  state = RefreshTweaks(context_.registry);
  EXPECT_TRUE(state[4]);
  EXPECT_FALSE(state[5]);  // a DWORD is not read as the string
  Str("2500 ms");
  EXPECT_TRUE(Setting6());
  Str("2000");
  EXPECT_TRUE(Setting6());
  Str("1999");
  EXPECT_FALSE(Setting6());
  Str("-20000");
  EXPECT_FALSE(Setting6());
}

constexpr TweakFlags kAll{true, true, true, true, true, true};

TEST_F(TweaksEngineTest, ApplyWritesReadsBackAndItsUndoFileRestoresAbsenceToo) {
  Dword(HKLM, kExplorer, "AlwaysUnloadDLL", 7);
  Str("500");
  Dword(HKLM, kCrash, "AutoReboot", 1);
  const TweakFlags wanted{true, false, true, true, false, true};
  const TweakApplyResult result = ApplyTweaks(context_, wanted, kAll);
  ASSERT_EQ(result.status, TweakApplyResult::Status::Applied);
  EXPECT_TRUE(result.AllApplied());
  EXPECT_EQ(result.state, wanted);
  EXPECT_EQ(result.changed, (TweakFlags{true, true, true, true, false, true}));
  EXPECT_EQ(RefreshTweaks(context_.registry), wanted);
  EXPECT_EQ(context_.registry.ReadRegInteger(HKLM, kExplorer, "AlwaysUnloadDLL"), 1);
  EXPECT_EQ(context_.registry.ReadRegStringAsStored(HKLM, kControl, "AutoRestartShell"), "20000");
  RegValue off;
  ASSERT_TRUE(context_.registry.ReadRegValue(HKLM, kCrash, "AutoReboot", off));
  EXPECT_EQ(off.type, regtype::Dword);  // Off is a DWORD 0
  EXPECT_EQ(context_.registry.ReadRegInteger(HKLM, kCrash, "AutoReboot"), 0);
  EXPECT_EQ(result.undoPath.rfind(context_.folders.undo + "\\Tweaks ", 0), 0u);

  MemoryRegeditLauncher regedit(files_, system_, registry_);
  regedit.RunAndWait("regedit.exe", "/s \"" + result.undoPath + "\"");
  EXPECT_EQ(context_.registry.ReadRegInteger(HKLM, kExplorer, "AlwaysUnloadDLL"), 7);
  EXPECT_EQ(context_.registry.ReadRegStringAsStored(HKLM, kControl, "AutoRestartShell"), "500");
  EXPECT_EQ(context_.registry.ReadRegInteger(HKLM, kCrash, "AutoReboot"), 1);
  for (int i : {2, 3, 4}) {
    const TweakSetting& s = kTweakSettings[i];
    EXPECT_FALSE(context_.registry.RegValueExists(s.root, s.key, s.value)) << s.value;
  }
}

TEST_F(TweaksEngineTest, ASettingInItsStateAlreadyKeepsItsValueAndStaysOutOfTheUndoFile) {
  // Off as read, but not ours to rewrite: a 2, and no value at all (which
  // Windows reads its own way); On already: a string of another form.
  Dword(HKLM, kExplorer, "AlwaysUnloadDLL", 2);
  Str("2500 ms");
  const TweakApplyResult result =
      ApplyTweaks(context_, TweakFlags{false, false, true, false, false, true}, kAll);
  ASSERT_EQ(result.status, TweakApplyResult::Status::Applied);
  EXPECT_TRUE(result.AllApplied());
  EXPECT_EQ(result.changed, (TweakFlags{false, false, true, false, false, false}));
  EXPECT_EQ(context_.registry.ReadRegInteger(HKLM, kExplorer, "AlwaysUnloadDLL"), 2);
  EXPECT_EQ(context_.registry.ReadRegStringAsStored(HKLM, kControl, "AutoRestartShell"), "2500 ms");
  for (int i : {1, 3, 4}) {
    const TweakSetting& s = kTweakSettings[i];
    EXPECT_FALSE(context_.registry.RegValueExists(s.root, s.key, s.value)) << s.value;
  }
  EXPECT_EQ(context_.registry.ReadRegInteger(RegRoot::CurrentUser, kTweakSettings[2].key,
                                             "NoInstrumentation"),
            1);
  // The undo file holds the one value Apply changed, and nothing else.
  std::string bytes;
  ASSERT_TRUE(files_.ReadAll(result.undoPath, bytes));
  const std::string text = DecodeTextFile(bytes, system_);
  EXPECT_NE(text.find("\"NoInstrumentation\"=-"), std::string::npos) << text;
  for (const char* other : {"AlwaysUnloadDLL", "AutoReboot", "DisablePagingExecutive",
                            "AutoRestartShell"})
    EXPECT_EQ(text.find(other), std::string::npos) << other;

  // Asked for what is there already: nothing to write, no undo file.
  const std::size_t undoFiles = UndoFileCount();
  const TweakApplyResult again = ApplyTweaks(context_, result.state, kAll);
  EXPECT_EQ(again.status, TweakApplyResult::Status::NothingToChange);
  EXPECT_TRUE(again.AllApplied());
  EXPECT_TRUE(again.undoPath.empty());
  EXPECT_EQ(UndoFileCount(), undoFiles);
}

TEST_F(TweaksEngineTest, NothingIsWrittenWithoutTheUndoFileAndARefusedWriteIsNotApplied) {
  // Refused, or "written" but read back short or with one byte changed.
  using Stored = MemoryFileSystem::StoredBytes;
  TweakApplyResult result;
  for (const Stored stored : {Stored::AsWritten, Stored::Truncated, Stored::OneByteChanged}) {
    SCOPED_TRACE(static_cast<int>(stored));
    files_.SetReadOnly(stored == Stored::AsWritten);
    files_.SetStoredBytes(stored);
    result = ApplyTweaks(context_, kAll, kAll);
    files_.SetReadOnly(false);
    files_.SetStoredBytes(Stored::AsWritten);
    EXPECT_EQ(result.status, TweakApplyResult::Status::NotSaved);
    EXPECT_FALSE(result.AllApplied());
    EXPECT_EQ(UndoFileCount(), 0u);
    for (const TweakSetting& s : kTweakSettings)
      EXPECT_FALSE(context_.registry.RegValueExists(s.root, s.key, s.value)) << s.value;
  }

  Dword(HKLM, kCrash, "AutoReboot", 0);
  ASSERT_TRUE(registry_.SetWriteProtected(HKLM, kCrash, true));
  result = ApplyTweaks(context_, kAll, kAll);
  ASSERT_EQ(result.status, TweakApplyResult::Status::Applied);
  EXPECT_FALSE(result.state[1]);
  EXPECT_EQ(result.applied, (std::array<bool, kTweakCount>{true, false, true, true, true, true}));
  EXPECT_FALSE(result.AllApplied());
  EXPECT_EQ(TweakEntry(kTweakSettings[1]),
            "[HKLM]\\SYSTEM\\CurrentControlSet\\Control\\CrashControl\\AutoReboot");
}

}  // namespace
}  // namespace korvane
