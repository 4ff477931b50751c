// The programs tests/fixtures/signing/make_signed.sh signs at build time, and
// its test CA as a trusted root of the test's prefix. Windows only.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <wincrypt.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace korvane::test {

// "trusted.exe", "other-ca.exe", "expired.exe", "tampered.exe", "unsigned.exe".
inline std::string SignedFixture(const std::string& name) {
  std::string path = std::string(KORVANE_SIGNED_FIXTURES) + "\\" + name;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// The company the fixtures' publisher certificate names, and the one the
// unsigned fixture's version resource claims.
inline constexpr char kTestPublisherName[] = "Korvane Test Publisher";
inline constexpr char kTestPublisherOrganization[] = "Korvane Test Publisher Ltd";

// Wine's own exports tell it from Windows.
inline bool RunningOnWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The test CA in the machine's root store for the whole test program. Wine's
// chain engine reads the root store once, at the first chain a process builds,
// and only a closed store writes: the root goes in before the first test
// (register it with ::testing::AddGlobalTestEnvironment) and out after the last.
class TrustedTestRoot : public ::testing::Environment {
 public:
  void SetUp() override {
    std::ifstream file(SignedFixture("test-root.der"), std::ios::binary);
    der_.assign(std::istreambuf_iterator<char>(file), {});
    HCERTSTORE store = OpenRoot();
    if (!store || der_.empty()) return;
    added_ = ::CertAddEncodedCertificateToStore(
        store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der_.data()),
        static_cast<DWORD>(der_.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    ::CertCloseStore(store, 0);
  }
  void TearDown() override {
    if (!added_) return;
    HCERTSTORE store = OpenRoot();
    if (!store) return;
    PCCERT_CONTEXT wanted = ::CertCreateCertificateContext(
        X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der_.data()),
        static_cast<DWORD>(der_.size()));
    if (wanted) {
      if (PCCERT_CONTEXT found = ::CertFindCertificateInStore(
              store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, wanted, nullptr))
        ::CertDeleteCertificateFromStore(found);  // frees `found`
      ::CertFreeCertificateContext(wanted);
    }
    ::CertCloseStore(store, 0);
    added_ = false;
  }

  static bool Added() { return added_; }

 private:
  static HCERTSTORE OpenRoot() {
    return ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE,
                           L"Root");
  }
  std::vector<char> der_;
  static inline bool added_ = false;
};

}  // namespace korvane::test
