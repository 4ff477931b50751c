// The information dialog ("Ok") and the confirmation dialog ("Yes"/"No"), shared
// by every window; created once at start-up.
#pragma once

#include <cstdint>
#include <string_view>

#include "ui/skinned_form.h"

namespace korvane {

class MessageDialogBase : public SkinnedForm {
 public:
  void SetMessage(std::string_view text) { Get("InfoLabel").text = std::string(text); }

 protected:
  MessageDialogBase(UiContext& ui, std::string name) : SkinnedForm(ui, std::move(name), 330, 170, "Form9") {}
  void CreateFrame(std::string title);
};

class InformationDialog final : public MessageDialogBase {
 public:
  explicit InformationDialog(UiContext& ui) : MessageDialogBase(ui, "InformationDialog") {}
  void Button1Click() { Close(); }

 protected:
  void OnCreate() override;
};

class ConfirmationDialog final : public MessageDialogBase {
 public:
  explicit ConfirmationDialog(UiContext& ui) : MessageDialogBase(ui, "ConfirmationDialog") {}
  std::int32_t Answer = 2;  // 1 Yes, 2 No
  void Button1Click();
  void Button2Click() { Close(); }

 protected:
  void OnCreate() override;
  void OnShow() override { Answer = 2; }
};

}  // namespace korvane
