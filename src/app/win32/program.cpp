#include "app/win32/program.h"

#include <windows.h>

#include "app/application.h"
#include "app/startup.h"
#include "core/context.h"
#include "platform/win32/handles.h"
#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_network.h"
#include "platform/win32/win32_regedit_launcher.h"
#include "platform/win32/win32_registry.h"
#include "platform/win32/win32_resources.h"
#include "platform/win32/win32_shell.h"
#include "ui/ui_context.h"
#include "ui/win32/win32_host.h"

namespace korvane {

int RunKorvane(System& system) {
  // An empty removable drive must fail an existence test, not raise a dialog.
  SetErrorMode(SEM_FAILCRITICALERRORS);
  Win32UiHost host;
  switch (CheckEntry(system)) {
    case EntryVerdict::NotNt:
      host.ShowSystemError(kNotNtText, kRefusalCaption);
      return 0;
    case EntryVerdict::AlreadyRunning:
      host.ShowSystemError(kAlreadyRunningText, kRefusalCaption);
      return 0;
    case EntryVerdict::Proceed:
      break;
  }

  // The shell's objects (shortcuts, the file dialogs) for the whole run,
  // rather than an apartment made and torn down at each call.
  ComApartment apartment;
  Win32Registry registry;
  Win32FileSystem files;
  Win32Resources resources;
  // Links and the help file open owned by the form they were opened from.
  Win32Shell shell([&host] { return host.ActiveFormWindow(); });
  AppContext app(registry, files, system);
  UiContext ui(app, host, resources, shell);
  Win32RegeditLauncher regedit;
  Win32Network network;
  Application application(ui, regedit, network);
  application.CreateWindows();
  application.Start();
  return host.Run();
}

}  // namespace korvane
