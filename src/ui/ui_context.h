// What every window needs: the run's context, the host, resources and shell,
// and the two shared dialogs once they exist.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/context.h"
#include "core/language.h"
#include "platform/resources.h"
#include "platform/shell.h"
#include "ui/bitmap.h"
#include "ui/ui_host.h"

namespace korvane {

class InformationDialog;
class ConfirmationDialog;

class UiContext {
 public:
  UiContext(AppContext& app, UiHost& host, Resources& resources, Shell& shell)
      : app(app), host(host), resources(resources), shell(shell) {}

  AppContext& app;
  UiHost& host;
  Resources& resources;
  Shell& shell;
  // Created at start-up after the pages; null before.
  InformationDialog* information = nullptr;
  ConfirmationDialog* confirmation = nullptr;

  // A Language file text (the English default without a file).
  std::string Text(std::string_view section, std::string_view key, std::string_view english) const;
  std::string Text(const TextId& text) const;
  // A skin picture by resource name, decoded once; an empty bitmap if missing.
  std::shared_ptr<const Bitmap> Picture(std::string_view name);

  // The information dialog with this message, modally.
  void ShowMessage(std::string_view text);
  // The confirmation dialog with this question; true only for Yes.
  bool Ask(std::string_view question);

 private:
  std::map<std::string, std::shared_ptr<const Bitmap>, std::less<>> pictures_;
};

}  // namespace korvane
