// A FileSystem that hands every call to another one: the base of wrappers that
// watch, time or restrict a few calls.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace korvane {

class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}

  std::unique_ptr<FileSearch> FindFirst(std::string_view pattern, FindEntry& first) override {
    return inner_.FindFirst(pattern, first);
  }
  bool FileExists(std::string_view path) override { return inner_.FileExists(path); }
  bool DirectoryExists(std::string_view path) override { return inner_.DirectoryExists(path); }
  PathKind Probe(std::string_view path) override { return inner_.Probe(path); }
  bool Copy(std::string_view from, std::string_view to, bool replace) override {
    return inner_.Copy(from, to, replace);
  }
  bool RemoveFile(std::string_view path) override { return inner_.RemoveFile(path); }
  bool MayRemove(std::string_view path) override { return inner_.MayRemove(path); }
  bool CreateDirectories(std::string_view path) override { return inner_.CreateDirectories(path); }
  bool RemoveEmptyDirectory(std::string_view path) override {
    return inner_.RemoveEmptyDirectory(path);
  }
  bool ReadAll(std::string_view path, std::string& bytes) override {
    return inner_.ReadAll(path, bytes);
  }
  bool WriteAtomic(std::string_view path, std::string_view bytes) override {
    return inner_.WriteAtomic(path, bytes);
  }
  std::unique_ptr<FileWriter> CreateFileWriter(std::string_view path) override {
    return inner_.CreateFileWriter(path);
  }
  bool MoveReplace(std::string_view from, std::string_view to) override {
    return inner_.MoveReplace(from, to);
  }
  DriveKind DriveOf(std::string_view path) override { return inner_.DriveOf(path); }
  bool ThroughReparsePoint(std::string_view path) override {
    return inner_.ThroughReparsePoint(path);
  }

 protected:
  FileSystem& inner_;
};

}  // namespace korvane
