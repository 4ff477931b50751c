#include "platform/win32/win32_file_system.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <new>
#include <string>
#include <utility>

#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace korvane {
namespace {

constexpr std::uint64_t kReadLimit = 256ull << 20;  // whole-file reads are for small files
constexpr DWORD kIoChunk = 1u << 20;

FindEntry ToEntry(const WIN32_FIND_DATAW& data) {
  FindEntry entry;
  entry.name = FromWide(data.cFileName);
  entry.attributes = data.dwFileAttributes;
  entry.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return entry;
}

class Win32FileSearch final : public FileSearch {
 public:
  explicit Win32FileSearch(UniqueFindHandle handle) : handle_(std::move(handle)) {}

  bool Next(FindEntry& entry) override {
    WIN32_FIND_DATAW data;
    if (!::FindNextFileW(handle_.Get(), &data)) {
      ended_ = ::GetLastError() == ERROR_NO_MORE_FILES;
      return false;
    }
    entry = ToEntry(data);
    return true;
  }
  bool ListedToEnd() const override { return ended_; }

 private:
  UniqueFindHandle handle_;
  bool ended_ = false;
};

DWORD Attributes(std::string_view path) {
  std::wstring widePath;
  if (!ToWideArg(path, widePath)) return INVALID_FILE_ATTRIBUTES;
  return ::GetFileAttributesW(widePath.c_str());
}

bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// "server\share\" (or up to the end): the part of a UNC path no one can create.
std::size_t ShareLength(std::wstring_view rest) {
  const std::size_t server = rest.find(L'\\');
  if (server == std::wstring_view::npos) return rest.size();
  const std::size_t share = rest.find(L'\\', server + 1);
  return share == std::wstring_view::npos ? rest.size() : share + 1;
}

// Length of the leading part of `path` that names a root rather than a folder:
// "C:\", "C:", "\", "\\server\share\", "\\?\C:\", "\\?\UNC\server\share\".
std::size_t RootLength(std::wstring_view path) {
  if (path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\")) {
    const std::wstring_view rest = path.substr(4);
    if (rest.size() >= 4 && ::_wcsnicmp(rest.data(), L"UNC\\", 4) == 0) {
      return 8 + ShareLength(rest.substr(4));
    }
    // "C:\" or a volume name such as "Volume{...}\": up to the first separator.
    const std::size_t next = rest.find(L'\\');
    return next == std::wstring_view::npos ? path.size() : 4 + next + 1;
  }
  if (path.starts_with(L"\\\\")) return 2 + ShareLength(path.substr(2));
  if (path.size() >= 2 && path[1] == L':') return path.size() >= 3 && path[2] == L'\\' ? 3 : 2;
  if (path.starts_with(L"\\")) return 1;
  return 0;
}

bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), kIoChunk));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace

std::unique_ptr<FileSearch> Win32FileSystem::FindFirst(std::string_view pattern, FindEntry& first) {
  std::wstring widePattern;
  if (pattern.empty() || !ToWideArg(pattern, widePattern)) return nullptr;
  WIN32_FIND_DATAW data;
  // Basic info skips the 8.3 names nobody here reads; large fetch lets Windows
  // fill bigger batches per kernel call on long folder walks.
  UniqueFindHandle handle(::FindFirstFileExW(widePattern.c_str(), FindExInfoBasic, &data,
                                             FindExSearchNameMatch, nullptr,
                                             FIND_FIRST_EX_LARGE_FETCH));
  if (!handle) return nullptr;
  first = ToEntry(data);
  return std::make_unique<Win32FileSearch>(std::move(handle));
}

bool Win32FileSystem::FileExists(std::string_view path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

PathKind Win32FileSystem::Probe(std::string_view path) {
  std::wstring widePath;
  if (!ToWideArg(path, widePath)) return PathKind::Unknown;
  const DWORD attributes = ::GetFileAttributesW(widePath.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES)
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Directory : PathKind::File;
  switch (::GetLastError()) {
    // The answers that really mean "not there".
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return PathKind::Missing;
    default:
      // Access refused, not ready, network trouble, and a name the file system
      // cannot take (invalid characters, a file where a folder should be): a
      // text that names no file tells nothing of what is gone.
      return PathKind::Unknown;
  }
}

bool Win32FileSystem::DirectoryExists(std::string_view path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool Win32FileSystem::Copy(std::string_view from, std::string_view to, bool replace) {
  std::wstring wideFrom;
  std::wstring wideTo;
  if (!ToWideArg(from, wideFrom) || !ToWideArg(to, wideTo)) return false;
  return ::CopyFileW(wideFrom.c_str(), wideTo.c_str(), replace ? FALSE : TRUE) != FALSE;
}

bool Win32FileSystem::RemoveFile(std::string_view path) {
  std::wstring widePath;
  if (!ToWideArg(path, widePath)) return false;
  return ::DeleteFileW(widePath.c_str()) != FALSE;
}

bool Win32FileSystem::MayRemove(std::string_view path) {
  std::wstring widePath;
  if (!ToWideArg(path, widePath)) return false;
  // Asking for the right to delete tells it without deleting anything.
  UniqueHandle file(::CreateFileW(widePath.c_str(), DELETE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  return static_cast<bool>(file);
}

bool Win32FileSystem::CreateDirectories(std::string_view path) {
  std::wstring widePath;
  if (path.empty() || !ToWideArg(path, widePath)) return false;
  // "\\?\" paths are taken literally; everywhere else "/" separates too.
  if (!widePath.starts_with(L"\\\\?\\")) {
    std::replace(widePath.begin(), widePath.end(), L'/', L'\\');
  }
  if (IsDirectory(widePath)) return true;

  // Create each folder below the root in turn. A failure on the way (an existing
  // folder, or one we may not create but that exists) is judged by the end result.
  std::size_t start = RootLength(widePath);
  while (start < widePath.size()) {
    std::size_t end = widePath.find(L'\\', start);
    if (end == std::wstring::npos) end = widePath.size();
    if (end > start) {
      const std::wstring prefix = widePath.substr(0, end);
      ::CreateDirectoryW(prefix.c_str(), nullptr);
    }
    start = end + 1;
  }
  return IsDirectory(widePath);
}

bool Win32FileSystem::RemoveEmptyDirectory(std::string_view path) {
  std::wstring widePath;
  if (!ToWideArg(path, widePath)) return false;
  return ::RemoveDirectoryW(widePath.c_str()) != FALSE;
}

bool Win32FileSystem::ReadAll(std::string_view path, std::string& bytes) {
  std::wstring widePath;
  if (!ToWideArg(path, widePath)) return false;
  // Share everything: the files we read (settings, lists, logs) may be open in
  // another program, and reading must not block it from renaming or deleting.
  UniqueHandle file(::CreateFileW(widePath.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return false;
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0 ||
      static_cast<std::uint64_t>(size.QuadPart) > kReadLimit) {
    return false;
  }
  // The size is a hint: the file may grow or shrink while we read it. One spare
  // byte lets the end-of-file read happen without growing the buffer.
  std::string data;
  try {
    data.resize(static_cast<std::size_t>(size.QuadPart) + 1);
    std::size_t used = 0;
    for (;;) {
      if (used == data.size()) {
        if (used > kReadLimit) return false;
        data.resize(std::min<std::size_t>(used * 2 + 4096, kReadLimit + 1));
      }
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - used, kIoChunk));
      DWORD got = 0;
      if (!::ReadFile(file.Get(), data.data() + used, chunk, &got, nullptr)) return false;
      if (got == 0) break;
      used += got;
    }
    data.resize(used);
  } catch (const std::bad_alloc&) {
    return false;
  }
  bytes.swap(data);
  return true;
}

bool Win32FileSystem::WriteAtomic(std::string_view path, std::string_view bytes) {
  std::wstring widePath;
  if (path.empty() || !ToWideArg(path, widePath)) return false;
  const std::wstring temp = widePath + L".~tmp" + std::to_wstring(::GetCurrentProcessId());
  {
    // No sharing: a second writer in this process fails here instead of mixing in.
    UniqueHandle file(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    if (!WriteAll(file.Get(), bytes) || !::FlushFileBuffers(file.Get())) {
      file.Reset();
      ::DeleteFileW(temp.c_str());
      return false;
    }
  }
  if (!::MoveFileExW(temp.c_str(), widePath.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ::DeleteFileW(temp.c_str());
    return false;
  }
  return true;
}

namespace {

class Win32FileWriter final : public FileWriter {
 public:
  explicit Win32FileWriter(UniqueHandle file) : file_(std::move(file)) {}
  bool Write(std::string_view bytes) override { return file_ && WriteAll(file_.Get(), bytes); }
  bool Finish() override {
    const bool flushed = file_ && ::FlushFileBuffers(file_.Get());
    const bool closed = file_ && ::CloseHandle(file_.Release());
    return flushed && closed;
  }

 private:
  UniqueHandle file_;
};

}  // namespace

std::unique_ptr<FileWriter> Win32FileSystem::CreateFileWriter(std::string_view path) {
  std::wstring widePath;
  if (path.empty() || !ToWideArg(path, widePath)) return nullptr;
  UniqueHandle file(::CreateFileW(widePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return nullptr;
  return std::make_unique<Win32FileWriter>(std::move(file));
}

bool Win32FileSystem::MoveReplace(std::string_view from, std::string_view to) {
  std::wstring wideFrom, wideTo;
  if (from.empty() || to.empty() || !ToWideArg(from, wideFrom) || !ToWideArg(to, wideTo))
    return false;
  return ::MoveFileExW(wideFrom.c_str(), wideTo.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

namespace {

bool DriveLetter(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

}  // namespace

DriveKind Win32FileSystem::DriveOf(std::string_view path) {
  if (!DriveLetter(path)) return DriveKind::Unknown;
  const wchar_t root[] = {static_cast<wchar_t>(path[0]), L':', L'\\', 0};
  switch (::GetDriveTypeW(root)) {
    case DRIVE_NO_ROOT_DIR:
      return DriveKind::Absent;
    case DRIVE_REMOVABLE:
      return DriveKind::Removable;
    case DRIVE_FIXED:
      return DriveKind::Fixed;
    case DRIVE_REMOTE:
      return DriveKind::Remote;
    case DRIVE_CDROM:
      return DriveKind::CdRom;
    case DRIVE_RAMDISK:
      return DriveKind::RamDisk;
    default:
      return DriveKind::Unknown;
  }
}

bool Win32FileSystem::ThroughReparsePoint(std::string_view path) {
  std::wstring widePath;
  if (!DriveLetter(path) || path.size() < 3 || !ToWideArg(path, widePath)) return true;
  std::replace(widePath.begin(), widePath.end(), L'/', L'\\');
  if (widePath[2] != L'\\') return true;
  // Each folder from the drive's root down, and the path itself.
  for (std::size_t start = 3; start < widePath.size();) {
    std::size_t end = widePath.find(L'\\', start);
    if (end == std::wstring::npos) end = widePath.size();
    const std::wstring_view part = std::wstring_view(widePath).substr(start, end - start);
    if (part == L"..") return true;
    if (!part.empty() && part != L".") {
      const DWORD attributes = ::GetFileAttributesW(widePath.substr(0, end).c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return true;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace korvane
