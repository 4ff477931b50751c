// Private places in the real Wine registry and file system for one test, made
// and removed with raw W calls so the adapters under test play no part in it.
#pragma once

#include <windows.h>

#include <string>

namespace korvane::test {

// A fresh key HKCU\Software\KorvaneAdapterTest\<unique>; its tree is deleted at the end.
class ScratchKey {
 public:
  ScratchKey();
  ~ScratchKey();
  ScratchKey(const ScratchKey&) = delete;
  ScratchKey& operator=(const ScratchKey&) = delete;

  const std::string& Path() const { return path_; }  // below HKCU, UTF-8
  const std::wstring& WidePath() const { return widePath_; }

 private:
  std::string path_;
  std::wstring widePath_;
};

// A fresh folder below the temporary folder; removed with its contents at the end
// (links are removed, never followed).
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Path() const { return path_; }  // UTF-8, trailing backslash
  const std::wstring& WidePath() const { return widePath_; }

 private:
  std::string path_;
  std::wstring widePath_;
};

// A suffix no other test in this run or in a parallel run uses.
std::wstring UniqueSuffix();

// Writes `bytes` to a new file with raw calls; true on success.
bool RawWriteFile(const std::wstring& path, const std::string& bytes);

// Makes `link` a symbolic link to the folder `target`. Wine 8's
// CreateSymbolicLinkW reports success without making anything, so under Wine the
// link is made on the host side with ln(1). False, with the reason, otherwise.
bool MakeDirectorySymlink(const std::wstring& link, const std::wstring& target, std::string& why);

}  // namespace korvane::test
