// The real file system through kernel32's W calls; UTF-8 at the boundary.
#pragma once

#include "platform/file_system.h"

namespace korvane {

class Win32FileSystem final : public FileSystem {
 public:
  std::unique_ptr<FileSearch> FindFirst(std::string_view pattern, FindEntry& first) override;
  bool FileExists(std::string_view path) override;
  bool DirectoryExists(std::string_view path) override;
  PathKind Probe(std::string_view path) override;
  bool Copy(std::string_view from, std::string_view to, bool replace) override;
  bool RemoveFile(std::string_view path) override;
  bool MayRemove(std::string_view path) override;
  bool CreateDirectories(std::string_view path) override;
  bool RemoveEmptyDirectory(std::string_view path) override;
  bool ReadAll(std::string_view path, std::string& bytes) override;
  bool WriteAtomic(std::string_view path, std::string_view bytes) override;
  std::unique_ptr<FileWriter> CreateFileWriter(std::string_view path) override;
  bool MoveReplace(std::string_view from, std::string_view to) override;
  DriveKind DriveOf(std::string_view path) override;
  bool ThroughReparsePoint(std::string_view path) override;
};

}  // namespace korvane
