/*
 * Gives each window language texts, bitmaps decoded once and cached by resource name, and modal
 * message and question dialogs that work only once the shared dialogs have been set.
 */
#include "ui/ui_context.h"

#include "core/language.h"
#include "ui/dialogs.h"

namespace korvane {

std::string UiContext::Text(const TextId& text) const { return ReadText(app, text); }

std::string UiContext::Text(std::string_view section, std::string_view key,
                            std::string_view english) const {
  return ReadText(app, section, key, english);
}

std::shared_ptr<const Bitmap> UiContext::Picture(std::string_view name) {
  // A name that failed to load is also cached as an empty bitmap, so the load is never retried.
  if (auto it = pictures_.find(name); it != pictures_.end()) return it->second;
  auto picture = std::make_shared<Bitmap>();
  std::string bytes;
  // A load or decode failure leaves the new bitmap empty, while callers still get a non-null
  // pointer.
  if (resources.Load(name, bytes)) Bitmap::FromBmp(bytes, *picture);
  pictures_.emplace(std::string(name), picture);
  return picture;
}

void UiContext::ShowMessage(std::string_view text) {
  // Before start-up creates the dialog, the message is dropped.
  if (!information) return;
  information->SetMessage(text);
  host.ShowModal(*information);
}

bool UiContext::Ask(std::string_view question) {
  // Without the dialog, the question counts as answered No.
  if (!confirmation) return false;
  confirmation->SetMessage(question);
  host.ShowModal(*confirmation);
  // An answer of 1 stands for Yes.
  return confirmation->Answer == 1;
}

}  // namespace korvane
