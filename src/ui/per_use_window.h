// Windows that live for one showing (about, results, feedback, newsletter,
// detail windows): the code that shows one creates it, shows it modally and
// releases it right after it closes.
#pragma once

#include <functional>
#include <memory>

#include "ui/ui_context.h"

namespace korvane {

// `prepare` runs after creation and before showing (to fill a list, say). The
// form's destructor tells the host to forget it, so a renderer that keeps a
// window per form does not outlive its form.
template <class Window>
void ShowPerUseWindow(UiContext& ui, const std::function<void(Window&)>& prepare = {}) {
  auto window = std::make_unique<Window>(ui);
  window->Create();
  if (prepare) prepare(*window);
  ui.host.ShowModal(*window);
}

}  // namespace korvane
