// The file and time calls of shim/windows.h: all fail (see there).
#include <windows.h>

HANDLE CreateFileW(const wchar_t*, DWORD, DWORD, void*, DWORD, DWORD, HANDLE) { return INVALID_HANDLE_VALUE; }
DWORD SetFilePointer(HANDLE, LONG, LONG*, DWORD) { return INVALID_SET_FILE_POINTER; }
BOOL ReadFile(HANDLE, void*, DWORD, DWORD* read, void*) {
  if (read) *read = 0;
  return FALSE;
}
BOOL WriteFile(HANDLE, const void*, DWORD, DWORD* written, void*) {
  if (written) *written = 0;
  return FALSE;
}
BOOL SetFileTime(HANDLE, const FILETIME*, const FILETIME*, const FILETIME*) { return FALSE; }
BOOL CloseHandle(HANDLE) { return TRUE; }
BOOL DeleteFileW(const wchar_t*) { return FALSE; }
DWORD GetFileAttributesW(const wchar_t*) { return INVALID_FILE_ATTRIBUTES; }
BOOL CreateDirectoryW(const wchar_t*, void*) { return FALSE; }
DWORD GetCurrentDirectoryW(DWORD, wchar_t*) { return 0; }
BOOL SystemTimeToFileTime(const SYSTEMTIME*, FILETIME*) { return FALSE; }
BOOL LocalFileTimeToFileTime(const FILETIME*, FILETIME*) { return FALSE; }
