// Everything a window needs, in memory: adapters, the headless host, the real
// skin pictures, a recording shell and the two dialogs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/context.h"
#include "platform/memory/memory_file_system.h"
#include "platform/memory/memory_registry.h"
#include "platform/memory/memory_resources.h"
#include "platform/memory/memory_shell.h"
#include "platform/memory/memory_system.h"
#include "ui/dialogs.h"
#include "ui/headless_host.h"
#include "ui/ui_context.h"

namespace korvane::test {

// The adapters, the headless host and the real skin pictures, nothing created.
struct MemoryUi {
  MemoryUi() { resources.LoadFolder(KORVANE_SKIN_DIR); }

  MemoryRegistry registry;
  MemoryFileSystem files;
  MemorySystem system;
  AppContext app{registry, files, system};
  HeadlessHost host;
  MemoryResources resources;
  MemoryShell shell;
  UiContext ui{app, host, resources, shell};
};

struct UiTestBed : MemoryUi {
  UiTestBed() {
    app.folders.program = "C:\\Korvane\\";
    files.CreateDirectories("C:\\Korvane");
    information.Create();
    confirmation.Create();
    ui.information = &information;
    ui.confirmation = &confirmation;
  }

  // The information dialog's next showing: its text goes into `messages`.
  void RecordNextMessage(std::vector<std::string>& messages) {
    host.WhenShown("InformationDialog", [&messages](Form& form) {
      messages.push_back(form.Get("InfoLabel").text);
      form.Close();
    });
  }
  // The confirmation dialog's next showing is answered Yes or No.
  void AnswerNext(bool yes) {
    host.WhenShown("ConfirmationDialog", [yes](Form& form) {
      HeadlessHost::Click(form, yes ? "Button1Label" : "Button2Label");
    });
  }

  InformationDialog information{ui};
  ConfirmationDialog confirmation{ui};
};

}  // namespace korvane::test
