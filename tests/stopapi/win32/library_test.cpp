// The built StopAPI4.dll, copied with a Base folder into a folder of its own
// and loaded through the program's loader, classifying real files.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/stop_api.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"
#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_system.h"
#include "stopapi/interface.h"
#include "support/common/scratch.h"
#include "support/signed_fixtures_win32.h"

namespace korvane {
namespace {

using namespace stopapi;

const auto* const kTestRoot = ::testing::AddGlobalTestEnvironment(new test::TrustedTestRoot);

const std::string kGoodText = "KORVANE-STOPAPI-GOOD-TEST\n";  // 26 bytes
const std::string kGoodHex = "d1a5473a53b23d3fd537f85baf0290f2d18c273183795cb48b14e41434c00506";

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

// The program's side of a scan: ten positions, the verdict at 8, and the
// threats handed back to the engine as the program does.
struct Callback {
  const void* const* slots;
  StopApiObject* engine = nullptr;
  int findings = 0;
  std::int32_t kind = -1;
  std::string name;

  static long KORVANE_STDCALL QueryInterface(void*, const void*, void** out) {
    *out = nullptr;
    return static_cast<long>(E_NOINTERFACE);
  }
  static long KORVANE_STDCALL NoCount(void*) { return -1; }
  static long KORVANE_STDCALL Other(void*, void*) { return 0; }
  static long KORVANE_STDCALL OnFinding(void* self, void* argument) {
    auto* callback = static_cast<Callback*>(self);
    auto* finding = static_cast<StopApiObject*>(argument);
    ++callback->findings;
    callback->kind = Slot<FindingKindFn>(finding, kFindingKind)(finding);
    callback->name = Slot<FindingNameFn>(finding, kFindingName)(finding);
    if (callback->kind == kKindKnownBad || callback->name.starts_with("#"))
      Slot<ReportFindingFn>(callback->engine, kReportFinding)(
          callback->engine, finding, reinterpret_cast<StopApiObject*>(callback));
    return 0;
  }
  static const void* const kSlots[kCallbackSlots];
};
const void* const Callback::kSlots[kCallbackSlots] = {
    reinterpret_cast<const void*>(&Callback::QueryInterface),
    reinterpret_cast<const void*>(&Callback::NoCount),
    reinterpret_cast<const void*>(&Callback::NoCount),
    reinterpret_cast<const void*>(&Callback::NoCount),
    reinterpret_cast<const void*>(&Callback::Other),
    reinterpret_cast<const void*>(&Callback::Other),
    reinterpret_cast<const void*>(&Callback::Other),
    reinterpret_cast<const void*>(&Callback::Other),
    reinterpret_cast<const void*>(&Callback::OnFinding),
    reinterpret_cast<const void*>(&Callback::Other)};

struct Result {
  std::int32_t kind;
  std::string name;
  int findings;
};

class StopApiLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    // Outside the temporary folders, which the seed rules call suspicious.
    root_ = "C:\\" + test::UniqueName("korvane-stopapi-") + "\\";
    const std::string lib = root_ + "lib\\";
    const std::string base = lib + "Base\\";
    ASSERT_TRUE(files_.CreateDirectories(base));
    ASSERT_TRUE(files_.CreateDirectories(root_ + "files\\"));
    ASSERT_TRUE(files_.Copy(KORVANE_STOPAPI_DLL, lib + kStopApiFileName, false));
    std::string set;
    ASSERT_TRUE(files_.ReadAll(KORVANE_STOPAPI_BASE "/stop.set", set));
    // The self-test file that ships beside the block list that names it.
    ASSERT_TRUE(files_.ReadAll(KORVANE_STOPAPI_BASE "/selftest-blocked.txt", selfTest_));
    for (const char* seed : {"STOP.AVB", "SUSPECT.TXT", "SYSTEM.TXT"})
      ASSERT_TRUE(files_.Copy(std::string(KORVANE_STOPAPI_BASE "/") + seed, base + seed, false));
    set += "TEST.TXT\r\n..\\TEST.TXT\r\nMISSING.TXT\r\n";
    ASSERT_TRUE(files_.WriteAtomic(base + "stop.set", set));
    ASSERT_TRUE(files_.WriteAtomic(
        base + "TEST.TXT", "good-sha256 " + kGoodHex + " 26 Test program\r\n"
                           "good-sha256 1234 Short digest\r\n"
                           "publisher \"No folder\r\n"
                           "publisher \"" + std::string(test::kTestPublisherOrganization) +
                           "\" " + root_ + "signed Test publisher\r\n"));

    ASSERT_NE(api_.Load(system_, lib), nullptr);
    engine_ = api_.Engine();
    ASSERT_NE(engine_, nullptr);
    callback_.engine = engine_;
    // The program's start-up sequence.
    Slot<LoadSetFileFn>(engine_, kLoadSetFile)(engine_, "stop.set");
    auto sub = [&](std::int32_t selector) {
      return Slot<GetSubObjectFn>(engine_, kGetSubObject)(engine_, selector);
    };
    StopApiObject* first = sub(1);
    Slot<NoArgumentFn>(first, kSubObjectStart1)(first);
    StopApiObject* second = sub(0);
    Slot<NoArgumentFn>(second, kSubObjectStart2)(second);
    StopApiObject* third = sub(0);
    Slot<NoArgumentFn>(third, kSubObjectStart3)(third);
    statistics_ = sub(kSelectorStatistics);
  }

  void TearDown() override {
    api_.Unload();
    test::RemoveTree(files_, root_);
    if (!tempFolder_.empty()) test::RemoveTree(files_, tempFolder_);
  }

  Result Scan(const std::string& path) {
    callback_.findings = 0;
    callback_.kind = -1;
    callback_.name = "(none)";
    Slot<ScanFileFn>(engine_, kScanFile)(engine_, path.c_str(),
                                         reinterpret_cast<StopApiObject*>(&callback_));
    return {callback_.kind, callback_.name, callback_.findings};
  }

  // The figure at a position of the statistics object.
  std::int32_t Figure(int position) {
    return Slot<FindingKindFn>(statistics_, position)(statistics_);
  }

  std::string Fixture(const std::string& name, const std::string& text) {
    const std::string path = root_ + name;
    EXPECT_TRUE(files_.WriteAtomic(path, text)) << path;
    return path;
  }

  Win32System system_;
  Win32FileSystem files_;
  StopApi api_;
  StopApiObject* engine_ = nullptr;
  StopApiObject* statistics_ = nullptr;
  Callback callback_{Callback::kSlots, nullptr, 0, -1, {}};
  std::string root_;
  std::string tempFolder_;
  std::string selfTest_;
};

TEST_F(StopApiLibrary, ClassifiesEachKindOfFileWithOneFindingPerScan) {
  // stop.set: three seed files and TEST.TXT load, "..\" is refused, one is missing.
  EXPECT_EQ(Figure(kStatLoadedFiles), 4);
  EXPECT_EQ(Figure(kStatMissingFiles), 1);
  EXPECT_EQ(Figure(kStatSkippedSetLines), 1);
  EXPECT_EQ(Figure(kStatMalformedLines), 2);

  files_.CreateDirectories(root_ + "$RECYCLE.BIN\\S-1-5-21\\");
  tempFolder_ = WithSlash(system_.ExpandEnvironment("%TEMP%")) + test::UniqueName("stopapi-") + "\\";
  ASSERT_TRUE(files_.CreateDirectories(tempFolder_));
  ASSERT_TRUE(files_.WriteAtomic(tempFolder_ + "tool.exe", "tool"));
  const std::string windows = WithSlash(system_.WindowsDirectory());
  const std::string systemFolder = WithSlash(system_.SystemDirectory());

  struct Case {
    std::string path;
    std::int32_t kind;
    std::string name;  // "#" alone: any name beginning with "#"
  };
  // Wine's system files carry no signature and its catalog database is empty
  // (VerifiedSignerWineDifference), so its seed publisher rule takes none there.
  const std::string windowsComponent = test::RunningOnWine() ? "" : "Windows component";
  const Case cases[] = {
      {Fixture("files\\selftest.exe", selfTest_), kKindKnownBad, "Block list self-test file"},
      // The program hands over upper-cased paths.
      {system_.UpperLocale(systemFolder + "kernel32.dll"), kKindVerdict, windowsComponent},
      {windows + "regedit.exe", kKindVerdict, windowsComponent},
      {Fixture("files\\good.exe", kGoodText), kKindVerdict, "Test program"},
      {tempFolder_ + "tool.exe", kKindVerdict, "#"},
      {Fixture("files\\invoice.pdf.exe", "x"), kKindVerdict, "#"},
      {Fixture("files\\svchost.exe", "x"), kKindVerdict, "#"},
      {Fixture("$RECYCLE.BIN\\S-1-5-21\\run.exe", "x"), kKindVerdict, "#"},
      {Fixture("files\\unknown.exe", "hello"), kKindVerdict, ""},
      {root_ + "files\\missing.exe", kKindVerdict, ""},
      {root_ + "files", kKindVerdict, ""},
  };
  int threats = 0;
  for (const Case& c : cases) {
    const Result result = Scan(c.path);
    EXPECT_EQ(result.findings, 1) << c.path;
    EXPECT_EQ(result.kind, c.kind) << c.path;
    if (c.name == "#")
      EXPECT_TRUE(result.name.starts_with("#")) << c.path << ": " << result.name;
    else
      EXPECT_EQ(result.name, c.name) << c.path;
    if (c.kind == kKindKnownBad || c.name == "#") ++threats;
  }
  // The real svchost.exe is at home, so not a disguise.
  const Result home = Scan(systemFolder + "svchost.exe");
  EXPECT_EQ(home.findings, 1);
  EXPECT_FALSE(home.name.starts_with("#")) << home.name;

  // The program reported each threat back from inside OnFinding.
  EXPECT_EQ(Figure(kStatReported), threats);
}

TEST_F(StopApiLibrary, UnreadableFilesAndTheDigestCache) {
  const std::string path = Fixture("files\\listed.exe", selfTest_);
  std::wstring wide = ToWide(path);
  {
    // In use without sharing: cannot be read, so unknown, and not remembered.
    UniqueHandle lock(::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(lock.Valid());
    const Result locked = Scan(path);
    EXPECT_EQ(locked.findings, 1);
    EXPECT_EQ(locked.kind, kKindVerdict);
    EXPECT_EQ(locked.name, "");
  }
  EXPECT_EQ(Scan(path).kind, kKindKnownBad);
  const std::int32_t read = Figure(kStatFilesRead);
  {
    // Unchanged: answered from the cache, without opening the file.
    UniqueHandle lock(::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(lock.Valid());
    EXPECT_EQ(Scan(path).kind, kKindKnownBad);
    EXPECT_EQ(Scan(system_.UpperLocale(path)).kind, kKindKnownBad);
  }
  EXPECT_EQ(Figure(kStatFilesRead), read);
  // Changed: read again.
  Fixture("files\\listed.exe", kGoodText);
  const Result changed = Scan(path);
  EXPECT_EQ(changed.kind, kKindVerdict);
  EXPECT_EQ(changed.name, "Test program");
  EXPECT_EQ(Figure(kStatFilesRead), read + 1);
  // Changed to a size no digest lists: judged without being read.
  Fixture("files\\listed.exe", "now something else");
  EXPECT_EQ(Scan(path).name, "");
  EXPECT_EQ(Figure(kStatFilesRead), read + 1);
  Fixture("files\\listed.exe", kGoodText);

  // Forgetting the digests (the start-up's selector 0, position 9) reads again.
  StopApiObject* cache = Slot<GetSubObjectFn>(engine_, kGetSubObject)(engine_, kSelectorCache);
  Slot<NoArgumentFn>(cache, kCacheClear)(cache);
  EXPECT_EQ(Figure(kStatCachedFiles), 0);
  Scan(path);
  EXPECT_EQ(Figure(kStatFilesRead), read + 2);
}

// The publisher rule takes a file by its verified signer and its folder; the
// company its version resource claims counts for nothing.
TEST_F(StopApiLibrary, PublisherRuleTakesOnlyVerifiedSignersInItsFolders) {
  ASSERT_TRUE(test::TrustedTestRoot::Added());
  const std::string folder = root_ + "signed\\";
  ASSERT_TRUE(files_.CreateDirectories(folder));
  const char* names[] = {"trusted.exe", "unsigned.exe", "other-ca.exe", "expired.exe",
                         "tampered.exe"};
  for (const char* name : names)
    ASSERT_TRUE(files_.Copy(test::SignedFixture(name), folder + name, false)) << name;
  ASSERT_TRUE(files_.Copy(test::SignedFixture("trusted.exe"), root_ + "files\\trusted.exe", false));
  const std::int32_t read = Figure(kStatFilesRead);

  for (const char* name : names) {
    const Result result = Scan(folder + name);
    EXPECT_EQ(result.findings, 1) << name;
    EXPECT_EQ(result.kind, kKindVerdict) << name;
    EXPECT_EQ(result.name, std::string(name) == "trusted.exe" ? "Test publisher" : "") << name;
  }
  // Signed by the publisher, but outside the rule's folders.
  EXPECT_EQ(Scan(root_ + "files\\trusted.exe").name, "");
  // No digest lists their sizes: none of them was read for one.
  EXPECT_EQ(Figure(kStatFilesRead), read);

  const std::string trusted = folder + "trusted.exe";
  {
    // Unchanged: the signer is remembered; a locked file could not be verified again.
    UniqueHandle lock(::CreateFileW(ToWide(trusted).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(lock.Valid());
    EXPECT_EQ(Scan(trusted).name, "Test publisher");
  }
  // Changed after signing: verified again, and refused.
  std::string tampered;
  ASSERT_TRUE(files_.ReadAll(test::SignedFixture("tampered.exe"), tampered));
  ASSERT_TRUE(files_.WriteAtomic(trusted, tampered));
  EXPECT_EQ(Scan(trusted).name, "");
}

}  // namespace
}  // namespace korvane
