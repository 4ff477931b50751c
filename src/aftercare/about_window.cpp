#include "aftercare/about_window.h"

#include <algorithm>

#include "aftercare/link_label.h"
#include "aftercare/maker.h"
#include "core/settings.h"
#include "korvane_version.h"

namespace korvane {

void AboutWindow::OnCreate() {
  SetUpSkin();
  // Product name and version are never translated.
  AddTitle("ActionLabel", std::string(kAppTitle), Rect{15, 11, 320, 20});
  Control& logo = Add(ControlKind::Image, "LogoImage", Rect{24, 64, 64, 64});
  logo.picture = ui_.Picture("Logo");
  logo.onMouseMove = [this] { WndImageMouseMove(); };
  Control& version = AddLabel("VersionLabel", "Version: " + std::string(kVersionShown) + " Demo",
                              Rect{104, 64, 226, 18}, kTitlePlum, true, Align::Left, false);
  AddLabel("ProduceLabel", std::string(kMakerNameLine), Rect{104, 86, 226, 18}, kTitlePlum, false,
           Align::Left, false);
  Control& internet = AddLabel("InternetLabel1", ui_.Text("About", "Internet", "Internet") + ":",
                               Rect{104, 140, 70, 16}, kTitlePlum, false, Align::Left, false);
  Control& mail = AddLabel("MailLabel1", ui_.Text("About", "E-mail", "E-mail") + ":",
                           Rect{104, 160, 70, 16}, kTitlePlum, false, Align::Left, false);
  // The addresses start after the longer caption and run to the border.
  const int captions = std::max(ui_.host.TextWidth(internet.font, internet.text),
                                ui_.host.TextWidth(mail.font, mail.text));
  const int left = std::min(176, 104 + captions + 6);
  const int width = Width() - borderWidth_ - 2 - left;
  AddLinkLabel(*this, "InternetLabel2", std::string(kProductWeb), Rect{left, 140, width, 16},
               [this] { InternetLabel2Click(); }, Align::Left, false);
  AddLinkLabel(*this, "MailLabel2", std::string(kSupportMailbox), Rect{left, 160, width, 16},
               [this] { MailLabel2Click(); }, Align::Left, false);
  AddSkinButton(1, (Width() - kButtonWidth) / 2, 262, ui_.Text("Buttons", "Close", "Close"),
                [this] { Button1Click(); });
  // The window is dragged from anywhere above the version line.
  dragHeight_ = version.bounds.top;
}

void AboutWindow::InternetLabel2Click() { ui_.shell.Open(ProductPageLink()); }

void AboutWindow::MailLabel2Click() { ui_.shell.Open(FeedbackMailLink()); }

}  // namespace korvane
