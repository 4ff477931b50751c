#include "platform/win32/authenticode.h"

#include <windows.h>
#include <softpub.h>

#include <cstddef>
#include <vector>

#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace korvane {
namespace {

// No system catalog lists a bigger file; hashing one only to look would read
// gigabytes for nothing.
constexpr LONGLONG kCatalogFileLimit = 64LL << 20;

// WINTRUST_CATALOG_INFO as Windows 8 extended it: the catalog context that
// made the hash follows, so a SHA-256 member is checked with its own
// algorithm. The headers of this build (Windows 7) stop before it; cbStruct
// tells wintrust it is there.
template <typename T>
concept CarriesCatalogAdmin = requires(T info) { info.hCatAdmin; };
static_assert(!CarriesCatalogAdmin<WINTRUST_CATALOG_INFO>,
              "the headers carry hCatAdmin now: set it there");
struct CatalogMember {
  WINTRUST_CATALOG_INFO info;
  HCATADMIN catAdmin;
};
static_assert(offsetof(CatalogMember, catAdmin) == sizeof(WINTRUST_CATALOG_INFO));

// The SHA-256 catalog functions came with Windows 8. Importing them would
// keep the program from loading on Windows 7, which has the SHA-1 ones only,
// and on Wine 8, which lacks CryptCATAdminCalcHashFromFileHandle2.
struct CatalogFunctions {
  decltype(&::CryptCATAdminAcquireContext2) acquire = nullptr;
  decltype(&::CryptCATAdminCalcHashFromFileHandle2) hash = nullptr;
};

template <typename Fn>
Fn Export(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

const CatalogFunctions& Catalog2() {
  static const CatalogFunctions functions = [] {
    CatalogFunctions found;
    // Loaded already: this file imports WinVerifyTrust from it.
    if (HMODULE wintrust = ::GetModuleHandleW(L"wintrust.dll")) {
      found.acquire = Export<decltype(found.acquire)>(wintrust, "CryptCATAdminAcquireContext2");
      found.hash = Export<decltype(found.hash)>(wintrust, "CryptCATAdminCalcHashFromFileHandle2");
    }
    if (!found.acquire || !found.hash) found = {};
    return found;
  }();
  return functions;
}

std::string NameAttribute(PCCERT_CONTEXT cert, const char* oid) {
  void* type = const_cast<char*>(oid);
  const DWORD length = ::CertGetNameStringW(cert, CERT_NAME_ATTR_TYPE, 0, type, nullptr, 0);
  if (length <= 1) return {};
  std::wstring name(length, L'\0');
  const DWORD written =
      ::CertGetNameStringW(cert, CERT_NAME_ATTR_TYPE, 0, type, name.data(), length);
  name.resize(written > 0 ? written - 1 : 0);
  return FromWide(name);
}

// Wine's WinVerifyTrust says yes whatever the chain it built: one that reaches
// no root, an untrusted root, an expired certificate. The chain's own status
// tells; Windows never succeeds with one of these set, so asking costs nothing.
constexpr DWORD kUntrustedChain = CERT_TRUST_IS_PARTIAL_CHAIN | CERT_TRUST_IS_UNTRUSTED_ROOT |
                                  CERT_TRUST_IS_NOT_TIME_VALID |
                                  CERT_TRUST_IS_NOT_SIGNATURE_VALID | CERT_TRUST_IS_REVOKED |
                                  CERT_TRUST_IS_CYCLIC;

// The certificate that made the first signature, from a verified state.
std::optional<SignerName> SignerFromState(HANDLE state) {
  CRYPT_PROVIDER_DATA* provider = ::WTHelperProvDataFromStateData(state);
  CRYPT_PROVIDER_SGNR* signer =
      provider ? ::WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
  if (!signer || signer->csCertChain == 0 || !signer->pasCertChain ||
      !signer->pasCertChain[0].pCert || !signer->pChainContext ||
      (signer->pChainContext->TrustStatus.dwErrorStatus & kUntrustedChain) != 0)
    return std::nullopt;
  const PCCERT_CONTEXT cert = signer->pasCertChain[0].pCert;
  return SignerName{NameAttribute(cert, szOID_COMMON_NAME),
                    NameAttribute(cert, szOID_ORGANIZATION_NAME)};
}

struct TrustResult {
  LONG status = 0;
  std::optional<SignerName> signer;
};

// One WinVerifyTrust of the subject `data` names: the whole chain to a trusted
// root, no revocation check on line, no window. Its state is always closed.
TrustResult VerifyTrust(WINTRUST_DATA& data) {
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const HWND noWindow = static_cast<HWND>(INVALID_HANDLE_VALUE);
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwProvFlags = WTD_REVOCATION_CHECK_NONE | WTD_CACHE_ONLY_URL_RETRIEVAL;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  struct Closer {
    WINTRUST_DATA& data;
    GUID& action;
    HWND window;
    ~Closer() {
      data.dwStateAction = WTD_STATEACTION_CLOSE;
      ::WinVerifyTrust(window, &action, &data);
    }
  } closer{data, action, noWindow};
  TrustResult result;
  result.status = ::WinVerifyTrust(noWindow, &action, &data);
  if (result.status == ERROR_SUCCESS) result.signer = SignerFromState(data.hWVTStateData);
  return result;
}

// No signature of its own: a system catalog may still vouch for the file.
bool CarriesNoSignature(LONG status) {
  const HRESULT result = static_cast<HRESULT>(status);
  return result == TRUST_E_NOSIGNATURE || result == TRUST_E_SUBJECT_FORM_UNKNOWN ||
         result == TRUST_E_PROVIDER_UNKNOWN;
}

// A context over the system catalogs hashing with `algorithm` (null: SHA-1).
bool AcquireCatalogAdmin(const wchar_t* algorithm, UniqueCatalogAdmin& admin) {
  GUID subsystem = DRIVER_ACTION_VERIFY;
  if (const CatalogFunctions& functions = Catalog2(); functions.acquire)
    return functions.acquire(admin.Put(), &subsystem, algorithm, nullptr, 0) && admin;
  return algorithm == nullptr && ::CryptCATAdminAcquireContext(admin.Put(), &subsystem, 0) && admin;
}

bool CatalogHash(HCATADMIN admin, HANDLE file, std::vector<BYTE>& hash) {
  LARGE_INTEGER start{};
  if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return false;
  hash.assign(64, 0);
  DWORD size = static_cast<DWORD>(hash.size());
  const CatalogFunctions& functions = Catalog2();
  const BOOL hashed = functions.hash
                          ? functions.hash(admin, file, &size, hash.data(), 0)
                          : ::CryptCATAdminCalcHashFromFileHandle(file, &size, hash.data(), 0);
  if (!hashed || size == 0 || size > hash.size()) return false;
  hash.resize(size);
  return true;
}

std::wstring UpperHex(const std::vector<BYTE>& bytes) {
  static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
  std::wstring hex;
  for (BYTE byte : bytes) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 15];
  }
  return hex;
}

// The first catalog that lists the hash, verified for this member.
std::optional<SignerName> CatalogMemberSigner(HCATADMIN admin, const std::wstring& path,
                                              HANDLE file, std::vector<BYTE>& hash) {
  HCATINFO catalog = ::CryptCATAdminEnumCatalogFromHash(
      admin, hash.data(), static_cast<DWORD>(hash.size()), 0, nullptr);
  if (!catalog) return std::nullopt;
  struct Release {
    HCATADMIN admin;
    HCATINFO catalog;
    ~Release() { ::CryptCATAdminReleaseCatalogContext(admin, catalog, 0); }
  } release{admin, catalog};
  CATALOG_INFO info{};
  info.cbStruct = sizeof info;
  if (!::CryptCATCatalogInfoFromContext(catalog, &info, 0)) return std::nullopt;
  const std::wstring tag = UpperHex(hash);
  CatalogMember member{};
  member.info.cbStruct = sizeof member;
  member.info.pcwszCatalogFilePath = info.wszCatalogFile;
  member.info.pcwszMemberTag = tag.c_str();
  member.info.pcwszMemberFilePath = path.c_str();
  member.info.hMemberFile = file;
  member.info.pbCalculatedFileHash = hash.data();
  member.info.cbCalculatedFileHash = static_cast<DWORD>(hash.size());
  member.catAdmin = admin;
  WINTRUST_DATA data{};
  data.dwUnionChoice = WTD_CHOICE_CATALOG;
  data.pCatalog = &member.info;
  return VerifyTrust(data).signer;
}

std::optional<SignerName> CatalogSigner(const std::wstring& path, HANDLE file) {
  // SHA-256 catalogs first; older systems list SHA-1 hashes only.
  for (const wchar_t* algorithm : {BCRYPT_SHA256_ALGORITHM, static_cast<const wchar_t*>(nullptr)}) {
    UniqueCatalogAdmin admin;
    std::vector<BYTE> hash;
    if (!AcquireCatalogAdmin(algorithm, admin) || !CatalogHash(admin.Get(), file, hash)) continue;
    if (std::optional<SignerName> signer = CatalogMemberSigner(admin.Get(), path, file, hash))
      return signer;
  }
  return std::nullopt;
}

}  // namespace

std::optional<SignerName> VerifiedSignerOf(const std::wstring& path) noexcept {
  try {
    if (path.empty() || path.find(L'\0') != std::wstring::npos) return std::nullopt;
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::nullopt;
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof fileInfo;
    fileInfo.pcwszFilePath = path.c_str();
    fileInfo.hFile = file.Get();
    WINTRUST_DATA data{};
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    TrustResult own = VerifyTrust(data);
    if (own.status == ERROR_SUCCESS || !CarriesNoSignature(own.status)) return own.signer;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.Get(), &size) || size.QuadPart > kCatalogFileLimit)
      return std::nullopt;
    return CatalogSigner(path, file.Get());
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace korvane
