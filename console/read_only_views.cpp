// The guards that keep korvanec from changing what a command does not name.
#include "korvanec_commands.h"

#include <functional>

#include "core/registry.h"
#include "core/settings.h"
#include "core/text.h"

namespace korvane {

namespace {

// Refuses every change but, when named, the one value it may write.
class ReadOnlyKey final : public RegKey {
 public:
  explicit ReadOnlyKey(std::unique_ptr<RegKey> inner, std::string_view writable = {})
      : inner_(std::move(inner)), writable_(writable) {}
  bool SubKeyNames(std::vector<std::string>& n) override { return inner_->SubKeyNames(n); }
  bool SubKeyNamesPaced(std::vector<std::string>& n,
                        const std::function<bool()>& between) override {
    return inner_->SubKeyNamesPaced(n, between);
  }
  bool ValueNames(std::vector<std::string>& n) override { return inner_->ValueNames(n); }
  bool ValueNamesPaced(std::vector<std::string>& n,
                       const std::function<bool()>& between) override {
    return inner_->ValueNamesPaced(n, between);
  }
  bool ReadValues(std::vector<NamedValue>& v) override { return inner_->ReadValues(v); }
  bool HasSubKeys() override { return inner_->HasSubKeys(); }
  bool QueryValue(std::string_view n, RegValue& v) override { return inner_->QueryValue(n, v); }
  bool SetValue(std::string_view n, const RegValue& v) override {
    return !writable_.empty() && EqualsNoCase(n, writable_) && inner_->SetValue(n, v);
  }
  bool DeleteValue(std::string_view) override { return false; }

 private:
  std::unique_ptr<RegKey> inner_;
  std::string writable_;
};

}  // namespace

bool UpdateFolderOnlyFileSystem::Inside(std::string_view path) const {
  return !folder.empty() && path.size() > folder.size() &&
         EqualsNoCase(path.substr(0, folder.size()), folder) &&
         path.find("..", folder.size()) == std::string_view::npos;
}

bool UpdateFolderOnlyFileSystem::CreateDirectories(std::string_view path) {
  const std::string_view bare = path.ends_with('\\') ? path.substr(0, path.size() - 1) : path;
  if (!folder.empty() && EqualsNoCase(bare, std::string_view(folder).substr(0, folder.size() - 1)))
    return inner_.CreateDirectories(path);
  return inner_.DirectoryExists(path);
}

std::unique_ptr<RegKey> SettingValueOnlyRegistry::Open(RegRoot root, std::string_view path,
                                                      RegAccess access) {
  if (root != RegRoot::CurrentUser || !EqualsNoCase(NormaliseKeyPath(path), kSettingsKey))
    return readOnly_.Open(root, path, access);
  auto key = inner_.Open(root, path, access);
  return key ? std::make_unique<ReadOnlyKey>(std::move(key), value_) : nullptr;
}

std::unique_ptr<RegKey> SettingValueOnlyRegistry::Create(RegRoot root, std::string_view path) {
  if (root != RegRoot::CurrentUser || !EqualsNoCase(NormaliseKeyPath(path), kSettingsKey))
    return readOnly_.Create(root, path);
  auto key = inner_.Create(root, path);
  return key ? std::make_unique<ReadOnlyKey>(std::move(key), value_) : nullptr;
}

std::unique_ptr<RegKey> ReadOnlyRegistry::Open(RegRoot root, std::string_view path,
                                               RegAccess access) {
  auto key = inner_.Open(root, path, access);
  if (!key) return nullptr;
  return std::make_unique<ReadOnlyKey>(std::move(key));
}

std::unique_ptr<RegKey> ReadOnlyRegistry::OpenNoFollow(RegRoot root, std::string_view path,
                                                       RegAccess access) {
  auto key = inner_.OpenNoFollow(root, path, access);
  if (!key) return nullptr;
  return std::make_unique<ReadOnlyKey>(std::move(key));
}

std::unique_ptr<RegKey> ReadOnlyRegistry::Create(RegRoot root, std::string_view path) {
  // An existing key opens as Create would; a missing one is not made.
  return Open(root, path, RegAccess::Full);
}

}  // namespace korvane
