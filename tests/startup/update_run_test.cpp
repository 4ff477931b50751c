// The update run against an FTP server in memory: the list's line rules, the
// reply parser, the digest, and the endings with what lands in the Update folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>

#include "core/context.h"
#include "core/registry.h"
#include "core/settings.h"
#include "core/sha256.h"
#include "platform/memory/memory_file_system.h"
#include "platform/memory/memory_registry.h"
#include "platform/memory/memory_system.h"
#include "startup/ftp_client.h"
#include "startup/update_run.h"
#include "support/fake_ftp_network.h"
#include "support/signed_update.h"

namespace korvane {
namespace {

TEST(UpdateLine, OnlyBareNamesOfTheThreeKindsWithAPositiveSizeAreUsed) {
  const std::string d = ",sha256=" + std::string(64, 'c');
  UpdateEntry entry;
  EXPECT_EQ(CheckUpdateLine("A.AVB" + d + ",1200", entry), "");
  EXPECT_EQ(entry.name, "A.AVB");
  EXPECT_EQ(entry.size, 1200);
  EXPECT_EQ(CheckUpdateLine("stopapi4.DLL,version 4" + d + ",build 7, 88 ", entry), "");
  EXPECT_EQ(entry.name, "stopapi4.DLL");
  EXPECT_EQ(entry.size, 88);
  EXPECT_EQ(entry.sha256, std::string(64, 'c'));

  for (const char* size : {"0", "12x", "", "-5"})
    EXPECT_EQ(CheckUpdateLine("A.AVB" + d + "," + size, entry), "size") << size;
  // Past the cap, or past what a number holds: never fetched.
  for (const char* size : {"67108865", "99999999999", "999999999999999999999999"})
    EXPECT_EQ(CheckUpdateLine("A.AVB" + d + "," + size, entry), "too-large") << size;
  EXPECT_EQ(CheckUpdateLine("A.AVB" + d + ",67108864", entry), "");
  EXPECT_EQ(CheckUpdateLine("A.AVB 1200", entry), "no-comma");
  EXPECT_EQ(CheckUpdateLine("", entry), "no-comma");
  for (const char* line : {"A.EXE,10", "A,10", "A.AVB.BAK,10"})
    EXPECT_EQ(CheckUpdateLine(line, entry), "extension") << line;
  for (const char* line : {"..\\A.DLL,10", "sub/A.DLL,10", "C:A.DLL,10", "..A.TXT,10", ",10",
                           "*.AVB,10", "a?.TXT,10", "NUL.TXT,10", "con.avb,10", "COM1.TXT,10",
                           "lpt9.AVB,10", "a.TXT ,10", "a<b.TXT,10"})
    EXPECT_EQ(CheckUpdateLine(std::string(line).insert(std::string(line).rfind(','), d), entry), "name")
        << line;
  // A library beside the program runs with its rights: only the one it loads.
  for (const char* line : {"evil.DLL", "StopAPI5.dll", "kernel32.dll"})
    EXPECT_EQ(CheckUpdateLine(line + d + ",10", entry), "library") << line;
}

TEST(UpdateLine, EveryLineNeedsItsDigestInTheMiddleFields) {
  const std::string hex(64, 'A');
  UpdateEntry entry;
  EXPECT_EQ(CheckUpdateLine("b.txt,v2,SHA256=" + hex + ",5", entry), "");
  EXPECT_EQ(entry.sha256, std::string(64, 'a'));
  EXPECT_EQ(CheckUpdateLine("b.txt,sha256=" + hex.substr(1) + ",5", entry), "digest");
  EXPECT_EQ(CheckUpdateLine("b.txt,sha256=" + std::string(63, '0') + "g,5", entry), "digest");
  // The signature covers the list; only the digest ties a file to it.
  EXPECT_EQ(CheckUpdateLine("b.txt,5", entry), "no-digest");
  EXPECT_EQ(CheckUpdateLine("b.txt,v2,5", entry), "no-digest");
}

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 56 bytes: the length no longer fits the first padding block.
  EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(Sha256Hex(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  // Fed in pieces of any size, as a transfer arrives.
  std::string text;
  for (int i = 0; i < 1000; ++i) text += static_cast<char>(i * 7);
  for (std::size_t piece : {1, 55, 63, 64, 65, 999}) {
    Sha256 hash;
    for (std::size_t at = 0; at < text.size(); at += piece) hash.Update(text.substr(at, piece));
    EXPECT_EQ(hash.FinishHex(), Sha256Hex(text)) << piece;
  }
}

TEST(FtpReplyParser, SingleAndMultiLineRepliesInPieces) {
  FtpReplyParser parser;
  FtpReply reply;
  parser.Feed("220-Welcome\r\n221 is not the end\r\n 220 nor this\r\n22");
  EXPECT_FALSE(parser.Next(reply));
  parser.Feed("0 Ready\r\n213 1234\n331");
  ASSERT_TRUE(parser.Next(reply));
  EXPECT_EQ(reply.code, 220);
  EXPECT_EQ(reply.text, "Welcome\n221 is not the end\n 220 nor this\nReady");
  ASSERT_TRUE(parser.Next(reply));
  EXPECT_EQ(reply.code, 213);
  EXPECT_EQ(reply.text, "1234");
  EXPECT_FALSE(parser.Next(reply));  // "331" has no line end yet
  parser.Feed("\r\nHTTP/1.1 400 Bad Request\r\n");
  ASSERT_TRUE(parser.Next(reply));
  EXPECT_EQ(reply.code, 331);
  EXPECT_FALSE(parser.Next(reply));
  EXPECT_TRUE(parser.Bad());
}

class RecordingSink final : public UpdateSink {
 public:
  bool visible = false;
  std::vector<std::string> messages;
  std::function<void()> onPump;
  int gauge = 0;

  bool WindowVisible() override { return visible; }
  void ShowWindow() override { visible = true; }
  void CloseWindow() override { visible = false; }
  void SetStatus(std::string_view) override {}
  int Gauge() override { return gauge; }
  void SetGauge(int percent) override { gauge = percent; }
  void ProcessMessages() override {
    if (onPump) onPump();
  }
  void Inform(std::string_view text) override { messages.emplace_back(text); }
};

class UpdateRunTest : public ::testing::Test {
 protected:
  UpdateRunTest() {
    app.folders.program = "C:\\Korvane\\";
    app.folders.base = "C:\\Korvane\\Base\\";
    app.folders.update = "C:\\Korvane\\Update\\";
    files.CreateDirectories("C:\\Korvane\\Base");
    files.CreateDirectories("C:\\Korvane\\Update");
    options.connectLimitMs = 2000;
    options.replyTimeoutMs = 500;
  }

  UpdateReport Run() {
    bool busy = false;
    UpdateReport report = RunUpdate(app, server, sink, busy, options);
    EXPECT_FALSE(busy);
    EXPECT_FALSE(sink.visible);
    return report;
  }
  RegValue UpdateValue() {
    RegValue value;
    registry_.ReadRegValue(RegRoot::CurrentUser, kSettingsKey, "Update", value);
    return value;
  }
  bool InUpdate(std::string_view name) {
    return files.FileExists("C:\\Korvane\\Update\\" + std::string(name));
  }
  // Puts the list and the maker's signature of it on the server.
  void Publish(const std::string& list) {
    server.files["updates.set"] = list;
    server.files["updates.sig"] = test::SignForMemory(system, list);
  }
  bool Asked(std::string_view command) {
    return std::find(server.commands.begin(), server.commands.end(), command) != server.commands.end();
  }

  MemoryRegistry registry;
  MemoryFileSystem files;
  MemorySystem system;
  AppContext app{registry, files, system};
  RegistryAccess registry_{registry};
  test::FakeFtpNetwork server;
  RecordingSink sink;
  UpdateOptions options;
};

TEST_F(UpdateRunTest, NoListOnTheServerCompletesAndClearsTheFlag) {
  registry_.WriteRegBool(RegRoot::CurrentUser, kSettingsKey, "Update", true);
  files.AddFile("C:\\Korvane\\Update\\old.TXT", "stale");
  const UpdateReport report = Run();
  EXPECT_EQ(report.ending, UpdateEnding::NoList);
  EXPECT_EQ(sink.messages, std::vector<std::string>{"Update completed!"});
  EXPECT_EQ(UpdateValue().data, MakeRegDword(0).data);
  EXPECT_FALSE(InUpdate("old.TXT"));
  EXPECT_EQ(server.commands.front(), "USER anonymous@korvane.example");
}

TEST_F(UpdateRunTest, FetchesExactlyTheListedFilesThatDifferAndAreWhole) {
  const std::string good(2500, 'g');
  server.files = {
      {"same.AVB", "12345"},  {"new.avb", "abcdef"},     {"notes.TXT", "always"},
      {"StopAPI4.dll", "library"}, {"liar.TXT", "grown file"}, {"bad.TXT", "tampered"},
      {"good.TXT", good},     {"evil.exe", "x"}, {"evil.DLL", "runs elevated"},
  };
  server.reportedSizes["liar.TXT"] = 4;  // SIZE agrees with the list, the data does not
  files.AddFile("C:\\Korvane\\Base\\same.AVB", "54321");
  // A .DLL is compared with the Program folder's copy, not the Base folder's.
  files.AddFile("C:\\Korvane\\Base\\StopAPI4.dll", "1234567");
  files.AddFile("C:\\Korvane\\StopAPI4.dll", "123");
  const std::string d = ",sha256=" + Sha256Hex("x");
  Publish(test::SignedLine("same.AVB", "54321") + "\r\n" + test::SignedLine("new.avb", "abcdef") +
          "\r\n" + test::SignedLine("notes.TXT", "always") + "\r\n" +
          test::SignedLine("StopAPI4.dll", "library") + "\r\n" + "absent.TXT" + d + ",3\r\n" +
          "liar.TXT" + d + ",4\r\nbad.TXT,sha256=" + Sha256Hex("original") + ",8\r\n" +
          test::SignedLine("good.TXT", good) + "\r\nevil.exe" + d + ",1\r\n..\\up.DLL" + d +
          ",3\r\nevil.DLL" + d + ",13\r\nshort.TXT" + d + ",0\r\nno comma here\r\nwrong.TXT" + d +
          ",99\r\nnotes.TXT,6\r\n" + test::SignedLine("NOTES.txt", "always") + "\r\n");
  server.files["wrong.TXT"] = "not ninety-nine bytes";

  const UpdateReport report = Run();
  EXPECT_EQ(report.fetched, (std::vector<std::string>{"new.avb", "notes.TXT", "StopAPI4.dll", "good.TXT"}));
  std::map<std::string, std::string> why;
  for (const auto& skipped : report.skipped) why[skipped.line.substr(0, skipped.line.find(','))] = skipped.reason;
  EXPECT_EQ(why["same.AVB"], "up-to-date");
  EXPECT_EQ(why["absent.TXT"], "absent");
  EXPECT_EQ(why["liar.TXT"], "size-mismatch");
  EXPECT_EQ(why["bad.TXT"], "digest-mismatch");
  EXPECT_EQ(why["wrong.TXT"], "size-mismatch");
  EXPECT_EQ(why["evil.exe"], "extension");
  EXPECT_EQ(why["evil.DLL"], "library");
  EXPECT_EQ(why["..\\up.DLL"], "name");
  EXPECT_EQ(why["notes.TXT"], "no-digest");
  EXPECT_EQ(why["NOTES.txt"], "duplicate");
  EXPECT_FALSE(Asked("SIZE evil.DLL"));
  for (const char* name : {"new.avb", "notes.TXT", "StopAPI4.dll", "good.TXT", "updates.set", "updates.sig"})
    EXPECT_TRUE(InUpdate(name)) << name;
  for (const char* name : {"same.AVB", "liar.TXT", "bad.TXT", "wrong.TXT", "evil.DLL", "bad.TXT.part"})
    EXPECT_FALSE(InUpdate(name)) << name;
  std::string bytes;
  ASSERT_TRUE(files.ReadAll("C:\\Korvane\\Update\\good.TXT", bytes));
  EXPECT_EQ(bytes, good);
  // The verified list waits beside the files, byte for byte, with its signature.
  ASSERT_TRUE(files.ReadAll("C:\\Korvane\\Update\\updates.set", bytes));
  EXPECT_EQ(bytes, server.files["updates.set"]);
  // Some listed files could not be had: the run says so, and what it got waits.
  EXPECT_EQ(report.ending, UpdateEnding::Incomplete);
  EXPECT_EQ(UpdateValue().data, MakeRegDword(1).data);
  EXPECT_TRUE(app.updateWorkList.empty());
  EXPECT_EQ(sink.gauge, 100);
}

TEST_F(UpdateRunTest, AListWithoutTheMakersSignatureIsRefusedWhole) {
  files.AddFile("C:\\Korvane\\Update\\waiting.TXT", "from last time");
  registry_.WriteRegBool(RegRoot::CurrentUser, kSettingsKey, "Update", true);
  const std::string list = test::SignedLine("StopAPI4.dll", "planted") + "\r\n";
  server.files = {{"StopAPI4.dll", "planted"}, {"updates.set", list}};
  const std::string signature = test::SignForMemory(system, list);
  std::string flipped = signature;
  flipped[10] = static_cast<char>(flipped[10] ^ 1);
  // Missing, empty, not DER, too long, another list's, one bit off.
  for (const std::string& sig : {std::string("-"), std::string(), std::string("not a signature"),
                                 signature + std::string(2000, '\0'),
                                 test::SignForMemory(system, list + "x"), flipped}) {
    if (sig == "-")
      server.files.erase("updates.sig");
    else
      server.files["updates.sig"] = sig;
    server.commands.clear();
    const UpdateReport report = Run();
    EXPECT_EQ(report.ending, UpdateEnding::Unsigned) << sig.size();
    EXPECT_FALSE(Asked("RETR StopAPI4.dll"));
    EXPECT_TRUE(report.fetched.empty());
  }
  EXPECT_EQ(sink.messages.back(), "The update list is not signed by its maker: nothing was fetched.");
  // Nothing changed: the earlier run's file still waits, and still counts.
  EXPECT_TRUE(InUpdate("waiting.TXT"));
  EXPECT_FALSE(InUpdate("updates.set"));
  EXPECT_FALSE(InUpdate("StopAPI4.dll"));
  EXPECT_EQ(UpdateValue().data, MakeRegDword(1).data);
}

TEST_F(UpdateRunTest, ServersThatFallSilentLieOrSendFromElsewhereNeverEndInCompleted) {
  registry_.WriteRegBool(RegRoot::CurrentUser, kSettingsKey, "Update", true);
  files.AddFile("C:\\Korvane\\Update\\waiting.TXT", "from last time");
  server.files["a.TXT"] = "the real data";
  Publish(test::SignedLine("a.TXT", "the real data") + "\r\n");

  // Logged in, then not a word: no answer is not "no list".
  server.silentFrom = "SIZE";
  EXPECT_EQ(Run().ending, UpdateEnding::Impossible);
  EXPECT_EQ(sink.messages.back(), "Update impossible !");
  EXPECT_TRUE(InUpdate("waiting.TXT"));
  EXPECT_EQ(UpdateValue().data, MakeRegDword(1).data);

  // A list too large to be one, by its word or by its bytes.
  server.silentFrom.clear();
  server.reportedSizes["updates.set"] = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(Run().ending, UpdateEnding::ListUnreadable);
  EXPECT_FALSE(Asked("RETR updates.set"));
  server.reportedSizes.erase("updates.set");
  EXPECT_TRUE(InUpdate("waiting.TXT"));

  // Silent while the list comes, or once it is in: never "completed".
  server.silentFrom = "PORT";
  EXPECT_EQ(Run().ending, UpdateEnding::Impossible);
  EXPECT_TRUE(InUpdate("waiting.TXT"));
  server.silentFrom = "SIZE a.TXT";
  UpdateReport report = Run();
  EXPECT_EQ(report.ending, UpdateEnding::Incomplete);
  ASSERT_EQ(report.skipped.size(), 1u);
  EXPECT_EQ(report.skipped[0].reason, "disconnected");

  // A stranger connects to the data port first: turned away, the server's data taken.
  server.silentFrom.clear();
  server.intruder = "the stranger's data";
  report = Run();
  EXPECT_EQ(report.ending, UpdateEnding::Completed);
  std::string bytes;
  ASSERT_TRUE(files.ReadAll("C:\\Korvane\\Update\\a.TXT", bytes));
  EXPECT_EQ(bytes, "the real data");
}

TEST_F(UpdateRunTest, NoServerOrASilentOneIsImpossibleAndChangesNothing) {
  files.AddFile("C:\\Korvane\\Update\\waiting.TXT", "from last time");
  registry_.WriteRegBool(RegRoot::CurrentUser, kSettingsKey, "Update", true);
  server.refuse = true;
  EXPECT_EQ(Run().ending, UpdateEnding::Impossible);

  server.refuse = false;
  server.silent = true;
  int pumps = 0;
  sink.onPump = [&] { ++pumps; };
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Run().ending, UpdateEnding::Impossible);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_GT(pumps, 0);  // the window stayed usable while it waited

  EXPECT_EQ(sink.messages, (std::vector<std::string>{"Update impossible !", "Update impossible !"}));
  EXPECT_TRUE(InUpdate("waiting.TXT"));
  EXPECT_EQ(UpdateValue().data, MakeRegDword(1).data);
}

TEST_F(UpdateRunTest, AnEmptyOrCutListEndsWithoutFetchingAndNothingWaits) {
  registry_.WriteRegBool(RegRoot::CurrentUser, kSettingsKey, "Update", true);
  Publish("");
  EXPECT_EQ(Run().ending, UpdateEnding::EmptyList);
  EXPECT_EQ(UpdateValue().data, MakeRegDword(0).data);

  registry_.WriteRegBool(RegRoot::CurrentUser, kSettingsKey, "Update", true);
  Publish(std::string(2 << 20, 'x'));  // no list is that long
  EXPECT_EQ(Run().ending, UpdateEnding::ListUnreadable);
  EXPECT_EQ(sink.messages, (std::vector<std::string>{"Update completed!", "Update impossible !"}));
  EXPECT_EQ(UpdateValue().data, MakeRegDword(1).data);  // nothing was touched
}

TEST_F(UpdateRunTest, AnUpdateFolderThatIsTheProgramFolderIsNeverEmptied) {
  app.folders.update = "C:\\Korvane\\";
  files.AddFile("C:\\Korvane\\Korvane.exe", "MZ");
  Publish(test::SignedLine("a.TXT", "a") + "\r\n");
  EXPECT_EQ(Run().ending, UpdateEnding::Impossible);
  EXPECT_TRUE(files.FileExists("C:\\Korvane\\Korvane.exe"));
}

TEST_F(UpdateRunTest, TheOverrideHostIsReadFromTheSettings) {
  EXPECT_EQ(UpdateServerFrom(registry_).host, kUpdateHost);
  registry_.WriteRegString(RegRoot::CurrentUser, kSettingsKey, "UpdateHost", "127.0.0.1:2121");
  UpdateServer server = UpdateServerFrom(registry_);
  EXPECT_EQ(server.host, "127.0.0.1");
  EXPECT_EQ(server.port, 2121);
  registry_.WriteRegString(RegRoot::CurrentUser, kSettingsKey, "UpdateHost", "Mirror.Example");
  server = UpdateServerFrom(registry_);
  EXPECT_EQ(server.host, "Mirror.Example");
  EXPECT_EQ(server.port, 21);
  for (const char* bad : {"host:0", "host:70000", "host:21x", "user@host"}) {
    registry_.WriteRegString(RegRoot::CurrentUser, kSettingsKey, "UpdateHost", bad);
    EXPECT_EQ(UpdateServerFrom(registry_).host, "") << bad;
  }
}

}  // namespace
}  // namespace korvane
