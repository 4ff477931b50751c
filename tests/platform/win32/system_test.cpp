// The system adapter under Wine, checked against raw calls and the real folders.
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

class Win32SystemTest : public ::testing::Test {
 protected:
  Win32System system_;
  Win32FileSystem files_;
};

TEST_F(Win32SystemTest, WindowsAndSystemFoldersExistAsReported) {
  const std::string windows = system_.WindowsDirectory();
  const std::string system = system_.SystemDirectory();
  ASSERT_GE(windows.size(), 3u);
  EXPECT_TRUE(files_.DirectoryExists(windows)) << windows;
  EXPECT_TRUE(files_.DirectoryExists(system)) << system;
  // Below the Windows folder, and nothing appended by us.
  EXPECT_TRUE(EqualsNoCase(system.substr(0, windows.size()), windows)) << system;
  EXPECT_NE(windows.back(), '\\');
  EXPECT_NE(system.back(), '\\');
  EXPECT_TRUE(files_.FileExists(WithBackslash(system) + "kernel32.dll"));
}

TEST_F(Win32SystemTest, CurrentDirectoryFollowsTheProcess) {
  test::ScratchDir dir;
  const std::wstring deep = dir.WidePath() + L"\u00DCber \u6587\u4EF6\u5939 \U0001F600";
  ASSERT_TRUE(::CreateDirectoryW(deep.c_str(), nullptr));
  const std::string before = system_.CurrentDirectory();
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(::SetCurrentDirectoryW(deep.c_str()));
  const std::string inside = system_.CurrentDirectory();
  ::SetCurrentDirectoryW(ToWide(before).c_str());
  EXPECT_TRUE(EqualsNoCase(inside, dir.Path() + "Über 文件夹 😀")) << inside;
  EXPECT_EQ(system_.CurrentDirectory(), before);
}

TEST_F(Win32SystemTest, ExpandEnvironmentUsesTheProcessEnvironment) {
  EXPECT_TRUE(EqualsNoCase(system_.ExpandEnvironment("%SystemRoot%"), system_.WindowsDirectory()));
  EXPECT_EQ(system_.ExpandEnvironment("%KorvaneNoSuchVariable%\\x"), "%KorvaneNoSuchVariable%\\x");
  EXPECT_EQ(system_.ExpandEnvironment(""), "");

  // Longer than the first buffer, and not ASCII.
  const std::string value = std::string(5000, 'x') + "ü€😀";
  ASSERT_TRUE(::SetEnvironmentVariableW(L"KORVANE_TEST_LONG", ToWide(value).c_str()));
  EXPECT_EQ(system_.ExpandEnvironment("a%KORVANE_TEST_LONG%b%KORVANE_TEST_LONG%"),
            "a" + value + "b" + value);
  ::SetEnvironmentVariableW(L"KORVANE_TEST_LONG", nullptr);

  // A NUL would end the expansion early; the text comes back whole instead.
  const std::string withNul("%SystemRoot%\0tail", 17);
  EXPECT_EQ(system_.ExpandEnvironment(withNul), withNul);
}

TEST_F(Win32SystemTest, UpperLocaleGoesBeyondAscii) {
  // The locale mapping is one unit to one unit: ß has no single upper-case letter.
  EXPECT_EQ(system_.UpperLocale("straße àé привет"), "STRAßE ÀÉ ПРИВЕТ");
  // A surrogate pair survives the trip (mapped or not, never split or replaced).
  const std::string deseret = system_.UpperLocale("x𐐨");
  EXPECT_TRUE(deseret == "X𐐀" || deseret == "X𐐨") << deseret;
  EXPECT_EQ(system_.UpperLocale(""), "");
  EXPECT_EQ(system_.UpperLocale("ABC 123"), "ABC 123");
}

TEST_F(Win32SystemTest, AnsiToUtf8DecodesTheSystemCodePage) {
  EXPECT_EQ(system_.AnsiToUtf8("plain"), "plain");
  EXPECT_EQ(system_.AnsiToUtf8(""), "");
  if (::GetACP() != 1252) GTEST_SKIP() << "ANSI code page is " << ::GetACP() << ", not 1252";
  // 0x80 is the euro sign in 1252, not a C1 control as in Latin-1.
  EXPECT_EQ(system_.AnsiToUtf8("\x80 caf\xE9"), "€ café");
}

TEST_F(Win32SystemTest, ModulesLoadResolveAndFree) {
  LibraryHandle kernel = system_.LoadModule("kernel32.dll");
  ASSERT_NE(kernel, nullptr);
  EXPECT_EQ(system_.ModuleProc(kernel, "GetTickCount"),
            reinterpret_cast<void*>(
                ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetTickCount")));
  EXPECT_EQ(system_.ModuleProc(kernel, "KorvaneNoSuchExport"), nullptr);
  EXPECT_EQ(system_.ModuleProc(kernel, nullptr), nullptr);
  system_.UnloadModule(kernel);

  EXPECT_EQ(system_.LoadModule("korvane_no_such_library.dll"), nullptr);
  EXPECT_EQ(system_.LoadModule(""), nullptr);
  EXPECT_EQ(system_.LoadModule(std::string("kernel32.dll\0x", 14)), nullptr);
  EXPECT_EQ(system_.ModuleProc(nullptr, "GetTickCount"), nullptr);
  system_.UnloadModule(nullptr);
}

TEST_F(Win32SystemTest, UnloadModuleUnloadsWhatLoadModuleLoaded) {
  const wchar_t* name = L"lz32.dll";
  if (::GetModuleHandleW(name) != nullptr) GTEST_SKIP() << "lz32.dll is already loaded";
  LibraryHandle library = system_.LoadModule("lz32.dll");
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(::GetModuleHandleW(name), library);
  system_.UnloadModule(library);
  EXPECT_EQ(::GetModuleHandleW(name), nullptr);
}

TEST_F(Win32SystemTest, TheProfileFolderHoldsAppDataAndTheClockIsLocal) {
  const std::string profile = system_.UserProfileDirectory();
  ASSERT_FALSE(profile.empty());
  EXPECT_NE(::GetFileAttributesW(ToWide(profile).c_str()), INVALID_FILE_ATTRIBUTES);
  // The post-Vista layout: AppData\Roaming lies below the profile, not beside it.
  const std::string appData = system_.ExpandEnvironment("%APPDATA%");
  EXPECT_EQ(appData.rfind(profile + "\\", 0), 0u) << appData << " / " << profile;
  SYSTEMTIME before;
  ::GetLocalTime(&before);
  const DateTime now = system_.LocalTime();
  const int minutes = (now.hour * 60 + now.minute) - (before.wHour * 60 + before.wMinute);
  EXPECT_LE((minutes + 1440) % 1440, 1);
}

TEST_F(Win32SystemTest, MemoryCommitTheAccountAndAWindowAskedToClose) {
  MemoryFigures figures;
  ASSERT_TRUE(system_.QueryMemory(figures));
  MEMORYSTATUSEX raw{};
  raw.dwLength = sizeof(raw);
  ASSERT_TRUE(::GlobalMemoryStatusEx(&raw));
  EXPECT_EQ(figures.total, raw.ullTotalPhys);
  EXPECT_EQ(figures.commitTotal, raw.ullTotalPageFile);  // the commit limit
  EXPECT_GE(figures.commitTotal, figures.total);
  EXPECT_GT(figures.commitAvailable, 0u);
  EXPECT_LE(figures.commitAvailable, figures.commitTotal);

  EXPECT_EQ(system_.UserSid().rfind("S-1-5-", 0), 0u) << system_.UserSid();

  // Asked to close, the window goes once its thread pumps; the call itself never waits.
  const wchar_t* title = L"Korvane adapter test window";
  HWND window = ::CreateWindowExW(0, L"STATIC", title, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(system_.TopLevelWindowExists(FromWide(title)));
  EXPECT_TRUE(system_.AskTopLevelWindowToClose(FromWide(title)));
  MSG message;
  for (int i = 0; i < 100 && ::IsWindow(window); ++i)
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
  EXPECT_FALSE(system_.TopLevelWindowExists(FromWide(title)));
  EXPECT_FALSE(system_.AskTopLevelWindowToClose(FromWide(title)));
}

// Wine keeps the registration but drops triggers and actions and runs nothing,
// so this is a smoke test of the COM path; the XML is checked natively.
TEST_F(Win32SystemTest, TasksRegisterAndDeleteThroughTheScheduler) {
  const std::string name = "Korvane adapter test";
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
      "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
      "  <Triggers><TimeTrigger><StartBoundary>2030-01-01T10:00:00</StartBoundary>"
      "<Enabled>true</Enabled></TimeTrigger></Triggers>\n"
      "  <Actions Context=\"Author\"><Exec><Command>C:\\windows\\notepad.exe</Command>"
      "</Exec></Actions>\n"
      "</Task>\n";
  // The scheduler keeps its tasks as files named after them.
  const std::wstring stored = ToWide(system_.SystemDirectory() + "\\Tasks\\" + name);
  const auto isStored = [&] { return ::GetFileAttributesW(stored.c_str()) != INVALID_FILE_ATTRIBUTES; };
  std::string error;
  EXPECT_TRUE(system_.RegisterTask(name, xml, error)) << error;
  EXPECT_EQ(error, "");
  EXPECT_TRUE(isStored());
  EXPECT_TRUE(system_.RegisterTask(name, xml, error)) << error;  // replaced, not refused
  EXPECT_TRUE(system_.DeleteTask(name, error)) << error;
  EXPECT_EQ(error, "");
  EXPECT_FALSE(isStored());
  EXPECT_TRUE(system_.DeleteTask(name, error)) << error;  // none there is gone too
  EXPECT_EQ(error, "");

  // A task for the user named by SID, at either run level, as the schedule registers it.
  for (const char* level : {"LeastPrivilege", "HighestAvailable"}) {
    const std::string owned =
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
        "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
        "  <Principals><Principal id=\"Author\"><UserId>" + system_.UserSid() +
        "</UserId><LogonType>InteractiveToken</LogonType><RunLevel>" + level +
        "</RunLevel></Principal></Principals>\n"
        "  <Actions Context=\"Author\"><Exec><Command>C:\\windows\\notepad.exe</Command>"
        "</Exec></Actions>\n"
        "</Task>\n";
    EXPECT_TRUE(system_.RegisterTask(name, owned, error)) << level << ": " << error;
    EXPECT_TRUE(system_.DeleteTask(name, error)) << error;
  }

  // Wine checks the XML too, and has no words of its own for the scheduler's codes.
  for (const char* broken : {"<Task><Triggers>", "not XML at all"}) {
    error.clear();
    EXPECT_FALSE(system_.RegisterTask("Korvane broken task", broken, error));
    EXPECT_NE(error.find("The task XML"), std::string::npos) << error;
    EXPECT_NE(error.find(" (0x8004131"), std::string::npos) << error;
  }
  error.clear();
  EXPECT_FALSE(system_.RegisterTask(std::string("a\0b", 3), xml, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace korvane
