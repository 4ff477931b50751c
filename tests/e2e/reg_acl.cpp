// Gives an existing registry key an access list, as an administrator's tool or
// an installer would:  reg_acl.exe HKCU|HKLM KEY-PATH SDDL
// e.g. "D:P(A;;KR;;;WD)" lets everyone read the key and nobody change it.
#include <windows.h>
#include <sddl.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 2;
  const HKEY root = std::wcscmp(argv[1], L"HKLM") == 0 ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, argv[2], 0, READ_CONTROL | WRITE_DAC, &key) != ERROR_SUCCESS) return 1;
  PSECURITY_DESCRIPTOR sd = nullptr;
  LONG result = ERROR_INVALID_PARAMETER;
  if (ConvertStringSecurityDescriptorToSecurityDescriptorW(argv[3], SDDL_REVISION_1, &sd,
                                                           nullptr)) {
    result = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd);
    LocalFree(sd);
  }
  RegCloseKey(key);
  return result == ERROR_SUCCESS ? 0 : 1;
}
