// The skinned window frame and the two dialogs, driven by the headless host.
#include <gtest/gtest.h>

#include "ui/region.h"
#include "ui_test_bed.h"

namespace korvane {
namespace {

// A 40x30 white-keyed picture: grey body with rounded white corners, a white
// pixel in the top band and a white patch in the middle.
Bitmap SamplePicture() {
  Bitmap bitmap(40, 30, Rgb{200, 200, 220});
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3 - y; ++x) {
      bitmap.SetPixel(x, y, kWhite);
      bitmap.SetPixel(39 - x, y, kWhite);
      bitmap.SetPixel(x, 29 - y, kWhite);
    }
  bitmap.SetPixel(1, 1, kWhite);
  bitmap.SetPixel(20, 4, kWhite);   // inside the 5-row band: cut
  for (int y = 10; y < 20; ++y)     // the middle: kept
    for (int x = 10; x < 30; ++x) bitmap.SetPixel(x, y, kWhite);
  return bitmap;
}

TEST(RegionFromBitmap, CutsKeyColourOnlyInTheBorderBand) {
  const Bitmap picture = SamplePicture();
  const Region region = RegionFromBitmap(picture, 5);
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) {
      const bool inBand = y < 5 || y >= 25 || x < 5 || x >= 35;
      const bool expected = !(inBand && picture.Pixel(x, y) == kWhite);
      EXPECT_EQ(RegionContains(region, x, y), expected) << x << "," << y;
    }
  // Rectangles never overlap: every kept pixel is covered once.
  int area = 0;
  for (const Rect& r : region) area += r.width * r.height;
  int kept = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) kept += RegionContains(region, x, y);
  EXPECT_EQ(area, kept);
}

TEST(RegionFromBitmap, KeyColourIsWhateverPixelOneOneHolds) {
  Bitmap picture(20, 20, Rgb{10, 20, 30});
  picture.SetPixel(0, 0, Rgb{1, 2, 3});
  const Region region = RegionFromBitmap(picture, 5);
  // (1,1) holds the body colour, so the whole band is cut but (0,0).
  EXPECT_TRUE(RegionContains(region, 0, 0));
  EXPECT_FALSE(RegionContains(region, 4, 10));
  EXPECT_TRUE(RegionContains(region, 5, 5));
  EXPECT_TRUE(RegionContains(region, 14, 14));
  EXPECT_FALSE(RegionContains(region, 15, 15));
  EXPECT_TRUE(RegionFromBitmap(Bitmap(), 5).empty());
}

TEST(RegionFromBitmap, RealBackgroundsLoseTheirCornersOnly) {
  test::UiTestBed bed;
  for (const char* name : {"Form1", "Form7", "Form9"}) {
    SCOPED_TRACE(name);
    auto picture = bed.ui.Picture(name);
    ASSERT_FALSE(picture->Empty());
    const Region region = RegionFromBitmap(*picture, 5);
    EXPECT_FALSE(RegionContains(region, 0, 0));
    EXPECT_FALSE(RegionContains(region, picture->Width() - 1, picture->Height() - 1));
    EXPECT_TRUE(RegionContains(region, picture->Width() / 2, picture->Height() / 2));
    EXPECT_TRUE(RegionContains(region, picture->Width() / 2, 2));
  }
}

class Dialogs : public ::testing::Test {
 protected:
  test::UiTestBed bed;
};

TEST_F(Dialogs, ConfirmationAnswers) {
  bed.host.WhenShown("ConfirmationDialog", [](Form& f) { HeadlessHost::Click(f, "Button1Label"); });
  EXPECT_TRUE(bed.ui.Ask("Cancel operation?"));
  EXPECT_EQ(bed.confirmation.Answer, 1);
  EXPECT_EQ(bed.confirmation.Get("InfoLabel").text, "Cancel operation?");
  // The next question starts again from No.
  bed.host.WhenShown("ConfirmationDialog", [](Form& f) { HeadlessHost::Click(f, "Button2A"); });
  EXPECT_FALSE(bed.ui.Ask("Again?"));
  EXPECT_EQ(bed.confirmation.Answer, 2);
  bed.host.WhenShown("ConfirmationDialog", [](Form& f) { f.KeyDown(kKeyEscape); });
  EXPECT_FALSE(bed.ui.Ask("Esc?"));
  EXPECT_EQ(bed.confirmation.Answer, 2);
  // Neither F1 nor Enter answers.
  bed.host.WhenShown("ConfirmationDialog", [](Form& f) {
    f.KeyDown(kKeyEnter);
    f.KeyDown(kKeyF1);
    EXPECT_FALSE(f.ModalDone());
    HeadlessHost::Click(f, "Button1B");
  });
  bed.confirmation.Get("Button1B").visible = true;  // clickable for the script
  EXPECT_TRUE(bed.ui.Ask("Keys?"));
  EXPECT_TRUE(bed.host.Errors().empty());
}

TEST_F(Dialogs, InformationClosesOnOkAndEsc) {
  bed.host.WhenShown("InformationDialog", [](Form& f) { HeadlessHost::Click(f, "Button1Label"); });
  bed.ui.ShowMessage("Help file not found !");
  EXPECT_EQ(bed.information.Get("InfoLabel").text, "Help file not found !");
  bed.host.WhenShown("InformationDialog", [](Form& f) { f.KeyDown(kKeyEscape); });
  bed.ui.ShowMessage("Second");
  EXPECT_EQ(bed.host.ShownModally().size(), 2u);
  EXPECT_TRUE(bed.host.Errors().empty());
}

TEST_F(Dialogs, CaptionsComeFromTheLanguageFile) {
  bed.files.WriteAtomic("C:\\Korvane\\German.ini",
                        "\xEF\xBB\xBF[Buttons]\nYes=Ja\nNo=Nein\n[Messages]\nConfirmation=Bestätigung\n");
  OpenLanguageFile(bed.app, "C:\\Korvane\\German.ini");
  ConfirmationDialog dialog(bed.ui);
  dialog.Create();
  EXPECT_EQ(dialog.Get("Button1Label").text, "Ja");
  EXPECT_EQ(dialog.Get("Button2Label").text, "Nein");
  EXPECT_EQ(dialog.Get("WndLabel").text, "Bestätigung");
  InformationDialog info(bed.ui);
  info.Create();
  EXPECT_EQ(info.Get("Button1Label").text, "Ok");
  EXPECT_EQ(info.Get("WndLabel").text, "Information");
}

TEST_F(Dialogs, HoverMovesBetweenButtons) {
  ConfirmationDialog& d = bed.confirmation;
  EXPECT_FALSE(d.ButtonLit(1));
  HeadlessHost::MouseMove(d, "Button1A");
  EXPECT_TRUE(d.ButtonLit(1));
  EXPECT_FALSE(d.Get("Button1A").visible);
  EXPECT_EQ(d.Get("Button1Label").colour, kTitlePlum);
  // Straight onto button 2: button 1 goes back to normal.
  HeadlessHost::MouseMove(d, "Button2Label");
  EXPECT_FALSE(d.ButtonLit(1));
  EXPECT_TRUE(d.Get("Button1A").visible);
  EXPECT_EQ(d.Get("Button1Label").colour, kBlack);
  EXPECT_TRUE(d.ButtonLit(2));
  // Over the background everything is normal again.
  HeadlessHost::MouseMove(d, "WndImage");
  EXPECT_FALSE(d.ButtonLit(2));
  EXPECT_EQ(d.Get("Button2Label").colour, kBlack);
}

TEST_F(Dialogs, DragStripEndsAtForty) {
  ConfirmationDialog& d = bed.confirmation;
  d.position = ScreenPosition{200, 100};
  EXPECT_TRUE(d.IsDragPoint(250, 100 + 39));
  EXPECT_FALSE(d.IsDragPoint(250, 100 + 40));
  EXPECT_TRUE(d.IsDragPoint(200 + 329, 100));
}

TEST_F(Dialogs, TheRendererRoutesMouseToTheTopMostControl) {
  ConfirmationDialog& d = bed.confirmation;
  const Rect yes = d.Get("Button1Label").bounds;
  // The label lies on top of both images: a click there is a Yes.
  bed.host.WhenShown("ConfirmationDialog", [&](Form& f) { f.ClickAt(yes.left + 5, yes.top + 5); });
  EXPECT_TRUE(bed.ui.Ask("Click?"));
  EXPECT_EQ(d.ControlAt(yes.left + 5, yes.top + 5)->name, "Button1Label");
  EXPECT_EQ(d.ControlAt(2, 60)->name, "WndImage");
}

TEST(ShortenFolderPath, FoldersGiveWayFromTheLeftThenTheDrive) {
  const std::string path = "C:\\Alpha\\Beta\\Gamma\\";
  const auto within = [](std::size_t n) {
    return [n](std::string_view text) { return text.size() <= n; };
  };
  EXPECT_EQ(ShortenFolderPath(path, within(99)), path);
  EXPECT_EQ(ShortenFolderPath(path, within(18)), "C:\\...\\Beta\\Gamma\\");
  EXPECT_EQ(ShortenFolderPath(path, within(13)), "C:\\...\\Gamma\\");
  EXPECT_EQ(ShortenFolderPath(path, within(10)), "...\\Gamma\\");
  EXPECT_EQ(ShortenFolderPath(path, within(3)), "...\\Gamma\\");  // the last name stays
}

}  // namespace
}  // namespace korvane
