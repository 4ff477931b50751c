// Looks at and talks to the booster's hidden window, as the wizard's memory
// page does (by title only), for tests/e2e/run_booster.sh:
//   booster_probe windows       prints how many "KorvaneBooster" windows exist, then their pids
//   booster_probe restart       posts the registered "KorvaneBoosterRestart" message
//   booster_probe close         posts WM_CLOSE
//   booster_probe menu X Y      puts the cursor at X,Y and sends the icon's right-click
//   booster_probe taskbar       broadcasts "TaskbarCreated", as a restarted shell does, and
//                               prints "sender integrity N" (its mandatory level's RID)
//   booster_probe taskbar-lower the same from a child process below our integrity level
//                               (the user's unelevated token, else low); exit 3 when
//                               the platform cannot make one
//   booster_probe endsession    sends WM_QUERYENDSESSION and WM_ENDSESSION, as Windows does
//                               at log-off; prints "agreed" or "refused"
//   booster_probe sid           prints the user's SID
//   booster_probe integrity PID prints the integrity level (RID) of that process
// Exit code 2 when the window is missing.
#include <windows.h>
#include <sddl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "booster_text.h"

namespace {

BOOL CALLBACK Collect(HWND window, LPARAM out) {
  wchar_t title[64];
  if (GetWindowTextW(window, title, 64) > 0 && lstrcmpW(title, L"KorvaneBooster") == 0) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    reinterpret_cast<std::vector<DWORD>*>(out)->push_back(pid);
  }
  return TRUE;
}

// The mandatory integrity level of a token, as its RID (8192 medium, 12288
// high); -1 when the platform does not tell.
long IntegrityOf(HANDLE token) {
  DWORD size = 0;
  GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size);
  if (size == 0) return -1;
  std::vector<unsigned char> buffer(size);
  if (!GetTokenInformation(token, TokenIntegrityLevel, buffer.data(), size, &size)) return -1;
  PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer.data())->Label.Sid;
  return static_cast<long>(*GetSidSubAuthority(sid, *GetSidSubAuthorityCount(sid) - 1));
}

HANDLE OwnToken(DWORD access) {
  HANDLE token = nullptr;
  return OpenProcessToken(GetCurrentProcess(), access, &token) ? token : nullptr;
}

// A token below our own, as a restarted Explorer has: the user's unelevated
// token linked to an elevated one, else a copy lowered to low integrity.
HANDLE LowerToken(const char*& failed) {
  HANDLE token = OwnToken(TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ADJUST_DEFAULT | TOKEN_ASSIGN_PRIMARY);
  if (!token) {
    failed = "OpenProcessToken";
    return nullptr;
  }
  TOKEN_LINKED_TOKEN linked{};
  DWORD size = 0;
  HANDLE lower = nullptr;
  if (GetTokenInformation(token, TokenLinkedToken, &linked, sizeof(linked), &size) &&
      linked.LinkedToken && IntegrityOf(linked.LinkedToken) < IntegrityOf(token)) {
    lower = linked.LinkedToken;
  } else if (linked.LinkedToken) {
    CloseHandle(linked.LinkedToken);
  }
  PSID sid = nullptr;
  if (!lower && DuplicateTokenEx(token, 0, nullptr, SecurityImpersonation, TokenPrimary, &lower) &&
      ConvertStringSidToSidW(L"S-1-16-4096", &sid)) {
    TOKEN_MANDATORY_LABEL label{};
    label.Label.Attributes = SE_GROUP_INTEGRITY;
    label.Label.Sid = sid;
    if (!SetTokenInformation(lower, TokenIntegrityLevel, &label, sizeof(label) + GetLengthSid(sid)))
      failed = "SetTokenInformation";
  }
  if (sid) LocalFree(sid);
  if (!lower && !failed) failed = "DuplicateTokenEx";
  CloseHandle(token);
  return lower;
}

// Runs "taskbar" again in a child with the lower token.
int TaskbarFromLowerIntegrity(const char* self) {
  const char* failed = nullptr;
  HANDLE lower = LowerToken(failed);
  DWORD code = 3;
  if (lower && !failed) {
    std::printf("lower token integrity %ld\n", IntegrityOf(lower));
    std::fflush(stdout);
    std::string command = std::string("\"") + self + "\" taskbar";
    std::wstring wide(command.begin(), command.end());
    // The child's line goes where ours go.
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    SetHandleInformation(out, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child{};
    if (!CreateProcessAsUserW(lower, nullptr, wide.data(), nullptr, nullptr, TRUE, 0, nullptr,
                              nullptr, &startup, &child)) {
      failed = "CreateProcessAsUser";
    } else {
      WaitForSingleObject(child.hProcess, 20000);
      GetExitCodeProcess(child.hProcess, &code);
      CloseHandle(child.hThread);
      CloseHandle(child.hProcess);
    }
  }
  if (failed) std::printf("no lower sender: %s failed (%lu)\n", failed, GetLastError());
  if (lower) CloseHandle(lower);
  return failed ? 3 : static_cast<int>(code);
}

}  // namespace

int main(int argc, char** argv) {
  const char* command = argc > 1 ? argv[1] : "";
  if (std::strcmp(command, "windows") == 0) {
    std::vector<DWORD> pids;
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&pids));
    std::printf("%zu", pids.size());
    for (DWORD pid : pids) std::printf(" %lu", static_cast<unsigned long>(pid));
    std::printf("\n");
    return 0;
  }
  if (std::strcmp(command, "taskbar") == 0) {
    HANDLE token = OwnToken(TOKEN_QUERY);
    std::printf("sender integrity %ld\n", token ? IntegrityOf(token) : -1L);
    std::fflush(stdout);
    if (token) CloseHandle(token);
    return PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0) ? 0 : 1;
  }
  if (std::strcmp(command, "taskbar-lower") == 0) return TaskbarFromLowerIntegrity(argv[0]);
  if (std::strcmp(command, "integrity") == 0 && argc > 2) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                 static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)));
    HANDLE token = nullptr;
    if (!process || !OpenProcessToken(process, TOKEN_QUERY, &token)) return 1;
    std::printf("%ld\n", IntegrityOf(token));
    CloseHandle(token);
    CloseHandle(process);
    return 0;
  }
  if (std::strcmp(command, "sid") == 0) {
    HANDLE token = OwnToken(TOKEN_QUERY);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size ? size : 1);
    wchar_t* text = nullptr;
    if (!token || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size) ||
        !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
      return 1;
    std::printf("%ls\n", text);
    LocalFree(text);
    CloseHandle(token);
    return 0;
  }
  HWND window = FindWindowW(nullptr, L"KorvaneBooster");
  if (!window) {
    std::printf("no window\n");
    return 2;
  }
  BOOL posted = FALSE;
  if (std::strcmp(command, "restart") == 0) {
    posted = PostMessageW(window, RegisterWindowMessageW(L"KorvaneBoosterRestart"), 0, 0);
  } else if (std::strcmp(command, "close") == 0) {
    posted = PostMessageW(window, WM_CLOSE, 0, 0);
  } else if (std::strcmp(command, "endsession") == 0) {
    DWORD_PTR agreed = 0;
    if (!SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG,
                             5000, &agreed))
      return 1;
    std::printf("%s\n", agreed ? "agreed" : "refused");
    std::fflush(stdout);
    posted = PostMessageW(window, WM_ENDSESSION, agreed ? TRUE : FALSE, ENDSESSION_LOGOFF);
  } else if (std::strcmp(command, "menu") == 0 && argc > 3) {
    SetCursorPos(std::atoi(argv[2]), std::atoi(argv[3]));
    posted = PostMessageW(window, korvane::kBoosterIconMessage, 1, WM_RBUTTONUP);
  } else {
    std::fprintf(stderr,
                 "usage: booster_probe windows|restart|close|endsession|menu X Y|taskbar|"
                 "taskbar-lower|sid|integrity PID\n");
    return 1;
  }
  return posted ? 0 : 1;
}
