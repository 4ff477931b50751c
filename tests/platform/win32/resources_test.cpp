// The skin embedded in this test program through skin.rc, read back the way
// the program reads it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/win32_resources.h"
#include "ui/bitmap.h"

namespace korvane {
namespace {

TEST(Win32ResourcesTest, Form1DecodesAtItsSize) {
  Win32Resources resources;
  std::string bytes;
  ASSERT_TRUE(resources.Load("Form1", bytes));
  Bitmap form;
  ASSERT_TRUE(Bitmap::FromBmp(bytes, form));
  EXPECT_EQ(form.Width(), 500);
  EXPECT_EQ(form.Height(), 500);
  EXPECT_EQ(form.Pixel(1, 1), kWhite);
}

TEST(Win32ResourcesTest, EveryPictureIsEmbedded) {
  Win32Resources resources;
  for (const char* name : {"Form1", "Form7", "Form9", "Button120x30A", "Button120x30B", "Welcome",
                           "WelcomeButton", "HelpButton", "CloseButton", "InfoButton",
                           "Newsletter", "NewsletterButtonA", "NewsletterButtonB", "Logo",
                           "SubscribeButton"}) {
    std::string bytes;
    Bitmap picture;
    EXPECT_TRUE(resources.Load(name, bytes) && Bitmap::FromBmp(bytes, picture)) << name;
    EXPECT_FALSE(picture.Empty()) << name;
  }
  // The application icon, for the windows and Explorer.
  EXPECT_NE(::FindResourceW(nullptr, MAKEINTRESOURCEW(1), RT_GROUP_ICON), nullptr);
}

TEST(Win32ResourcesTest, NamesCompareWithoutCaseAndMissingOnesLeaveTheOutput) {
  Win32Resources resources;
  std::string upper, lower;
  ASSERT_TRUE(resources.Load("LOGO", upper));
  ASSERT_TRUE(resources.Load("logo", lower));
  EXPECT_EQ(upper, lower);

  std::string bytes = "untouched";
  EXPECT_FALSE(resources.Load("NoSuchPicture", bytes));
  EXPECT_FALSE(resources.Load("", bytes));
  EXPECT_FALSE(resources.Load("#1", bytes));  // an id, and not an RCDATA one
  EXPECT_FALSE(resources.Load(std::string("Logo\0x", 6), bytes));
  // The icon is there, but not as raw data.
  EXPECT_FALSE(resources.Load("Korvane", bytes));
  EXPECT_EQ(bytes, "untouched");
}

}  // namespace
}  // namespace korvane
