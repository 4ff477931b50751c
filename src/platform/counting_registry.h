// A registry backend that passes every call to another one and counts the calls
// by kind, optionally keeping their sequence. Each call here is a round trip to
// the registry service on the real platform, so the counts are what a scan costs;
// the sequence lets a benchmark replay the same calls without our code around them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry_backend.h"

namespace korvane {

enum class RegCall : std::uint8_t {
  OpenRead,
  OpenFull,
  Create,
  EnumSubKeys,
  EnumValues,
  HasSubKeys,
  Query,
  Set,
  DeleteValue,
  DeleteTree,
  Close,  // a key handed out was destroyed: recorded, not counted
};

inline constexpr std::size_t kCountedRegCalls = 10;  // every kind before Close

// "open read", "query", ...; "?" for a number outside the enum.
const char* RegCallName(RegCall kind);

// One call. Calls through an open key carry that key's root and path.
struct RegCallRecord {
  RegCall kind = RegCall::OpenRead;
  bool ok = false;
  RegRoot root = RegRoot::LocalMachine;
  // The key the call went through; for an open or create, the id it gave (0 when
  // it failed); 0 for a tree delete.
  std::uint32_t key = 0;
  std::string path;
  std::string name;         // the value name of a query, set or value delete
  std::uint32_t items = 0;  // names an enumeration returned
};

// Keys it hands out refer back to it: it must outlive them.
class CountingRegistry final : public RegistryBackend {
 public:
  explicit CountingRegistry(RegistryBackend& inner) : inner_(inner) {}

  std::unique_ptr<RegKey> Open(RegRoot root, std::string_view path, RegAccess access) override;
  std::unique_ptr<RegKey> OpenNoFollow(RegRoot root, std::string_view path,
                                       RegAccess access) override;
  std::unique_ptr<RegKey> Create(RegRoot root, std::string_view path) override;
  bool DeleteTree(RegRoot root, std::string_view path) override;

  // Failed calls are counted too: they cost the same round trip.
  std::size_t Count(RegCall kind) const;
  std::size_t Total() const;
  void SetRecording(bool on) { recording_ = on; }
  const std::vector<RegCallRecord>& Calls() const { return calls_; }
  // Zeroes the counts and drops the recorded calls; key ids keep growing.
  void Reset();

  // Called by the keys it hands out.
  void Note(RegCall kind, bool ok, RegRoot root, std::uint32_t key, std::string_view path,
            std::string_view name = {}, std::uint32_t items = 0);

 private:
  std::unique_ptr<RegKey> Wrap(std::unique_ptr<RegKey> key, RegCall kind, RegRoot root,
                               std::string_view path);

  RegistryBackend& inner_;
  std::array<std::size_t, kCountedRegCalls> counts_{};
  std::vector<RegCallRecord> calls_;
  bool recording_ = false;
  std::uint32_t nextKey_ = 1;
};

}  // namespace korvane
