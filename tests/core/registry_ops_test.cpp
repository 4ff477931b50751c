// The registry operations, run against the memory registry natively and the
// real one under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "core/registry.h"
#include "platform/utf.h"
#include "support/test_platform.h"

namespace korvane {
namespace {

constexpr RegRoot HKCU = RegRoot::CurrentUser;

class RegistryOps : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_ = test::MakeTestPlatform();
    key_ = platform_->ScratchKey();
  }
  RegistryAccess Reg() { return RegistryAccess(platform_->Registry()); }
  std::string Sub(std::string_view child) { return key_ + "\\" + std::string(child); }

  std::unique_ptr<test::TestPlatform> platform_;
  std::string key_;
};

TEST_F(RegistryOps, ReadRegStringUpperCasesStringsAndLeavesVariablesUnexpanded) {
  RegistryAccess reg = Reg();
  reg.WriteRegString(HKCU, key_, "Path", "c:\\Windows\\Notepad.exe");
  reg.WriteRegValue(HKCU, key_, "Expand", MakeRegString("%SystemRoot%\\x.dll", regtype::ExpandSz));
  EXPECT_EQ(reg.ReadRegString(HKCU, key_, "Path"), "C:\\WINDOWS\\NOTEPAD.EXE");
  EXPECT_EQ(reg.ReadRegString(HKCU, key_, "Expand"), "%SYSTEMROOT%\\X.DLL");
  // Only a-z change: the stored text keeps its case, other letters stay.
  reg.WriteRegString(HKCU, key_, "Umlaut", "c:\\grüße\\é.exe");
  EXPECT_EQ(reg.ReadRegString(HKCU, key_, "Umlaut"), "C:\\GRüßE\\é.EXE");
  EXPECT_EQ(reg.ReadRegStringAsStored(HKCU, key_, "Path"), "c:\\Windows\\Notepad.exe");
}

TEST_F(RegistryOps, WrongTypesAndMissingThingsGiveEmptyResults) {
  RegistryAccess reg = Reg();
  reg.WriteRegBool(HKCU, key_, "Flag", true);
  reg.WriteRegString(HKCU, key_, "Five", "5");
  reg.WriteRegValue(HKCU, key_, "Bytes", RegValue{regtype::Binary, {1, 2, 3, 4}});
  EXPECT_EQ(reg.ReadRegString(HKCU, key_, "Flag"), "");
  EXPECT_EQ(reg.ReadRegInteger(HKCU, key_, "Five"), 0);
  EXPECT_EQ(reg.ReadRegInteger(HKCU, key_, "Bytes"), 0);
  EXPECT_EQ(reg.ReadRegInteger(HKCU, key_, "Flag"), 1);
  EXPECT_EQ(reg.ReadRegString(HKCU, key_, "Missing"), "");
  EXPECT_EQ(reg.ReadRegString(HKCU, Sub("NoSuchKey"), "Flag"), "");
  EXPECT_EQ(reg.ReadRegInteger(HKCU, Sub("NoSuchKey"), "Flag"), 0);
  EXPECT_FALSE(reg.RegValueExists(HKCU, Sub("NoSuchKey"), "Flag"));
  EXPECT_FALSE(reg.RegKeyHasSubKeys(HKCU, Sub("NoSuchKey")));
  EXPECT_FALSE(reg.CanOpenKeyForWriting(HKCU, Sub("NoSuchKey")));
  // Reading must not create anything.
  EXPECT_FALSE(reg.RegKeyExists(HKCU, Sub("NoSuchKey")));
}

TEST_F(RegistryOps, IntegersKeepTheirSign) {
  RegistryAccess reg = Reg();
  reg.WriteRegValue(HKCU, key_, "Minus", MakeRegDword(0xFFFFFFFEu));
  EXPECT_EQ(reg.ReadRegInteger(HKCU, key_, "Minus"), -2);
}

TEST_F(RegistryOps, LeadingBackslashNamesTheSameKey) {
  RegistryAccess reg = Reg();
  const std::string plain = Sub("Both");
  const std::string slashed = "\\" + plain;
  reg.WriteRegString(HKCU, slashed, "A", "one");
  reg.WriteRegBool(HKCU, plain, "B", false);
  reg.WriteRegString(HKCU, Sub("Both\\Child"), "", "x");
  for (const std::string& path : {plain, slashed}) {
    SCOPED_TRACE(path);
    std::vector<std::string> names;
    EXPECT_TRUE(reg.RegKeyExists(HKCU, path));
    EXPECT_TRUE(reg.RegKeyHasSubKeys(HKCU, path));
    EXPECT_TRUE(reg.CanOpenKeyForWriting(HKCU, path));
    EXPECT_TRUE(reg.RegValueExists(HKCU, path, "B"));
    EXPECT_EQ(reg.ReadRegString(HKCU, path, "A"), "ONE");
    EXPECT_EQ(reg.ReadRegInteger(HKCU, path, "B"), 0);
    EXPECT_EQ(reg.ListValueNames(HKCU, path, names), 2);
    EXPECT_EQ(reg.ListSubKeys(HKCU, path, names), 1);
    EXPECT_EQ(names, std::vector<std::string>{"Child"});
  }
}

TEST_F(RegistryOps, WriteRegBoolCreatesTheWholePath) {
  RegistryAccess reg = Reg();
  const std::string deep = Sub("One\\Two\\Three");
  ASSERT_FALSE(reg.RegKeyExists(HKCU, Sub("One")));
  reg.WriteRegBool(HKCU, deep, "On", true);
  reg.WriteRegBool(HKCU, deep, "Off", false);
  RegValue value;
  ASSERT_TRUE(reg.ReadRegValue(HKCU, deep, "On", value));
  EXPECT_EQ(value, (RegValue{regtype::Dword, {1, 0, 0, 0}}));
  ASSERT_TRUE(reg.ReadRegValue(HKCU, deep, "Off", value));
  EXPECT_EQ(value, (RegValue{regtype::Dword, {0, 0, 0, 0}}));
  // A write replaces a value of another type.
  reg.WriteRegString(HKCU, deep, "On", "text");
  EXPECT_EQ(reg.ReadRegString(HKCU, deep, "On"), "TEXT");
}

TEST_F(RegistryOps, ListsClearTheCallersListAndKeepNamesAsStored) {
  RegistryAccess reg = Reg();
  std::vector<std::string> names{"old", "contents"};
  EXPECT_EQ(reg.ListValueNames(HKCU, Sub("Missing"), names), 0);
  EXPECT_TRUE(names.empty());
  names = {"old"};
  EXPECT_EQ(reg.ListSubKeys(HKCU, Sub("Missing"), names), 0);
  EXPECT_TRUE(names.empty());

  reg.WriteRegString(HKCU, Sub("MixedCase"), "ValueName", "x");
  reg.WriteRegString(HKCU, Sub("MixedCase"), "", "default");
  EXPECT_EQ(reg.ListSubKeys(HKCU, key_, names), 1);
  EXPECT_EQ(names[0], "MixedCase");
  EXPECT_EQ(reg.ListValueNames(HKCU, Sub("MixedCase"), names), 2);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"", "ValueName"}));
  // Lookups ignore case.
  EXPECT_EQ(reg.ReadRegString(HKCU, Sub("MIXEDCASE"), "valuename"), "X");
  EXPECT_EQ(reg.ReadRegString(HKCU, Sub("mixedcase"), ""), "DEFAULT");
}

TEST_F(RegistryOps, SubKeysEnumerateInUpperCaseOrder) {
  RegistryAccess reg = Reg();
  // Letters and digits only: Wine orders "_" and its neighbours differently
  // from Windows (the memory registry's own tests pin the Windows order).
  for (const char* name : {"beta", "Alpha2", "gamma", "Zed", "alpha1", "9"})
    reg.WriteRegBool(HKCU, Sub(std::string("Order\\") + name), "v", true);
  std::vector<std::string> names;
  ASSERT_EQ(reg.ListSubKeys(HKCU, Sub("Order"), names), 6);
  EXPECT_EQ(names, (std::vector<std::string>{"9", "alpha1", "Alpha2", "beta", "gamma", "Zed"}));
}

TEST_F(RegistryOps, LongListingsLetTheCallerInEveryFewHundredNamesAndStop) {
  const std::size_t count = 2 * kRegNamesPerPace + 3;
  for (std::size_t i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "k%04zu", i);
    ASSERT_TRUE(platform_->Registry().Create(HKCU, Sub(name)));
  }
  auto key = platform_->Registry().Open(HKCU, key_, RegAccess::Read);
  ASSERT_NE(key, nullptr);
  std::vector<std::string> plain, paced;
  ASSERT_TRUE(key->SubKeyNames(plain));
  int calls = 0;
  ASSERT_TRUE(key->SubKeyNamesPaced(paced, [&] { return ++calls > 0; }));
  EXPECT_EQ(paced, plain);
  EXPECT_EQ(calls, 3);  // before names 0, 256 and 512

  // Stopped at the second call: the listing fails and the list is untouched.
  std::vector<std::string> kept{"before"};
  calls = 0;
  EXPECT_FALSE(key->SubKeyNamesPaced(kept, [&] { return ++calls < 2; }));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(kept, std::vector<std::string>{"before"});

  // An empty key still lets the caller in once.
  auto empty = platform_->Registry().Open(HKCU, Sub("k0000"), RegAccess::Read);
  ASSERT_NE(empty, nullptr);
  calls = 0;
  EXPECT_TRUE(empty->SubKeyNamesPaced(paced, [&] { return ++calls > 0; }));
  EXPECT_TRUE(paced.empty());
  EXPECT_EQ(calls, 1);
}

TEST_F(RegistryOps, LongValueListingsArePacedTheSameWay) {
  auto key = platform_->Registry().Create(HKCU, key_);
  ASSERT_NE(key, nullptr);
  for (std::size_t i = 0; i < kRegNamesPerPace + 1; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "v%04zu", i);
    ASSERT_TRUE(key->SetValue(name, MakeRegDword(1)));
  }
  std::vector<std::string> plain, paced;
  ASSERT_TRUE(key->ValueNames(plain));
  int calls = 0;
  ASSERT_TRUE(key->ValueNamesPaced(paced, [&] { return ++calls > 0; }));
  EXPECT_EQ(paced, plain);
  EXPECT_EQ(calls, 2);  // before names 0 and 256
  std::vector<std::string> kept{"before"};
  EXPECT_FALSE(key->ValueNamesPaced(kept, [] { return false; }));
  EXPECT_EQ(kept, std::vector<std::string>{"before"});
}

TEST_F(RegistryOps, NonAsciiNamesAndDataRoundTrip) {
  RegistryAccess reg = Reg();
  const std::string key = Sub("Schlüssel 日本");
  reg.WriteRegString(HKCU, key, "Wert €", "données 😀");
  std::vector<std::string> names;
  ASSERT_EQ(reg.ListValueNames(HKCU, key, names), 1);
  EXPECT_EQ(names[0], "Wert €");
  EXPECT_EQ(reg.ReadRegStringAsStored(HKCU, key, "Wert €"), "données 😀");
  ASSERT_EQ(reg.ListSubKeys(HKCU, key_, names), 1);
  EXPECT_EQ(names[0], "Schlüssel 日本");
}

TEST_F(RegistryOps, HasSubKeysAndValueExists) {
  RegistryAccess reg = Reg();
  reg.WriteRegString(HKCU, Sub("Leaf"), "Empty", "");
  EXPECT_FALSE(reg.RegKeyHasSubKeys(HKCU, Sub("Leaf")));
  EXPECT_TRUE(reg.RegKeyHasSubKeys(HKCU, key_));
  EXPECT_TRUE(reg.RegValueExists(HKCU, Sub("Leaf"), "Empty"));
  EXPECT_FALSE(reg.RegValueExists(HKCU, Sub("Leaf"), ""));
  EXPECT_EQ(reg.ReadRegString(HKCU, Sub("Leaf"), "Empty"), "");
}

TEST_F(RegistryOps, ReadOnlyKeyListsNothingButExists) {
  RegistryAccess reg = Reg();
  const std::string locked = Sub("Locked");
  reg.WriteRegString(HKCU, locked + "\\Child", "v", "x");
  reg.WriteRegString(HKCU, locked, "Value", "data");
  if (!platform_->ProtectKey(HKCU, locked)) GTEST_SKIP() << "this platform never refuses full access";
  std::vector<std::string> names{"stale"};
  EXPECT_EQ(reg.ListSubKeys(HKCU, locked, names), 0);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(reg.ListValueNames(HKCU, locked, names), 0);
  EXPECT_TRUE(reg.RegKeyExists(HKCU, locked));
  EXPECT_TRUE(reg.RegKeyHasSubKeys(HKCU, locked));
  EXPECT_TRUE(reg.RegValueExists(HKCU, locked, "Value"));
  EXPECT_EQ(reg.ReadRegString(HKCU, locked, "Value"), "DATA");
  EXPECT_FALSE(reg.CanOpenKeyForWriting(HKCU, locked));
  EXPECT_FALSE(reg.DeleteRegValue(HKCU, locked, "Value"));
  EXPECT_FALSE(reg.DeleteRegKeyTree(HKCU, locked));
  reg.WriteRegString(HKCU, locked, "Value", "changed");
  EXPECT_EQ(reg.ReadRegString(HKCU, locked, "Value"), "DATA");
}

TEST_F(RegistryOps, DeleteValueAndKeyTree) {
  RegistryAccess reg = Reg();
  reg.WriteRegString(HKCU, Sub("Tree\\A\\B"), "v", "x");
  reg.WriteRegString(HKCU, Sub("Tree"), "keep", "y");
  reg.WriteRegString(HKCU, Sub("Tree"), "drop", "z");
  EXPECT_TRUE(reg.DeleteRegValue(HKCU, Sub("Tree"), "drop"));
  EXPECT_FALSE(reg.RegValueExists(HKCU, Sub("Tree"), "drop"));
  EXPECT_FALSE(reg.DeleteRegValue(HKCU, Sub("Tree"), "drop"));
  EXPECT_TRUE(reg.DeleteRegKeyTree(HKCU, std::string("\\").append(Sub("Tree\\A"))));
  EXPECT_FALSE(reg.RegKeyExists(HKCU, Sub("Tree\\A\\B")));
  EXPECT_TRUE(reg.RegValueExists(HKCU, Sub("Tree"), "keep"));
  EXPECT_FALSE(reg.DeleteRegKeyTree(HKCU, Sub("Tree\\A")));
  // The root itself is never removed.
  EXPECT_FALSE(reg.DeleteRegKeyTree(HKCU, ""));
  EXPECT_FALSE(reg.DeleteRegKeyTree(HKCU, "\\"));
  EXPECT_TRUE(reg.RegKeyExists(HKCU, "Software"));
}

TEST_F(RegistryOps, RawValuesKeepTypeAndBytes) {
  RegistryAccess reg = Reg();
  const std::vector<RegValue> values{
      {regtype::None, {}},
      {regtype::Binary, {0, 255, 7}},
      {regtype::MultiSz, Utf8ToUtf16LeBytes(std::string("a\0b\0\0", 5), false)},
      {regtype::Qword, {1, 2, 3, 4, 5, 6, 7, 8}},
      {0x12345, {9, 9}},
      {regtype::Sz, {}},  // a string with no terminator at all
  };
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string name = std::string("v").append(std::to_string(i));
    ASSERT_TRUE(reg.WriteRegValue(HKCU, key_, name, values[i]));
    RegValue back;
    ASSERT_TRUE(reg.ReadRegValue(HKCU, key_, name, back)) << name;
    EXPECT_EQ(back, values[i]) << name;
  }
  EXPECT_EQ(reg.ReadRegString(HKCU, key_, "v5"), "");
  EXPECT_TRUE(reg.RegValueExists(HKCU, key_, "v5"));
}

}  // namespace
}  // namespace korvane
