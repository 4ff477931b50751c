#include "platform/counting_registry.h"

#include <functional>
#include <utility>

namespace korvane {
namespace {

class CountingKey final : public RegKey {
 public:
  CountingKey(std::unique_ptr<RegKey> inner, CountingRegistry& owner, RegRoot root,
              std::string path, std::uint32_t id)
      : inner_(std::move(inner)), owner_(owner), root_(root), path_(std::move(path)), id_(id) {}
  ~CountingKey() override { owner_.Note(RegCall::Close, true, root_, id_, path_); }

  bool SubKeyNames(std::vector<std::string>& names) override {
    const bool ok = inner_->SubKeyNames(names);
    owner_.Note(RegCall::EnumSubKeys, ok, root_, id_, path_, {}, ok ? Items(names) : 0);
    return ok;
  }
  bool SubKeyNamesPaced(std::vector<std::string>& names,
                        const std::function<bool()>& between) override {
    const bool ok = inner_->SubKeyNamesPaced(names, between);
    owner_.Note(RegCall::EnumSubKeys, ok, root_, id_, path_, {}, ok ? Items(names) : 0);
    return ok;
  }
  bool ValueNames(std::vector<std::string>& names) override {
    const bool ok = inner_->ValueNames(names);
    owner_.Note(RegCall::EnumValues, ok, root_, id_, path_, {}, ok ? Items(names) : 0);
    return ok;
  }
  bool ValueNamesPaced(std::vector<std::string>& names,
                       const std::function<bool()>& between) override {
    const bool ok = inner_->ValueNamesPaced(names, between);
    owner_.Note(RegCall::EnumValues, ok, root_, id_, path_, {}, ok ? Items(names) : 0);
    return ok;
  }
  bool HasSubKeys() override {
    const bool ok = inner_->HasSubKeys();
    owner_.Note(RegCall::HasSubKeys, ok, root_, id_, path_);
    return ok;
  }
  bool QueryValue(std::string_view name, RegValue& value) override {
    const bool ok = inner_->QueryValue(name, value);
    owner_.Note(RegCall::Query, ok, root_, id_, path_, name);
    return ok;
  }
  bool SetValue(std::string_view name, const RegValue& value) override {
    const bool ok = inner_->SetValue(name, value);
    owner_.Note(RegCall::Set, ok, root_, id_, path_, name);
    return ok;
  }
  bool DeleteValue(std::string_view name) override {
    const bool ok = inner_->DeleteValue(name);
    owner_.Note(RegCall::DeleteValue, ok, root_, id_, path_, name);
    return ok;
  }

 private:
  static std::uint32_t Items(const std::vector<std::string>& names) {
    return static_cast<std::uint32_t>(names.size());
  }

  std::unique_ptr<RegKey> inner_;
  CountingRegistry& owner_;
  RegRoot root_;
  std::string path_;
  std::uint32_t id_;
};

}  // namespace

const char* RegCallName(RegCall kind) {
  switch (kind) {
    case RegCall::OpenRead:
      return "open read";
    case RegCall::OpenFull:
      return "open full";
    case RegCall::Create:
      return "create";
    case RegCall::EnumSubKeys:
      return "enumerate subkeys";
    case RegCall::EnumValues:
      return "enumerate values";
    case RegCall::HasSubKeys:
      return "has subkeys";
    case RegCall::Query:
      return "query";
    case RegCall::Set:
      return "set";
    case RegCall::DeleteValue:
      return "delete value";
    case RegCall::DeleteTree:
      return "delete tree";
    case RegCall::Close:
      return "close";
  }
  return "?";
}

std::unique_ptr<RegKey> CountingRegistry::Wrap(std::unique_ptr<RegKey> key, RegCall kind,
                                               RegRoot root, std::string_view path) {
  if (!key) {
    Note(kind, false, root, 0, path);
    return nullptr;
  }
  const std::uint32_t id = nextKey_++;
  Note(kind, true, root, id, path);
  return std::make_unique<CountingKey>(std::move(key), *this, root, std::string(path), id);
}

namespace {

RegCall OpenCall(RegAccess access) {
  return access == RegAccess::Full ? RegCall::OpenFull : RegCall::OpenRead;
}

}  // namespace

std::unique_ptr<RegKey> CountingRegistry::Open(RegRoot root, std::string_view path,
                                               RegAccess access) {
  return Wrap(inner_.Open(root, path, access), OpenCall(access), root, path);
}

std::unique_ptr<RegKey> CountingRegistry::OpenNoFollow(RegRoot root, std::string_view path,
                                                       RegAccess access) {
  return Wrap(inner_.OpenNoFollow(root, path, access), OpenCall(access), root, path);
}

std::unique_ptr<RegKey> CountingRegistry::Create(RegRoot root, std::string_view path) {
  return Wrap(inner_.Create(root, path), RegCall::Create, root, path);
}

bool CountingRegistry::DeleteTree(RegRoot root, std::string_view path) {
  const bool ok = inner_.DeleteTree(root, path);
  Note(RegCall::DeleteTree, ok, root, 0, path);
  return ok;
}

std::size_t CountingRegistry::Count(RegCall kind) const {
  const auto index = static_cast<std::size_t>(kind);
  return index < counts_.size() ? counts_[index] : 0;
}

std::size_t CountingRegistry::Total() const {
  std::size_t total = 0;
  for (std::size_t count : counts_) total += count;
  return total;
}

void CountingRegistry::Reset() {
  counts_ = {};
  calls_.clear();
}

void CountingRegistry::Note(RegCall kind, bool ok, RegRoot root, std::uint32_t key,
                            std::string_view path, std::string_view name, std::uint32_t items) {
  const auto index = static_cast<std::size_t>(kind);
  if (index < counts_.size()) ++counts_[index];
  if (!recording_) return;
  RegCallRecord record;
  record.kind = kind;
  record.ok = ok;
  record.root = root;
  record.key = key;
  record.path = std::string(path);
  record.name = std::string(name);
  record.items = items;
  calls_.push_back(std::move(record));
}

}  // namespace korvane
