// The boundary helpers: UTF-16 conversion for the W calls and the handle owners.
#include <gtest/gtest.h>
#include <windows.h>

#include <type_traits>
#include <utility>

#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace korvane {
namespace {

TEST(WideTest, ConvertsBothWaysIncludingSurrogatePairs) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a é € 😀
  const std::wstring wide = L"a\u00E9\u20AC\xD83D\xDE00";
  EXPECT_EQ(ToWide(text), wide);
  EXPECT_EQ(FromWide(wide), text);
  EXPECT_EQ(ToWide(""), L"");
  EXPECT_EQ(FromWide(L""), "");
}

TEST(WideTest, KeepsNulsAndReplacesBrokenUnits) {
  EXPECT_EQ(ToWide(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));
  EXPECT_EQ(FromWide(std::wstring(L"a\0b", 3)), std::string("a\0b", 3));
  EXPECT_EQ(FromWide(std::wstring(1, wchar_t(0xD800))), "\xEF\xBF\xBD");  // lone surrogate
  EXPECT_EQ(ToWide("\xFF"), L"\uFFFD");
}

TEST(WideTest, ArgumentConversionRefusesNuls) {
  std::wstring out = L"untouched";
  EXPECT_FALSE(ToWideArg(std::string("C:\\x\0y", 6), out));
  EXPECT_EQ(out, L"untouched");
  EXPECT_TRUE(ToWideArg("C:\\\xC3\xBC", out));
  EXPECT_EQ(out, L"C:\\\u00FC");
}

bool IsOpen(HANDLE handle) {
  DWORD flags = 0;
  return ::GetHandleInformation(handle, &flags) != FALSE;
}

static_assert(!std::is_copy_constructible_v<UniqueHandle>);
static_assert(!std::is_copy_assignable_v<UniqueHkey>);
static_assert(std::is_nothrow_move_constructible_v<UniqueFindHandle>);
static_assert(std::is_nothrow_move_assignable_v<UniqueModule>);

TEST(HandlesTest, OwnerClosesExactlyOnceAcrossMoves) {
  const HANDLE first = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const HANDLE second = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(first != nullptr && second != nullptr);
  {
    UniqueHandle a(first);
    UniqueHandle b(std::move(a));
    EXPECT_FALSE(a.Valid());
    EXPECT_EQ(b.Get(), first);
    UniqueHandle c(second);
    c = std::move(b);  // closes `second`, now owns `first`
    EXPECT_FALSE(IsOpen(second));
    EXPECT_TRUE(IsOpen(first));
    EXPECT_EQ(c.Get(), first);
  }
  EXPECT_FALSE(IsOpen(first));
}

TEST(HandlesTest, ReleaseHandsOwnershipBack) {
  const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  HANDLE released = nullptr;
  {
    UniqueHandle owner(event);
    released = owner.Release();
    EXPECT_FALSE(owner.Valid());
  }
  EXPECT_EQ(released, event);
  EXPECT_TRUE(IsOpen(event));
  ::CloseHandle(event);
}

TEST(HandlesTest, FailureValuesAreNotHandles) {
  EXPECT_FALSE(UniqueHandle(INVALID_HANDLE_VALUE).Valid());
  EXPECT_FALSE(UniqueHandle().Valid());
  EXPECT_FALSE(UniqueFindHandle().Valid());
  EXPECT_EQ(UniqueFindHandle().Get(), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(UniqueHkey().Valid());
  UniqueHandle failed(::CreateFileW(L"C:\\korvane\\no\\such\\file", GENERIC_READ, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
  EXPECT_FALSE(failed);
}

TEST(HandlesTest, PutClosesTheOldKeyBeforeTakingTheNewOne) {
  const auto isOpen = [](HKEY key) {
    DWORD subKeys = 0;
    return ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  };
  UniqueHkey key;
  ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, key.Put()), ERROR_SUCCESS);
  const HKEY first = key.Get();
  ASSERT_TRUE(isOpen(first));
  HKEY* slot = key.Put();
  // Checked before anything else is opened, since handle values are reused.
  EXPECT_FALSE(isOpen(first));
  EXPECT_EQ(*slot, nullptr);
  ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_READ, slot), ERROR_SUCCESS);
  EXPECT_TRUE(key.Valid());
  EXPECT_TRUE(isOpen(key.Get()));
}

TEST(HandlesTest, ModuleOwnerFreesTheLibrary) {
  if (::GetModuleHandleW(L"lz32.dll") != nullptr) GTEST_SKIP() << "lz32.dll is already loaded";
  {
    UniqueModule module(::LoadLibraryW(L"lz32.dll"));
    ASSERT_TRUE(module);
    EXPECT_EQ(::GetModuleHandleW(L"lz32.dll"), module.Get());
  }
  EXPECT_EQ(::GetModuleHandleW(L"lz32.dll"), nullptr);
}

}  // namespace
}  // namespace korvane
