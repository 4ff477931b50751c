// korvanec.exe: the console entry point. Builds the real adapters, behind the
// read-only guard unless the command is one that changes things; the update
// gets a guard of its own that lets it write only what it owns.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/settings.h"
#include "core/text.h"
#include "korvanec_main.h"
#include "platform/utf.h"
#include "platform/win32/handles.h"
#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_network.h"
#include "platform/win32/win32_registry.h"
#include "platform/win32/win32_shell.h"
#include "platform/win32/win32_system.h"

int wmain(int argc, wchar_t** argv) {
  using namespace korvane;
  UseSafeLibrarySearch();
  // JSON Lines are UTF-8 with bare LF, whatever the console's code page.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  SetConsoleOutputCP(CP_UTF8);

  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i)
    args.push_back(Utf16ToUtf8(reinterpret_cast<const char16_t*>(argv[i])));

  ComApartment apartment;  // the shortcuts are read through the shell
  Win32Registry realRegistry;
  Win32FileSystem realFiles;
  Win32System system;
  ReadOnlyRegistry readOnlyRegistry(realRegistry);
  ReadOnlyFileSystem readOnlyFiles(realFiles);
  SettingValueOnlyRegistry updateRegistry(realRegistry, setting::kUpdate);
  SettingValueOnlyRegistry languageRegistry(realRegistry, setting::kLanguage);
  UpdateFolderOnlyFileSystem updateFiles(realFiles);
  const KorvanecCommand command = ParseKorvanecArgs(args);
  RegistryBackend* registry = &readOnlyRegistry;
  FileSystem* files = &readOnlyFiles;
  if (command.Changes()) {
    registry = &realRegistry;
    files = &realFiles;
  } else if (command.ChangesLanguageOnly()) {
    registry = &languageRegistry;
  } else if (command.ChangesUpdateOnly()) {
    registry = &updateRegistry;
    files = &updateFiles;
  }

  AppContext context(*registry, *files, system);
  PrepareKorvanecContext(context);
  // The Update folder the program keeps beside itself, whatever the read-only
  // folder rules made of it.
  updateFiles.folder = WithBackslash(context.folders.program) + "Update\\";
  Win32Shell shell;
  Win32Network network;
  const int code = RunKorvanec(args, context, shell, std::cout, std::cerr, &network);
  std::cout.flush();
  std::cerr.flush();
  return code;
}
