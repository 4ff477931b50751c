// In-memory registry with the Windows behaviour the scans depend on:
// HKEY_CLASSES_ROOT is the merged view of HKLM\SOFTWARE\Classes and
// HKCU\Software\Classes (the user's side wins), names are case-insensitive and
// keep their stored case, subkeys enumerate in the order of their upper-cased
// names, values in creation order, and a key can refuse full access.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/registry_backend.h"

namespace korvane {

class MemoryRegistry final : public RegistryBackend {
 public:
  // Call counts, for tests and benchmarks that count round trips.
  struct Stats {
    std::size_t opens = 0;        // Open and Create
    std::size_t enumerations = 0; // SubKeyNames, ValueNames, HasSubKeys
    std::size_t queries = 0;      // QueryValue
    std::size_t writes = 0;       // SetValue, DeleteValue, DeleteTree
  };

  MemoryRegistry();  // HKLM\SOFTWARE\Classes and HKCU\Software\Classes exist
  ~MemoryRegistry() override;

  std::unique_ptr<RegKey> Open(RegRoot root, std::string_view path, RegAccess access) override;
  std::unique_ptr<RegKey> Create(RegRoot root, std::string_view path) override;
  bool DeleteTree(RegRoot root, std::string_view path) override;

  // A protected key opens for reading only; Create and DeleteTree fail on it,
  // as they do on Windows for an ordinary user under HKEY_LOCAL_MACHINE.
  // Through HKEY_CLASSES_ROOT, give the real hive's path. False if the key is missing.
  bool SetWriteProtected(RegRoot root, std::string_view path, bool isProtected);
  // An unreadable key refuses every open (its parent still lists it), and a tree
  // holding one cannot be deleted, as with a key whose access list shuts the user out.
  bool SetUnreadable(RegRoot root, std::string_view path, bool unreadable);

  const Stats& GetStats() const { return *stats_; }
  void ResetStats() { *stats_ = {}; }

  struct Node;

 private:
  // The hive that holds a real root's keys; null for HKEY_CLASSES_ROOT or an unknown root.
  std::shared_ptr<Node> Hive(RegRoot root) const;
  // The key at `path` below a real root; null when missing.
  std::shared_ptr<Node> NodeAt(RegRoot root, std::string_view path) const;

  // Shared so that an open key that outlives a deleted key (or this registry) fails
  // cleanly instead of touching freed memory: keys hold weak references only.
  std::shared_ptr<Node> machine_, user_, users_;
  std::shared_ptr<Stats> stats_;
  friend class MemoryRegKey;
};

}  // namespace korvane
