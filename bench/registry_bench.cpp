// Registry read benchmark under Wine: the registry operations over a key with
// 20,000 subkeys against a tight loop of the raw calls that read the same data.
// Prints figures, not verdicts.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/registry.h"
#include "platform/win32/win32_registry.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kKeys = 20000;
const wchar_t* kBenchKey = L"Software\\KorvaneBench\\Wide";
constexpr const char* kBenchKeyUtf8 = "Software\\KorvaneBench\\Wide";

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

bool BuildKeys() {
  HKEY parent = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kBenchKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &parent, nullptr) != ERROR_SUCCESS)
    return false;
  DWORD existing = 0;
  RegQueryInfoKeyW(parent, nullptr, nullptr, nullptr, &existing, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr, nullptr);
  if (existing == static_cast<DWORD>(kKeys)) {
    RegCloseKey(parent);
    return true;
  }
  for (int i = 0; i < kKeys; ++i) {
    wchar_t name[32];
    swprintf(name, 32, L"Item%05d", i);
    HKEY child = nullptr;
    if (RegCreateKeyExW(parent, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr) !=
        ERROR_SUCCESS)
      return false;
    wchar_t path[64];
    const int length = swprintf(path, 64, L"C:\\Program Files\\Vendor %d\\app.exe", i);
    RegSetValueExW(child, L"Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                   static_cast<DWORD>((length + 1) * sizeof(wchar_t)));
    const DWORD flag = i & 1;
    RegSetValueExW(child, L"Flag", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&flag), 4);
    RegSetValueExW(child, L"", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"item"), 10);
    RegCloseKey(child);
  }
  RegCloseKey(parent);
  return true;
}

// What the operations do: one list, then one open/query/close per subkey.
double TimeOperations(std::size_t& checksum) {
  korvane::Win32Registry backend;
  korvane::RegistryAccess reg(backend);
  const auto start = Clock::now();
  std::vector<std::string> names;
  reg.ListSubKeys(korvane::RegRoot::CurrentUser, kBenchKeyUtf8, names);
  const std::string prefix = std::string(kBenchKeyUtf8) + "\\";
  for (const std::string& name : names)
    checksum += reg.ReadRegString(korvane::RegRoot::CurrentUser, prefix + name, "Path").size();
  return Seconds(start);
}

// The floor: the same platform calls with nothing around them.
double TimeRawCalls(std::size_t& checksum) {
  const auto start = Clock::now();
  HKEY parent = nullptr;
  RegOpenKeyExW(HKEY_CURRENT_USER, kBenchKey, 0, KEY_ALL_ACCESS, &parent);
  std::vector<std::wstring> names;
  wchar_t name[256];
  for (DWORD i = 0;; ++i) {
    DWORD length = 256;
    if (RegEnumKeyExW(parent, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    names.emplace_back(name, length);
  }
  RegCloseKey(parent);
  const std::wstring prefix = std::wstring(kBenchKey) + L"\\";
  BYTE data[1024];
  for (const std::wstring& child : names) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, (prefix + child).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
      continue;
    DWORD type = 0;
    DWORD size = sizeof(data);
    if (RegQueryValueExW(key, L"Path", nullptr, &type, data, &size) == ERROR_SUCCESS)
      checksum += size / sizeof(wchar_t) - 1;
    RegCloseKey(key);
  }
  return Seconds(start);
}

}  // namespace

int main() {
  const auto buildStart = Clock::now();
  if (!BuildKeys()) {
    std::printf("registry_bench: could not create the benchmark keys\n");
    return 1;
  }
  std::printf("keys: %d (built or checked in %.2f s)\n", kKeys, Seconds(buildStart));
  // Best of three for each, interleaved so both see the same server state.
  double ours = 1e9, floor = 1e9;
  std::size_t ourSum = 0, rawSum = 0;
  for (int round = 0; round < 3; ++round) {
    std::size_t a = 0, b = 0;
    ours = std::min(ours, TimeOperations(a));
    floor = std::min(floor, TimeRawCalls(b));
    ourSum = a, rawSum = b;
  }
  std::printf("ListSubKeys + ReadRegString: %.3f s (%.0f keys/s)\n", ours, kKeys / ours);
  std::printf("raw enumerate + open/query/close floor: %.3f s (%.0f keys/s)\n", floor,
              kKeys / floor);
  std::printf("ratio: %.3f\n", ours / floor);
  if (ourSum != rawSum) {
    std::printf("checksum mismatch: %zu vs %zu\n", ourSum, rawSum);
    return 1;
  }
  return 0;
}
