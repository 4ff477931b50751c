// The registry adapter against the real Wine registry. What the adapter stores
// is checked with raw calls, so a fault on the write path cannot hide behind the
// matching fault on the read path.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/utf.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"
#include "platform/win32/win32_registry.h"
#include "scratch.h"

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Utf16(std::string_view text, bool terminate = true) {
  return Utf8ToUtf16LeBytes(text, terminate);
}

// Unterminated UTF-16 whose buffer is followed by a NUL unit in memory: the
// registry's own terminator fix-up reads past the given size and would store it.
Bytes Unterminated(std::string_view text) {
  Bytes bytes = Utf16(text, true);
  bytes.resize(bytes.size() - 2);  // the NUL stays in the capacity
  return bytes;
}

Bytes Pattern(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

class Win32RegistryTest : public ::testing::Test {
 protected:
  std::string Sub(std::string_view relative) const {
    return scratch_.Path() + "\\" + std::string(relative);
  }

  std::unique_ptr<RegKey> Make(std::string_view relative) {
    auto key = registry_.Create(RegRoot::CurrentUser, Sub(relative));
    EXPECT_NE(key, nullptr) << relative;
    return key;
  }

  UniqueHkey RawOpen(const std::wstring& relative) const {
    UniqueHkey key;
    std::wstring path = scratch_.WidePath();
    if (!relative.empty()) path += L"\\" + relative;
    ::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, key.Put());
    return key;
  }

  // The value exactly as the registry holds it.
  static bool RawQuery(HKEY key, const wchar_t* name, RegValue& value) {
    DWORD type = 0;
    DWORD size = 0;
    if (::RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
      return false;
    }
    Bytes data(size + 16);
    if (::RegQueryValueExW(key, name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) {
      return false;
    }
    data.resize(size);
    value = {type, data};
    return true;
  }

  test::ScratchKey scratch_;
  Win32Registry registry_;
};

TEST_F(Win32RegistryTest, EveryTypeAndSizeRoundTripsByteForByte) {
  Bytes multi = Utf16("one");
  for (const auto& part : {Utf16("zwei ü"), Utf16("")})
    multi.insert(multi.end(), part.begin(), part.end());
  const std::vector<std::pair<std::string, RegValue>> cases = {
      {"sz", {regtype::Sz, Utf16("Grüße, мир, 日本 😀")}},
      {"sz without terminator", {regtype::Sz, Unterminated("abc")}},
      {"expand sz without terminator", {regtype::ExpandSz, Unterminated("%TEMP%")}},
      {"sz odd size", {regtype::Sz, {'a', 0, 'b'}}},
      {"sz empty", {regtype::Sz, {}}},
      {"expand sz", {regtype::ExpandSz, Utf16("%SystemRoot%\\system32\\x.dll")}},
      {"multi sz", {regtype::MultiSz, multi}},
      {"dword", {regtype::Dword, {0x78, 0x56, 0x34, 0x12}}},
      {"dword big endian", {regtype::DwordBigEndian, {0x12, 0x34, 0x56, 0x78}}},
      {"qword", {regtype::Qword, {1, 2, 3, 4, 5, 6, 7, 0x80}}},
      {"binary", {regtype::Binary, {0, 0xFF, 0, 0x10, 0}}},
      {"binary empty", {regtype::Binary, {}}},
      {"none", {regtype::None, {1, 2, 3}}},
      {"unknown type", {0x12345, {9, 8, 7, 6}}},
      {"inline size", {regtype::Binary, Pattern(1024)}},
      {"one past inline", {regtype::Binary, Pattern(1025)}},
      {"long sz", {regtype::Sz, Utf16(std::string(3000, 'x') + "ö")}},
      {"over 64 KiB", {regtype::Binary, Pattern(70000)}},
      {"one MiB", {regtype::None, Pattern(1 << 20)}},
  };
  auto key = Make("values");
  ASSERT_NE(key, nullptr);
  for (const auto& [name, value] : cases) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(key->SetValue(name, value));
  }
  UniqueHkey raw = RawOpen(L"values");
  ASSERT_TRUE(raw);
  std::vector<std::string> expectedNames;
  for (const auto& [name, value] : cases) {
    SCOPED_TRACE(name);
    expectedNames.push_back(name);
    RegValue stored;
    ASSERT_TRUE(RawQuery(raw.Get(), ToWide(name).c_str(), stored));
    EXPECT_EQ(stored.type, value.type);
    EXPECT_EQ(stored.data, value.data);
    RegValue read;
    ASSERT_TRUE(key->QueryValue(name, read));
    EXPECT_EQ(read.type, value.type);
    EXPECT_EQ(read.data, value.data);
  }
  std::vector<std::string> names;
  ASSERT_TRUE(key->ValueNames(names));
  EXPECT_EQ(Sorted(names), Sorted(expectedNames));
  // The listing with data gives the same bytes, the big values included.
  std::vector<NamedValue> listed;
  ASSERT_TRUE(key->ReadValues(listed));
  ASSERT_EQ(listed.size(), cases.size());
  for (const NamedValue& value : listed) {
    SCOPED_TRACE(value.name);
    const auto wanted = std::find_if(cases.begin(), cases.end(),
                                     [&](const auto& c) { return c.first == value.name; });
    ASSERT_NE(wanted, cases.end());
    EXPECT_EQ(value.value, wanted->second);
  }
}

TEST_F(Win32RegistryTest, DefaultValueIsTheEmptyName) {
  auto key = Make("default");
  ASSERT_NE(key, nullptr);
  const RegValue value{regtype::Sz, Utf16("standard")};
  ASSERT_TRUE(key->SetValue("", value));

  UniqueHkey raw = RawOpen(L"default");
  RegValue stored;
  ASSERT_TRUE(RawQuery(raw.Get(), nullptr, stored));
  EXPECT_EQ(stored, value);

  RegValue read;
  ASSERT_TRUE(key->QueryValue("", read));
  EXPECT_EQ(read, value);
  std::vector<std::string> names;
  ASSERT_TRUE(key->ValueNames(names));
  EXPECT_EQ(names, std::vector<std::string>{""});

  ASSERT_TRUE(key->DeleteValue(""));
  EXPECT_FALSE(key->QueryValue("", read));
}

TEST_F(Win32RegistryTest, NonAsciiKeyAndValueNamesReachTheRegistryAsUtf16) {
  auto key = Make("Schlüssel\\键😀");
  ASSERT_NE(key, nullptr);
  ASSERT_TRUE(key->SetValue("Wert €😀", {regtype::Dword, {1, 0, 0, 0}}));

  UniqueHkey raw = RawOpen(L"Schl\u00FCssel\\\u952E\U0001F600");
  ASSERT_TRUE(raw) << "the key was not created under its UTF-16 name";
  RegValue stored;
  EXPECT_TRUE(RawQuery(raw.Get(), L"Wert \u20AC\U0001F600", stored));

  auto parent = registry_.Open(RegRoot::CurrentUser, Sub("Schlüssel"), RegAccess::Read);
  ASSERT_NE(parent, nullptr);
  std::vector<std::string> names;
  ASSERT_TRUE(parent->SubKeyNames(names));
  EXPECT_EQ(names, std::vector<std::string>{"键😀"});
  ASSERT_TRUE(key->ValueNames(names));
  EXPECT_EQ(names, std::vector<std::string>{"Wert €😀"});
}

TEST_F(Win32RegistryTest, LongestNamesFitTheEnumerationBuffers) {
  const std::string longKey(255, 'k');
  const std::string longValue(16383, 'v');
  const std::string midValue(300, 'm');  // beyond the key-name buffer
  auto key = Make("long");
  ASSERT_NE(key, nullptr);
  ASSERT_NE(registry_.Create(RegRoot::CurrentUser, Sub("long\\" + longKey)), nullptr);
  ASSERT_TRUE(key->SetValue(longValue, {regtype::Dword, {1, 0, 0, 0}}));
  ASSERT_TRUE(key->SetValue(midValue, {regtype::Dword, {2, 0, 0, 0}}));

  std::vector<std::string> names;
  ASSERT_TRUE(key->SubKeyNames(names));
  EXPECT_EQ(names, std::vector<std::string>{longKey});
  EXPECT_TRUE(key->HasSubKeys());
  ASSERT_TRUE(key->ValueNames(names));
  EXPECT_EQ(Sorted(names), Sorted({longValue, midValue}));
}

// Wine accepts 256-unit key names, one more than the documented maximum; such
// a key must not make the whole listing fail.
TEST_F(Win32RegistryTest, KeyNamesBeyondTheDocumentedMaximumStillEnumerate) {
  const std::wstring name(256, L'n');
  UniqueHkey raw;
  const std::wstring path = scratch_.WidePath() + L"\\over\\" + name;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        raw.Put(), nullptr) != ERROR_SUCCESS) {
    GTEST_SKIP() << "this registry refuses 256-unit key names";
  }
  ASSERT_NE(Make("over\\short"), nullptr);
  auto key = registry_.Open(RegRoot::CurrentUser, Sub("over"), RegAccess::Read);
  ASSERT_NE(key, nullptr);
  std::vector<std::string> names;
  ASSERT_TRUE(key->SubKeyNames(names));
  EXPECT_EQ(Sorted(names), Sorted({std::string(256, 'n'), "short"}));
}

TEST_F(Win32RegistryTest, SubKeysKeepTheirCaseAndOpenWithoutIt) {
  auto key = Make("case");
  ASSERT_NE(key, nullptr);
  EXPECT_FALSE(key->HasSubKeys());
  for (const char* name : {"MixedCase", "alpha", "_under", "Zulu"}) {
    ASSERT_NE(registry_.Create(RegRoot::CurrentUser, Sub("case\\") + name), nullptr);
  }
  EXPECT_TRUE(key->HasSubKeys());
  std::vector<std::string> names;
  ASSERT_TRUE(key->SubKeyNames(names));
  EXPECT_EQ(Sorted(names), Sorted({"MixedCase", "alpha", "_under", "Zulu"}));
  EXPECT_NE(registry_.Open(RegRoot::CurrentUser, Sub("CASE\\mixedcase"), RegAccess::Read), nullptr);
}

TEST_F(Win32RegistryTest, FailedCallsLeaveTheirOutputsUntouched) {
  auto key = Make("untouched");
  ASSERT_NE(key, nullptr);
  const RegValue sentinel{0x77, {1, 2, 3}};
  RegValue value = sentinel;
  EXPECT_FALSE(key->QueryValue("missing", value));
  EXPECT_EQ(value, sentinel);
  EXPECT_FALSE(key->DeleteValue("missing"));
  EXPECT_FALSE(key->QueryValue(std::string_view("a\0b", 3), value));
  EXPECT_EQ(value, sentinel);
}

TEST_F(Win32RegistryTest, OpenFindsOnlyExistingKeysAndCreateAddsParents) {
  EXPECT_EQ(registry_.Open(RegRoot::CurrentUser, Sub("missing"), RegAccess::Read), nullptr);
  EXPECT_EQ(registry_.Open(RegRoot::CurrentUser, Sub("missing"), RegAccess::Full), nullptr);
  // Open never creates.
  EXPECT_FALSE(RawOpen(L"missing"));

  ASSERT_NE(registry_.Create(RegRoot::CurrentUser, Sub("p1\\p2\\p3")), nullptr);
  EXPECT_TRUE(RawOpen(L"p1\\p2"));
  EXPECT_NE(registry_.Open(RegRoot::CurrentUser, Sub("p1\\p2\\p3"), RegAccess::Full), nullptr);

  // The root itself, and the other roots, open too.
  auto root = registry_.Open(RegRoot::CurrentUser, "", RegAccess::Read);
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->HasSubKeys());
  EXPECT_NE(registry_.Open(RegRoot::LocalMachine, "Software", RegAccess::Read), nullptr);
  EXPECT_NE(registry_.Open(RegRoot::ClassesRoot, "", RegAccess::Read), nullptr);
  EXPECT_NE(registry_.Open(RegRoot::Users, "", RegAccess::Read), nullptr);
}

TEST_F(Win32RegistryTest, BadRootsAndEmbeddedNulsAreRefused) {
  const auto badRoot = static_cast<RegRoot>(0x80000005u);
  EXPECT_EQ(registry_.Open(badRoot, "Software", RegAccess::Read), nullptr);
  EXPECT_EQ(registry_.Create(badRoot, "Software"), nullptr);
  EXPECT_FALSE(registry_.DeleteTree(badRoot, "Software"));

  // A NUL would cut the path to its parent, which exists: that must not count.
  const std::string withNul = Sub("x") + std::string(1, '\0') + "y";
  EXPECT_EQ(registry_.Open(RegRoot::CurrentUser, withNul, RegAccess::Read), nullptr);
  EXPECT_EQ(registry_.Create(RegRoot::CurrentUser, withNul), nullptr);
  EXPECT_FALSE(RawOpen(L"x"));
  ASSERT_NE(registry_.Create(RegRoot::CurrentUser, Sub("x")), nullptr);
  EXPECT_FALSE(registry_.DeleteTree(RegRoot::CurrentUser, withNul));
  EXPECT_TRUE(RawOpen(L"x"));
}

TEST_F(Win32RegistryTest, ReadAccessRefusesChanges) {
  auto full = Make("readonly");
  ASSERT_NE(full, nullptr);
  const RegValue value{regtype::Dword, {5, 0, 0, 0}};
  ASSERT_TRUE(full->SetValue("v", value));
  auto read = registry_.Open(RegRoot::CurrentUser, Sub("readonly"), RegAccess::Read);
  ASSERT_NE(read, nullptr);
  EXPECT_FALSE(read->SetValue("v", {regtype::Dword, {6, 0, 0, 0}}));
  EXPECT_FALSE(read->DeleteValue("v"));
  RegValue stored;
  ASSERT_TRUE(read->QueryValue("v", stored));
  EXPECT_EQ(stored, value);
}

TEST_F(Win32RegistryTest, DeleteTreeRemovesADeepTreeAndNothingElse) {
  std::string path = "tree";
  for (int level = 1; level <= 6; ++level) {
    path += "\\level" + std::to_string(level);
    auto key = Make(path);
    ASSERT_NE(key, nullptr);
    ASSERT_TRUE(key->SetValue("", {regtype::Sz, Utf16(path)}));
    ASSERT_NE(Make(path + "\\side"), nullptr);
  }
  ASSERT_NE(Make("tree-sibling"), nullptr);

  EXPECT_TRUE(registry_.DeleteTree(RegRoot::CurrentUser, Sub("tree")));
  EXPECT_FALSE(RawOpen(L"tree"));
  EXPECT_EQ(registry_.Open(RegRoot::CurrentUser, Sub("tree"), RegAccess::Read), nullptr);
  auto parent = registry_.Open(RegRoot::CurrentUser, scratch_.Path(), RegAccess::Read);
  ASSERT_NE(parent, nullptr);
  std::vector<std::string> names;
  ASSERT_TRUE(parent->SubKeyNames(names));
  EXPECT_EQ(names, std::vector<std::string>{"tree-sibling"});

  // Nothing left to remove.
  EXPECT_FALSE(registry_.DeleteTree(RegRoot::CurrentUser, Sub("tree")));
}

TEST_F(Win32RegistryTest, DeleteTreeRefusesPathsThatCouldMeanARoot) {
  ASSERT_NE(Make("victim\\child"), nullptr);
  EXPECT_FALSE(registry_.DeleteTree(RegRoot::CurrentUser, ""));
  EXPECT_FALSE(registry_.DeleteTree(RegRoot::CurrentUser, "\\"));
  EXPECT_FALSE(registry_.DeleteTree(RegRoot::CurrentUser, Sub("victim\\")));
  EXPECT_FALSE(registry_.DeleteTree(RegRoot::CurrentUser, std::string(1, '\\') + Sub("victim")));
  EXPECT_FALSE(registry_.DeleteTree(RegRoot::CurrentUser, Sub("victim\\\\child")));
  EXPECT_TRUE(RawOpen(L"victim\\child"));
  EXPECT_NE(registry_.Open(RegRoot::CurrentUser, "Software", RegAccess::Read), nullptr);
}

TEST_F(Win32RegistryTest, AKeyDeletedUnderAnOpenHandleFailsCleanly) {
  auto key = Make("gone");
  ASSERT_NE(key, nullptr);
  ASSERT_TRUE(key->SetValue("v", {regtype::Dword, {1, 0, 0, 0}}));
  ASSERT_NE(Make("gone\\child"), nullptr);
  ASSERT_TRUE(registry_.DeleteTree(RegRoot::CurrentUser, Sub("gone")));

  std::vector<std::string> names{"sentinel"};
  EXPECT_FALSE(key->SubKeyNames(names));
  EXPECT_FALSE(key->ValueNames(names));
  EXPECT_EQ(names, std::vector<std::string>{"sentinel"});
  EXPECT_FALSE(key->HasSubKeys());
  RegValue value{0x77, {1}};
  EXPECT_FALSE(key->QueryValue("v", value));
  EXPECT_EQ(value, (RegValue{0x77, {1}}));
}

TEST_F(Win32RegistryTest, OpenNoFollowOpensARegistryLinkAsItself) {
  // The link lies in the scratch key and leads to a key of its own below HKLM.
  const std::wstring target = L"Software\\KorvaneLinkTarget" + test::UniqueSuffix();
  UniqueHkey targetKey, link;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, target.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, targetKey.Put(), nullptr),
            ERROR_SUCCESS);
  const DWORD one = 1;
  ::RegSetValueExW(targetKey.Get(), L"Inside", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
  const std::wstring linkPath = scratch_.WidePath() + L"\\Link";
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, linkPath.c_str(), 0, nullptr,
                        REG_OPTION_CREATE_LINK | REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        link.Put(), nullptr) != ERROR_SUCCESS)
    GTEST_SKIP() << "this registry makes no links";
  const std::wstring native = L"\\Registry\\Machine\\" + target;
  ASSERT_EQ(::RegSetValueExW(link.Get(), L"SymbolicLinkValue", 0, REG_LINK,
                             reinterpret_cast<const BYTE*>(native.data()),
                             static_cast<DWORD>(native.size() * sizeof(wchar_t))),
            ERROR_SUCCESS);

  RegValue value;
  auto followed = registry_.Open(RegRoot::CurrentUser, Sub("Link"), RegAccess::Read);
  ASSERT_NE(followed, nullptr);
  EXPECT_TRUE(followed->QueryValue("Inside", value));
  auto itself = registry_.OpenNoFollow(RegRoot::CurrentUser, Sub("Link"), RegAccess::Full);
  ASSERT_NE(itself, nullptr);
  EXPECT_FALSE(itself->QueryValue("Inside", value));
  ASSERT_TRUE(itself->QueryValue("SymbolicLinkValue", value));
  EXPECT_EQ(value.type, regtype::Link);
  // A plain key opens as it always does.
  EXPECT_NE(registry_.OpenNoFollow(RegRoot::CurrentUser, scratch_.Path(), RegAccess::Read), nullptr);

  // Only the link itself may be deleted: deleting through it would take the target.
  using DeleteKey = LONG(WINAPI*)(HANDLE);
  const auto ntDeleteKey = reinterpret_cast<DeleteKey>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtDeleteKey")));
  if (ntDeleteKey) ntDeleteKey(link.Get());
  link.Reset();
  targetKey.Reset();
  ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, target.c_str());
  ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, target.c_str());
}

}  // namespace
}  // namespace korvane
