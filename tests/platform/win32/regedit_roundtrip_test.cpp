// Undo files against the real registry editor: what we write, regedit /s must
// restore byte for byte, and what regedit /e writes, we must read.
#include <windows.h>

#include <gtest/gtest.h>

#include "core/reg_export.h"
#include "core/reg_file.h"
#include "core/registry.h"
#include "platform/utf.h"
#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_registry.h"
#include "platform/win32/win32_system.h"
#include "support/common/scratch.h"

namespace korvane {
namespace {

constexpr RegRoot HKCU = RegRoot::CurrentUser;

std::wstring Wide(std::string_view text) {
  const std::u16string u = Utf8ToUtf16(text);
  return std::wstring(u.begin(), u.end());
}

// Runs regedit with the arguments and waits; regedit's exit code says nothing.
bool RunRegedit(const std::string& arguments) {
  std::wstring command = L"regedit.exe " + Wide(arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process))
    return false;
  WaitForSingleObject(process.hProcess, 60000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

class Regedit : public ::testing::Test {
 protected:
  void SetUp() override {
    key_ = "Software\\KorvaneRegedit\\" + test::UniqueName("k");
    std::string temp = system_.ExpandEnvironment("%TEMP%");
    folder_ = temp + "\\" + test::UniqueName("regedit-") + "\\";
    ASSERT_TRUE(files_.CreateDirectories(folder_));
    RegistryAccess reg(registry_);
    const std::vector<std::pair<std::string, RegValue>> values{
        {"", MakeRegString("default")},
        {"String", MakeRegString("Grüße \"quoted\" back\\slash 日本 😀")},
        {"Empty string", MakeRegString("")},
        {"Expand", MakeRegString("%SystemRoot%\\system32\\x.dll", regtype::ExpandSz)},
        {"Multi", RegValue{regtype::MultiSz, Utf8ToUtf16LeBytes(std::string("one\0zwei ü\0\0", 13), false)}},
        {"Dword", MakeRegDword(0xDEADBEEF)},
        {"Qword", RegValue{regtype::Qword, {1, 2, 3, 4, 5, 6, 7, 0x80}}},
        {"Binary", RegValue{regtype::Binary, Bytes(std::string(200, '\x5A'))}},
        {"Empty binary", RegValue{regtype::Binary, {}}},
        {"None", RegValue{regtype::None, {1, 2}}},
        {"Unknown type", RegValue{0x12345, {0xAB, 0xCD}}},
        // Written as hex(1): the quoted form cannot carry a line break.
        {"Line\\break", MakeRegString("first\r\nsecond")},
        {"Name \"with\" quotes", MakeRegString("v")},
        {"Wert €", MakeRegString("données")},
    };
    for (const auto& [name, value] : values)
      ASSERT_TRUE(reg.WriteRegValue(HKCU, key_, name, value)) << name;
    ASSERT_TRUE(reg.WriteRegValue(HKCU, key_ + "\\Sub Ä\\Deeper", "x", MakeRegDword(1)));
    ASSERT_TRUE(registry_.Create(HKCU, key_ + "\\Empty key"));
  }
  void TearDown() override {
    registry_.DeleteTree(HKCU, key_);
    test::RemoveTree(files_, folder_);
  }

  Win32Registry registry_;
  Win32FileSystem files_;
  Win32System system_;
  std::string key_;
  std::string folder_;
};

TEST_F(Regedit, UndoFileRestoresTheSubtreeByteForByte) {
  RegFile before;
  ASSERT_TRUE(ExportKeyTree(registry_, HKCU, key_, before));
  ASSERT_EQ(before.keys.size(), 4u);
  const std::string file = folder_ + "undo file ü.reg";
  ASSERT_TRUE(files_.WriteAtomic(file, EncodeRegFile(before)));

  ASSERT_TRUE(registry_.DeleteTree(HKCU, key_));
  ASSERT_FALSE(registry_.Open(HKCU, key_, RegAccess::Read));
  ASSERT_TRUE(RunRegedit("/s \"" + file + "\""));

  RegFile after;
  ASSERT_TRUE(ExportKeyTree(registry_, HKCU, key_, after));
  ASSERT_EQ(after.keys.size(), before.keys.size());
  for (std::size_t k = 0; k < before.keys.size(); ++k) {
    SCOPED_TRACE(before.keys[k].path);
    EXPECT_EQ(after.keys[k].path, before.keys[k].path);
    // Wine sorts values: compare by name, not position.
    ASSERT_EQ(after.keys[k].values.size(), before.keys[k].values.size());
    for (const RegFileValue& value : before.keys[k].values) {
      SCOPED_TRACE(value.name);
      RegValue restored;
      RegistryAccess reg(registry_);
      ASSERT_TRUE(reg.ReadRegValue(HKCU, before.keys[k].path, value.name, restored));
      EXPECT_EQ(restored.type, value.value.type);
      EXPECT_EQ(restored.data, value.value.data);
    }
  }
  EXPECT_TRUE(RegistryMatchesFile(registry_, before));
}

TEST_F(Regedit, WeReadWhatRegeditExports) {
  const std::string file = folder_ + "exported.reg";
  ASSERT_TRUE(RunRegedit("/e \"" + file + "\" \"HKEY_CURRENT_USER\\" + key_ + "\""));
  std::string bytes;
  ASSERT_TRUE(files_.ReadAll(file, bytes));
  RegFile exported;
  RegFileError error;
  ASSERT_TRUE(ParseRegFile(bytes, system_, exported, error)) << error.line << ": " << error.message;
  // Every value regedit wrote is the value the registry holds.
  std::vector<std::string> failed;
  EXPECT_TRUE(RegistryMatchesFile(registry_, exported, &failed))
      << (failed.empty() ? "" : failed.front());
  RegFile ours;
  ASSERT_TRUE(ExportKeyTree(registry_, HKCU, key_, ours));
  EXPECT_EQ(exported.keys.size(), ours.keys.size());
}

TEST_F(Regedit, AFailedImportIsSeenByReadingBack) {
  // regedit /s exits 0 for a missing file: only the registry tells.
  RegFile before;
  ASSERT_TRUE(ExportKeyTree(registry_, HKCU, key_, before));
  ASSERT_TRUE(registry_.DeleteTree(HKCU, key_));
  ASSERT_TRUE(RunRegedit("/s \"" + folder_ + "no such file.reg\""));
  std::vector<std::string> failed;
  EXPECT_FALSE(RegistryMatchesFile(registry_, before, &failed));
  EXPECT_EQ(failed.size(), before.keys.size());
}

}  // namespace
}  // namespace korvane
