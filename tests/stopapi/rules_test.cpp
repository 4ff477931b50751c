// The classification library's data files and rules, without the platform.
#include "stopapi/rules.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace korvane::stopapi {
namespace {

const std::string kBadHex = "e01347cf231689c00971530a17731ae299df785eebe3ca924178b82a4d0ba513";
const std::string kGoodHex = "d1a5473a53b23d3fd537f85baf0290f2d18c273183795cb48b14e41434c00506";

Places TestPlaces() {
  Places places;
  places.folders = {{"WINDIR", "C:\\Windows"},
                    {"SYSTEM", "C:\\Windows\\System32"},
                    {"TEMP", "C:\\Users\\Ann\\AppData\\Local\\Temp"},
                    {"PROGRAMFILES", "C:\\Program Files"},
                    {"ROOT", "C:\\"}};
  return places;
}

FileFacts Facts(std::string path, const std::string& hex = std::string(64, '0')) {
  FileFacts facts;
  facts.path = std::move(path);
  facts.digest = ParseDigest(hex);
  return facts;
}

// A file whose signature was checked: `signer` when it verified.
FileFacts Checked(std::string path, std::optional<Signer> signer,
                  const std::string& hex = std::string(64, '0')) {
  FileFacts facts = Facts(std::move(path), hex);
  facts.signatureChecked = true;
  facts.signer = std::move(signer);
  return facts;
}

TEST(StopApiSetFile, KeepsBareDataFileNamesOnly) {
  const SetFile set = ParseSetFile(
      "\xEF\xBB\xBF; comment\r\n"
      "STOP.AVB\r\n"
      "  rules.txt  \r\n"
      "a..TXT\r\n"
      "\r\n"
      "..\\escape.TXT\r\n"
      "C:evil.TXT\r\n"
      "sub/list.avb\r\n"
      "CON.TXT\r\n"
      "notes.doc\r\n"
      "RULES.TXT\n"  // the same file again
      "last.avb");
  EXPECT_EQ(set.files, (std::vector<std::string>{"STOP.AVB", "rules.txt", "a..TXT", "last.avb"}));
  EXPECT_EQ(set.skippedLines, 5);
}

TEST(StopApiRules, PrecedenceAndShapes) {
  RuleSet rules;
  EXPECT_EQ(rules.AddBlockList("; known bad\n" + kBadHex + "  Test threat\n" +
                               kBadHex.substr(1) + "\n" + kBadHex + "x named\nnot-hex\n"),
            3);
  const int malformed = rules.AddRules(
      "good-sha256 " + kGoodHex + " Test program\n"
      "publisher \"Vendor Inc.\" %WINDIR%;%PROGRAMFILES% Vendor part\n"
      "suspicious-folder %TEMP%;\\$Recycle.Bin\\ #Temporary\n"
      "suspicious-folder %NOPE%\\x;%ROOT% #Never\n"
      "double-extension .pdf;.txt .exe;.scr #Double\n"
      "system-name svchost.exe %SYSTEM% #Disguised\n"
      "system-name lsass.exe %NOPE% #Unknown home\n"
      "unknown-rule x #y\n"
      "good-sha256 " + kGoodHex + " #suspicious good name\n"
      "suspicious-folder %TEMP% named without hash\n"
      "publisher \"Vendor Inc. %WINDIR% Unclosed quote\n"
      "suspicious-folder %WIN DIR% #bad variable\n"
      "publisher Vendor %WINDIR%\n");
  EXPECT_EQ(malformed, 6);
  EXPECT_EQ(rules.Variables(), (std::set<std::string>{"NOPE", "PROGRAMFILES", "ROOT", "SYSTEM", "TEMP", "WINDIR"}));

  const Places places = TestPlaces();
  auto verdict = [&](const FileFacts& facts) { return rules.Classify(facts, places); };
  auto name = [&](const FileFacts& facts) {
    const Verdict v = verdict(facts);
    EXPECT_EQ(v.kind, 4) << facts.path;
    return v.name;
  };
  const std::string temp = "C:\\USERS\\ANN\\APPDATA\\LOCAL\\TEMP\\";

  // The block list wins over every place; the allow list loses to them.
  EXPECT_EQ(verdict(Facts(temp + "A.EXE", kBadHex)).kind, 1);
  EXPECT_EQ(verdict(Facts(temp + "A.EXE", kBadHex)).name, "Test threat");
  EXPECT_EQ(name(Facts(temp + "A.EXE", kGoodHex)), "#Temporary");
  EXPECT_EQ(name(Facts("D:\\Tools\\a.exe", kGoodHex)), "Test program");
  // Not read, as no digest could match its size: still judged by its place.
  FileFacts unread = Facts(temp + "A.EXE");
  unread.digest.reset();
  EXPECT_EQ(name(unread), "#Temporary");

  // Folders match whole components, in any case and either separator.
  EXPECT_EQ(name(Facts("c:/users/ann/appdata/local/temp/sub/b.exe")), "#Temporary");
  EXPECT_EQ(name(Facts("C:\\Users\\Ann\\AppData\\Local\\TempFiles\\b.exe")), "");
  // A variable naming a whole drive takes no file in.
  EXPECT_EQ(name(Facts("C:\\Tools\\b.exe")), "");
  EXPECT_EQ(name(Facts("D:\\$RECYCLE.BIN\\S-1-5-21\\c.exe")), "#Temporary");
  EXPECT_EQ(name(Facts("D:\\$RECYCLE.BINX\\c.exe")), "");

  EXPECT_TRUE(rules.WantsSignature("c:\\windows\\notepad.exe", places));
  EXPECT_FALSE(rules.WantsSignature("D:\\Tools\\a.exe", places));
  // A publisher takes a file only when its verified signer's O or CN is the
  // company (any case, blanks around ignored), and only in its folders.
  EXPECT_EQ(name(Checked("C:\\Windows\\notepad.exe", Signer{"Vendor Code", " vendor inc. "})),
            "Vendor part");
  EXPECT_EQ(name(Checked("C:\\Program Files\\V\\v.exe", Signer{"Vendor Inc.", ""})),
            "Vendor part");
  EXPECT_EQ(name(Checked("C:\\WindowsApps\\v.exe", Signer{"Vendor Inc.", "Vendor Inc."})), "");
  EXPECT_EQ(name(Checked("C:\\Windows\\a.exe", Signer{"Other Ltd", "Vendor Inc. Europe"})), "");
  // Unsigned, altered or untrusted: whatever its version resource claims.
  EXPECT_EQ(name(Checked("C:\\Windows\\notepad.exe", std::nullopt)), "");
  // The allow list comes before publishers, places before both.
  EXPECT_EQ(name(Checked("C:\\Windows\\a.exe", Signer{"Vendor Inc.", ""}, kGoodHex)),
            "Test program");
  EXPECT_EQ(name(Checked("C:\\Windows\\svchost.exe", Signer{"Vendor Inc.", ""})), "#Disguised");

  EXPECT_EQ(name(Facts("D:\\Mail\\invoice.PDF  .exe")), "#Double");
  EXPECT_EQ(name(Facts("D:\\Mail\\notes.txt.scr")), "#Double");
  EXPECT_EQ(name(Facts("D:\\Mail\\archive.tar.exe")), "");
  EXPECT_EQ(name(Facts("D:\\Mail\\.pdf.exe")), "");

  EXPECT_EQ(name(Facts("C:\\WINDOWS\\SYSTEM32\\SVCHOST.EXE")), "");
  EXPECT_EQ(name(Facts("C:\\Windows\\System32\\drivers\\svchost.exe")), "#Disguised");
  EXPECT_EQ(name(Facts("C:\\Users\\Ann\\svchost.exe")), "#Disguised");
  // A rule whose home folder cannot be known raises no alarm.
  EXPECT_EQ(name(Facts("C:\\Users\\Ann\\lsass.exe")), "");
}

std::string ReadSeed(const std::string& name) {
  std::ifstream file(std::string(KORVANE_STOPAPI_BASE) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_TRUE(file.good() || file.eof()) << name;
  EXPECT_FALSE(text.str().empty()) << name;
  return text.str();
}

// The data set shipped in the Base folder: every line is understood, and it
// knows the places it was written for.
TEST(StopApiRules, SeedDataSet) {
  const SetFile set = ParseSetFile(ReadSeed("stop.set"));
  EXPECT_EQ(set.skippedLines, 0);
  ASSERT_EQ(set.files.size(), 3u);
  RuleSet rules;
  for (const std::string& file : set.files) {
    const std::string text = ReadSeed(file);
    EXPECT_EQ(DataKindOf(file) == DataKind::BlockList ? rules.AddBlockList(text)
                                                       : rules.AddRules(text),
              0)
        << file;
  }
  const Places places = TestPlaces();
  EXPECT_EQ(rules.Classify(Facts("D:\\x.exe", kBadHex), places).kind, 1);
  EXPECT_EQ(rules.Classify(Facts("C:\\Windows\\Temp\\x.exe"), places).name.substr(0, 1), "#");
  EXPECT_EQ(rules.Classify(Facts("C:\\Windows\\csrss.exe"), places).name.substr(0, 1), "#");
  EXPECT_EQ(rules.Classify(Facts("C:\\Windows\\explorer.exe"), places).name, "");
  EXPECT_EQ(rules.Classify(Facts("D:\\x\\photo.jpg.exe"), places).name.substr(0, 1), "#");
  EXPECT_EQ(rules.Classify(Checked("C:\\Windows\\System32\\kernel32.dll",
                                   Signer{"Microsoft Windows", "Microsoft Corporation"}),
                           places)
                .name,
            "Windows component");
  // Every digest it lists gives its file's size: the self-test file's is read,
  // a file of another size is not.
  EXPECT_TRUE(rules.WantsDigest(ReadSeed("selftest-blocked.txt").size()));
  EXPECT_TRUE(rules.WantsDigest(68));
  EXPECT_FALSE(rules.WantsDigest(77));
}

// Digest lines with the file's size, and the older ones without.
TEST(StopApiRules, DigestSizesDecideWhichFilesAreRead) {
  const std::string otherHex = std::string(63, 'a') + "b";
  RuleSet rules;
  EXPECT_FALSE(rules.WantsDigest(0));
  EXPECT_EQ(rules.AddBlockList(kBadHex + " 78 Sized threat\n" + otherHex + "  100000000\n" +
                               kBadHex + " 99999999999999999999999 Size too big\n"),
            1);
  EXPECT_EQ(rules.AddRules("good-sha256 " + kGoodHex + " 26 Sized program\n"
                           "good-sha256 " + otherHex + " 555 #Suspicious name\n"
                           "good-sha256 " + kGoodHex + " 27\n"),
            2);
  // Only the listed sizes are read, however big; a malformed line lists none.
  for (std::uint64_t size : {26ull, 78ull, 100000000ull})
    EXPECT_TRUE(rules.WantsDigest(size)) << size;
  for (std::uint64_t size : {0ull, 27ull, 555ull, 77ull})
    EXPECT_FALSE(rules.WantsDigest(size)) << size;

  const Places places = TestPlaces();
  EXPECT_EQ(rules.Classify(Facts("D:\\a.exe", kBadHex), places).name, "Sized threat");
  // A size alone after the digest is no name.
  EXPECT_EQ(rules.Classify(Facts("D:\\a.exe", otherHex), places).kind, 1);
  EXPECT_EQ(rules.Classify(Facts("D:\\a.exe", otherHex), places).name, otherHex);
  EXPECT_EQ(rules.Classify(Facts("D:\\a.exe", kGoodHex), places).name, "Sized program");

  // An old-form line (no size, or a name that only starts with digits) can
  // match any file up to 64 MiB.
  RuleSet old;
  EXPECT_EQ(old.AddBlockList(kBadHex + " 12x Old threat\n"), 0);
  EXPECT_EQ(old.Classify(Facts("D:\\a.exe", kBadHex), places).name, "12x Old threat");
  EXPECT_TRUE(old.WantsDigest(0));
  EXPECT_TRUE(old.WantsDigest(kUnsizedDigestLimit));
  EXPECT_FALSE(old.WantsDigest(kUnsizedDigestLimit + 1));
  RuleSet oldGood;
  EXPECT_EQ(oldGood.AddRules("good-sha256 " + kGoodHex + " Test program\n"), 0);
  EXPECT_TRUE(oldGood.WantsDigest(1234));
}

TEST(StopApiFactsCache, AnswersOnlyForTheSameStamp) {
  FactsCache cache(2);
  cache.Store("C:\\A", {10, 100}, Facts("C:\\A", kGoodHex));
  ASSERT_NE(cache.Find("C:\\A", {10, 100}), nullptr);
  EXPECT_EQ(cache.Find("C:\\A", {10, 100})->digest, ParseDigest(kGoodHex));
  EXPECT_EQ(cache.Find("C:\\A", {11, 100}), nullptr);
  EXPECT_EQ(cache.Find("C:\\A", {10, 101}), nullptr);
  cache.Store("C:\\B", {1, 1}, Facts("C:\\B"));
  cache.Store("C:\\C", {1, 1}, Facts("C:\\C"));
  EXPECT_EQ(cache.Size(), 1u);
  EXPECT_NE(cache.Find("C:\\C", {1, 1}), nullptr);
}

}  // namespace
}  // namespace korvane::stopapi
