#include "app/application.h"

namespace korvane {

Application::Application(UiContext& ui, RegeditLauncher& regedit, Network& network)
    : ui_(ui),
      details_(ui),
      startup_(ui),
      update_(ui, network),
      registry_(ui, undo_),  // only bound here; the undo manager is built next
      undo_(ui, regedit),
      cleaner_(ui, undo_),
      tweaks_(ui),
      memory_(ui),
      information_(ui),
      confirmation_(ui),
      wizard_(ui, startup_, registry_, cleaner_, tweaks_, memory_),
      welcome_(ui, wizard_) {}

void Application::CreateWindows() {
  welcome_.Create();
  details_.Create();
  startup_.SetDetails(&details_);
  startup_.Create();
  update_.Create();
  startup_.SetUpdater(&update_);
  registry_.Create();
  undo_.Create();
  cleaner_.Create();
  tweaks_.Create();
  memory_.Create();
  information_.Create();
  confirmation_.Create();
  ui_.information = &information_;
  ui_.confirmation = &confirmation_;
}

void Application::Start() { ui_.host.Show(welcome_); }

}  // namespace korvane
