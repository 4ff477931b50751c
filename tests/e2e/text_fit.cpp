// Lists every one-line text that is wider than its place, in every language:
// each window is built as the program builds it and its captions are measured
// with the real fonts. It lies in the build folder, beside the Language files,
// since a program reads them from its own folder.
// Prints one line per overflow and exits 1 if there is any.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "aftercare/about_window.h"
#include "aftercare/feedback_window.h"
#include "aftercare/newsletter_window.h"
#include "aftercare/results_window.h"
#include "aftercare/schedule_window.h"
#include "app/welcome_page.h"
#include "app/wizard.h"
#include "boost/memory_page.h"
#include "cleaner/cleaner_page.h"
#include "core/context.h"
#include "core/registry.h"
#include "core/settings.h"
#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_network.h"
#include "platform/win32/win32_regedit_launcher.h"
#include "platform/win32/win32_registry.h"
#include "platform/win32/win32_resources.h"
#include "platform/win32/win32_shell.h"
#include "platform/win32/win32_system.h"
#include "regrepair/registry_page.h"
#include "undo/undo_manager.h"
#include "startup/startup_details.h"
#include "startup/startup_page.h"
#include "startup/update_window.h"
#include "tweaks/tweaks_page.h"
#include "ui/detail_window.h"
#include "ui/dialogs.h"
#include "ui/ui_context.h"
#include "ui/win32/win32_host.h"

namespace korvane {
namespace {

// A check box's text starts right of its box.
constexpr int kCheckBoxMark = 18;

// Lines a wrapping label needs: words go on a line while they fit, as the
// renderer's word break does.
int WrappedLines(UiHost& host, const Font& font, const std::string& text, int width) {
  int lines = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string paragraph = text.substr(start, end - start);
    std::string line;
    ++lines;
    std::size_t at = 0;
    while (at < paragraph.size()) {
      std::size_t next = paragraph.find(' ', at);
      if (next == std::string::npos) next = paragraph.size();
      const std::string word = paragraph.substr(at, next - at);
      const std::string longer = line.empty() ? word : line + " " + word;
      if (!line.empty() && host.TextWidth(font, longer) > width) {
        ++lines;
        line = word;
      } else {
        line = longer;
      }
      at = next + 1;
    }
    start = end + 1;
  }
  return lines;
}

using Place = std::pair<std::string, std::string>;  // form, control

std::vector<Place> Overflows(UiHost& host, const std::string& language, const Form& form) {
  std::vector<Place> found;
  for (const auto& control : form.Controls()) {
    const bool label = control->kind == ControlKind::Label || control->kind == ControlKind::Link;
    const bool check = control->kind == ControlKind::CheckBox;
    if ((!label && !check) || control->pathEllipsis || control->folderEllipsis ||
        control->text.empty())
      continue;
    if (control->wordWrap) {
      // A line is the font's height and a little leading.
      const int lineHeight = (control->font.points * 4 + 2) / 3 + 2;
      const int lines = WrappedLines(host, control->font, control->text, control->bounds.width);
      if (lines * lineHeight <= control->bounds.height) continue;
      std::printf("%s\t%s\t%s\t%d lines > %d px\t%s\n", language.c_str(), form.Name().c_str(),
                  control->name.c_str(), lines, control->bounds.height, control->text.c_str());
      found.emplace_back(form.Name(), control->name);
      continue;
    }
    if (control->text.find('\n') != std::string::npos) continue;
    const int room = control->bounds.width - (check ? kCheckBoxMark : 0);
    const int width = host.TextWidth(control->font, control->text);
    if (width <= room) continue;
    std::printf("%s\t%s\t%s\t%d > %d\t%s\n", language.c_str(), form.Name().c_str(),
                control->name.c_str(), width, room, control->text.c_str());
    found.emplace_back(form.Name(), control->name);
  }
  return found;
}

}  // namespace
}  // namespace korvane

int main() {
  using namespace korvane;
  Win32UiHost host;
  Win32Registry registry;
  Win32FileSystem files;
  Win32System system;
  Win32Resources resources;
  Win32Shell shell([] { return static_cast<HWND>(nullptr); });
  Win32RegeditLauncher regedit;
  Win32Network network;
  AppContext app(registry, files, system);
  UiContext ui(app, host, resources, shell);

  std::set<Place> english;
  int total = 0, translated = 0;
  for (std::size_t n = 1; n <= kLanguageNames.size(); ++n) {
    const std::string language(kLanguageNames[n - 1]);
    app.registry.WriteRegValue(RegRoot::CurrentUser, kSettingsKey, "Language",
                               MakeRegDword(static_cast<std::uint32_t>(n)));
    // The welcome page's creation opens the Language file the setting names.
    StartupPage startup(ui);
    UndoManager undo(ui, regedit);
    RegistryPage registryPage(ui, undo);
    CleanerPage cleaner(ui, undo);
    TweaksPage tweaks(ui);
    MemoryPage memory(ui);
    Wizard wizard(ui, startup, registryPage, cleaner, tweaks, memory);
    WelcomePage welcome(ui, wizard);
    StartupDetails details(ui);
    korvane::UpdateWindow update(ui, network);
    InformationDialog information(ui);
    ConfirmationDialog confirmation(ui);
    DetailWindow detail(ui);
    AboutWindow about(ui);
    FeedbackWindow feedback(ui);
    NewsletterWindow newsletter(ui);
    ResultsWindow results(ui);
    ScheduleWindow schedule(ui);
    const std::vector<Form*> forms{&welcome, &details, &startup, &update, &registryPage,
                                   &undo, &cleaner, &tweaks, &memory, &information,
                                   &confirmation, &detail, &about, &feedback,
                                   &newsletter, &results, &schedule};
    for (Form* form : forms) {
      form->Create();
      for (const Place& place : Overflows(host, language, *form)) {
        ++total;
        if (n == 1)
          english.insert(place);
        else if (!english.contains(place))
          ++translated;
      }
    }
    std::fflush(stdout);
  }
  std::printf("%d texts do not fit, %d of them only in a translation\n", total, translated);
  return total == 0 ? 0 : 1;
}
