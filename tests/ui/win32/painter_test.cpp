// The renderer's drawing, read back pixel by pixel from a memory DIB, and the
// small conversions it makes for GDI (font heights, text flags, regions).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ui/form.h"
#include "ui/headless_host.h"
#include "ui/region.h"
#include "ui/win32/painter.h"

namespace korvane {
namespace {

// A top-down 32-bit DIB selected into a memory DC.
class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height) {
    dc_.Reset(::CreateCompatibleDC(nullptr));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_.Reset(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    bits_ = static_cast<const std::uint32_t*>(bits);
    previous_ = ::SelectObject(dc_.Get(), bitmap_.Get());
  }
  ~Canvas() { ::SelectObject(dc_.Get(), previous_); }

  bool Ready() const { return dc_ && bitmap_ && bits_; }
  HDC Dc() const { return dc_.Get(); }
  Rgb At(int x, int y) const {
    ::GdiFlush();
    const std::uint32_t v = bits_[static_cast<std::size_t>(y) * width_ + x];
    return Rgb{static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
               static_cast<std::uint8_t>(v)};
  }
  // Pixels darker than mid-grey in [left, right) x [top, bottom), and their mean column.
  int DarkCount(int left, int top, int right, int bottom, double* meanX = nullptr) const {
    int count = 0;
    double sumX = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        const Rgb c = At(x, y);
        if (c.r + c.g + c.b < 3 * 128) {
          ++count;
          sumX += x;
        }
      }
    }
    if (meanX) *meanX = count ? sumX / count : -1;
    return count;
  }
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  int width_, height_;
  UniqueMemoryDc dc_;
  UniqueBitmap bitmap_;
  const std::uint32_t* bits_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};

constexpr Rgb kRed{255, 0, 0}, kGreen{0, 200, 0}, kBlue{0, 0, 255}, kSky{10, 20, 30};

std::shared_ptr<const Bitmap> Solid(int w, int h, Rgb colour) {
  return std::make_shared<const Bitmap>(w, h, colour);
}

class PainterTest : public ::testing::Test {
 protected:
  HeadlessHost host_;
  Painter painter_;
};

TEST_F(PainterTest, BackgroundThenControlsInCreationOrder) {
  Form form(host_, "F", 40, 30);
  form.background = kSky;
  form.Add(ControlKind::Image, "Under", {0, 0, 20, 20}).picture = Solid(20, 20, kRed);
  Control& fill = form.Add(ControlKind::ProgressFill, "Over", {10, 10, 20, 10});
  fill.fillWidth = 20;
  fill.fillColour = kBlue;
  Canvas canvas(40, 30);
  ASSERT_TRUE(canvas.Ready());
  painter_.Paint(canvas.Dc(), form);
  EXPECT_EQ(canvas.At(5, 5), kRed);
  EXPECT_EQ(canvas.At(15, 15), kBlue);  // the later control lies on top
  EXPECT_EQ(canvas.At(25, 15), kBlue);
  EXPECT_EQ(canvas.At(35, 25), kSky);
  EXPECT_EQ(canvas.At(39, 0), kSky);
}

TEST_F(PainterTest, ImagesKeepTheirNaturalSizeCutToTheirBox) {
  Form form(host_, "F", 40, 40);
  form.background = kSky;
  Bitmap picture(10, 10, kGreen);
  picture.SetPixel(0, 0, kRed);  // the first row is the top row
  form.Add(ControlKind::Image, "Pic", {5, 5, 4, 20}).picture =
      std::make_shared<const Bitmap>(picture);
  Canvas canvas(40, 40);
  ASSERT_TRUE(canvas.Ready());
  painter_.Paint(canvas.Dc(), form);
  EXPECT_EQ(canvas.At(5, 5), kRed);
  EXPECT_EQ(canvas.At(8, 14), kGreen);
  EXPECT_EQ(canvas.At(9, 5), kSky);   // cut at the box's width
  EXPECT_EQ(canvas.At(5, 15), kSky);  // not stretched to the box's height
}

TEST_F(PainterTest, HiddenNativeAndEmptyControlsLeaveTheBackground) {
  Form form(host_, "F", 30, 30);
  form.background = kSky;
  form.Add(ControlKind::Image, "Hidden", {0, 0, 10, 10}).picture = Solid(10, 10, kRed);
  form.Get("Hidden").visible = false;
  form.Add(ControlKind::CheckBox, "Native", {10, 0, 10, 10}).text = "Box";
  form.Add(ControlKind::Image, "NoPicture", {20, 0, 10, 10});
  Control& none = form.Add(ControlKind::ProgressFill, "Empty", {0, 20, 30, 10});
  none.fillWidth = -5;
  none.fillColour = kBlue;
  Canvas canvas(30, 30);
  ASSERT_TRUE(canvas.Ready());
  painter_.Paint(canvas.Dc(), form);
  for (int x : {5, 15, 25}) EXPECT_EQ(canvas.At(x, 5), kSky);
  EXPECT_EQ(canvas.At(0, 25), kSky);
}

TEST_F(PainterTest, ProgressFillIsCutToItsBox) {
  Form form(host_, "F", 30, 10);
  form.background = kSky;
  Control& fill = form.Add(ControlKind::ProgressFill, "Bar", {5, 0, 10, 10});
  fill.fillWidth = 500;
  fill.fillColour = kBlue;
  Canvas canvas(30, 10);
  ASSERT_TRUE(canvas.Ready());
  painter_.Paint(canvas.Dc(), form);
  EXPECT_EQ(canvas.At(4, 5), kSky);
  EXPECT_EQ(canvas.At(5, 5), kBlue);
  EXPECT_EQ(canvas.At(14, 9), kBlue);
  EXPECT_EQ(canvas.At(15, 5), kSky);
}

TEST_F(PainterTest, LabelsDrawInsideTheirBoxWithTheirAlignmentAndWrapping) {
  Form form(host_, "F", 200, 100);
  form.background = kWhite;
  const auto label = [&](const char* name, Rect box, Align align, bool wrap) -> Control& {
    Control& c = form.Add(ControlKind::Label, name, box);
    c.text = wrap ? "Wrapped words fill several lines of this box" : "Hi";
    c.font = Font{"Arial", 12, true, false};
    c.colour = kBlack;
    c.align = align;
    c.wordWrap = wrap;
    return c;
  };
  label("Left", {0, 0, 200, 20}, Align::Left, false);
  label("Right", {0, 20, 200, 20}, Align::Right, false);
  label("Wrap", {0, 40, 80, 60}, Align::Left, true);
  Canvas canvas(200, 100);
  ASSERT_TRUE(canvas.Ready());
  painter_.Paint(canvas.Dc(), form);

  double leftMean = 0, rightMean = 0;
  EXPECT_GT(canvas.DarkCount(0, 0, 200, 20, &leftMean), 10);
  EXPECT_GT(canvas.DarkCount(0, 20, 200, 40, &rightMean), 10);
  EXPECT_LT(leftMean, 50);
  EXPECT_GT(rightMean, 150);
  // Wrapped: more than one line, and nothing beyond the box's right edge.
  EXPECT_GT(canvas.DarkCount(0, 40, 80, 55), 10);
  EXPECT_GT(canvas.DarkCount(0, 60, 80, 100), 10);
  EXPECT_EQ(canvas.DarkCount(80, 40, 200, 100), 0);
}

TEST_F(PainterTest, PicturesAreSharedAndNeverOutliveTheirBitmap) {
  Form form(host_, "F", 20, 10);
  auto red = Solid(10, 10, kRed);
  form.Add(ControlKind::Image, "A", {0, 0, 10, 10}).picture = red;
  form.Add(ControlKind::Image, "B", {10, 0, 10, 10}).picture = red;
  Canvas canvas(20, 10);
  ASSERT_TRUE(canvas.Ready());
  painter_.Paint(canvas.Dc(), form);
  EXPECT_EQ(painter_.CachedPictures(), 1u);

  // A new picture, possibly at the freed address, must not show the old one.
  form.Get("A").picture.reset();
  form.Get("B").picture.reset();
  red.reset();
  for (int i = 0; i < 8; ++i) {
    auto blue = Solid(10, 10, kBlue);
    form.Get("A").picture = blue;
    painter_.Paint(canvas.Dc(), form);
    ASSERT_EQ(canvas.At(5, 5), kBlue);
    form.Get("A").picture = Solid(10, 10, kGreen);
    blue.reset();
    painter_.Paint(canvas.Dc(), form);
    ASSERT_EQ(canvas.At(5, 5), kGreen);
    form.Get("A").picture.reset();
  }
  painter_.Paint(canvas.Dc(), form);
  EXPECT_EQ(painter_.CachedPictures(), 0u);
}

TEST_F(PainterTest, FileIconsDrawOnTheFormColourWithTheGenericIconForNoFile) {
  Form form(host_, "F", 60, 60);
  form.background = kSky;
  form.Add(ControlKind::Image, "Under", {0, 0, 60, 60}).picture = Solid(60, 60, kRed);
  Control& icon = form.Add(ControlKind::Image, "IconImage", {4, 4, 48, 48});
  icon.fileIcon = true;
  const auto drawn = [&](const std::string& file) {
    icon.iconFile = file;
    Canvas canvas(60, 60);
    EXPECT_TRUE(canvas.Ready());
    painter_.Paint(canvas.Dc(), form);
    std::vector<Rgb> pixels;
    for (int y = 4; y < 52; ++y)
      for (int x = 4; x < 52; ++x) pixels.push_back(canvas.At(x, y));
    // Outside its box the picture below stays; inside, the form's colour under
    // the icon, which leaves the lower right of the 48x48 area untouched.
    EXPECT_EQ(canvas.At(2, 2), kRed);
    EXPECT_EQ(canvas.At(50, 50), kSky);
    return pixels;
  };
  const auto generic = drawn("");
  const auto differing = std::count_if(generic.begin(), generic.end(),
                                       [](Rgb c) { return !(c == kSky); });
  EXPECT_GT(differing, 50);  // an icon is there
  // A file that does not exist (or has no icon) shows the same generic icon.
  EXPECT_EQ(drawn("C:\\no such folder\\missing.exe"), generic);
}

TEST_F(PainterTest, FontsAreMadeOncePerLook) {
  Form form(host_, "F", 50, 20);
  Control& a = form.Add(ControlKind::Label, "A", {0, 0, 50, 20});
  a.text = "a";
  form.Add(ControlKind::Link, "B", {0, 0, 50, 20}).text = "b";  // same default font
  Canvas canvas(50, 20);
  ASSERT_TRUE(canvas.Ready());
  painter_.Paint(canvas.Dc(), form);
  painter_.Paint(canvas.Dc(), form);
  EXPECT_EQ(painter_.CachedFonts(), 1u);
  a.font.bold = true;
  painter_.Paint(canvas.Dc(), form);
  EXPECT_EQ(painter_.CachedFonts(), 2u);
}

TEST(GdiConversionTest, FontHeightFromPoints) {
  EXPECT_EQ(FontHeight(8, 96), -11);  // 10.67 rounds up
  EXPECT_EQ(FontHeight(10, 96), -13);
  EXPECT_EQ(FontHeight(9, 120), -15);
  EXPECT_EQ(FontHeight(0, 96), 0);
}

TEST(GdiConversionTest, TextFormatFollowsTheControl) {
  Control c;
  EXPECT_EQ(TextFormat(c), UINT{DT_NOPREFIX | DT_LEFT | DT_SINGLELINE | DT_VCENTER});
  c.align = Align::Center;
  c.wordWrap = true;
  EXPECT_EQ(TextFormat(c), UINT{DT_NOPREFIX | DT_CENTER | DT_WORDBREAK});
  c.align = Align::Right;
  c.wordWrap = false;
  c.pathEllipsis = true;
  EXPECT_EQ(TextFormat(c),
            UINT{DT_NOPREFIX | DT_RIGHT | DT_SINGLELINE | DT_VCENTER | DT_PATH_ELLIPSIS});
}

TEST(GdiConversionTest, RegionCutsTheKeyedCornersOnly) {
  Bitmap skin(60, 40, Rgb{200, 200, 200});
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3 - y; ++x) skin.SetPixel(x, y, kWhite);
  skin.SetPixel(1, 1, kWhite);
  skin.SetPixel(30, 20, kWhite);  // inside: kept whatever its colour
  UniqueRegion shape = MakeRegion(RegionFromBitmap(skin, 5));
  ASSERT_TRUE(shape);
  EXPECT_FALSE(::PtInRegion(shape.Get(), 0, 0));
  EXPECT_FALSE(::PtInRegion(shape.Get(), 1, 1));
  EXPECT_TRUE(::PtInRegion(shape.Get(), 3, 0));
  EXPECT_TRUE(::PtInRegion(shape.Get(), 30, 20));
  EXPECT_TRUE(::PtInRegion(shape.Get(), 59, 39));
  EXPECT_FALSE(::PtInRegion(shape.Get(), 60, 20));
}

TEST(GdiConversionTest, NoShapeMeansNoRegion) {
  EXPECT_FALSE(MakeRegion({}));
  EXPECT_FALSE(MakeRegion({Rect{5, 5, 0, 10}, Rect{0, 0, 10, -1}}));
  UniqueRegion one = MakeRegion({Rect{2, 3, 4, 5}});
  ASSERT_TRUE(one);
  RECT box;
  ASSERT_EQ(::GetRgnBox(one.Get(), &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 2);
  EXPECT_EQ(box.top, 3);
  EXPECT_EQ(box.right, 6);
  EXPECT_EQ(box.bottom, 8);
}

}  // namespace
}  // namespace korvane
