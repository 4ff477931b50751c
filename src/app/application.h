// The composition of the program's long-lived windows: created once, in a fixed
// order, and kept until the process ends.
#pragma once

#include "app/welcome_page.h"
#include "app/wizard.h"
#include "boost/memory_page.h"
#include "cleaner/cleaner_page.h"
#include "platform/network.h"
#include "platform/regedit_launcher.h"
#include "regrepair/registry_page.h"
#include "undo/undo_manager.h"
#include "startup/startup_details.h"
#include "startup/startup_page.h"
#include "startup/update_window.h"
#include "tweaks/tweaks_page.h"
#include "ui/dialogs.h"
#include "ui/ui_context.h"

namespace korvane {

class Application {
 public:
  Application(UiContext& ui, RegeditLauncher& regedit, Network& network);
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The welcome page first (its creation computes the folders, reads the
  // settings and opens the Language file, so every later window finds its
  // texts), then the startup details window, the pages, then the two dialogs.
  void CreateWindows();
  // Shows the welcome page; the program ends when it closes.
  void Start();

  WelcomePage& Welcome() { return welcome_; }
  Wizard& GetWizard() { return wizard_; }
  UndoManager& Undo() { return undo_; }
  StartupPage& Startup() { return startup_; }
  StartupDetails& Details() { return details_; }
  UpdateWindow& Update() { return update_; }

 private:
  UiContext& ui_;
  StartupDetails details_;
  StartupPage startup_;
  UpdateWindow update_;
  RegistryPage registry_;
  UndoManager undo_;
  CleanerPage cleaner_;
  TweaksPage tweaks_;
  MemoryPage memory_;
  InformationDialog information_;
  ConfirmationDialog confirmation_;
  Wizard wizard_;
  WelcomePage welcome_;
};

}  // namespace korvane
