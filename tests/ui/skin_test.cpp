// The skin as the program will read it (every picture at its exact size, the
// key colour where the window shaping expects it, captions readable), and the
// BMP reader that decodes it, including against damaged and hostile files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/memory/memory_resources.h"
#include "ui/bitmap.h"

namespace korvane {
namespace {

constexpr Rgb kBody{240, 240, 240};

struct PictureSize {
  const char* name;
  int width;
  int height;
};

constexpr PictureSize kPictures[] = {
    {"Form1", 500, 500},
    {"Form7", 350, 330},
    {"Form9", 330, 170},
    {"Button120x30A", 120, 30},
    {"Button120x30B", 120, 30},
    {"Welcome", 594, 590},
    {"WelcomeButton", 165, 170},
    {"HelpButton", 17, 16},
    {"CloseButton", 17, 16},
    {"InfoButton", 17, 16},
    {"Newsletter", 320, 270},
    {"NewsletterButtonA", 120, 30},
    {"NewsletterButtonB", 120, 30},
    {"Logo", 64, 64},
    {"SubscribeButton", 120, 30},
    {"Details", 460, 340},
    {"DetailsButtonA", 120, 30},
    {"DetailsButtonB", 120, 30},
    {"MarkGreen", 16, 16},
    {"MarkBlue", 16, 16},
    {"MarkRed", 16, 16},
    {"TweakOn", 40, 20},
    {"TweakOff", 40, 20},
    {"TweakWarning", 16, 16},
};

// Window backgrounds: the border band the shaping cuts white from, and how far
// from a corner the rounded cut may reach.
struct Background {
  const char* name;
  int band;
  int cornerReach;
};

constexpr Background kBackgrounds[] = {
    {"Form1", 5, 16},      {"Form7", 5, 16},    {"Form9", 5, 16},
    {"Newsletter", 5, 16}, {"Welcome", 68, 48}, {"Details", 5, 16},
};

constexpr const char* kButtons[] = {"Button120x30A",     "Button120x30B",  "NewsletterButtonA",
                                    "NewsletterButtonB", "SubscribeButton", "DetailsButtonA",
                                    "DetailsButtonB"};

double Luminance(Rgb c) {
  auto channel = [](std::uint8_t v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

double Contrast(Rgb a, Rgb b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::string Describe(Rgb c) {
  return "RGB(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

class SkinTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    skin_ = new MemoryResources;
    loaded_ = skin_->LoadFolder(KORVANE_SKIN_DIR);
  }
  static void TearDownTestSuite() {
    delete skin_;
    skin_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(loaded_) << "no skin in " << KORVANE_SKIN_DIR; }

  static Bitmap Picture(const char* name) {
    std::string bytes;
    Bitmap picture;
    EXPECT_TRUE(skin_->Load(name, bytes)) << name;
    EXPECT_TRUE(Bitmap::FromBmp(bytes, picture)) << name;
    return picture;
  }

  static MemoryResources* skin_;
  static bool loaded_;
};

MemoryResources* SkinTest::skin_ = nullptr;
bool SkinTest::loaded_ = false;

TEST_F(SkinTest, EveryPictureDecodesAtItsExactSize) {
  for (const auto& picture : kPictures) {
    const Bitmap bitmap = Picture(picture.name);
    EXPECT_EQ(bitmap.Width(), picture.width) << picture.name;
    EXPECT_EQ(bitmap.Height(), picture.height) << picture.name;
  }
  // Pictures and the application icon, nothing else.
  EXPECT_EQ(skin_->Count(), std::size(kPictures) + 1);
}

TEST_F(SkinTest, BackgroundsAreCutAtTheCornersOnly) {
  for (const auto& background : kBackgrounds) {
    SCOPED_TRACE(background.name);
    const Bitmap bitmap = Picture(background.name);
    const int w = bitmap.Width(), h = bitmap.Height();
    ASSERT_FALSE(bitmap.Empty());
    // The key colour is read from (1, 1); every corner is cut.
    EXPECT_EQ(bitmap.Pixel(1, 1), kWhite);
    for (int x : {0, 1, w - 2, w - 1}) {
      for (int y : {0, 1, h - 2, h - 1}) EXPECT_EQ(bitmap.Pixel(x, y), kWhite) << x << "," << y;
    }
    // The straight edges stay: the title strip under the middle of the top edge,
    // and the middle of every other edge.
    EXPECT_NE(bitmap.Pixel(w / 2, 2), kWhite);
    EXPECT_NE(bitmap.Pixel(w / 2, 0), kWhite);
    EXPECT_NE(bitmap.Pixel(0, h / 2), kWhite);
    EXPECT_NE(bitmap.Pixel(w - 1, h / 2), kWhite);
    EXPECT_NE(bitmap.Pixel(w / 2, h - 1), kWhite);

    // Inside the band, white only in the corners, and only as a solid cut that
    // reaches the corner: a stray white pixel would punch a hole in the window.
    int stray = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const bool inBand = x < background.band || y < background.band ||
                            x >= w - background.band || y >= h - background.band;
        if (!inBand || bitmap.Pixel(x, y) != kWhite) continue;
        const bool left = x < background.cornerReach, right = x >= w - background.cornerReach;
        const bool top = y < background.cornerReach, bottom = y >= h - background.cornerReach;
        bool solid = (left || right) && (top || bottom);
        // Every pixel between it and the corner is cut too.
        const int towardX = left ? x - 1 : x + 1, towardY = top ? y - 1 : y + 1;
        if (towardX >= 0 && towardX < w && bitmap.Pixel(towardX, y) != kWhite) solid = false;
        if (towardY >= 0 && towardY < h && bitmap.Pixel(x, towardY) != kWhite) solid = false;
        if (!solid && ++stray <= 5) ADD_FAILURE() << "stray key colour at " << x << "," << y;
      }
    }
    EXPECT_EQ(stray, 0);
  }
}

TEST_F(SkinTest, TextOnTheBackgroundsReads) {
  const Rgb title{102, 51, 102}, grey{102, 102, 102}, black{0, 0, 0}, teal{57, 108, 129};
  for (const char* name : {"Form1", "Form7", "Form9", "Details"}) {
    SCOPED_TRACE(name);
    const Bitmap bitmap = Picture(name);
    const int mid = bitmap.Width() / 2;
    for (int y = 4; y < 38; ++y) {
      EXPECT_GE(Contrast(bitmap.Pixel(mid, y), title), 4.5) << Describe(bitmap.Pixel(mid, y));
    }
    // The body stays the light grey the wizard's lists and labels are made for.
    const Rgb body = bitmap.Pixel(mid, bitmap.Height() / 2);
    EXPECT_EQ(body, kBody) << Describe(body);
    EXPECT_GE(Contrast(body, grey), 4.5);
    EXPECT_GE(Contrast(body, black), 15.0);
  }
  const Bitmap newsletter = Picture("Newsletter");
  for (int y : {10, 25, 60, 150, 230}) {
    const Rgb pixel = newsletter.Pixel(newsletter.Width() / 2, y);
    EXPECT_GE(Contrast(pixel, teal), 4.5) << y << " " << Describe(pixel);
  }
  const Bitmap welcome = Picture("Welcome");
  for (int y = 30; y < 100; y += 10) EXPECT_GE(Contrast(welcome.Pixel(120, y), title), 4.5) << y;
}

TEST_F(SkinTest, ButtonsSitOnTheBodyAndKeepTheirCaptionsReadable) {
  for (const char* name : kButtons) {
    SCOPED_TRACE(name);
    const Bitmap bitmap = Picture(name);
    const int w = bitmap.Width(), h = bitmap.Height();
    EXPECT_EQ(bitmap.Pixel(0, 0), kBody);
    EXPECT_EQ(bitmap.Pixel(w - 1, 0), kBody);
    EXPECT_EQ(bitmap.Pixel(0, h - 1), kBody);
    EXPECT_EQ(bitmap.Pixel(w - 1, h - 1), kBody);
    // The button itself covers the middle of every edge.
    EXPECT_NE(bitmap.Pixel(w / 2, 0), kBody);
    EXPECT_NE(bitmap.Pixel(0, h / 2), kBody);
  }
  // The caption is drawn across the middle rows: black on the light buttons,
  // white on the coloured ones.
  auto worst = [](const Bitmap& bitmap, Rgb caption) {
    double least = 100;
    for (int y = 11; y <= 19; ++y) {
      for (int x = 20; x < 100; ++x) least = std::min(least, Contrast(bitmap.Pixel(x, y), caption));
    }
    return least;
  };
  EXPECT_GE(worst(Picture("Button120x30A"), Rgb{0, 0, 0}), 7.0);
  EXPECT_GE(worst(Picture("Button120x30B"), Rgb{0, 0, 0}), 7.0);
  EXPECT_GE(worst(Picture("DetailsButtonA"), Rgb{0, 0, 0}), 7.0);
  EXPECT_GE(worst(Picture("DetailsButtonB"), Rgb{0, 0, 0}), 7.0);
  for (const char* name : {"NewsletterButtonA", "NewsletterButtonB", "SubscribeButton"}) {
    EXPECT_GE(worst(Picture(name), kWhite), 3.5) << name;
  }
  // The round Next button's white caption sits on its centre.
  const Bitmap next = Picture("WelcomeButton");
  EXPECT_GE(Contrast(next.Pixel(next.Width() / 2, next.Height() / 2), kWhite), 4.5);
}

TEST_F(SkinTest, PiecesMatchWhatTheySitOn) {
  // The class marks: the list keys the body colour out around the dot, and the
  // three dots tell apart by their dominant channel (green, blue, red).
  const char* const marks[] = {"MarkGreen", "MarkBlue", "MarkRed"};
  for (int i = 0; i < 3; ++i) {
    const Bitmap mark = Picture(marks[i]);
    EXPECT_EQ(mark.Pixel(0, 0), kBody) << marks[i];
    EXPECT_EQ(mark.Pixel(15, 15), kBody) << marks[i];
    const Rgb c = mark.Pixel(8, 10);
    const int channel[3] = {c.g - std::max(c.r, c.b), c.b - std::max(c.r, c.g),
                            c.r - std::max(c.g, c.b)};
    EXPECT_GT(channel[i], 40) << marks[i] << " " << Describe(c);
  }
  // The tweaks' switches sit on the body; On is green on the left (the knob
  // went right), Off is grey there.
  const Bitmap on = Picture("TweakOn"), off = Picture("TweakOff");
  for (const Bitmap* one : {&on, &off}) {
    EXPECT_EQ(one->Pixel(0, 0), kBody);
    EXPECT_EQ(one->Pixel(39, 19), kBody);
  }
  EXPECT_GT(on.Pixel(8, 10).g - std::max(on.Pixel(8, 10).r, on.Pixel(8, 10).b), 40);
  const Rgb grey = off.Pixel(30, 10);
  EXPECT_LT(std::max({grey.r, grey.g, grey.b}) - std::min({grey.r, grey.g, grey.b}), 16);
  // The warning is an amber triangle: filled near its base, body outside it.
  const Bitmap warning = Picture("TweakWarning");
  const Rgb amber = warning.Pixel(4, 12);
  EXPECT_GT(amber.r, 200) << Describe(amber);
  EXPECT_LT(amber.b, 120) << Describe(amber);
  EXPECT_EQ(warning.Pixel(1, 1), kBody);

  // The welcome page keeps its bottom right flat for the round button, and the
  // button's corners are that same colour.
  const Bitmap welcome = Picture("Welcome");
  const Bitmap next = Picture("WelcomeButton");
  const Rgb behind = next.Pixel(0, 0);
  EXPECT_NE(behind, kWhite);
  EXPECT_EQ(next.Pixel(next.Width() - 1, 0), behind);
  int differing = 0;
  for (int y = 300; y < 560; ++y) {
    for (int x = 330; x < 570; ++x) differing += welcome.Pixel(x, y) != behind;
  }
  EXPECT_EQ(differing, 0);

  // Title icons are drawn for rows 12 to 27 of the title strip.
  const Bitmap form = Picture("Form1");
  for (const char* name : {"HelpButton", "CloseButton", "InfoButton"}) {
    SCOPED_TRACE(name);
    const Bitmap icon = Picture(name);
    for (int y : {0, 15}) {
      const Rgb strip = form.Pixel(400, 12 + y), corner = icon.Pixel(0, y);
      EXPECT_LE(std::abs(strip.r - corner.r) + std::abs(strip.g - corner.g) +
                    std::abs(strip.b - corner.b),
                3)
          << Describe(strip) << " " << Describe(corner);
    }
    // Something is drawn on it.
    EXPECT_NE(icon.Pixel(8, 8), icon.Pixel(0, 0));
  }
  const Bitmap logo = Picture("Logo");
  EXPECT_EQ(logo.Pixel(0, 0), kBody);
  EXPECT_NE(logo.Pixel(32, 10), kBody);
}

TEST_F(SkinTest, ApplicationIconHoldsThreeSizes) {
  std::string icon;
  ASSERT_TRUE(skin_->Load("Korvane", icon));
  ASSERT_GE(icon.size(), 6u + 3 * 16);
  auto u8 = [&](std::size_t at) { return static_cast<std::uint8_t>(icon[at]); };
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(u8(at) | u8(at + 1) << 8 | u8(at + 2) << 16) |
           static_cast<std::uint32_t>(u8(at + 3)) << 24;
  };
  EXPECT_EQ(u8(0) | u8(1) << 8, 0);
  EXPECT_EQ(u8(2) | u8(3) << 8, 1);  // an icon, not a cursor
  ASSERT_EQ(u8(4) | u8(5) << 8, 3);
  std::vector<int> sizes;
  for (int i = 0; i < 3; ++i) {
    const std::size_t entry = 6 + 16 * static_cast<std::size_t>(i);
    sizes.push_back(u8(entry));
    EXPECT_EQ(u8(entry), u8(entry + 1));
    const std::uint64_t length = u32(entry + 8), offset = u32(entry + 12);
    EXPECT_LE(offset + length, icon.size());
    // A 32-bit image: colour and mask for the declared size.
    const std::uint64_t side = u8(entry);
    EXPECT_EQ(length, 40 + side * side * 4 + side * ((side + 31) / 32 * 4));
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48}));
}

TEST(MemoryResourcesTest, NamesCompareWithoutCaseAndMissingOnesLeaveTheOutput) {
  MemoryResources resources;
  resources.Add("Form1", "one");
  resources.Add("FORM1", "replaced");
  resources.Add("Logo", "logo");
  std::string bytes = "untouched";
  EXPECT_FALSE(resources.Load("Form2", bytes));
  EXPECT_FALSE(resources.Load("", bytes));
  EXPECT_EQ(bytes, "untouched");
  ASSERT_TRUE(resources.Load("form1", bytes));
  EXPECT_EQ(bytes, "replaced");
  ASSERT_TRUE(resources.Load("lOGO", bytes));
  EXPECT_EQ(bytes, "logo");
  EXPECT_EQ(resources.Count(), 2u);
}

TEST(MemoryResourcesTest, FolderThatIsMissingOrHoldsNoPicturesAddsNothing) {
  MemoryResources resources;
  resources.Add("Kept", "k");
  EXPECT_FALSE(resources.LoadFolder(std::string(KORVANE_SKIN_DIR) + "/no such folder"));
  // A folder with files (the build's own), but neither pictures nor icons.
  EXPECT_FALSE(resources.LoadFolder(std::string(KORVANE_SKIN_DIR) + "/.."));
  EXPECT_EQ(resources.Count(), 1u);
}

// ---------------------------------------------------------------------------
// The BMP reader and writer

// A little-endian file built field by field, to say exactly what is wrong.
struct BmpFields {
  std::int32_t width = 3;
  std::int32_t height = 2;
  std::uint16_t bitCount = 24;
  std::uint32_t infoSize = 40;
  std::uint16_t planes = 1;
  std::uint32_t compression = 0;
  std::uint32_t coloursUsed = 0;
  std::int64_t fileSize = -1;    // -1: correct
  std::int64_t dataOffset = -1;  // -1: right after header and colour table
  std::int64_t imageSize = -1;   // -1: correct
};

void Put(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// Pixel (x, y), y counted from the top, is RGB(10x+1, 20y+2, x+y+3).
Rgb Expected(int x, int y) {
  return Rgb{static_cast<std::uint8_t>(10 * x + 1), static_cast<std::uint8_t>(20 * y + 2),
             static_cast<std::uint8_t>(x + y + 3)};
}

std::string MakeBmp(const BmpFields& fields) {
  const int w = std::max(fields.width, 0);
  // The most negative height is a test case too: no pixels for that one.
  const int h =
      fields.height == std::numeric_limits<std::int32_t>::min() ? 0 : std::abs(fields.height);
  const std::uint32_t stride = ((static_cast<std::uint32_t>(w) * fields.bitCount + 31) / 32) * 4;
  const std::uint32_t dataSize = stride * static_cast<std::uint32_t>(h);
  const std::uint32_t offset = fields.dataOffset >= 0
                                   ? static_cast<std::uint32_t>(fields.dataOffset)
                                   : 14 + fields.infoSize + fields.coloursUsed * 4;
  std::string out = "BM";
  Put(out, fields.fileSize >= 0 ? static_cast<std::uint64_t>(fields.fileSize) : offset + dataSize,
      4);
  Put(out, 0, 4);
  Put(out, offset, 4);
  Put(out, fields.infoSize, 4);
  Put(out, static_cast<std::uint32_t>(fields.width), 4);
  Put(out, static_cast<std::uint32_t>(fields.height), 4);
  Put(out, fields.planes, 2);
  Put(out, fields.bitCount, 2);
  Put(out, fields.compression, 4);
  Put(out, fields.imageSize >= 0 ? static_cast<std::uint64_t>(fields.imageSize) : dataSize, 4);
  Put(out, 2835, 4);
  Put(out, 2835, 4);
  Put(out, fields.coloursUsed, 4);
  Put(out, 0, 4);
  out.resize(14 + fields.infoSize, '\0');
  for (std::uint32_t i = 0; i < fields.coloursUsed; ++i) Put(out, 0x00ff00ffu, 4);
  out.resize(std::max<std::size_t>(out.size(), offset), '\x5a');
  for (int row = 0; row < h; ++row) {
    const int y = fields.height < 0 ? row : h - 1 - row;
    std::string line;
    for (int x = 0; x < w; ++x) {
      const Rgb c = Expected(x, y);
      line += static_cast<char>(c.b);
      line += static_cast<char>(c.g);
      line += static_cast<char>(c.r);
      if (fields.bitCount == 32) line += '\x7f';  // unused: no alpha in a window skin
    }
    line.resize(stride, '\0');
    out += line;
  }
  return out;
}

void ExpectPattern(const Bitmap& bitmap, int w, int h) {
  ASSERT_EQ(bitmap.Width(), w);
  ASSERT_EQ(bitmap.Height(), h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) ASSERT_EQ(bitmap.Pixel(x, y), Expected(x, y)) << x << "," << y;
  }
}

Bitmap Sentinel() {
  Bitmap sentinel(2, 1, Rgb{1, 2, 3});
  sentinel.SetPixel(1, 0, Rgb{4, 5, 6});
  return sentinel;
}

bool IsSentinel(const Bitmap& bitmap) {
  return bitmap.Width() == 2 && bitmap.Height() == 1 && bitmap.Pixel(0, 0) == Rgb{1, 2, 3} &&
         bitmap.Pixel(1, 0) == Rgb{4, 5, 6};
}

TEST(BitmapTest, PixelsInsideAndOutside) {
  Bitmap bitmap(4, 3, Rgb{9, 8, 7});
  EXPECT_EQ(bitmap.Width(), 4);
  EXPECT_EQ(bitmap.Height(), 3);
  EXPECT_EQ(bitmap.Pixel(3, 2), (Rgb{9, 8, 7}));
  bitmap.SetPixel(3, 0, Rgb{1, 2, 3});
  EXPECT_EQ(bitmap.Pixel(3, 0), (Rgb{1, 2, 3}));
  EXPECT_EQ(bitmap.Pixel(0, 1), (Rgb{9, 8, 7}));  // rows do not alias
  // Outside: black, and writes are dropped.
  const std::pair<int, int> outside[] = {{-1, 0}, {4, 0}, {0, -1}, {0, 3}, {1 << 30, 1 << 30}};
  for (auto [x, y] : outside) {
    bitmap.SetPixel(x, y, kWhite);
    EXPECT_EQ(bitmap.Pixel(x, y), Rgb{}) << x << "," << y;
  }
  EXPECT_EQ(Bitmap(3, 3).Pixel(1, 1), kWhite);
  EXPECT_TRUE(Bitmap(0, 5).Empty());
  EXPECT_TRUE(Bitmap(-2, 5).Empty());
  EXPECT_TRUE(Bitmap(5, -1).Empty());
  EXPECT_TRUE(Bitmap().Empty());
  EXPECT_EQ(Bitmap().Pixel(0, 0), Rgb{});
}

TEST(BitmapTest, DecodesEveryLayout) {
  for (std::uint16_t bits : {24, 32}) {
    for (int height : {2, -2, 5, -5, 1}) {
      for (int width : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE(std::to_string(bits) + " bits " + std::to_string(width) + "x" +
                     std::to_string(height));
        BmpFields fields;
        fields.bitCount = bits;
        fields.width = width;
        fields.height = height;
        Bitmap bitmap;
        ASSERT_TRUE(Bitmap::FromBmp(MakeBmp(fields), bitmap));
        ExpectPattern(bitmap, width, std::abs(height));
      }
    }
  }
}

TEST(BitmapTest, DecodesLargerHeadersAndAColourTable) {
  for (std::uint32_t infoSize : {52u, 56u, 108u, 124u}) {
    BmpFields fields;
    fields.infoSize = infoSize;
    Bitmap bitmap;
    ASSERT_TRUE(Bitmap::FromBmp(MakeBmp(fields), bitmap)) << infoSize;
    ExpectPattern(bitmap, 3, 2);
  }
  BmpFields table;
  table.coloursUsed = 4;
  Bitmap bitmap;
  ASSERT_TRUE(Bitmap::FromBmp(MakeBmp(table), bitmap));
  ExpectPattern(bitmap, 3, 2);
  // A gap before the pixels, sizes left at zero, and bytes after the file are fine.
  BmpFields loose;
  loose.dataOffset = 200;
  loose.imageSize = 0;
  loose.fileSize = 0;
  ASSERT_TRUE(Bitmap::FromBmp(MakeBmp(loose) + "trailing", bitmap));
  ExpectPattern(bitmap, 3, 2);
}

TEST(BitmapTest, RefusesWhatItCannotReadAndLeavesTheOutput) {
  const std::string good = MakeBmp(BmpFields{});
  std::vector<std::pair<std::string, std::string>> bad;
  auto with = [&](const char* why, auto change) {
    BmpFields fields;
    change(fields);
    bad.emplace_back(why, MakeBmp(fields));
  };
  with("8 bits", [](BmpFields& s) { s.bitCount = 8; });
  with("16 bits", [](BmpFields& s) { s.bitCount = 16; });
  with("0 bits", [](BmpFields& s) { s.bitCount = 0; });
  with("run-length", [](BmpFields& s) { s.compression = 1; });
  with("bit fields", [](BmpFields& s) { s.compression = 3; });
  with("no planes", [](BmpFields& s) { s.planes = 0; });
  with("two planes", [](BmpFields& s) { s.planes = 2; });
  with("zero width", [](BmpFields& s) { s.width = 0; });
  with("negative width", [](BmpFields& s) { s.width = -3; });
  with("zero height", [](BmpFields& s) { s.height = 0; });
  with("most negative height",
       [](BmpFields& s) { s.height = std::numeric_limits<std::int32_t>::min(); });
  with("core header", [](BmpFields& s) { s.infoSize = 12; });
  with("pixels inside the header", [](BmpFields& s) { s.dataOffset = 20; });
  with("pixels inside the colour table", [](BmpFields& s) {
    s.coloursUsed = 4;
    s.dataOffset = 14 + 40 + 8;
  });
  with("image size too small", [](BmpFields& s) { s.imageSize = 4; });
  with("file size beyond the data", [](BmpFields& s) { s.fileSize = 4096; });
  with("file size cutting the pixels", [](BmpFields& s) { s.fileSize = 60; });
  // Fields that would make MakeBmp itself huge are patched into a good file.
  auto patched = [&](const char* why, std::size_t at, std::uint32_t value) {
    std::string bytes = good;
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
    bad.emplace_back(why, bytes);
  };
  patched("huge width", 18, 0x7fffffffu);
  patched("width beyond any picture", 18, 32768);
  patched("height beyond any picture", 22, 0xffff8000u);
  patched("header past the end", 14, 0xfffffff0u);
  patched("header one byte past the end", 14, static_cast<std::uint32_t>(good.size() - 13));
  patched("colour table past the end", 46, 0xffffffffu);
  patched("colour table over the pixels", 46, 1);
  patched("pixels past the end", 10, 0xffffffffu);
  patched("pixels start too late", 10, 55);
  bad.emplace_back("empty", "");
  bad.emplace_back("magic only", "BM");
  bad.emplace_back("wrong magic", "MB" + good.substr(2));
  bad.emplace_back("header only", good.substr(0, 54));
  bad.emplace_back("one byte short", good.substr(0, good.size() - 1));
  // Without a file size only the pixel arithmetic can notice.
  BmpFields unsized;
  unsized.fileSize = 0;
  const std::string noSize = MakeBmp(unsized);
  bad.emplace_back("one byte short, no file size", noSize.substr(0, noSize.size() - 1));
  unsized.imageSize = 0;
  unsized.height = -2;
  const std::string noSizes = MakeBmp(unsized);
  bad.emplace_back("no sizes at all, short", noSizes.substr(0, noSizes.size() - 3));
  for (const auto& [why, bytes] : bad) {
    Bitmap out = Sentinel();
    EXPECT_FALSE(Bitmap::FromBmp(bytes, out)) << why;
    EXPECT_TRUE(IsSentinel(out)) << why;
  }
  // The unchanged file is fine, so each case above fails for its own reason.
  Bitmap out;
  EXPECT_TRUE(Bitmap::FromBmp(good, out));
}

TEST(BitmapTest, WritesBottomUpTwentyFourBitsAndReadsItBack) {
  for (int width : {1, 2, 3, 4, 7}) {
    SCOPED_TRACE(width);
    Bitmap bitmap(width, 3);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < width; ++x) bitmap.SetPixel(x, y, Expected(x, y));
    }
    const std::string bytes = bitmap.ToBmp();
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    ASSERT_EQ(bytes.size(), 54 + stride * 3);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(static_cast<unsigned char>(bytes[28]), 24);
    // Positive height (bottom-up): the first stored row is the bottom one.
    EXPECT_EQ(static_cast<unsigned char>(bytes[25]), 0);
    EXPECT_EQ(static_cast<unsigned char>(bytes[54]), Expected(0, 2).b);
    EXPECT_EQ(static_cast<unsigned char>(bytes[56]), Expected(0, 2).r);
    // Row padding is zero.
    for (std::size_t pad = static_cast<std::size_t>(width) * 3; pad < stride; ++pad) {
      EXPECT_EQ(bytes[54 + pad], '\0');
    }
    Bitmap back;
    ASSERT_TRUE(Bitmap::FromBmp(bytes, back));
    ExpectPattern(back, width, 3);
  }
  EXPECT_EQ(Bitmap().ToBmp(), "");
}

// Random damage to valid files: every result is either a clean refusal with
// the output untouched, or a picture that fits in the bytes it came from. The
// sanitizer build catches any read outside the buffer.
TEST(BitmapTest, SurvivesDamagedFiles) {
  std::vector<std::string> seeds;
  for (std::uint16_t bits : {24, 32}) {
    for (int height : {3, -3}) {
      BmpFields fields;
      fields.bitCount = bits;
      fields.width = 5;
      fields.height = height;
      seeds.push_back(MakeBmp(fields));
      // Sizes left at zero leave the pixel arithmetic as the only guard.
      fields.fileSize = 0;
      fields.imageSize = 0;
      seeds.push_back(MakeBmp(fields));
    }
  }
  std::mt19937 random(20240611);
  int accepted = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string bytes = seeds[random() % seeds.size()];
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      switch (random() % 5) {
        case 0:  // a header byte
          bytes[random() % 54] = static_cast<char>(random());
          break;
        case 1: {  // a whole header field, often at an extreme
          const std::size_t at = 2 + (random() % 13) * 4;
          const std::uint32_t value =
              random() % 2 ? static_cast<std::uint32_t>(random()) : 0xffffffffu - random() % 4;
          for (int i = 0; i < 4 && at + i < bytes.size(); ++i) {
            bytes[at + i] = static_cast<char>(value >> (8 * i));
          }
          break;
        }
        case 2:  // cut
          bytes.resize(random() % (bytes.size() + 1));
          break;
        case 3:  // any byte
          if (!bytes.empty()) bytes[random() % bytes.size()] = static_cast<char>(random());
          break;
        default:  // grow
          bytes.append(random() % 64, static_cast<char>(random()));
          break;
      }
    }
    Bitmap out = Sentinel();
    if (Bitmap::FromBmp(bytes, out)) {
      ++accepted;
      ASSERT_FALSE(out.Empty());
      ASSERT_LE(static_cast<std::size_t>(out.Width()) * static_cast<std::size_t>(out.Height()) * 3,
                bytes.size());
      Bitmap again;
      ASSERT_TRUE(Bitmap::FromBmp(out.ToBmp(), again));
      ASSERT_EQ(again.Width(), out.Width());
      ASSERT_EQ(again.Pixel(out.Width() - 1, out.Height() - 1),
                out.Pixel(out.Width() - 1, out.Height() - 1));
    } else {
      ASSERT_TRUE(IsSentinel(out)) << "round " << round;
    }
  }
  // Harmless edits (resolution, pixel bytes, trailing data) keep many files valid.
  EXPECT_GT(accepted, 100);
}

}  // namespace
}  // namespace korvane
