#include "aftercare/results_window.h"

#include "aftercare/link_label.h"
#include "aftercare/maker.h"

namespace korvane {

std::string CleanedSizeText(std::int64_t cleanedBytes) {
  constexpr std::int64_t kMib = 1048576;
  if (cleanedBytes >= kMib) return " (" + std::to_string(cleanedBytes / kMib) + " Mb) ";
  return " (" + std::to_string(cleanedBytes / 1024) + " Kb) ";
}

void ResultsWindow::OnCreate() {
  SetUpSkin();
  const WizardResults& r = ui_.app.results;
  AddTitle("ActionLabel", ui_.Text("Page6", "Results", "Results"), Rect{15, 11, 320, 20});

  const auto addResult = [this](const char* name, std::string text, int top) {
    AddLabel(name, std::move(text), Rect{20, top, 310, 34}, kTextGrey, true, Align::Center, true);
  };
  addResult("InfoLabel1",
            ui_.Text("Page6", "Result1", "You have successfully fixed") + " " +
                std::to_string(r.FixedItems) + " " + ui_.Text("Page6", "items", "items") + ".",
            52);
  addResult("InfoLabel2",
            std::to_string(r.CleanedFiles) + " " + ui_.Text("Page6", "files", "files") +
                CleanedSizeText(r.CleanedBytes) + ui_.Text("Page6", "Result2", "cleaned") + ".",
            90);
  // The default begins with a blank: two blanks follow the number.
  addResult("InfoLabel3",
            std::to_string(r.MemoryReleasedPercent) + " " +
                ui_.Text("Page5", "Result", " % memory released!"),
            128);

  AddLabel("FriendLabel1",
           ui_.Text("Page6", "LetterString1", "Recommend the software to a friend!"),
           Rect{20, 172, 310, 16}, kTextGrey, false, Align::Center, false);
  AddLinkLabel(
      *this, "FriendLabel2", ui_.Text("Page6", "LetterString2", "Click here to send a letter!"),
      Rect{20, 190, 310, 16}, [this] { FriendLabel2Click(); }, Align::Center);

  AddSkinButton(1, (Width() - kButtonWidth) / 2, 224, ui_.Text("Buttons", "Close", "Close"),
                [this] { Button1Click(); });
  AddLabel("MakerLabel", std::string(kMakerNameLine), Rect{20, 276, 310, 14}, kTextGrey, false,
           Align::Center, false);
  AddLabel("WebLabel", std::string(kProductWeb), Rect{20, 292, 310, 14}, kTextGrey, false,
           Align::Center, false);
}

void ResultsWindow::FriendLabel2Click() {
  const std::string subject =
      ui_.Text("Page6", "LetterString3", "Your PC is slow in boot-up and operation?");
  const std::string body =
      ui_.Text("Page6", "LetterString4", "Speed up your PC in 5 simple steps!");
  // Mail programs take the address text as it is: nothing is encoded.
  ui_.shell.Open("mailto:?subject=" + subject + " &body=" + body + " " + std::string(kProductWeb));
}

}  // namespace korvane
