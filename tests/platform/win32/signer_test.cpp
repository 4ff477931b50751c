// The verified signer of a file, against programs signed at build time by a
// test CA that the test makes a trusted root of its prefix.
#include <gtest/gtest.h>
#include <windows.h>
#include <softpub.h>
#include <versionhelpers.h>
#include <wintrust.h>

#include <string>

#include "platform/win32/authenticode.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"
#include "platform/win32/win32_shell.h"
#include "scratch.h"
#include "support/signed_fixtures_win32.h"

namespace korvane {
namespace {

using test::SignedFixture;

const auto* const kTestRoot = ::testing::AddGlobalTestEnvironment(new test::TrustedTestRoot);

TEST(VerifiedSigner, OnlyASignatureThatVerifiesToATrustedRootNamesItsSigner) {
  ASSERT_TRUE(test::TrustedTestRoot::Added());
  Win32Shell shell;
  test::ScratchDir dir;
  const std::string copy = dir.Path() + "Zähler.exe";
  ASSERT_TRUE(
      ::CopyFileW(ToWide(SignedFixture("trusted.exe")).c_str(), ToWide(copy).c_str(), TRUE));
  EXPECT_EQ(shell.VerifiedSigner(SignedFixture("trusted.exe")), test::kTestPublisherName);
  EXPECT_EQ(shell.VerifiedSigner(copy), test::kTestPublisherName);
  const std::optional<SignerName> names = VerifiedSignerOf(ToWide(copy));
  ASSERT_TRUE(names);
  EXPECT_EQ(names->organization, test::kTestPublisherOrganization);

  // The unsigned program claims the company in its version resource.
  const std::string claim = SignedFixture("unsigned.exe");
  EXPECT_EQ(shell.VersionStrings(claim)["CompanyName"], test::kTestPublisherOrganization);
  EXPECT_EQ(shell.VerifiedSigner(claim), "");
  // Same subject from a CA no store trusts; expired; changed after signing.
  for (const char* name : {"other-ca.exe", "expired.exe", "tampered.exe"})
    EXPECT_EQ(shell.VerifiedSigner(SignedFixture(name)), "") << name;

  // In use without sharing: it cannot be read, so it is not verified.
  UniqueHandle lock(::CreateFileW(ToWide(copy).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  0, nullptr));
  ASSERT_TRUE(lock.Valid());
  EXPECT_EQ(shell.VerifiedSigner(copy), "");

  // Nothing to verify: a text file, no file, a folder, a name with a NUL.
  ASSERT_TRUE(test::RawWriteFile(dir.WidePath() + L"notes.txt", "text"));
  EXPECT_EQ(shell.VerifiedSigner(dir.Path() + "notes.txt"), "");
  EXPECT_EQ(shell.VerifiedSigner(dir.Path() + "missing.exe"), "");
  EXPECT_EQ(shell.VerifiedSigner(dir.Path()), "");
  EXPECT_EQ(shell.VerifiedSigner(std::string("C:\\a.exe\0b", 10)), "");
}

LONG RawWinVerifyTrust(const std::string& path) {
  const std::wstring wide = ToWide(path);
  WINTRUST_FILE_INFO file{};
  file.cbStruct = sizeof file;
  file.pcwszFilePath = wide.c_str();
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwProvFlags = WTD_REVOCATION_CHECK_NONE | WTD_CACHE_ONLY_URL_RETRIEVAL;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  return ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
}

// Where Wine 8 differs from Windows. Its WinVerifyTrust answers ERROR_SUCCESS
// for a signature whose chain ends in a root no store trusts, and for a
// certificate that has expired; Windows refuses both. VerifiedSignerOf reads
// the chain's own status as well, so it refuses them on both (test above).
TEST(VerifiedSignerWineDifference, WinVerifyTrustAcceptsChainsThatWindowsRefuses) {
  ASSERT_TRUE(test::TrustedTestRoot::Added());
  const LONG otherCa = RawWinVerifyTrust(SignedFixture("other-ca.exe"));
  const LONG expired = RawWinVerifyTrust(SignedFixture("expired.exe"));
  if (test::RunningOnWine()) {
    EXPECT_EQ(otherCa, ERROR_SUCCESS);
    EXPECT_EQ(expired, ERROR_SUCCESS);
  } else {
    EXPECT_EQ(otherCa, CERT_E_UNTRUSTEDROOT);
    EXPECT_EQ(expired, CERT_E_EXPIRED);
  }
  // Both check the image hash: a byte changed after signing is refused.
  EXPECT_EQ(RawWinVerifyTrust(SignedFixture("tampered.exe")), TRUST_E_BAD_DIGEST);
}

// Wine's prefix has an empty system catalog database and its own files carry no
// signature, so no system file verifies there; Windows verifies its own files
// through the catalogs.
TEST(VerifiedSignerWineDifference, SystemFilesVerifyOnlyOnWindows) {
  wchar_t system[MAX_PATH] = {};
  ASSERT_GT(::GetSystemDirectoryW(system, MAX_PATH), 0u);
  const std::string kernel = FromWide(system) + "\\kernel32.dll";
  Win32Shell shell;
  if (!test::RunningOnWine()) {
    EXPECT_NE(shell.VerifiedSigner(kernel), "");
    return;
  }
  EXPECT_EQ(shell.VerifiedSigner(kernel), "");
  EXPECT_EQ(RawWinVerifyTrust(kernel), TRUST_E_NOSIGNATURE);
  WIN32_FIND_DATAW found{};
  const std::wstring catalogs =
      std::wstring(system) + L"\\catroot\\{F750E6C3-38EE-11D1-85E5-00C04FC295EE}\\*.cat";
  UniqueFindHandle find(::FindFirstFileW(catalogs.c_str(), &found));
  EXPECT_FALSE(find.Valid()) << FromWide(found.cFileName);
}

// Wine 8 exports CryptCATAdminAcquireContext2 but not
// CryptCATAdminCalcHashFromFileHandle2, so only the SHA-1 catalog lookup runs
// there, as on Windows 7; importing the pair would keep the library and the
// programs from loading at all. Windows 8 and later have both.
TEST(VerifiedSignerWineDifference, Sha256CatalogHashingIsMissing) {
  const HMODULE wintrust = ::GetModuleHandleW(L"wintrust.dll");
  ASSERT_NE(wintrust, nullptr);
  const bool hash2 = ::GetProcAddress(wintrust, "CryptCATAdminCalcHashFromFileHandle2") != nullptr;
  if (test::RunningOnWine()) {
    EXPECT_FALSE(hash2);
  } else if (::IsWindows8OrGreater()) {
    EXPECT_TRUE(hash2);
  }
  // Unsigned, so looked up in the catalogs: no catalog lists it, on either.
  EXPECT_EQ(Win32Shell().VerifiedSigner(SignedFixture("unsigned.exe")), "");
}

}  // namespace
}  // namespace korvane
