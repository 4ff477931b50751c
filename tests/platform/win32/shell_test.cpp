// The shell adapter: "open" on real files in the Wine prefix, and version
// strings read from real binaries.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <map>
#include <string>

#include "korvane_version.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"
#include "platform/win32/win32_shell.h"
#include "scratch.h"

namespace korvane {
namespace {

struct TitleSearch {
  std::wstring part;
  HWND found = nullptr;
};

BOOL CALLBACK FindByTitle(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<TitleSearch*>(param);
  wchar_t title[256] = {};
  ::GetWindowTextW(hwnd, title, 256);
  if (std::wstring(title).find(search->part) == std::wstring::npos) return TRUE;
  search->found = hwnd;
  return FALSE;
}

// A shortcut made the way the shell makes them.
bool MakeShortcut(const std::wstring& lnk, const std::wstring& target) {
  ComApartment com;
  ComPtr<IShellLinkW> link;
  ComPtr<IPersistFile> file;
  return SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IShellLinkW, link.PutVoid())) &&
         SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.PutVoid())) &&
         SUCCEEDED(link->SetPath(target.c_str())) && SUCCEEDED(file->Save(lnk.c_str(), TRUE));
}

TEST(ShellTest, ReadsAShortcutsTargetAndRefusesWhatIsNoShortcut) {
  test::ScratchDir dir;
  const std::wstring target = dir.WidePath() + L"Zähler app.exe";
  ASSERT_TRUE(test::RawWriteFile(target, "MZ"));
  ASSERT_TRUE(MakeShortcut(dir.WidePath() + L"Zähler.lnk", target));
  ASSERT_TRUE(test::RawWriteFile(dir.WidePath() + L"plain.lnk", "not a shortcut"));

  Win32Shell shell;
  std::string read = "untouched";
  ASSERT_TRUE(shell.ShortcutTarget(dir.Path() + "Zähler.lnk", read));
  EXPECT_EQ(read, dir.Path() + "Zähler app.exe");
  read = "untouched";
  EXPECT_FALSE(shell.ShortcutTarget(dir.Path() + "plain.lnk", read));
  EXPECT_FALSE(shell.ShortcutTarget(dir.Path() + "missing.lnk", read));
  EXPECT_EQ(read, "untouched");
}

TEST(ShellTest, RefusesWhatCannotBeOpened) {
  test::ScratchDir dir;
  Win32Shell shell;
  EXPECT_FALSE(shell.Open(""));
  EXPECT_FALSE(shell.Open(dir.Path() + "missing.ini"));
  EXPECT_FALSE(shell.Open(std::string("C:\\windows\\win.ini\0.txt", 23)));  // hidden NUL
}

TEST(ShellTest, OpensAFileWithItsAssociatedProgram) {
  test::ScratchDir dir;
  // Wine's fresh prefix has no program for .txt, but one for .ini (its notepad).
  const std::string name = "korvane_shell_" + std::to_string(::GetCurrentProcessId()) + ".ini";
  ASSERT_TRUE(test::RawWriteFile(dir.WidePath() + ToWide(name), "[Section]\r\nKey=1\r\n"));
  Win32Shell shell;
  EXPECT_TRUE(shell.Open(dir.Path() + name));

  // Close the editor it started, so it does not outlive the test.
  TitleSearch search{ToWide(name)};
  for (int i = 0; i < 100 && !search.found; ++i) {
    ::Sleep(50);
    ::EnumWindows(FindByTitle, reinterpret_cast<LPARAM>(&search));
  }
  if (search.found) ::PostMessageW(search.found, WM_CLOSE, 0, 0);
}

TEST(ShellTest, VersionStringsComeFromTheFirstTranslation) {
  Win32Shell shell;
  // Our own program: the strings its resource script gives, and no others.
  const auto ours = shell.VersionStrings(KORVANE_EXE);
  EXPECT_EQ(ours, (std::map<std::string, std::string>{{"CompanyName", "Trenvik Software"},
                                                      {"ProductVersion", KORVANE_VERSION_FULL}}));
  // A system library: company and version, no comment.
  wchar_t system[MAX_PATH] = {};
  ASSERT_GT(::GetSystemDirectoryW(system, MAX_PATH), 0u);
  const auto kernel = shell.VersionStrings(FromWide(system) + "\\kernel32.dll");
  EXPECT_FALSE(kernel.count("CompanyName") == 0 || kernel.at("CompanyName").empty());
  EXPECT_FALSE(kernel.count("ProductVersion") == 0 || kernel.at("ProductVersion").empty());
  EXPECT_EQ(kernel.count("Comments"), 0u);
  // No resource, no file, no usable name: nothing.
  test::ScratchDir dir;
  ASSERT_TRUE(test::RawWriteFile(dir.WidePath() + L"plain.txt", "text"));
  EXPECT_TRUE(shell.VersionStrings(dir.Path() + "plain.txt").empty());
  EXPECT_TRUE(shell.VersionStrings(dir.Path() + "missing.exe").empty());
  EXPECT_TRUE(shell.VersionStrings(std::string("C:\\a.exe\0b", 11)).empty());
}

}  // namespace
}  // namespace korvane
