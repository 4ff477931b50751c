// Port: the platform registry. Adapters: win32 (advapi32, W calls) and memory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// The predefined roots, with the platform's handle values.
enum class RegRoot : std::uint32_t {
  ClassesRoot = 0x80000000u,
  CurrentUser = 0x80000001u,
  LocalMachine = 0x80000002u,
  Users = 0x80000003u,
};

enum class RegAccess {
  Read,  // KEY_READ (0x20019)
  Full,  // KEY_ALL_ACCESS (0xF003F)
};

// Value type numbers as the platform stores them; any other number is kept as is.
namespace regtype {
inline constexpr std::uint32_t None = 0;
inline constexpr std::uint32_t Sz = 1;
inline constexpr std::uint32_t ExpandSz = 2;
inline constexpr std::uint32_t Binary = 3;
inline constexpr std::uint32_t Dword = 4;
inline constexpr std::uint32_t DwordBigEndian = 5;
inline constexpr std::uint32_t Link = 6;
inline constexpr std::uint32_t MultiSz = 7;
inline constexpr std::uint32_t Qword = 11;
}  // namespace regtype

// A value exactly as stored: strings are UTF-16LE bytes with their terminator.
struct RegValue {
  std::uint32_t type = regtype::None;
  std::vector<std::uint8_t> data;
  bool operator==(const RegValue&) const = default;
};

// A value with its name, as a listing of the key gives it.
struct NamedValue {
  std::string name;
  RegValue value;
};

inline constexpr std::size_t kRegNamesPerPace = 256;

// An open key. Closed when destroyed. Every call returns false on failure and
// leaves its outputs untouched.
class RegKey {
 public:
  virtual ~RegKey() = default;
  RegKey() = default;
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;

  // Direct subkey names in the platform's enumeration order (replaces `names`).
  virtual bool SubKeyNames(std::vector<std::string>& names) = 0;
  // SubKeyNames for listings long enough to freeze a window: `between` runs
  // before the first name and after every kRegNamesPerPace names, and stops the
  // listing (which then fails) by returning false. An adapter without pacing
  // lists in one go.
  virtual bool SubKeyNamesPaced(std::vector<std::string>& names,
                                const std::function<bool()>& between) {
    return between() && SubKeyNames(names);
  }
  // Value names, "" for the unnamed value (replaces `names`).
  virtual bool ValueNames(std::vector<std::string>& names) = 0;
  // ValueNames, paced as SubKeyNamesPaced is.
  virtual bool ValueNamesPaced(std::vector<std::string>& names,
                               const std::function<bool()>& between) {
    return between() && ValueNames(names);
  }
  // Every value with its data, in one walk where the platform allows
  // (replaces `values`).
  virtual bool ReadValues(std::vector<NamedValue>& values) {
    std::vector<std::string> names;
    if (!ValueNames(names)) return false;
    std::vector<NamedValue> found(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      found[i].name = std::move(names[i]);
      if (!QueryValue(found[i].name, found[i].value)) return false;
    }
    values.swap(found);
    return true;
  }
  // Whether the key has at least one subkey.
  virtual bool HasSubKeys() = 0;
  virtual bool QueryValue(std::string_view name, RegValue& value) = 0;
  virtual bool SetValue(std::string_view name, const RegValue& value) = 0;
  virtual bool DeleteValue(std::string_view name) = 0;
};

// Paths handed to a backend are relative to the root with no leading backslash
// ("" is the root itself); the registry operations in core normalise them.
class RegistryBackend {
 public:
  virtual ~RegistryBackend() = default;

  // Opens an existing key; null when it is missing or the access is refused.
  virtual std::unique_ptr<RegKey> Open(RegRoot root, std::string_view path, RegAccess access) = 0;
  // Open, except that a key which is a registry link opens as the link itself,
  // never as the key it points at, so a walk that removes values cannot be led
  // out of the branch it walks. A backend without links opens as Open does.
  virtual std::unique_ptr<RegKey> OpenNoFollow(RegRoot root, std::string_view path,
                                               RegAccess access) {
    return Open(root, path, access);
  }
  // Opens with full access, creating the key and every missing parent.
  virtual std::unique_ptr<RegKey> Create(RegRoot root, std::string_view path) = 0;
  // Removes the key with all its subkeys and values. False when nothing was removed.
  virtual bool DeleteTree(RegRoot root, std::string_view path) = 0;
};

}  // namespace korvane
