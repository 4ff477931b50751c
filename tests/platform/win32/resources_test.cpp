// The skin embedded in this test program through skin.rc, read back the way
// the program reads it, and the manifests of the built programs.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "platform/win32/wide.h"
#include "platform/win32/win32_resources.h"
#include "ui/bitmap.h"

namespace korvane {
namespace {

// The manifest the loader reads: RT_MANIFEST resource 1 of the file.
std::string ProgramManifest(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  HMODULE file = ::LoadLibraryExW(ToWide(path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!file) return "<cannot load " + path + ">";
  std::string text;
  if (HRSRC found = ::FindResourceW(file, MAKEINTRESOURCEW(1), RT_MANIFEST)) {
    const void* bytes = ::LockResource(::LoadResource(file, found));
    if (bytes) text.assign(static_cast<const char*>(bytes), ::SizeofResource(file, found));
  }
  ::FreeLibrary(file);
  return text;
}

// The values of every `attribute="..."` of the elements named `element`.
std::multiset<std::string> Attributes(const std::string& xml, const std::string& element,
                                      const std::string& attribute) {
  std::multiset<std::string> values;
  for (std::size_t at = xml.find("<" + element); at != std::string::npos;
       at = xml.find("<" + element, at + 1)) {
    const std::size_t end = xml.find('>', at);
    const std::size_t name = xml.find(" " + attribute + "=\"", at);
    if (name == std::string::npos || name > end) continue;
    const std::size_t start = name + attribute.size() + 3;
    values.insert(xml.substr(start, xml.find('"', start) - start));
  }
  return values;
}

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
                           "SubscribeButton", "Details", "DetailsButtonA", "DetailsButtonB",
                           "MarkGreen", "MarkBlue", "MarkRed"}) {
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

TEST(Win32ResourcesTest, EachProgramAsksForItsOwnRights) {
  const std::string gui = ProgramManifest(KORVANE_EXE);
  const std::string console = ProgramManifest(KORVANEC_EXE);
  // An administrator is asked once per start of the wizard; the console never asks.
  EXPECT_EQ(Attributes(gui, "requestedExecutionLevel", "level"),
            std::multiset<std::string>{"highestAvailable"})
      << gui;
  EXPECT_EQ(Attributes(console, "requestedExecutionLevel", "level"),
            std::multiset<std::string>{"asInvoker"})
      << console;
  // Both name the same systems, Windows 10/11 among them, so both are told
  // the real version.
  const auto systems = Attributes(gui, "supportedOS", "Id");
  EXPECT_EQ(systems.count("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"), 1u);
  EXPECT_EQ(systems.size(), 4u);
  EXPECT_EQ(Attributes(console, "supportedOS", "Id"), systems);
}

}  // namespace
}  // namespace korvane
