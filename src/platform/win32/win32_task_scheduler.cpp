// The task scheduler part of the system adapter: Task Scheduler 2.0 through
// COM, tasks in the root folder, defined by their XML.
#include <windows.h>

#include <oleauto.h>
#include <taskschd.h>

#include <cstdio>
#include <string>

#include "platform/win32/handles.h"
#include "platform/win32/wide.h"
#include "platform/win32/win32_system.h"

namespace korvane {
namespace {

std::wstring Trimmed(std::wstring text) {
  const auto blank = [](wchar_t c) { return c == L' ' || c == L'\r' || c == L'\n' || c == L'\t'; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && blank(text[start])) ++start;
  return text.substr(start);
}

std::wstring MessageFrom(DWORD flags, HMODULE module, HRESULT hr) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      flags | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, module,
      static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length && buffer ? std::wstring(buffer, length) : std::wstring();
  if (buffer) ::LocalFree(buffer);
  return Trimmed(std::move(text));
}

// Words for the scheduler's own codes where the system has none for them
// (Wine has none).
const wchar_t* SchedulerText(HRESULT hr) {
  switch (static_cast<unsigned long>(hr)) {
    case 0x80041315UL: return L"The Task Scheduler service is not running.";
    case 0x80041316UL: return L"The task XML contains an unexpected node.";
    case 0x80041317UL:
      return L"The task XML contains an element or attribute from an unexpected namespace.";
    case 0x80041318UL:
      return L"The task XML contains a value which is incorrectly formatted or out of range.";
    case 0x80041319UL: return L"The task XML is missing a required element or attribute.";
    case 0x8004131AUL: return L"The task XML is malformed.";
    default: return L"The task scheduler failed.";
  }
}

// The system's words for the failure, then its code: "Access is denied.
// (0x80070005)".
std::string Describe(HRESULT hr) {
  std::wstring text = MessageFrom(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, hr);
  if (text.empty()) {
    UniqueModule library(::LoadLibraryExW(L"taskschd.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (library) text = MessageFrom(FORMAT_MESSAGE_FROM_HMODULE, library.Get(), hr);
  }
  if (text.empty()) text = SchedulerText(hr);
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  return FromWide(text) + " (" + code + ")";
}

bool Fail(HRESULT hr, std::string& error) {
  error = Describe(hr);
  return false;
}

// The root folder of the local scheduler, or the reason it could not be had.
HRESULT OpenRoot(ComPtr<ITaskService>& service, ComPtr<ITaskFolder>& root) {
  HRESULT hr = ::CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_ITaskService, service.PutVoid());
  if (FAILED(hr)) return hr;
  VARIANT none;
  ::VariantInit(&none);  // VT_EMPTY: this machine, the calling user
  hr = service->Connect(none, none, none, none);
  if (FAILED(hr)) return hr;
  UniqueBstr path(std::wstring(L"\\"));
  if (!path) return E_OUTOFMEMORY;
  return service->GetFolder(path.Get(), root.Put());
}

// A name or definition with a NUL would be cut short by the scheduler.
bool WideArgument(std::string_view text, const char* what, std::wstring& out, std::string& error) {
  if (ToWideArg(text, out)) return true;
  error = std::string("The task ") + what + " holds a NUL character.";
  return false;
}

// Runs `work` on the root folder with the task's name as a BSTR, inside a COM
// apartment; fills `error` and returns false when any step fails.
template <class Work>
bool WithRootFolder(std::string_view name, std::string& error, Work work) {
  std::wstring wideName;
  if (!WideArgument(name, "name", wideName, error)) return false;
  if (wideName.empty()) {
    error = "The task has no name.";
    return false;
  }
  ComApartment apartment;
  if (!apartment.Usable()) return Fail(CO_E_NOTINITIALIZED, error);
  ComPtr<ITaskService> service;
  ComPtr<ITaskFolder> root;
  if (const HRESULT hr = OpenRoot(service, root); FAILED(hr)) return Fail(hr, error);
  UniqueBstr taskName(wideName);
  if (!taskName) return Fail(E_OUTOFMEMORY, error);
  if (const HRESULT hr = work(*root.Get(), taskName.Get()); FAILED(hr)) return Fail(hr, error);
  return true;
}

}  // namespace

bool Win32System::RegisterTask(std::string_view name, std::string_view xml, std::string& error) {
  std::wstring wideXml;
  if (!WideArgument(xml, "definition", wideXml, error)) return false;
  return WithRootFolder(name, error, [&](ITaskFolder& root, BSTR taskName) -> HRESULT {
    UniqueBstr definition(wideXml);
    if (!definition) return E_OUTOFMEMORY;
    VARIANT empty;
    ::VariantInit(&empty);
    ComPtr<IRegisteredTask> registered;
    return root.RegisterTask(taskName, definition.Get(), TASK_CREATE_OR_UPDATE, empty, empty,
                             TASK_LOGON_INTERACTIVE_TOKEN, empty, registered.Put());
  });
}

bool Win32System::DeleteTask(std::string_view name, std::string& error) {
  return WithRootFolder(name, error, [](ITaskFolder& root, BSTR taskName) -> HRESULT {
    const HRESULT hr = root.DeleteTask(taskName, 0);
    // Gone already is what the caller wants.
    if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
        hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)) {
      return S_OK;
    }
    return hr;
  });
}

}  // namespace korvane
