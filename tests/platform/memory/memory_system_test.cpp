#include "platform/memory/memory_system.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(MemorySystemExpand, ReplacesKnownNamesWithoutCaseAndKeepsTheRest) {
  MemorySystem sys;
  sys.environment["SYSTEMROOT"] = "C:\\Windows";
  sys.environment["PROGRAMW6432"] = "C:\\Program Files";
  EXPECT_EQ(sys.ExpandEnvironment("%SystemRoot%\\system32"), "C:\\Windows\\system32");
  EXPECT_EQ(sys.ExpandEnvironment("%programw6432%%SYSTEMROOT%"), "C:\\Program FilesC:\\Windows");
  EXPECT_EQ(sys.ExpandEnvironment("%NOPE%\\x"), "%NOPE%\\x");
  EXPECT_EQ(sys.ExpandEnvironment("%NOPE%SystemRoot%"), "%NOPE%SystemRoot%");
  EXPECT_EQ(sys.ExpandEnvironment("100% sure"), "100% sure");
  EXPECT_EQ(sys.ExpandEnvironment("%"), "%");
  EXPECT_EQ(sys.ExpandEnvironment("%%"), "%%");
  EXPECT_EQ(sys.ExpandEnvironment("no variables"), "no variables");
}

TEST(MemorySystemUpper, MapsBeyondAscii) {
  MemorySystem sys;
  EXPECT_EQ(sys.UpperLocale("abc xyz 09_"), "ABC XYZ 09_");
  EXPECT_EQ(sys.UpperLocale("àéîõüþÿ"), "ÀÉÎÕÜÞŸ");
  EXPECT_EQ(sys.UpperLocale("straße ÷ ×"), "STRAßE ÷ ×");
  EXPECT_EQ(sys.UpperLocale("āčęğıłńőřśšźżž"), "ĀČĘĞIŁŃŐŘŚŠŹŻŽ");
  EXPECT_EQ(sys.UpperLocale("αβγ ωςά"), "ΑΒΓ ΩΣΆ");
  EXPECT_EQ(sys.UpperLocale("привет ёж її"), "ПРИВЕТ ЁЖ ЇЇ");
  EXPECT_EQ(sys.UpperLocale("日本 😀"), "日本 😀");
}

TEST(MemorySystemUpper, InvalidBytesPassUnchanged) {
  MemorySystem sys;
  EXPECT_EQ(sys.UpperLocale("a\xFF"
                            "b\xC3"),
            "A\xFF"
            "B\xC3");
  EXPECT_EQ(sys.UpperLocale("\xC0\xA1z"), "\xC0\xA1Z");  // overlong
  EXPECT_EQ(sys.UpperLocale("\xED\xA0\x80"
                            "e"),
            "\xED\xA0\x80"
            "E");  // surrogate
  EXPECT_EQ(sys.UpperLocale(std::string("a\0b", 3)), std::string("A\0B", 3));
}

TEST(MemorySystemAnsi, DecodesWindows1252) {
  MemorySystem sys;
  EXPECT_EQ(sys.AnsiToUtf8("plain"), "plain");
  EXPECT_EQ(sys.AnsiToUtf8("\x80 \x85 \x8A \x99 \x9F"), "€ … Š ™ Ÿ");
  EXPECT_EQ(sys.AnsiToUtf8("caf\xE9 \xFF"), "café ÿ");
  // The undefined positions keep their own code point.
  EXPECT_EQ(sys.AnsiToUtf8("\x81\x8D\x8F\x90\x9D"), "\u0081\u008D\u008F\u0090\u009D");
  EXPECT_EQ(sys.AnsiToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

int probe = 0;

TEST(MemorySystemModules, LoadsRegisteredModulesAndCountsThem) {
  MemorySystem sys;
  sys.RegisterModule("C:\\Korvane\\StopAPI4.dll", {{"GetStopAPI", &probe}});
  LibraryHandle library = sys.LoadModule("c:\\korvane\\stopapi4.DLL");
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(sys.LoadedModuleCount(), 1);
  EXPECT_EQ(sys.ModuleProc(library, "GetStopAPI"), &probe);
  EXPECT_EQ(sys.ModuleProc(library, "getstopapi"), nullptr);  // export names keep their case
  EXPECT_EQ(sys.ModuleProc(library, "Missing"), nullptr);

  EXPECT_EQ(sys.LoadModule("D:\\Other\\StopAPI4.dll"), nullptr);
  EXPECT_EQ(sys.LoadModule("StopAPI4.dll"), nullptr);
  EXPECT_EQ(sys.LoadModule(""), nullptr);
  EXPECT_EQ(sys.LoadedModuleCount(), 1);

  sys.UnloadModule(library);
  EXPECT_EQ(sys.LoadedModuleCount(), 0);
  EXPECT_EQ(sys.ModuleProc(library, "GetStopAPI"), nullptr);
  sys.UnloadModule(library);  // a second free changes nothing
  sys.UnloadModule(nullptr);
  EXPECT_EQ(sys.LoadedModuleCount(), 0);
}

TEST(MemorySystemModules, BareNameStandsForAnyFolder) {
  MemorySystem sys;
  sys.RegisterModule("version.dll", {{"GetFileVersionInfoW", &probe}});
  LibraryHandle first = sys.LoadModule("VERSION.dll");
  LibraryHandle second = sys.LoadModule("C:\\Windows\\system32\\version.dll");
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, first);
  EXPECT_EQ(sys.LoadedModuleCount(), 2);
  EXPECT_EQ(sys.LoadModule("C:\\Windows\\system32\\version2.dll"), nullptr);
  EXPECT_EQ(sys.ModuleProc(nullptr, "GetFileVersionInfoW"), nullptr);
}

}  // namespace
}  // namespace korvane
