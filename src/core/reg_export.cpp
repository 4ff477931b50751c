#include "core/reg_export.h"

#include <string>

#include "core/registry.h"

namespace korvane {
namespace {

std::string ChildPath(std::string_view parent, std::string_view child) {
  std::string path(parent);
  if (!path.empty()) path += '\\';
  path += child;
  return path;
}

// Bounded so a cyclic or absurdly deep tree cannot exhaust the stack.
constexpr int kMaxDepth = 512;

bool Listed(const std::vector<std::string>& names, std::string_view name) {
  for (const std::string& n : names)
    if (n == name) return true;
  return false;
}

// A tree is exported whole or not at all: what is missing from an undo file
// could never be put back.
bool ExportInto(RegistryBackend& backend, RegRoot root, const std::string& path, RegFile& file,
                int depth) {
  auto key = backend.Open(root, path, RegAccess::Read);
  if (!key || depth > kMaxDepth) return false;
  RegFileKey section{root, path, false, {}};
  std::vector<std::string> names;
  if (!key->ValueNames(names)) return false;
  for (const std::string& name : names) {
    RegFileValue value{name, false, {}};
    if (key->QueryValue(name, value.value)) {
      section.values.push_back(std::move(value));
      continue;
    }
    // Only a value that vanished meanwhile may be left out.
    std::vector<std::string> now;
    if (!key->ValueNames(now) || Listed(now, name)) return false;
  }
  std::vector<std::string> subkeys;
  if (!key->SubKeyNames(subkeys)) return false;
  file.keys.push_back(std::move(section));
  for (const std::string& sub : subkeys) {
    if (ExportInto(backend, root, ChildPath(path, sub), file, depth + 1)) continue;
    // A subkey that vanished meanwhile is not exported; one that refused is a failure.
    std::vector<std::string> now;
    if (!key->SubKeyNames(now) || Listed(now, sub)) return false;
  }
  return true;
}

std::string Describe(const RegFileKey& key) {
  std::string text(RegRootName(key.root));
  if (!key.path.empty()) text += "\\" + key.path;
  return text;
}

}  // namespace

bool ExportKeyTree(RegistryBackend& backend, RegRoot root, std::string_view path, RegFile& file) {
  RegFile part;
  if (!ExportInto(backend, root, std::string(NormaliseKeyPath(path)), part, 0)) return false;
  for (auto& key : part.keys) file.keys.push_back(std::move(key));
  return true;
}

bool ExportValue(RegistryBackend& backend, RegRoot root, std::string_view path,
                 std::string_view name, RegFile& file) {
  const std::string normal(NormaliseKeyPath(path));
  auto key = backend.Open(root, normal, RegAccess::Read);
  RegFileValue value{std::string(name), false, {}};
  if (!key || !key->QueryValue(name, value.value)) return false;
  file.keys.push_back(RegFileKey{root, normal, false, {std::move(value)}});
  return true;
}

int ApplyRegFile(RegistryBackend& backend, const RegFile& file) {
  int failures = 0;
  for (const RegFileKey& section : file.keys) {
    if (section.remove) {
      if (backend.Open(section.root, section.path, RegAccess::Read) &&
          !backend.DeleteTree(section.root, section.path))
        ++failures;
      continue;
    }
    auto key = backend.Create(section.root, section.path);
    if (!key) {
      ++failures;
      continue;
    }
    bool ok = true;
    for (const RegFileValue& value : section.values) {
      if (value.remove) {
        RegValue existing;
        if (key->QueryValue(value.name, existing)) ok &= key->DeleteValue(value.name);
      } else {
        ok &= key->SetValue(value.name, value.value);
      }
    }
    failures += ok ? 0 : 1;
  }
  return failures;
}

bool RegistryMatchesFile(RegistryBackend& backend, const RegFile& file,
                         std::vector<std::string>* failed) {
  bool all = true;
  const auto miss = [&](std::string what) {
    all = false;
    if (failed) failed->push_back(std::move(what));
  };
  for (const RegFileKey& section : file.keys) {
    auto key = backend.Open(section.root, section.path, RegAccess::Read);
    if (section.remove) {
      if (key) miss(Describe(section));
      continue;
    }
    if (!key) {
      miss(Describe(section));
      continue;
    }
    for (const RegFileValue& value : section.values) {
      RegValue actual;
      const bool present = key->QueryValue(value.name, actual);
      if (value.remove ? present : (!present || !(actual == value.value)))
        miss(Describe(section) + "\\" + (value.name.empty() ? "@" : value.name));
    }
  }
  return all;
}

}  // namespace korvane
