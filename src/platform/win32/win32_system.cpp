#include "platform/win32/win32_system.h"

#include <windows.h>

#include <knownfolders.h>
#include <sddl.h>
#include <shlobj.h>

#include <climits>
#include <cstring>
#include <vector>

#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace korvane {
namespace {

// For the "fill this buffer of N units" calls that return the length written,
// or the size needed (with its NUL) when the buffer was too small, or 0 on failure.
template <typename Call>
std::string GrowingQuery(Call call) {
  std::wstring buffer(MAX_PATH + 1, L'\0');
  for (int attempt = 0; attempt < 8; ++attempt) {
    const UINT size = static_cast<UINT>(buffer.size());
    const UINT result = call(size, buffer.data());
    if (result == 0) return {};
    if (result < size) return FromWide(std::wstring_view(buffer.data(), result));
    buffer.resize(result);
  }
  return {};
}

}  // namespace

std::string Win32System::CurrentDirectory() {
  return GrowingQuery([](UINT size, wchar_t* buffer) {
    return static_cast<UINT>(::GetCurrentDirectoryW(size, buffer));
  });
}

std::string Win32System::WindowsDirectory() {
  return GrowingQuery(
      [](UINT size, wchar_t* buffer) { return ::GetWindowsDirectoryW(buffer, size); });
}

std::string Win32System::SystemDirectory() {
  return GrowingQuery(
      [](UINT size, wchar_t* buffer) { return ::GetSystemDirectoryW(buffer, size); });
}

std::string Win32System::ExpandEnvironment(std::string_view text) {
  std::wstring source;
  // A NUL would end the expansion early and drop the rest: keep the text as it is.
  if (text.empty() || !ToWideArg(text, source)) return std::string(text);
  std::wstring buffer(source.size() * 2 + MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 8; ++attempt) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD result = ::ExpandEnvironmentStringsW(source.c_str(), buffer.data(), size);
    if (result == 0) break;
    // The count includes the terminating NUL.
    if (result <= size) return FromWide(std::wstring_view(buffer.data(), result - 1));
    buffer.resize(result);
  }
  return std::string(text);
}

std::string Win32System::UpperLocale(std::string_view text) {
  std::wstring wide = ToWide(text);
  if (wide.empty() || wide.size() > static_cast<std::size_t>(INT_MAX)) return std::string(text);
  const int length = static_cast<int>(wide.size());
  // Upper-casing keeps the length, so one call in place of the size query.
  std::wstring upper(wide.size(), L'\0');
  int written = ::LCMapStringEx(LOCALE_NAME_USER_DEFAULT, LCMAP_UPPERCASE, wide.data(), length,
                                upper.data(), length, nullptr, nullptr, 0);
  if (written == 0 && ::GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    const int needed = ::LCMapStringEx(LOCALE_NAME_USER_DEFAULT, LCMAP_UPPERCASE, wide.data(),
                                       length, nullptr, 0, nullptr, nullptr, 0);
    if (needed > 0) {
      upper.resize(static_cast<std::size_t>(needed));
      written = ::LCMapStringEx(LOCALE_NAME_USER_DEFAULT, LCMAP_UPPERCASE, wide.data(), length,
                                upper.data(), needed, nullptr, nullptr, 0);
    }
  }
  if (written > 0) {
    upper.resize(static_cast<std::size_t>(written));
    return FromWide(upper);
  }
  // The user's locale could not be used: the system's own case table still
  // knows more than a-z.
  ::CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
  return FromWide(wide);
}

std::string Win32System::AnsiToUtf8(std::string_view bytes) { return FromAnsi(bytes); }

LibraryHandle Win32System::LoadModule(std::string_view path) {
  std::wstring widePath;
  if (path.empty() || !ToWideArg(path, widePath)) return nullptr;
  // A damaged library must fail the call, not stop the wizard behind a
  // system error box.
  DWORD oldMode = 0;
  const bool modeSet = ::SetThreadErrorMode(SEM_FAILCRITICALERRORS, &oldMode) != FALSE;
  // A full path loads that file (its own folder and System32 serve its
  // imports); a bare name only a library of the System folder, never one that
  // happens to lie in the current folder.
  const bool full = widePath.size() > 2 && ((widePath[1] == L':' && widePath[2] == L'\\') ||
                                            (widePath[0] == L'\\' && widePath[1] == L'\\'));
  HMODULE module =
      ::LoadLibraryExW(widePath.c_str(), nullptr,
                       full ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32
                            : LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (modeSet) ::SetThreadErrorMode(oldMode, nullptr);
  return module;
}

void* Win32System::ModuleProc(LibraryHandle library, const char* name) {
  if (library == nullptr || name == nullptr) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

void Win32System::UnloadModule(LibraryHandle library) {
  if (library != nullptr) ::FreeLibrary(static_cast<HMODULE>(library));
}

namespace {

// The W record is 276 bytes; the 148 of the old 8-bit record would make the
// W call fail.
bool QueryVersion(OSVERSIONINFOW& info) {
  info = {};
  info.dwOSVersionInfoSize = sizeof(info);
  return ::GetVersionExW(&info) != FALSE;
}

}  // namespace

bool Win32System::IsNtPlatform() {
  OSVERSIONINFOW info;
  // A 64-bit program only loads on the NT family, so a failed query is no reason to refuse.
  if (!QueryVersion(info)) return true;
  return info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

bool Win32System::QueryOsVersion(std::int32_t& major) {
  OSVERSIONINFOW info;
  if (!QueryVersion(info)) return false;
  major = static_cast<std::int32_t>(info.dwMajorVersion);
  return true;
}

std::string Win32System::ModuleFileName() {
  // The long-path limit is 32767 units; a full buffer means the name was cut.
  for (DWORD size = MAX_PATH + 1; size <= 65536; size *= 2) {
    std::wstring buffer(size, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), size);
    if (length == 0) return {};
    if (length < size) return FromWide(std::wstring_view(buffer.data(), length));
  }
  return {};
}

std::string Win32System::UserProfileDirectory() {
  PWSTR path = nullptr;
  std::string result;
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &path)) && path)
    result = FromWide(path);
  ::CoTaskMemFree(path);  // also when the call failed
  return result;
}

std::string Win32System::UserName() {
  wchar_t name[260] = {};
  DWORD size = 259;
  if (!::GetUserNameW(name, &size)) return {};
  return FromWide(name);
}

std::string Win32System::UserSid() {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
  UniqueHandle token(raw);
  DWORD size = 0;
  ::GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<unsigned char> buffer(size);
  if (!::GetTokenInformation(token.Get(), TokenUser, buffer.data(), size, &size)) return {};
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
    return {};
  std::string sid = FromWide(text);
  ::LocalFree(text);
  return sid;
}

bool Win32System::IsElevated() {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
  UniqueHandle token(raw);
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  return ::GetTokenInformation(token.Get(), TokenElevation, &elevation, sizeof(elevation), &size) &&
         elevation.TokenIsElevated != 0;
}

DateTime Win32System::LocalTime() {
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  return DateTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

bool Win32System::MutexExists(std::string_view name) {
  std::wstring wideName;
  if (name.empty() || !ToWideArg(name, wideName)) return false;
  UniqueHandle mutex(::OpenMutexW(MUTEX_ALL_ACCESS, FALSE, wideName.c_str()));
  // A copy run as administrator makes a mutex a standard user may not open.
  if (!mutex) return ::GetLastError() == ERROR_ACCESS_DENIED;
  // Kept open: while we hold it the name cannot vanish between this test and
  // the refusal that follows.
  mutexes_.push_back(std::move(mutex));
  return true;
}

MutexCreation Win32System::CreateNamedMutex(std::string_view name) {
  std::wstring wideName;
  if (name.empty() || !ToWideArg(name, wideName)) return MutexCreation::Failed;
  // An existing mutex of that name is opened instead, which holds the name just as well.
  UniqueHandle mutex(::CreateMutexW(nullptr, FALSE, wideName.c_str()));
  const DWORD error = ::GetLastError();
  if (!mutex)
    return error == ERROR_ACCESS_DENIED ? MutexCreation::AlreadyExists : MutexCreation::Failed;
  mutexes_.push_back(std::move(mutex));
  return error == ERROR_ALREADY_EXISTS ? MutexCreation::AlreadyExists : MutexCreation::Created;
}

bool Win32System::VerifyEcdsaP256(std::string_view point, std::string_view digest,
                                  std::string_view signature) {
  if (point.size() != 65 || point[0] != 0x04 || digest.size() != 32 || signature.size() != 64)
    return false;
  UniqueCryptAlgorithm algorithm;
  if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(algorithm.Put(), BCRYPT_ECDSA_P256_ALGORITHM,
                                                    nullptr, 0)))
    return false;
  // The key blob: its header, then X and Y.
  unsigned char blob[sizeof(BCRYPT_ECCKEY_BLOB) + 64];
  BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32};
  std::memcpy(blob, &header, sizeof header);
  std::memcpy(blob + sizeof header, point.data() + 1, 64);
  UniqueCryptKey key;
  if (!BCRYPT_SUCCESS(::BCryptImportKeyPair(algorithm.Get(), nullptr, BCRYPT_ECCPUBLIC_BLOB,
                                            key.Put(), blob, sizeof blob, 0)))
    return false;
  unsigned char hash[32], rs[64];
  std::memcpy(hash, digest.data(), sizeof hash);
  std::memcpy(rs, signature.data(), sizeof rs);
  return BCRYPT_SUCCESS(
      ::BCryptVerifySignature(key.Get(), nullptr, hash, sizeof hash, rs, sizeof rs, 0));
}

bool Win32System::QueryMemory(MemoryFigures& figures) {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof(status);
  if (!::GlobalMemoryStatusEx(&status)) return false;
  figures.total = status.ullTotalPhys;
  figures.available = status.ullAvailPhys;
  // The "page file" figures are the commit limit and what is left of it.
  figures.commitTotal = status.ullTotalPageFile;
  figures.commitAvailable = status.ullAvailPageFile;
  return true;
}

void* Win32System::ObtainMemoryBlock(std::size_t bytes) {
  void* block =
      ::VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE | PAGE_NOCACHE);
  // Touching every page is what makes the system find physical memory for it.
  if (block) std::memset(block, 0, bytes);
  return block;
}

void Win32System::ReleaseMemoryBlock(void* block) {
  if (block) ::VirtualFree(block, 0, MEM_RELEASE);
}

namespace {
HWND FindTopLevel(std::string_view title) {
  std::wstring wide;
  if (!ToWideArg(title, wide)) return nullptr;
  return ::FindWindowW(nullptr, wide.c_str());
}
}  // namespace

bool Win32System::TopLevelWindowExists(std::string_view title) { return FindTopLevel(title) != nullptr; }

bool Win32System::AskTopLevelWindowToClose(std::string_view title) {
  HWND window = FindTopLevel(title);
  return window && ::PostMessageW(window, WM_CLOSE, 0, 0);
}

bool Win32System::StartProgram(std::string_view path, std::string_view folder) {
  std::wstring widePath, wideFolder;
  if (!ToWideArg(path, widePath) || !ToWideArg(folder, wideFolder)) return false;
  std::wstring commandLine = L"\"" + widePath + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(widePath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        wideFolder.empty() ? nullptr : wideFolder.c_str(), &startup, &process))
    return false;
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return true;
}

void UseSafeLibrarySearch() {
  // Libraries the program or the system load for it by name come from the
  // System folder only: not the current folder, nor PATH.
  ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace korvane
