// In-memory file system with Windows semantics: drive-letter paths,
// case-insensitive lookup that keeps the stored case, "." and ".." in every
// folder but a drive's root, entries listed in the order of their upper-cased
// names, attributes (reparse points included) and 64-bit sizes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace korvane {

class MemoryFileSystem final : public FileSystem {
 public:
  MemoryFileSystem();  // drive C: exists and is empty
  ~MemoryFileSystem() override;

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
  // A drive that exists is fixed unless SetDriveKind says otherwise.
  DriveKind DriveOf(std::string_view path) override;
  bool ThroughReparsePoint(std::string_view path) override;

  // Test set-up. Parents are created as needed; a new drive letter appears on first use.
  void AddFile(std::string_view path, std::string_view content,
               std::uint32_t attributes = fileattr::Archive);
  // A file with a size but no stored content (huge files for size arithmetic).
  void AddSizedFile(std::string_view path, std::uint64_t size,
                    std::uint32_t attributes = fileattr::Archive);
  void AddDirectory(std::string_view path, std::uint32_t attributes = fileattr::Directory);
  // A junction or directory symbolic link: listed as DIRECTORY|REPARSE_POINT; its
  // contents are those of `target` (walks must not follow it).
  void AddDirectoryLink(std::string_view path, std::string_view target);
  bool SetAttributes(std::string_view path, std::uint32_t attributes);
  // The entry answers "cannot tell" and lists nothing, as one the user may not
  // read does. False if it does not exist.
  bool RefuseAccess(std::string_view path);
  // Another program holds the file open without sharing its deletion: removing
  // it fails while it stays in place. False if it is not a file.
  bool HoldOpen(std::string_view path);
  // The user may read the file but not remove it (a machine-wide folder
  // without administrator rights). False if it is not a file.
  bool ProtectFromRemoval(std::string_view path);
  // Listings of the folder end in an error after that many entries ("." and ".."
  // count). False if it is not a folder.
  bool FailListingAfter(std::string_view folder, long entries);
  // What DriveOf answers for the drive `letter` from now on.
  void SetDriveKind(char letter, DriveKind kind);
  // A read-only file system refuses every change (a full or locked medium).
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
  // A medium that lies: a whole-file write reports success but keeps only the
  // first half of the bytes, or changes one of them.
  enum class StoredBytes { AsWritten, Truncated, OneByteChanged };
  void SetStoredBytes(StoredBytes stored) { stored_ = stored; }

  struct Node;

 private:
  class Writer;
  // The entry a path names (a last link not followed); null when there is none.
  Node* Entry(std::string_view path);
  // Appends to a file a writer made; false once it is gone.
  bool Append(std::string_view path, std::string_view bytes);
  // Creates the folders above `path` (and its drive); the folder that will hold the
  // last part, with that part in `leaf`. Null when a file is in the way.
  Node* MakeFolder(std::string_view path, std::string& leaf);
  // A new empty file replacing any file of that name; null when a folder is in the way.
  Node* AddFileNode(std::string_view path, std::uint32_t attributes);

  std::unique_ptr<Node> root_;  // children are the drives ("C:")
  std::map<char, DriveKind> driveKinds_;  // by upper-case letter
  bool readOnly_ = false;
  StoredBytes stored_ = StoredBytes::AsWritten;
};

}  // namespace korvane
