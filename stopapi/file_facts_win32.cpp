#include "stopapi/file_facts_win32.h"

#include <bcrypt.h>

#include <algorithm>
#include <climits>

#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace korvane::stopapi {
namespace {

constexpr DWORD kChunk = 1 << 20;

bool Succeeded(NTSTATUS status) { return status >= 0; }

// Calls `fill(buffer, size)` with a growing buffer until the answer fits.
template <typename Fill>
std::wstring GrowingCall(Fill fill) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 8; ++attempt) {
    const DWORD length = fill(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(static_cast<std::size_t>(length) + 1);
  }
  return {};
}

}  // namespace

Sha256::~Sha256() {
  if (algorithm_) ::BCryptCloseAlgorithmProvider(static_cast<BCRYPT_ALG_HANDLE>(algorithm_), 0);
}

bool Sha256::Open() {
  if (algorithm_) return true;
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (!Succeeded(::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
    return false;
  DWORD objectLength = 0;
  ULONG written = 0;
  if (!Succeeded(::BCryptGetProperty(algorithm, BCRYPT_OBJECT_LENGTH,
                                     reinterpret_cast<PUCHAR>(&objectLength), sizeof objectLength,
                                     &written, 0))) {
    ::BCryptCloseAlgorithmProvider(algorithm, 0);
    return false;
  }
  object_.assign(objectLength, 0);
  buffer_.assign(kChunk, 0);
  algorithm_ = algorithm;
  return true;
}

std::optional<Digest> Sha256::HashFile(HANDLE file) {
  if (!Open()) return std::nullopt;
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (!Succeeded(::BCryptCreateHash(static_cast<BCRYPT_ALG_HANDLE>(algorithm_), &hash,
                                    object_.data(), static_cast<ULONG>(object_.size()), nullptr, 0,
                                    0)))
    return std::nullopt;
  bool ok = true;
  for (;;) {
    DWORD read = 0;
    if (!::ReadFile(file, buffer_.data(), kChunk, &read, nullptr)) {
      ok = false;
      break;
    }
    if (read == 0) break;
    if (!Succeeded(::BCryptHashData(hash, buffer_.data(), read, 0))) {
      ok = false;
      break;
    }
  }
  Digest digest{};
  if (ok) ok = Succeeded(::BCryptFinishHash(hash, digest.data(), digest.size(), 0));
  ::BCryptDestroyHash(hash);
  if (!ok) return std::nullopt;
  return digest;
}

std::string FoldInvariant(std::string_view text) {
  std::wstring wide = ToWide(text);
  if (wide.empty() || wide.size() > static_cast<std::size_t>(INT_MAX)) return FoldAscii(text);
  const int length = static_cast<int>(wide.size());
  const int needed = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), length,
                                     nullptr, 0, nullptr, nullptr, 0);
  if (needed <= 0) return FoldAscii(text);
  std::wstring upper(static_cast<std::size_t>(needed), L'\0');
  if (::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), length, upper.data(),
                      needed, nullptr, nullptr, 0) != needed)
    return FoldAscii(text);
  return FromWide(upper);
}

std::wstring FullPathOf(const std::wstring& path) {
  std::wstring full = GrowingCall([&](wchar_t* buffer, DWORD size) {
    return ::GetFullPathNameW(path.c_str(), size, buffer, nullptr);
  });
  return full.empty() ? path : full;
}

std::wstring LongPathOf(const std::wstring& path) {
  const std::wstring full = FullPathOf(path);
  std::wstring longForm = GrowingCall(
      [&](wchar_t* buffer, DWORD size) { return ::GetLongPathNameW(full.c_str(), buffer, size); });
  return longForm.empty() ? full : longForm;
}

std::wstring LibraryFolder() {
  HMODULE self = nullptr;
  if (!::GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&LibraryFolder), &self))
    return {};
  std::wstring path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 8; ++attempt) {
    const DWORD length = ::GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // A full buffer means the name was cut.
    if (length < path.size()) {
      path.resize(length);
      const std::size_t slash = path.find_last_of(L"\\/");
      return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
    }
    path.resize(path.size() * 2);
  }
  return {};
}

std::string ResolveFolder(const std::string& variable) {
  std::wstring folder;
  if (variable == "WINDIR" || variable == "SYSTEMROOT") {
    folder = GrowingCall([](wchar_t* b, DWORD s) { return ::GetWindowsDirectoryW(b, s); });
  } else if (variable == "SYSTEM") {
    folder = GrowingCall([](wchar_t* b, DWORD s) { return ::GetSystemDirectoryW(b, s); });
  } else {
    std::wstring name;
    if (!ToWideArg(variable, name)) return {};
    folder = GrowingCall([&](wchar_t* b, DWORD s) {
      return ::GetEnvironmentVariableW(name.c_str(), b, s);
    });
    if (folder.empty() && (variable == "TEMP" || variable == "TMP"))
      folder = GrowingCall([](wchar_t* b, DWORD s) { return ::GetTempPathW(s, b); });
  }
  if (folder.empty()) return {};
  folder = LongPathOf(folder);
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return FromWide(folder);
}

bool ReadWholeFile(const std::wstring& path, std::string& text, std::size_t limit) {
  UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0 ||
      static_cast<unsigned long long>(size.QuadPart) > limit)
    return false;
  std::string content(static_cast<std::size_t>(size.QuadPart), '\0');
  std::size_t done = 0;
  while (done < content.size()) {
    DWORD read = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, kChunk));
    if (!::ReadFile(file.Get(), content.data() + done, want, &read, nullptr)) return false;
    if (read == 0) break;
    done += read;
  }
  content.resize(done);
  text = std::move(content);
  return true;
}

}  // namespace korvane::stopapi
