// A text link of the after-care windows: blue, hand cursor, one click handler.
#pragma once

#include <functional>
#include <string>

#include "ui/skinned_form.h"

namespace korvane {

inline Control& AddLinkLabel(SkinnedForm& form, std::string name, std::string text, Rect bounds,
                             std::function<void()> onClick, Align align = Align::Left,
                             bool underline = true) {
  Control& link = form.Add(ControlKind::Link, std::move(name), bounds);
  link.text = std::move(text);
  link.colour = kLinkBlue;
  link.font.underline = underline;
  link.align = align;
  link.cursor = CursorKind::Hand;
  link.onClick = std::move(onClick);
  link.onMouseMove = [&form] { form.WndImageMouseMove(); };
  return link;
}

}  // namespace korvane
