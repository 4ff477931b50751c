#include "platform/win32/win32_regedit_launcher.h"

#include <windows.h>

#include <string>

#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace korvane {

bool Win32RegeditLauncher::RunAndWait(std::string_view program, std::string_view commandLine,
                                      const std::function<void()>& whileWaiting) {
  std::wstring wideProgram, wideCommand;
  if (program.empty() || !ToWideArg(program, wideProgram) || !ToWideArg(commandLine, wideCommand))
    return false;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line buffer: it must be writable.
  if (!::CreateProcessW(wideProgram.c_str(), wideCommand.data(), nullptr, nullptr, FALSE,
                        DETACHED_PROCESS | HIGH_PRIORITY_CLASS, nullptr, nullptr, &startup,
                        &process)) {
    return false;
  }
  UniqueHandle processHandle(process.hProcess);
  UniqueHandle threadHandle(process.hThread);
  // A large undo file takes the editor seconds: the window is served meanwhile.
  constexpr DWORD kPumpMs = 20;
  while (::WaitForSingleObject(processHandle.Get(), kPumpMs) == WAIT_TIMEOUT) whileWaiting();
  return true;
}

}  // namespace korvane
