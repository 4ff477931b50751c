#include "platform/memory/memory_registry.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/memory/memory_system.h"

namespace korvane {

struct MemoryRegistry::Node {
  struct Value {
    std::string name;
    std::u16string key;
    RegValue value;
  };

  std::string name;
  // Keyed by the upper-cased UTF-16 name, which is also the enumeration order.
  std::map<std::u16string, std::shared_ptr<Node>> children;
  std::vector<Value> values;  // creation order
  bool writeProtected = false;
  bool unreadable = false;  // refuses every open, even for reading

  std::shared_ptr<Node> Child(std::string_view childName) const {
    const auto found = children.find(MemoryNameKey(childName));
    return found == children.end() ? nullptr : found->second;
  }
  Value* FindValue(std::string_view valueName) {
    const std::u16string key = MemoryNameKey(valueName);
    for (Value& v : values)
      if (v.key == key) return &v;
    return nullptr;
  }
};

namespace {

using Node = MemoryRegistry::Node;
using NodePtr = std::shared_ptr<Node>;
using Parts = std::vector<std::string_view>;

// The platform's limits, in UTF-16 units; the depth keeps recursion over a tree bounded.
constexpr std::size_t kMaxKeyName = 255;
constexpr std::size_t kMaxValueName = 16383;
constexpr std::size_t kMaxDepth = 512;

const Parts kMachineClasses = {"SOFTWARE", "Classes"};
const Parts kUserClasses = {"Software", "Classes"};

// "a\b" and "a\b\" give {a, b}; "" gives {}; an empty component ("a\\b", "\a") fails.
bool SplitKeyPath(std::string_view path, Parts& parts) {
  if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  if (path.empty()) return true;
  for (std::size_t start = 0;;) {
    const std::size_t end = path.find('\\', start);
    const std::string_view part =
        path.substr(start, end == std::string_view::npos ? end : end - start);
    if (part.empty()) return false;
    parts.push_back(part);
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

Parts Joined(const Parts& prefix, const Parts& parts, std::size_t count) {
  Parts out = prefix;
  out.insert(out.end(), parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(count));
  return out;
}

NodePtr Walk(NodePtr node, const Parts& parts, std::size_t count) {
  for (std::size_t i = 0; node && i < count; ++i) node = node->Child(parts[i]);
  return node;
}

NodePtr Walk(const NodePtr& node, const Parts& parts) { return Walk(node, parts, parts.size()); }

bool SubtreeProtected(const Node& node) {
  if (node.writeProtected || node.unreadable) return true;
  for (const auto& [key, child] : node.children)
    if (SubtreeProtected(*child)) return true;
  return false;
}

// Opens or creates below `hive`. Nothing is created unless every check passes:
// a new key needs a writable parent, an existing one must allow full access.
NodePtr CreateIn(const NodePtr& hive, const Parts& parts) {
  if (!hive || parts.size() > kMaxDepth) return nullptr;
  NodePtr node = hive;
  std::size_t i = 0;
  for (; i < parts.size(); ++i) {
    NodePtr next = node->Child(parts[i]);
    if (!next) break;
    node = std::move(next);
  }
  if (node->writeProtected) return nullptr;
  for (std::size_t k = i; k < parts.size(); ++k)
    if (MemoryNameKey(parts[k]).size() > kMaxKeyName) return nullptr;
  for (; i < parts.size(); ++i) {
    auto child = std::make_shared<Node>();
    child->name = std::string(parts[i]);
    node = node->children.emplace(MemoryNameKey(parts[i]), std::move(child)).first->second;
  }
  return node;
}

}  // namespace

// An open key. It holds weak references, so a key deleted under it (or the whole
// registry going away) makes its calls fail. Through HKEY_CLASSES_ROOT it sees the
// user's side and the machine's side; values and writes use the user's side when
// it exists.
class MemoryRegKey final : public RegKey {
 public:
  MemoryRegKey(const NodePtr& user, const NodePtr& machine, bool writable,
               std::shared_ptr<MemoryRegistry::Stats> stats)
      : user_(user), machine_(machine), writable_(writable), stats_(std::move(stats)) {}

  bool SubKeyNames(std::vector<std::string>& names) override {
    return SubKeyNamesPaced(names, [] { return true; });
  }

  // Paced like the platform's: once before the first name and once per
  // kRegNamesPerPace names.
  bool SubKeyNamesPaced(std::vector<std::string>& names,
                        const std::function<bool()>& between) override {
    ++stats_->enumerations;
    const NodePtr sides[2] = {user_.lock(), machine_.lock()};
    if (!sides[0] && !sides[1]) return false;
    std::map<std::u16string, std::string> merged;  // the user's spelling is inserted first
    for (const NodePtr& side : sides) {
      if (!side) continue;
      for (const auto& [key, child] : side->children) merged.emplace(key, child->name);
    }
    std::vector<std::string> out;
    out.reserve(merged.size());
    for (auto& [key, name] : merged) {
      if (out.size() % kRegNamesPerPace == 0 && !between()) return false;
      out.push_back(std::move(name));
    }
    if (out.empty() && !between()) return false;
    names = std::move(out);
    return true;
  }

  bool ValueNames(std::vector<std::string>& names) override {
    return ValueNamesPaced(names, [] { return true; });
  }

  bool ValueNamesPaced(std::vector<std::string>& names,
                       const std::function<bool()>& between) override {
    ++stats_->enumerations;
    const NodePtr node = ValueSide();
    if (!node) return false;
    std::vector<std::string> out;
    out.reserve(node->values.size());
    for (const auto& v : node->values) {
      if (out.size() % kRegNamesPerPace == 0 && !between()) return false;
      out.push_back(v.name);
    }
    if (out.empty() && !between()) return false;
    names = std::move(out);
    return true;
  }

  bool HasSubKeys() override {
    ++stats_->enumerations;
    const NodePtr user = user_.lock();
    const NodePtr machine = machine_.lock();
    return (user && !user->children.empty()) || (machine && !machine->children.empty());
  }

  bool QueryValue(std::string_view name, RegValue& value) override {
    ++stats_->queries;
    const NodePtr node = ValueSide();
    const Node::Value* found = node ? node->FindValue(name) : nullptr;
    if (!found) return false;
    value = found->value;
    return true;
  }

  bool SetValue(std::string_view name, const RegValue& value) override {
    ++stats_->writes;
    const NodePtr node = WritableSide();
    if (!node || MemoryNameKey(name).size() > kMaxValueName) return false;
    if (Node::Value* found = node->FindValue(name)) {
      found->value = value;  // keeps its place and its stored spelling
    } else {
      node->values.push_back({std::string(name), MemoryNameKey(name), value});
    }
    return true;
  }

  bool DeleteValue(std::string_view name) override {
    ++stats_->writes;
    const NodePtr node = WritableSide();
    if (!node) return false;
    const std::u16string key = MemoryNameKey(name);
    const auto found = std::find_if(node->values.begin(), node->values.end(),
                                    [&](const Node::Value& v) { return v.key == key; });
    if (found == node->values.end()) return false;
    node->values.erase(found);
    return true;
  }

 private:
  NodePtr ValueSide() const {
    NodePtr node = user_.lock();
    return node ? node : machine_.lock();
  }
  // A key opened for reading never writes; protection set after opening also holds.
  NodePtr WritableSide() const {
    if (!writable_) return nullptr;
    NodePtr node = ValueSide();
    return node && !node->writeProtected ? node : nullptr;
  }

  std::weak_ptr<Node> user_, machine_;
  bool writable_;
  std::shared_ptr<MemoryRegistry::Stats> stats_;
};

MemoryRegistry::MemoryRegistry()
    : machine_(std::make_shared<Node>()),
      user_(std::make_shared<Node>()),
      users_(std::make_shared<Node>()),
      stats_(std::make_shared<Stats>()) {
  CreateIn(machine_, kMachineClasses);
  CreateIn(user_, kUserClasses);
}

MemoryRegistry::~MemoryRegistry() = default;

std::shared_ptr<MemoryRegistry::Node> MemoryRegistry::Hive(RegRoot root) const {
  switch (root) {
    case RegRoot::LocalMachine: return machine_;
    case RegRoot::CurrentUser: return user_;
    case RegRoot::Users: return users_;
    default: return nullptr;
  }
}

std::unique_ptr<RegKey> MemoryRegistry::Open(RegRoot root, std::string_view path,
                                             RegAccess access) {
  ++stats_->opens;
  Parts parts;
  if (!SplitKeyPath(path, parts)) return nullptr;
  NodePtr user, machine;
  if (root == RegRoot::ClassesRoot) {
    user = Walk(user_, Joined(kUserClasses, parts, parts.size()));
    machine = Walk(machine_, Joined(kMachineClasses, parts, parts.size()));
  } else {
    user = Walk(Hive(root), parts);
  }
  const NodePtr& target = user ? user : machine;
  if (!target || target->unreadable || (access == RegAccess::Full && target->writeProtected))
    return nullptr;
  return std::make_unique<MemoryRegKey>(user, machine, access == RegAccess::Full, stats_);
}

std::unique_ptr<RegKey> MemoryRegistry::Create(RegRoot root, std::string_view path) {
  ++stats_->opens;
  Parts parts;
  if (!SplitKeyPath(path, parts)) return nullptr;
  if (root != RegRoot::ClassesRoot) {
    const NodePtr node = CreateIn(Hive(root), parts);
    if (!node) return nullptr;
    return std::make_unique<MemoryRegKey>(node, nullptr, true, stats_);
  }

  NodePtr user = Walk(user_, Joined(kUserClasses, parts, parts.size()));
  NodePtr machine = Walk(machine_, Joined(kMachineClasses, parts, parts.size()));
  if (user || machine) {
    if ((user ? user : machine)->writeProtected) return nullptr;
    return std::make_unique<MemoryRegKey>(user, machine, true, stats_);
  }
  // A new key goes to the machine's side, unless the nearest existing ancestor is
  // only on the user's side (a class the user registered for himself).
  bool onUserSide = false;
  for (std::size_t count = parts.size(); count-- > 0;) {
    if (Walk(machine_, Joined(kMachineClasses, parts, count))) break;
    if (Walk(user_, Joined(kUserClasses, parts, count))) {
      onUserSide = true;
      break;
    }
  }
  if (onUserSide) {
    user = CreateIn(user_, Joined(kUserClasses, parts, parts.size()));
  } else {
    machine = CreateIn(machine_, Joined(kMachineClasses, parts, parts.size()));
  }
  if (!user && !machine) return nullptr;
  return std::make_unique<MemoryRegKey>(user, machine, true, stats_);
}

bool MemoryRegistry::DeleteTree(RegRoot root, std::string_view path) {
  ++stats_->writes;
  Parts parts;
  if (!SplitKeyPath(path, parts) || parts.empty()) return false;  // never a whole root

  std::vector<std::pair<NodePtr, Parts>> places;  // hive and full path of each copy
  if (root == RegRoot::ClassesRoot) {
    places.emplace_back(user_, Joined(kUserClasses, parts, parts.size()));
    places.emplace_back(machine_, Joined(kMachineClasses, parts, parts.size()));
  } else {
    places.emplace_back(Hive(root), parts);
  }
  std::vector<std::pair<NodePtr, std::u16string>> victims;  // parent and child key
  for (const auto& [hive, full] : places) {
    const NodePtr parent = Walk(hive, full, full.size() - 1);
    const NodePtr node = parent ? parent->Child(full.back()) : nullptr;
    if (!node) continue;
    if (SubtreeProtected(*node)) return false;  // checked for every copy before removing any
    victims.emplace_back(parent, MemoryNameKey(full.back()));
  }
  for (const auto& [parent, key] : victims) parent->children.erase(key);
  return !victims.empty();
}

std::shared_ptr<MemoryRegistry::Node> MemoryRegistry::NodeAt(RegRoot root,
                                                              std::string_view path) const {
  Parts parts;
  return SplitKeyPath(path, parts) ? Walk(Hive(root), parts) : nullptr;
}

bool MemoryRegistry::SetWriteProtected(RegRoot root, std::string_view path, bool isProtected) {
  const NodePtr node = NodeAt(root, path);
  if (node) node->writeProtected = isProtected;
  return node != nullptr;
}

bool MemoryRegistry::SetUnreadable(RegRoot root, std::string_view path, bool unreadable) {
  const NodePtr node = NodeAt(root, path);
  if (node) node->unreadable = unreadable;
  return node != nullptr;
}

}  // namespace korvane
