#include "core/undo_file.h"

#include <algorithm>
#include <cstdio>

#include "core/context.h"
#include "core/reg_export.h"
#include "core/text.h"

namespace korvane {

namespace {

// String data the registry editor may not give back: an odd size or no
// terminating NUL unit (the quoted form cannot carry it, and the hex form of
// such data is where an import can fail).
bool HardToRestore(const RegValue& value) {
  if (value.type != regtype::Sz && value.type != regtype::ExpandSz &&
      value.type != regtype::MultiSz)
    return false;
  const auto& d = value.data;
  return d.size() < 2 || d.size() % 2 != 0 || d[d.size() - 1] != 0 || d[d.size() - 2] != 0;
}

// Values of one key (fonts, Run entries) share one section.
void AddValueSection(RegFile& file, RegFileKey&& section) {
  if (!file.keys.empty() && file.keys.back().root == section.root &&
      !file.keys.back().remove && EqualsNoCase(file.keys.back().path, section.path)) {
    for (RegFileValue& value : section.values)
      file.keys.back().values.push_back(std::move(value));
  } else {
    file.keys.push_back(std::move(section));
  }
}

// Hard values each get a section of their own at the end: the keys already
// exist by then, and an import that fails there has restored all the rest.
void MoveHardValuesLast(RegFile& file) {
  std::vector<RegFileKey> last;
  for (RegFileKey& section : file.keys) {
    std::vector<RegFileValue> easy;
    for (RegFileValue& value : section.values) {
      if (!value.remove && HardToRestore(value.value))
        last.push_back(RegFileKey{section.root, section.path, false, {std::move(value)}});
      else
        easy.push_back(std::move(value));
    }
    section.values = std::move(easy);
  }
  // Odd-sized data is what the editor may crash on: after everything else.
  std::stable_partition(last.begin(), last.end(), [](const RegFileKey& section) {
    return section.values.front().value.data.size() % 2 == 0;
  });
  for (RegFileKey& section : last) file.keys.push_back(std::move(section));
}

}  // namespace

std::string UndoFileStem(System& system, std::string_view label) {
  const DateTime now = system.LocalTime();
  char text[48];
  std::snprintf(text, sizeof text, " %04d-%02d-%02d %02d-%02d-%02d", now.year, now.month, now.day,
                now.hour, now.minute, now.second);
  return std::string(label) + text;
}

namespace {

// A name not yet taken in the Undo folder; "" when none could be found.
std::string NewUndoPath(AppContext& context, std::string_view label) {
  const std::string stem = context.folders.undo + "\\" + UndoFileStem(context.system, label);
  for (int n = 1; n < 1000; ++n) {
    const std::string path = stem + (n == 1 ? "" : " (" + std::to_string(n) + ")") + ".reg";
    if (context.files.Probe(path) == PathKind::Missing) return path;
  }
  return {};
}

}  // namespace

UndoContent BuildUndoContent(AppContext& context, const std::vector<UndoTarget>& targets,
                             bool absentAsRemoval) {
  RegistryBackend& backend = context.registry.Backend();
  UndoContent content;
  content.saved.assign(targets.size(), true);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const UndoTarget& t = targets[i];
    RegFile one;
    if (t.isValue) {
      auto key = backend.Open(t.root, t.path, RegAccess::Read);
      RegValue ignored;
      if (!key || !key->QueryValue(t.value, ignored)) {
        // A value that is not there: nothing to save, or its absence to restore.
        if (absentAsRemoval)
          AddValueSection(content.file, RegFileKey{t.root, t.path, false, {{t.value, true, {}}}});
        continue;
      }
      if (!ExportValue(backend, t.root, t.path, t.value, one)) {
        content.saved[i] = false;
        continue;
      }
      AddValueSection(content.file, std::move(one.keys.front()));
    } else {
      if (!context.registry.RegKeyExists(t.root, t.path)) continue;
      // The whole subtree or nothing: a key saved in part must not be removed.
      if (!ExportKeyTree(backend, t.root, t.path, one)) {
        content.saved[i] = false;
        continue;
      }
      for (RegFileKey& section : one.keys) content.file.keys.push_back(std::move(section));
    }
  }
  MoveHardValuesLast(content.file);
  return content;
}

std::string WriteUndoFile(AppContext& context, const RegFile& file, std::string_view label) {
  if (context.folders.undo.empty()) return {};
  if (!context.files.CreateDirectories(context.folders.undo)) return {};
  const std::string target = NewUndoPath(context, label);
  if (target.empty()) return {};
  const std::string bytes = EncodeRegFile(file);
  if (!context.files.WriteAtomic(target, bytes)) return {};
  std::string readBack;
  RegFile parsed;
  RegFileError error;
  if (!context.files.ReadAll(target, readBack) || readBack != bytes ||
      !ParseRegFile(readBack, context.system, parsed, error) || !(parsed == file)) {
    // Nobody may later trust a file that is not exactly what was meant.
    context.files.RemoveFile(target);
    return {};
  }
  return target;
}

}  // namespace korvane
