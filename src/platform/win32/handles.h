// Owners for the platform's handle kinds: closed in the destructor, never copied,
// movable, and given up only through an explicit Release().
#pragma once

#include <windows.h>
#include <bcrypt.h>
#include <wincrypt.h>
#include <wintrust.h>
#include <mscat.h>
#include <objbase.h>
#include <oleauto.h>

#include <string>

namespace korvane {

template <typename Traits>
class HandleOwner {
 public:
  using Handle = typename Traits::Handle;

  HandleOwner() noexcept = default;
  explicit HandleOwner(Handle handle) noexcept : handle_(handle) {}
  ~HandleOwner() { Reset(); }

  HandleOwner(const HandleOwner&) = delete;
  HandleOwner& operator=(const HandleOwner&) = delete;
  HandleOwner(HandleOwner&& other) noexcept : handle_(other.Release()) {}
  HandleOwner& operator=(HandleOwner&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  Handle Get() const noexcept { return handle_; }
  bool Valid() const noexcept { return Traits::IsValid(handle_); }
  explicit operator bool() const noexcept { return Valid(); }

  // Gives up ownership; the caller closes the handle.
  [[nodiscard]] Handle Release() noexcept {
    Handle handle = handle_;
    handle_ = Traits::Empty();
    return handle;
  }

  void Reset(Handle handle = Traits::Empty()) noexcept {
    if (Traits::IsValid(handle_)) Traits::Close(handle_);
    handle_ = handle;
  }

  // Closes the current handle and exposes the slot to an API that returns a
  // handle through a pointer (RegOpenKeyExW and the like).
  Handle* Put() noexcept {
    Reset();
    return &handle_;
  }

 private:
  Handle handle_ = Traits::Empty();
};

namespace handle_traits {

struct Key {
  using Handle = HKEY;
  static Handle Empty() noexcept { return nullptr; }
  static bool IsValid(Handle h) noexcept { return h != nullptr; }
  static void Close(Handle h) noexcept { ::RegCloseKey(h); }
};

// Kernel objects: CreateFileW fails with INVALID_HANDLE_VALUE, most others with
// null, so both count as "no handle". The current-process pseudo handle is
// never owned, so its equality with INVALID_HANDLE_VALUE does no harm.
struct Kernel {
  using Handle = HANDLE;
  static Handle Empty() noexcept { return nullptr; }
  static bool IsValid(Handle h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(Handle h) noexcept { ::CloseHandle(h); }
};

struct Find {
  using Handle = HANDLE;
  static Handle Empty() noexcept { return INVALID_HANDLE_VALUE; }
  static bool IsValid(Handle h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(Handle h) noexcept { ::FindClose(h); }
};

struct Module {
  using Handle = HMODULE;
  static Handle Empty() noexcept { return nullptr; }
  static bool IsValid(Handle h) noexcept { return h != nullptr; }
  static void Close(Handle h) noexcept { ::FreeLibrary(h); }
};

struct CryptAlgorithm {
  using Handle = BCRYPT_ALG_HANDLE;
  static Handle Empty() noexcept { return nullptr; }
  static bool IsValid(Handle h) noexcept { return h != nullptr; }
  static void Close(Handle h) noexcept { ::BCryptCloseAlgorithmProvider(h, 0); }
};

struct CryptKey {
  using Handle = BCRYPT_KEY_HANDLE;
  static Handle Empty() noexcept { return nullptr; }
  static bool IsValid(Handle h) noexcept { return h != nullptr; }
  static void Close(Handle h) noexcept { ::BCryptDestroyKey(h); }
};

struct CatalogAdmin {
  using Handle = HCATADMIN;
  static Handle Empty() noexcept { return nullptr; }
  static bool IsValid(Handle h) noexcept { return h != nullptr; }
  static void Close(Handle h) noexcept { ::CryptCATAdminReleaseContext(h, 0); }
};

}  // namespace handle_traits

// A COM interface pointer: released in the destructor.
template <typename Interface>
class ComPtr {
 public:
  ComPtr() noexcept = default;
  ~ComPtr() { Reset(); }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;

  Interface* Get() const noexcept { return pointer_; }
  Interface* operator->() const noexcept { return pointer_; }
  explicit operator bool() const noexcept { return pointer_ != nullptr; }
  // For the out-parameter of a creating call: releases what is held first.
  Interface** Put() noexcept {
    Reset();
    return &pointer_;
  }
  void** PutVoid() noexcept { return reinterpret_cast<void**>(Put()); }
  void Reset() noexcept {
    if (pointer_) pointer_->Release();
    pointer_ = nullptr;
  }

 private:
  Interface* pointer_ = nullptr;
};

// A BSTR made from UTF-16 text (embedded NULs kept), freed in the destructor.
// An empty or null one is still a valid "no text" to the automation calls.
class UniqueBstr {
 public:
  UniqueBstr() noexcept = default;
  explicit UniqueBstr(const std::wstring& text) noexcept
      : text_(::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  ~UniqueBstr() { ::SysFreeString(text_); }
  UniqueBstr(const UniqueBstr&) = delete;
  UniqueBstr& operator=(const UniqueBstr&) = delete;

  BSTR Get() const noexcept { return text_; }
  // Null when the allocation failed for a non-empty text.
  explicit operator bool() const noexcept { return text_ != nullptr; }

 private:
  BSTR text_ = nullptr;
};

// COM on this thread for the life of the object; a thread that already has
// its apartment keeps it.
class ComApartment {
 public:
  ComApartment() noexcept {
    const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    owned_ = SUCCEEDED(hr);  // S_FALSE too: each success needs its uninitialise
    usable_ = owned_ || hr == RPC_E_CHANGED_MODE;
  }
  ~ComApartment() {
    if (owned_) ::CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  bool Usable() const noexcept { return usable_; }

 private:
  bool owned_ = false;
  bool usable_ = false;
};

using UniqueHkey = HandleOwner<handle_traits::Key>;
using UniqueHandle = HandleOwner<handle_traits::Kernel>;
using UniqueFindHandle = HandleOwner<handle_traits::Find>;
using UniqueModule = HandleOwner<handle_traits::Module>;
using UniqueCryptAlgorithm = HandleOwner<handle_traits::CryptAlgorithm>;
using UniqueCryptKey = HandleOwner<handle_traits::CryptKey>;
using UniqueCatalogAdmin = HandleOwner<handle_traits::CatalogAdmin>;

}  // namespace korvane
