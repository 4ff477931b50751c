// The start-up services of the system adapter under Wine: own path, version and
// named mutexes, checked against raw calls.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/text.h"
#include "platform/win32/wide.h"
#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_system.h"
#include "scratch.h"

namespace korvane {
namespace {

std::string RandomMutexName() { return "KorvaneTest-" + FromWide(test::UniqueSuffix()); }

bool RawMutexExists(const std::string& name) {
  HANDLE mutex = ::OpenMutexW(SYNCHRONIZE, FALSE, ToWide(name).c_str());
  if (mutex == nullptr) return false;
  ::CloseHandle(mutex);
  return true;
}

TEST(Win32StartupSystem, ModuleFileNameIsThisTestProgram) {
  Win32System system;
  Win32FileSystem files;
  const std::string self = system.ModuleFileName();
  const std::string suffix = "\\win32_adapter_tests.exe";
  ASSERT_GT(self.size(), suffix.size());
  EXPECT_TRUE(EqualsNoCase(self.substr(self.size() - suffix.size()), suffix)) << self;
  EXPECT_EQ(self[1], ':') << self;
  EXPECT_TRUE(files.FileExists(self)) << self;
}

TEST(Win32StartupSystem, VersionQueryGivesTheMajorVersion) {
  Win32System system;
  std::int32_t major = -1;
  ASSERT_TRUE(system.QueryOsVersion(major));
  EXPECT_GT(major, 0);
  EXPECT_TRUE(system.IsNtPlatform());
  // What the platform tells a program without a manifest, for the record.
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  ASSERT_TRUE(::GetVersionExW(&info));
  EXPECT_EQ(major, static_cast<std::int32_t>(info.dwMajorVersion));
  RecordProperty("os_version", std::to_string(info.dwMajorVersion) + "." +
                                   std::to_string(info.dwMinorVersion) + "." +
                                   std::to_string(info.dwBuildNumber));
  // The 8-bit record's size is refused by the W call: ours must not be that.
  OSVERSIONINFOW narrow{};
  narrow.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
  EXPECT_FALSE(::GetVersionExW(&narrow));
}

TEST(Win32StartupMutex, ACreatedNameExistsUntilItsOwnerGoes) {
  const std::string name = RandomMutexName();
  const std::string other = RandomMutexName();
  ASSERT_NE(name, other);
  {
    Win32System owner;
    ASSERT_EQ(owner.CreateNamedMutex(name), MutexCreation::Created);
    EXPECT_TRUE(owner.MutexExists(name));
    EXPECT_FALSE(owner.MutexExists(other));
    EXPECT_TRUE(RawMutexExists(name));
    // Creating it again opens the same mutex and says it was there.
    EXPECT_EQ(owner.CreateNamedMutex(name), MutexCreation::AlreadyExists);

    Win32System second;
    EXPECT_TRUE(second.MutexExists(name));
    EXPECT_EQ(second.CreateNamedMutex(name), MutexCreation::AlreadyExists);
    // Not owned: another holder can take it at once.
    HANDLE raw = ::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, ToWide(name).c_str());
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(::WaitForSingleObject(raw, 0), WAIT_OBJECT_0);
    ::ReleaseMutex(raw);
    ::CloseHandle(raw);
  }
  // Every handle the adapters held is closed with them.
  EXPECT_FALSE(RawMutexExists(name));
}

TEST(Win32StartupMutex, AnOpenedNameIsHeldByTheAdapter) {
  const std::string name = RandomMutexName();
  HANDLE raw = ::CreateMutexW(nullptr, FALSE, ToWide(name).c_str());
  ASSERT_NE(raw, nullptr);
  Win32System system;
  ASSERT_TRUE(system.MutexExists(name));
  ::CloseHandle(raw);
  // The handle MutexExists opened keeps the mutex alive.
  EXPECT_TRUE(RawMutexExists(name));
}

TEST(Win32StartupMutex, OneThatShutsUsOutStillExists) {
  // What an elevated copy's mutex is to a standard user: there, but not to be
  // opened. An empty access list grants nobody anything.
  ACL acl;
  ASSERT_TRUE(::InitializeAcl(&acl, sizeof acl, ACL_REVISION));
  SECURITY_DESCRIPTOR descriptor;
  ASSERT_TRUE(::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(::SetSecurityDescriptorDacl(&descriptor, TRUE, &acl, FALSE));
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
  const std::string name = RandomMutexName();
  HANDLE raw = ::CreateMutexW(&attributes, FALSE, ToWide(name).c_str());
  ASSERT_NE(raw, nullptr);
  ASSERT_EQ(::OpenMutexW(MUTEX_ALL_ACCESS, FALSE, ToWide(name).c_str()), nullptr);
  ASSERT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  Win32System system;
  EXPECT_TRUE(system.MutexExists(name));
  EXPECT_EQ(system.CreateNamedMutex(name), MutexCreation::AlreadyExists);
  ::CloseHandle(raw);
}

TEST(Win32StartupMutex, OddNamesFailCleanly) {
  Win32System system;
  EXPECT_FALSE(system.MutexExists(""));
  EXPECT_EQ(system.CreateNamedMutex(""), MutexCreation::Failed);
  const std::string withNul = RandomMutexName() + std::string("\0tail", 5);
  EXPECT_EQ(system.CreateNamedMutex(withNul), MutexCreation::Failed);
  EXPECT_FALSE(RawMutexExists(withNul.substr(0, withNul.find('\0'))));
  // Non-ASCII names round-trip through the UTF-16 boundary.
  const std::string wide = RandomMutexName() + "-Über-文件-😀";
  ASSERT_EQ(system.CreateNamedMutex(wide), MutexCreation::Created);
  EXPECT_TRUE(RawMutexExists(wide));
  EXPECT_TRUE(system.MutexExists(wide));
  // A name of another kind of object is no mutex.
  const std::string eventName = RandomMutexName();
  HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, ToWide(eventName).c_str());
  ASSERT_NE(event, nullptr);
  EXPECT_FALSE(system.MutexExists(eventName));
  EXPECT_EQ(system.CreateNamedMutex(eventName), MutexCreation::Failed);
  ::CloseHandle(event);
}

}  // namespace
}  // namespace korvane
