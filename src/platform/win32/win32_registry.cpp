#include "platform/win32/win32_registry.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace korvane {
namespace {

// Every registry call is a round trip to the registry service (under Wine, to
// wineserver), so the call count is what a scan costs: no size pre-queries,
// fixed buffers first, a second call only when the first one was too small.

constexpr DWORD kKeyNameUnits = 256;       // 255-unit names and NUL; Wine allows 256
constexpr DWORD kValueNameUnits = 16384;   // value names are at most 16383 units
constexpr DWORD kMaxNameUnits = 1u << 20;  // stop growing a name buffer here
constexpr DWORD kInlineData = 1024;        // most values fit; larger ones are re-read
constexpr std::size_t kMaxValueData = 64u << 20;  // a listing gives up on bigger data


bool IsStringType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Enumerates names with `call(index, buffer, &length)`, growing the buffer when
// a name does not fit. Fills `names` only when the whole walk succeeded.
template <typename EnumCall>
bool EnumerateNames(DWORD initialUnits, EnumCall call, std::vector<std::string>& names,
                    const std::function<bool()>* between = nullptr) {
  std::vector<std::string> found;
  std::wstring buffer(initialUnits, L'\0');
  for (DWORD index = 0;;) {
    if (between && index % kRegNamesPerPace == 0 && !(*between)()) return false;
    DWORD length = static_cast<DWORD>(buffer.size());
    const LSTATUS status = call(index, buffer.data(), &length);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status == ERROR_MORE_DATA && buffer.size() < kMaxNameUnits) {
      buffer.resize(buffer.size() * 2);
      continue;  // same index again
    }
    if (status != ERROR_SUCCESS) return false;
    found.push_back(FromWide(std::wstring_view(buffer.data(), length)));
    ++index;
  }
  names.swap(found);
  return true;
}

class Win32RegKey final : public RegKey {
 public:
  explicit Win32RegKey(UniqueHkey key) : key_(std::move(key)) {}

  bool SubKeyNames(std::vector<std::string>& names) override {
    return Enumerate(false, names, nullptr);
  }

  bool SubKeyNamesPaced(std::vector<std::string>& names,
                        const std::function<bool()>& between) override {
    return Enumerate(false, names, &between);
  }

  bool ValueNames(std::vector<std::string>& names) override {
    return Enumerate(true, names, nullptr);
  }

  bool ValueNamesPaced(std::vector<std::string>& names,
                       const std::function<bool()>& between) override {
    return Enumerate(true, names, &between);
  }

  // Names and data come in the same call, one per value.
  bool ReadValues(std::vector<NamedValue>& values) override {
    std::vector<NamedValue> found;
    std::wstring name(kValueNameUnits, L'\0');
    std::vector<std::uint8_t> data(kInlineData);
    for (DWORD index = 0;;) {
      DWORD nameLength = kValueNameUnits;
      DWORD type = REG_NONE;
      DWORD size = static_cast<DWORD>(data.size());
      const LSTATUS status = ::RegEnumValueW(key_.Get(), index, name.data(), &nameLength, nullptr,
                                             &type, data.data(), &size);
      if (status == ERROR_NO_MORE_ITEMS) break;
      if (status == ERROR_MORE_DATA && data.size() < kMaxValueData) {
        // The data did not fit (a name always does): the same index again.
        data.resize(std::min<std::size_t>(kMaxValueData, std::max<std::size_t>(size, data.size() * 2)));
        continue;
      }
      if (status != ERROR_SUCCESS) return false;
      found.push_back({FromWide(std::wstring_view(name.data(), nameLength)),
                       RegValue{type, {data.begin(), data.begin() + size}}});
      ++index;
    }
    values.swap(found);
    return true;
  }

  bool HasSubKeys() override {
    std::array<wchar_t, kKeyNameUnits> buffer;
    DWORD length = kKeyNameUnits;
    const LSTATUS status =
        ::RegEnumKeyExW(key_.Get(), 0, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
    return status == ERROR_SUCCESS || status == ERROR_MORE_DATA;
  }

  bool QueryValue(std::string_view name, RegValue& value) override {
    std::wstring wideName;
    if (!ToWideArg(name, wideName)) return false;
    DWORD type = REG_NONE;
    DWORD size = kInlineData;
    LSTATUS status =
        ::RegQueryValueExW(key_.Get(), wideName.c_str(), nullptr, &type, inline_.data(), &size);
    if (status == ERROR_SUCCESS) {
      value.type = type;
      value.data.assign(inline_.begin(), inline_.begin() + size);
      return true;
    }
    // Too big for the inline buffer: re-read at the reported size, again if the
    // value grew in between.
    std::vector<std::uint8_t> bytes;
    for (int attempt = 0; status == ERROR_MORE_DATA && attempt < 8; ++attempt) {
      const std::size_t wanted = std::max<std::size_t>(size, bytes.size() * 2);
      bytes.resize(std::max<std::size_t>(wanted, 1));
      size = static_cast<DWORD>(bytes.size());
      status =
          ::RegQueryValueExW(key_.Get(), wideName.c_str(), nullptr, &type, bytes.data(), &size);
    }
    if (status != ERROR_SUCCESS) return false;
    bytes.resize(size);
    value.type = type;
    value.data = std::move(bytes);
    return true;
  }

  bool SetValue(std::string_view name, const RegValue& value) override {
    std::wstring wideName;
    if (!ToWideArg(name, wideName) || value.data.size() > MAXDWORD - 2) return false;
    const auto size = static_cast<DWORD>(value.data.size());
    const BYTE* data = value.data.data();
    // For string types the registry adds a terminator when the unit just past
    // the given size is NUL (it reads beyond the buffer to find out). Stored
    // bytes must be exactly ours, so hand it a copy followed by non-NUL bytes.
    std::vector<std::uint8_t> guarded;
    if (IsStringType(value.type) && size > 0) {
      guarded.reserve(value.data.size() + 2);
      guarded.assign(value.data.begin(), value.data.end());
      guarded.push_back(0xFF);
      guarded.push_back(0xFF);
      data = guarded.data();
    }
    return ::RegSetValueExW(key_.Get(), wideName.c_str(), 0, value.type, data, size) ==
           ERROR_SUCCESS;
  }

  bool DeleteValue(std::string_view name) override {
    std::wstring wideName;
    if (!ToWideArg(name, wideName)) return false;
    return ::RegDeleteValueW(key_.Get(), wideName.c_str()) == ERROR_SUCCESS;
  }

 private:
  bool Enumerate(bool values, std::vector<std::string>& names,
                 const std::function<bool()>* between) {
    return EnumerateNames(
        values ? kValueNameUnits : kKeyNameUnits,
        [this, values](DWORD index, wchar_t* buffer, DWORD* length) {
          return values ? ::RegEnumValueW(key_.Get(), index, buffer, length, nullptr, nullptr,
                                          nullptr, nullptr)
                        : ::RegEnumKeyExW(key_.Get(), index, buffer, length, nullptr, nullptr,
                                          nullptr, nullptr);
        },
        names, between);
  }

  UniqueHkey key_;
  std::array<BYTE, kInlineData> inline_;
};

}  // namespace

HKEY RootHandle(RegRoot root) {
  switch (root) {
    case RegRoot::ClassesRoot:
      return HKEY_CLASSES_ROOT;
    case RegRoot::CurrentUser:
      return HKEY_CURRENT_USER;
    case RegRoot::LocalMachine:
      return HKEY_LOCAL_MACHINE;
    case RegRoot::Users:
      return HKEY_USERS;
  }
  return nullptr;
}

namespace {

std::unique_ptr<RegKey> OpenKey(RegRoot root, std::string_view path, RegAccess access,
                                DWORD options) {
  const HKEY rootKey = RootHandle(root);
  std::wstring widePath;
  if (rootKey == nullptr || !ToWideArg(path, widePath)) return nullptr;
  const REGSAM sam = access == RegAccess::Full ? KEY_ALL_ACCESS : KEY_READ;
  UniqueHkey key;
  if (::RegOpenKeyExW(rootKey, widePath.c_str(), options, sam, key.Put()) != ERROR_SUCCESS) {
    return nullptr;
  }
  return std::make_unique<Win32RegKey>(std::move(key));
}

}  // namespace

std::unique_ptr<RegKey> Win32Registry::Open(RegRoot root, std::string_view path, RegAccess access) {
  return OpenKey(root, path, access, 0);
}

std::unique_ptr<RegKey> Win32Registry::OpenNoFollow(RegRoot root, std::string_view path,
                                                    RegAccess access) {
  return OpenKey(root, path, access, REG_OPTION_OPEN_LINK);
}

std::unique_ptr<RegKey> Win32Registry::Create(RegRoot root, std::string_view path) {
  const HKEY rootKey = RootHandle(root);
  std::wstring widePath;
  if (rootKey == nullptr || !ToWideArg(path, widePath)) return nullptr;
  UniqueHkey key;
  if (::RegCreateKeyExW(rootKey, widePath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, key.Put(), nullptr) != ERROR_SUCCESS) {
    return nullptr;
  }
  return std::make_unique<Win32RegKey>(std::move(key));
}

bool Win32Registry::DeleteTree(RegRoot root, std::string_view path) {
  const HKEY rootKey = RootHandle(root);
  std::wstring widePath;
  if (rootKey == nullptr || !ToWideArg(path, widePath)) return false;
  // An empty path, or an empty name anywhere in it, could resolve to the root
  // or to the parent itself; a tree delete must never get there.
  if (widePath.empty() || widePath.front() == L'\\' || widePath.back() == L'\\' ||
      widePath.find(L"\\\\") != std::wstring::npos) {
    return false;
  }
  const std::size_t cut = widePath.rfind(L'\\');
  const std::wstring leaf = cut == std::wstring::npos ? widePath : widePath.substr(cut + 1);
  UniqueHkey parentOwner;
  HKEY parent = rootKey;
  if (cut != std::wstring::npos) {
    const std::wstring parentPath = widePath.substr(0, cut);
    if (::RegOpenKeyExW(rootKey, parentPath.c_str(), 0, KEY_ALL_ACCESS, parentOwner.Put()) !=
        ERROR_SUCCESS) {
      return false;
    }
    parent = parentOwner.Get();
  }
  return ::RegDeleteTreeW(parent, leaf.c_str()) == ERROR_SUCCESS;
}

}  // namespace korvane
