// Port: the shell ("open" verb on files, folders, mail and web links; the help
// viewer; shortcut targets; version-resource strings).
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace korvane {

class Shell {
 public:
  virtual ~Shell() = default;
  // Opens the target with its associated program in a normal window; false
  // when the shell refused (callers do not report it).
  virtual bool Open(std::string_view target) = 0;

  // Shows a page of a compiled help file in the system's help viewer; `topic`
  // is the page's name inside the file. False when the viewer could not be
  // started (callers do not report it).
  virtual bool OpenHelp(std::string_view file, std::string_view topic) = 0;

  // The target a shortcut file names, as stored (environment variables left
  // unexpanded); false, and `target` untouched, when the file cannot be loaded
  // as a shortcut.
  virtual bool ShortcutTarget(std::string_view /*path*/, std::string& /*target*/) {
    return false;
  }

  // Strings of a file's version resource under its first translation, by name
  // ("CompanyName", "ProductVersion", "LegalTradeMarks", "Comments"); only the
  // names found. Empty without a resource or a translation.
  virtual std::map<std::string, std::string> VersionStrings(std::string_view /*path*/) {
    return {};
  }

  // The common name of the certificate that signed the file, when its
  // Authenticode signature (its own, or a system catalog's that lists the
  // file's hash) verifies through the whole chain to a trusted root;
  // revocation is not checked on line. "" when the file is unsigned, its
  // signature does not verify, or it cannot be read. May take as long as
  // reading the whole file: callers keep their window served meanwhile.
  virtual std::string VerifiedSigner(std::string_view /*path*/) { return {}; }
};

}  // namespace korvane
