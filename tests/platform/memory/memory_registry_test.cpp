#include "platform/memory/memory_registry.h"

#include <gtest/gtest.h>

#include "platform/utf.h"

namespace korvane {
namespace {

using Names = std::vector<std::string>;

constexpr RegRoot HKCR = RegRoot::ClassesRoot;
constexpr RegRoot HKCU = RegRoot::CurrentUser;
constexpr RegRoot HKLM = RegRoot::LocalMachine;

RegValue Sz(std::string_view text) { return {regtype::Sz, Utf8ToUtf16LeBytes(text, true)}; }

class RegistryTest : public ::testing::Test {
 protected:
  void Put(RegRoot root, std::string_view path, std::string_view name, std::string_view text) {
    auto key = reg_.Create(root, path);
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->SetValue(name, Sz(text)));
  }
  void MakeKey(RegRoot root, std::string_view path) { ASSERT_TRUE(reg_.Create(root, path)); }
  bool Exists(RegRoot root, std::string_view path) {
    return reg_.Open(root, path, RegAccess::Read) != nullptr;
  }
  // "<missing>" when the key or value is not there.
  std::string Read(RegRoot root, std::string_view path, std::string_view name) {
    auto key = reg_.Open(root, path, RegAccess::Read);
    RegValue value;
    if (!key || !key->QueryValue(name, value)) return "<missing>";
    return Utf16LeBytesToUtf8(value.data.data(), value.data.size());
  }
  Names SubKeys(RegRoot root, std::string_view path) {
    Names names;
    auto key = reg_.Open(root, path, RegAccess::Read);
    if (key) key->SubKeyNames(names);
    return names;
  }
  Names Values(RegRoot root, std::string_view path) {
    Names names;
    auto key = reg_.Open(root, path, RegAccess::Read);
    if (key) key->ValueNames(names);
    return names;
  }

  MemoryRegistry reg_;
};

// --- Names: case, order, path syntax -------------------------------------------------

TEST_F(RegistryTest, NamesMatchWithoutCaseAndKeepTheirFirstSpelling) {
  Put(HKCU, "Software\\MyApp", "InstallPath", "C:\\A");
  Put(HKCU, "SOFTWARE\\myapp", "INSTALLPATH", "C:\\B");
  MakeKey(HKCU, "software\\MYAPP\\Sub");

  EXPECT_EQ(SubKeys(HKCU, "Software"), (Names{"Classes", "MyApp"}));
  EXPECT_EQ(Values(HKCU, "Software\\MyApp"), Names{"InstallPath"});
  EXPECT_EQ(Read(HKCU, "sOfTwArE\\MYAPP", "installpath"), "C:\\B");
  EXPECT_EQ(SubKeys(HKCU, "Software\\MyApp"), Names{"Sub"});
}

TEST_F(RegistryTest, NonAsciiNamesFoldByTheirUpperCase) {
  MakeKey(HKCU, "Ärger\\Ωmega\\Дом");
  EXPECT_TRUE(Exists(HKCU, "äRGER\\ωMEGA\\дОМ"));
  // ß has no single-letter upper case, so it never equals "SS".
  MakeKey(HKCU, "Straße");
  EXPECT_FALSE(Exists(HKCU, "STRASSE"));
}

TEST_F(RegistryTest, SubKeysListInOrdinalOrderOfUpperCasedUtf16) {
  for (const char* name : {"zeta", "_under", "Alpha", "beta", "9lives", "Ärger",
                           "\xEF\xBC\xA1" /* U+FF21 */, "\xF0\x9F\x98\x80" /* U+1F600 */})
    MakeKey(HKCU, std::string("Order\\") + name);
  // "_" (0x5F) follows the upper-case letters; a surrogate pair (0xD83D) sorts before U+FF21.
  EXPECT_EQ(SubKeys(HKCU, "Order"), (Names{"9lives", "Alpha", "beta", "zeta", "_under", "Ärger",
                                           "\xF0\x9F\x98\x80", "\xEF\xBC\xA1"}));
}

TEST_F(RegistryTest, ValuesListInCreationOrderAndReplacingKeepsThePlace) {
  for (const char* name : {"zulu", "alpha", "mike"}) Put(HKCU, "V", name, "1");
  Put(HKCU, "V", "ALPHA", "2");
  EXPECT_EQ(Values(HKCU, "V"), (Names{"zulu", "alpha", "mike"}));

  auto key = reg_.Open(HKCU, "V", RegAccess::Full);
  ASSERT_TRUE(key->DeleteValue("Zulu"));
  Put(HKCU, "V", "zulu", "3");
  EXPECT_EQ(Values(HKCU, "V"), (Names{"alpha", "mike", "zulu"}));
}

TEST_F(RegistryTest, DefaultValueIsListedOnlyWhenSet) {
  MakeKey(HKCU, "D");
  EXPECT_TRUE(Values(HKCU, "D").empty());
  EXPECT_EQ(Read(HKCU, "D", ""), "<missing>");
  Put(HKCU, "D", "", "default");
  EXPECT_EQ(Values(HKCU, "D"), Names{""});
  EXPECT_EQ(Read(HKCU, "D", ""), "default");
}

TEST_F(RegistryTest, PathSyntax) {
  MakeKey(HKCU, "a\\b");
  EXPECT_TRUE(Exists(HKCU, "a\\b\\"));
  EXPECT_FALSE(Exists(HKCU, "a\\\\b"));
  EXPECT_FALSE(Exists(HKCU, "a\\b\\\\"));
  EXPECT_FALSE(reg_.Create(HKCU, "a\\\\c"));
  EXPECT_EQ(SubKeys(HKCU, ""), (Names{"a", "Software"}));
  EXPECT_FALSE(reg_.Create(HKCU, std::string(256, 'k')));
  EXPECT_TRUE(reg_.Create(HKCU, std::string(255, 'k')));
}

// --- Values as stored --------------------------------------------------------------

TEST_F(RegistryTest, UnknownTypesAndEmptyDataRoundTrip) {
  auto key = reg_.Create(HKCU, "T");
  const RegValue odd{0x12345, {1, 0, 2}};
  const RegValue emptySz{regtype::Sz, {}};
  const RegValue emptyBinary{regtype::Binary, {}};
  ASSERT_TRUE(key->SetValue("odd", odd));
  ASSERT_TRUE(key->SetValue("emptySz", emptySz));
  ASSERT_TRUE(key->SetValue("emptyBinary", emptyBinary));

  RegValue got;
  ASSERT_TRUE(key->QueryValue("ODD", got));
  EXPECT_EQ(got, odd);
  ASSERT_TRUE(key->QueryValue("emptysz", got));
  EXPECT_EQ(got, emptySz);
  ASSERT_TRUE(key->QueryValue("EmptyBinary", got));
  EXPECT_EQ(got, emptyBinary);
}

TEST_F(RegistryTest, FailedCallsLeaveOutputsAlone) {
  auto key = reg_.Create(HKCU, "T");
  RegValue value{regtype::Dword, {7, 0, 0, 0}};
  EXPECT_FALSE(key->QueryValue("missing", value));
  EXPECT_EQ(value, (RegValue{regtype::Dword, {7, 0, 0, 0}}));
  EXPECT_FALSE(key->DeleteValue("missing"));
}

// --- HKEY_CLASSES_ROOT ----------------------------------------------------------------

TEST_F(RegistryTest, ClassesRootSeesBothSides) {
  MakeKey(HKLM, "SOFTWARE\\Classes\\.machine");
  MakeKey(HKCU, "Software\\Classes\\.user");
  EXPECT_TRUE(Exists(HKCR, ".MACHINE"));
  EXPECT_TRUE(Exists(HKCR, ".user"));
  EXPECT_FALSE(Exists(HKCR, ".neither"));
  Names root = SubKeys(HKCR, "");
  EXPECT_EQ(root, (Names{".machine", ".user"}));
}

TEST_F(RegistryTest, ClassesRootTakesValuesFromTheUserSide) {
  Put(HKLM, "SOFTWARE\\Classes\\txtfile", "", "Machine text");
  Put(HKLM, "SOFTWARE\\Classes\\txtfile", "EditFlags", "1");
  Put(HKCU, "Software\\Classes\\TXTFILE", "", "User text");

  EXPECT_EQ(Read(HKCR, "txtfile", ""), "User text");
  EXPECT_EQ(Values(HKCR, "txtfile"), Names{""});
  EXPECT_EQ(Read(HKCR, "txtfile", "EditFlags"), "<missing>");
}

TEST_F(RegistryTest, ClassesRootListsTheUnionOfSubKeysWithTheUserSpelling) {
  MakeKey(HKLM, "SOFTWARE\\Classes\\txtfile\\shell");
  MakeKey(HKLM, "SOFTWARE\\Classes\\txtfile\\DefaultIcon");
  MakeKey(HKCU, "Software\\Classes\\txtfile\\SHELL");
  MakeKey(HKCU, "Software\\Classes\\txtfile\\ShellEx");
  EXPECT_EQ(SubKeys(HKCR, "txtfile"), (Names{"DefaultIcon", "SHELL", "ShellEx"}));
}

TEST_F(RegistryTest, ClassesRootWritesWhereTheKeyLives) {
  MakeKey(HKLM, "SOFTWARE\\Classes\\both");
  MakeKey(HKCU, "Software\\Classes\\both");
  MakeKey(HKLM, "SOFTWARE\\Classes\\machineOnly");
  Put(HKCR, "both", "v", "x");
  Put(HKCR, "machineOnly", "v", "y");

  EXPECT_EQ(Read(HKCU, "Software\\Classes\\both", "v"), "x");
  EXPECT_EQ(Read(HKLM, "SOFTWARE\\Classes\\both", "v"), "<missing>");
  EXPECT_EQ(Read(HKLM, "SOFTWARE\\Classes\\machineOnly", "v"), "y");
  EXPECT_FALSE(Exists(HKCU, "Software\\Classes\\machineOnly"));
}

TEST_F(RegistryTest, ClassesRootCreatesNewKeysBesideTheirNearestParent) {
  MakeKey(HKCR, "New.ProgId\\shell");
  EXPECT_TRUE(Exists(HKLM, "SOFTWARE\\Classes\\New.ProgId\\shell"));
  EXPECT_FALSE(Exists(HKCU, "Software\\Classes\\New.ProgId"));

  MakeKey(HKCU, "Software\\Classes\\UserOnly");
  MakeKey(HKCR, "UserOnly\\shell\\open");
  EXPECT_TRUE(Exists(HKCU, "Software\\Classes\\UserOnly\\shell\\open"));
  EXPECT_FALSE(Exists(HKLM, "SOFTWARE\\Classes\\UserOnly"));
}

TEST_F(RegistryTest, ClassesRootDeleteTreeRemovesEveryCopy) {
  MakeKey(HKLM, "SOFTWARE\\Classes\\gone\\sub");
  MakeKey(HKCU, "Software\\Classes\\gone");
  EXPECT_TRUE(reg_.DeleteTree(HKCR, "GONE"));
  EXPECT_FALSE(Exists(HKCR, "gone"));
  EXPECT_FALSE(Exists(HKLM, "SOFTWARE\\Classes\\gone"));
  EXPECT_FALSE(Exists(HKCU, "Software\\Classes\\gone"));
  EXPECT_FALSE(reg_.DeleteTree(HKCR, "gone"));
}

TEST_F(RegistryTest, ClassesRootDeleteTreeIsAllOrNothing) {
  MakeKey(HKLM, "SOFTWARE\\Classes\\kept\\locked");
  MakeKey(HKCU, "Software\\Classes\\kept");
  ASSERT_TRUE(reg_.SetWriteProtected(HKLM, "SOFTWARE\\Classes\\kept\\locked", true));
  EXPECT_FALSE(reg_.DeleteTree(HKCR, "kept"));
  EXPECT_TRUE(Exists(HKCU, "Software\\Classes\\kept"));
  EXPECT_TRUE(Exists(HKLM, "SOFTWARE\\Classes\\kept\\locked"));
}

TEST_F(RegistryTest, ClassesRootFullAccessDependsOnTheSideWritten) {
  MakeKey(HKLM, "SOFTWARE\\Classes\\shadowed");
  MakeKey(HKCU, "Software\\Classes\\shadowed");
  MakeKey(HKLM, "SOFTWARE\\Classes\\locked");
  ASSERT_TRUE(reg_.SetWriteProtected(HKLM, "SOFTWARE\\Classes\\shadowed", true));
  ASSERT_TRUE(reg_.SetWriteProtected(HKLM, "SOFTWARE\\Classes\\locked", true));
  EXPECT_FALSE(reg_.SetWriteProtected(HKCR, "locked", true));

  EXPECT_TRUE(reg_.Open(HKCR, "shadowed", RegAccess::Full));
  EXPECT_FALSE(reg_.Open(HKCR, "locked", RegAccess::Full));
  EXPECT_FALSE(reg_.Create(HKCR, "locked"));
  EXPECT_TRUE(reg_.Open(HKCR, "locked", RegAccess::Read));
}

// --- Write protection -------------------------------------------------------------

TEST_F(RegistryTest, ProtectedKeyReadsButRefusesChanges) {
  Put(HKLM, "SOFTWARE\\Vendor", "v", "old");
  MakeKey(HKLM, "SOFTWARE\\Vendor\\Open");
  ASSERT_TRUE(reg_.SetWriteProtected(HKLM, "software\\vendor", true));

  EXPECT_FALSE(reg_.Open(HKLM, "SOFTWARE\\Vendor", RegAccess::Full));
  EXPECT_FALSE(reg_.Create(HKLM, "SOFTWARE\\Vendor"));
  EXPECT_FALSE(reg_.Create(HKLM, "SOFTWARE\\Vendor\\New\\Deeper"));
  EXPECT_FALSE(Exists(HKLM, "SOFTWARE\\Vendor\\New"));
  EXPECT_TRUE(reg_.Create(HKLM, "SOFTWARE\\Vendor\\Open\\Child"));

  auto key = reg_.Open(HKLM, "SOFTWARE\\Vendor", RegAccess::Read);
  ASSERT_TRUE(key);
  EXPECT_FALSE(key->SetValue("v", Sz("new")));
  EXPECT_FALSE(key->DeleteValue("v"));
  EXPECT_EQ(Read(HKLM, "SOFTWARE\\Vendor", "v"), "old");

  ASSERT_TRUE(reg_.SetWriteProtected(HKLM, "SOFTWARE\\Vendor", false));
  EXPECT_TRUE(reg_.Open(HKLM, "SOFTWARE\\Vendor", RegAccess::Full));
}

TEST_F(RegistryTest, ReadHandleNeverWrites) {
  Put(HKCU, "R", "v", "old");
  auto key = reg_.Open(HKCU, "R", RegAccess::Read);
  EXPECT_FALSE(key->SetValue("v", Sz("new")));
  EXPECT_FALSE(key->SetValue("other", Sz("new")));
  EXPECT_FALSE(key->DeleteValue("v"));
  EXPECT_EQ(Values(HKCU, "R"), Names{"v"});
  EXPECT_EQ(Read(HKCU, "R", "v"), "old");
}

TEST_F(RegistryTest, DeleteTreeOverAProtectedKeyRemovesNothing) {
  MakeKey(HKLM, "A\\B\\Locked");
  MakeKey(HKLM, "A\\B\\Free");
  ASSERT_TRUE(reg_.SetWriteProtected(HKLM, "A\\B\\Locked", true));
  EXPECT_FALSE(reg_.DeleteTree(HKLM, "A"));
  EXPECT_FALSE(reg_.DeleteTree(HKLM, "A\\B\\Locked"));
  EXPECT_EQ(SubKeys(HKLM, "A\\B"), (Names{"Free", "Locked"}));
  EXPECT_TRUE(reg_.DeleteTree(HKLM, "A\\B\\Free"));
  EXPECT_FALSE(reg_.SetWriteProtected(HKLM, "A\\Missing", true));
}

TEST_F(RegistryTest, DeleteTreeNeverRemovesARoot) {
  MakeKey(HKCU, "Keep");
  EXPECT_FALSE(reg_.DeleteTree(HKCU, ""));
  EXPECT_FALSE(reg_.DeleteTree(HKCR, ""));
  EXPECT_TRUE(Exists(HKCU, "Keep"));
  EXPECT_FALSE(reg_.DeleteTree(HKCU, "Missing"));
}

// --- Handles ----------------------------------------------------------------------

TEST_F(RegistryTest, HandleToADeletedKeyFailsEvenAfterTheNameReturns) {
  Put(HKCU, "K\\Child", "v", "1");
  auto key = reg_.Open(HKCU, "K", RegAccess::Full);
  auto child = reg_.Open(HKCU, "K\\Child", RegAccess::Full);
  ASSERT_TRUE(reg_.DeleteTree(HKCU, "K"));
  Put(HKCU, "K\\Child", "v", "2");

  Names names{"untouched"};
  RegValue value;
  EXPECT_FALSE(key->SubKeyNames(names));
  EXPECT_FALSE(key->ValueNames(names));
  EXPECT_EQ(names, Names{"untouched"});
  EXPECT_FALSE(key->HasSubKeys());
  EXPECT_FALSE(child->QueryValue("v", value));
  EXPECT_FALSE(child->SetValue("v", Sz("3")));
  EXPECT_FALSE(child->DeleteValue("v"));
  EXPECT_EQ(Read(HKCU, "K\\Child", "v"), "2");
}

TEST(MemoryRegistryLifetime, HandleOutlivingTheRegistryFails) {
  auto reg = std::make_unique<MemoryRegistry>();
  auto key = reg->Create(HKCU, "K");
  reg.reset();
  RegValue value;
  EXPECT_FALSE(key->QueryValue("v", value));
  EXPECT_FALSE(key->SetValue("v", Sz("x")));
}

TEST_F(RegistryTest, StatsCountEveryCall) {
  MakeKey(HKCU, "S");
  reg_.ResetStats();
  auto key = reg_.Open(HKCU, "S", RegAccess::Full);
  EXPECT_FALSE(reg_.Open(HKCU, "Missing", RegAccess::Read));
  Names names;
  RegValue value;
  key->SubKeyNames(names);
  key->ValueNames(names);
  key->HasSubKeys();
  key->QueryValue("v", value);
  key->SetValue("v", Sz("x"));
  key->DeleteValue("v");
  reg_.DeleteTree(HKCU, "S");
  const auto& stats = reg_.GetStats();
  EXPECT_EQ(stats.opens, 2u);
  EXPECT_EQ(stats.enumerations, 3u);
  EXPECT_EQ(stats.queries, 1u);
  EXPECT_EQ(stats.writes, 3u);
}

}  // namespace
}  // namespace korvane
