#include "core/registry.h"

#include <cstring>

#include "core/text.h"
#include "platform/utf.h"

namespace korvane {

std::string_view NormaliseKeyPath(std::string_view path) {
  if (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  return path;
}

namespace {

std::unique_ptr<RegKey> OpenKey(RegistryBackend& backend, RegRoot root, std::string_view path,
                                RegAccess access) {
  return backend.Open(root, NormaliseKeyPath(path), access);
}

bool IsStringType(std::uint32_t type) { return type == regtype::Sz || type == regtype::ExpandSz; }

}  // namespace

std::string RegStringData(const RegValue& value) {
  return Utf16LeBytesToUtf8(value.data.data(), value.data.size());
}

RegValue MakeRegString(std::string_view text, std::uint32_t type) {
  return RegValue{type, Utf8ToUtf16LeBytes(text, true)};
}

RegValue MakeRegDword(std::uint32_t number) {
  RegValue value{regtype::Dword, std::vector<std::uint8_t>(4)};
  for (int i = 0; i < 4; ++i) value.data[i] = static_cast<std::uint8_t>(number >> (8 * i));
  return value;
}

int RegistryAccess::ListSubKeys(RegRoot root, std::string_view path, std::vector<std::string>& list) {
  list.clear();
  if (auto key = OpenKey(backend_, root, path, RegAccess::Full)) key->SubKeyNames(list);
  return static_cast<int>(list.size());
}

int RegistryAccess::ListValueNames(RegRoot root, std::string_view path,
                                   std::vector<std::string>& list) {
  list.clear();
  if (auto key = OpenKey(backend_, root, path, RegAccess::Full)) key->ValueNames(list);
  return static_cast<int>(list.size());
}

std::string RegistryAccess::ReadRegString(RegRoot root, std::string_view path,
                                          std::string_view name) {
  return AsciiUpper(ReadRegStringAsStored(root, path, name));
}

std::string RegistryAccess::ReadRegStringAsStored(RegRoot root, std::string_view path,
                                                  std::string_view name) {
  RegValue value;
  if (!ReadRegValue(root, path, name, value) || !IsStringType(value.type)) return {};
  return RegStringData(value);
}

std::int32_t RegistryAccess::ReadRegInteger(RegRoot root, std::string_view path,
                                            std::string_view name) {
  RegValue value;
  if (!ReadRegValue(root, path, name, value) || value.type != regtype::Dword ||
      value.data.size() < 4)
    return 0;
  std::uint32_t number = 0;
  for (int i = 0; i < 4; ++i) number |= static_cast<std::uint32_t>(value.data[i]) << (8 * i);
  return static_cast<std::int32_t>(number);
}

void RegistryAccess::WriteRegString(RegRoot root, std::string_view path, std::string_view name,
                                    std::string_view text) {
  WriteRegValue(root, path, name, MakeRegString(text));
}

void RegistryAccess::WriteRegBool(RegRoot root, std::string_view path, std::string_view name,
                                  bool value) {
  WriteRegValue(root, path, name, MakeRegDword(value ? 1 : 0));
}

bool RegistryAccess::RegKeyExists(RegRoot root, std::string_view path) {
  return OpenKey(backend_, root, path, RegAccess::Read) != nullptr;
}

bool RegistryAccess::RegKeyHasSubKeys(RegRoot root, std::string_view path) {
  auto key = OpenKey(backend_, root, path, RegAccess::Read);
  return key && key->HasSubKeys();
}

bool RegistryAccess::RegValueExists(RegRoot root, std::string_view path, std::string_view name) {
  auto key = OpenKey(backend_, root, path, RegAccess::Read);
  RegValue value;
  return key && key->QueryValue(name, value);
}

bool RegistryAccess::CanOpenKeyForWriting(RegRoot root, std::string_view path) {
  return OpenKey(backend_, root, path, RegAccess::Full) != nullptr;
}

bool RegistryAccess::ReadRegValue(RegRoot root, std::string_view path, std::string_view name,
                                  RegValue& value) {
  auto key = OpenKey(backend_, root, path, RegAccess::Read);
  return key && key->QueryValue(name, value);
}

bool RegistryAccess::WriteRegValue(RegRoot root, std::string_view path, std::string_view name,
                                   const RegValue& value) {
  auto key = backend_.Create(root, NormaliseKeyPath(path));
  return key && key->SetValue(name, value);
}

bool RegistryAccess::DeleteRegValue(RegRoot root, std::string_view path, std::string_view name) {
  auto key = OpenKey(backend_, root, path, RegAccess::Full);
  return key && key->DeleteValue(name);
}

bool RegistryAccess::DeleteRegKeyTree(RegRoot root, std::string_view path) {
  const std::string_view normal = NormaliseKeyPath(path);
  // Never the root itself.
  if (normal.empty()) return false;
  return backend_.DeleteTree(root, normal);
}

}  // namespace korvane
