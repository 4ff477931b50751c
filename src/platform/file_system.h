// Port: the file system. Paths are Windows paths ("C:\dir\file") on every adapter.
// Method names avoid the platform's A/W macros (CopyFile, DeleteFile, ...).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace korvane {

namespace fileattr {
inline constexpr std::uint32_t ReadOnly = 0x1;
inline constexpr std::uint32_t Hidden = 0x2;
inline constexpr std::uint32_t System = 0x4;
inline constexpr std::uint32_t Directory = 0x10;
inline constexpr std::uint32_t Archive = 0x20;
inline constexpr std::uint32_t Normal = 0x80;
inline constexpr std::uint32_t ReparsePoint = 0x400;
}  // namespace fileattr

struct FindEntry {
  std::string name;  // bare name, "." and ".." included as the platform gives them
  std::uint32_t attributes = 0;
  std::uint64_t size = 0;
};

// A running find-first/find-next search; closed when destroyed.
class FileSearch {
 public:
  virtual ~FileSearch() = default;
  virtual bool Next(FindEntry& entry) = 0;
  // After Next returned false: whether that was the end of the listing rather
  // than an error (a listing cut short by an error is not the whole folder).
  virtual bool ListedToEnd() const { return true; }
};

// A file being written piece by piece. Destroying it closes the file; one that
// was not finished is left as far as it got, for the caller to remove.
class FileWriter {
 public:
  virtual ~FileWriter() = default;
  virtual bool Write(std::string_view bytes) = 0;
  // Flushes and closes; true when every byte written is on the disk.
  virtual bool Finish() = 0;
};

// What a path names. Unknown when the platform could not tell (access refused,
// a device that is not ready, a share, a name it cannot take): such a path must
// never be taken as missing.
enum class PathKind { Missing, File, Directory, Unknown };

// The kind of drive a path lies on, as the platform reports it.
enum class DriveKind { Unknown, Absent, Removable, Fixed, Remote, CdRom, RamDisk };

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Starts a search for `pattern` (a folder plus a mask such as "*.*" or "*.lnk").
  // Fills `first` and returns the search, or null when nothing matches or the
  // folder is missing.
  virtual std::unique_ptr<FileSearch> FindFirst(std::string_view pattern, FindEntry& first) = 0;

  virtual bool FileExists(std::string_view path) = 0;       // a file, not a folder
  virtual bool DirectoryExists(std::string_view path) = 0;  // a folder
  virtual PathKind Probe(std::string_view path) {
    if (FileExists(path)) return PathKind::File;
    return DirectoryExists(path) ? PathKind::Directory : PathKind::Missing;
  }
  virtual bool Copy(std::string_view from, std::string_view to, bool replace) = 0;
  virtual bool RemoveFile(std::string_view path) = 0;
  // Whether this user has the right to remove the file (it may still be in use).
  virtual bool MayRemove(std::string_view path) { return FileExists(path); }
  // Creates the folder and every missing parent; true when it exists afterwards.
  virtual bool CreateDirectories(std::string_view path) = 0;
  virtual bool RemoveEmptyDirectory(std::string_view path) = 0;  // an empty folder
  virtual bool ReadAll(std::string_view path, std::string& bytes) = 0;
  // Writes to a temporary file beside `path`, flushes it and renames it over
  // `path`, so a reader sees the old file or the whole new one.
  virtual bool WriteAtomic(std::string_view path, std::string_view bytes) = 0;
  // Creates the file (emptying one of that name) for writing, shared with
  // nobody while it is open; null when it cannot.
  virtual std::unique_ptr<FileWriter> CreateFileWriter(std::string_view /*path*/) { return nullptr; }
  // Renames the file `from` to `to` on the same volume, replacing a file `to`.
  virtual bool MoveReplace(std::string_view /*from*/, std::string_view /*to*/) { return false; }
  // The drive a path beginning "X:" lies on; Unknown for any other path.
  virtual DriveKind DriveOf(std::string_view /*path*/) { return DriveKind::Unknown; }
  // Whether `path` or a folder above it (below the drive's root) is a junction,
  // a symbolic link or another reparse point, or could not be checked (missing,
  // refused, not a "X:\" path, a ".." part): false only when every part was
  // found plain.
  virtual bool ThroughReparsePoint(std::string_view /*path*/) { return true; }
};

}  // namespace korvane
