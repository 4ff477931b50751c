// The shell adapter: "open" on real files in the Wine prefix.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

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

}  // namespace
}  // namespace korvane
