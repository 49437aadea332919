// The few Win32 types and calls the portable parsers' files name, for the
// native fuzz build on Linux. Declarations only where the program's headers
// need them; the calls are mapped onto the C library in win_shim.cpp.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "winsock2.h"

typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef int32_t LONG;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef int BOOL;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef void* HANDLE;
typedef HANDLE HGLOBAL;
typedef struct HWND__* HWND;
typedef size_t SIZE_T;
typedef void* HMODULE;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#define CP_ACP 0
#define CP_UTF8 65001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WM_USER 0x0400
#define MAX_PATH 260

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
struct SIZE {
  LONG cx;
  LONG cy;
};
struct POINT {
  LONG x;
  LONG y;
};
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

// UTF-8 (both code pages: the fuzz build's ANSI page is UTF-8) to UTF-16
// code units and back, with the Windows rules for invalid input: U+FFFD,
// or failure under MB_ERR_INVALID_CHARS.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* text, int length, wchar_t* out,
                        int room);
int WideCharToMultiByte(UINT codePage, DWORD flags, const wchar_t* text, int length, char* out,
                        int room, const char* defaultChar, BOOL* usedDefault);
DWORD GetLastError();
DWORD GetTickCount();
uint64_t GetTickCount64();
void Sleep(DWORD ms);

// The Microsoft runtime's formatters over the C library's.
int _vsnprintf(char* buffer, size_t count, const char* format, va_list args);
int _vscprintf(const char* format, va_list args);
int _vsnwprintf(wchar_t* buffer, size_t count, const wchar_t* format, va_list args);
int _vscwprintf(const wchar_t* format, va_list args);

// No module lies behind the fuzz build's code: both find nothing.
struct MEMORY_BASIC_INFORMATION {
  void* BaseAddress;
  void* AllocationBase;
};
SIZE_T VirtualQuery(const void* address, MEMORY_BASIC_INFORMATION* info, SIZE_T size);
DWORD GetModuleFileNameW(HMODULE module, wchar_t* path, DWORD size);

// Files: the fuzz build has no disk, so every file call fails as it does on
// Windows for a file that cannot be opened; archives are read from memory.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(~static_cast<uintptr_t>(0)))
#define INVALID_SET_FILE_POINTER (static_cast<DWORD>(-1))
#define INVALID_FILE_ATTRIBUTES (static_cast<DWORD>(-1))
#define INVALID_FILE_SIZE (static_cast<DWORD>(-1))
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001
#define OPEN_EXISTING 3
#define CREATE_ALWAYS 2
#define FILE_ATTRIBUTE_READONLY 0x01
#define FILE_ATTRIBUTE_HIDDEN 0x02
#define FILE_ATTRIBUTE_SYSTEM 0x04
#define FILE_ATTRIBUTE_DIRECTORY 0x10
#define FILE_ATTRIBUTE_ARCHIVE 0x20
#define FILE_ATTRIBUTE_NORMAL 0x80
struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
HANDLE CreateFileW(const wchar_t* name, DWORD access, DWORD share, void* security, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* high, DWORD method);
BOOL ReadFile(HANDLE file, void* buffer, DWORD size, DWORD* read, void* overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD size, DWORD* written, void* overlapped);
BOOL SetFileTime(HANDLE file, const FILETIME* created, const FILETIME* accessed, const FILETIME* written);
BOOL CloseHandle(HANDLE handle);
BOOL DeleteFileW(const wchar_t* name);
DWORD GetFileAttributesW(const wchar_t* name);
BOOL CreateDirectoryW(const wchar_t* name, void* security);
DWORD GetCurrentDirectoryW(DWORD size, wchar_t* buffer);
// Times: no calendar conversion; an item read from an archive has no time.
BOOL SystemTimeToFileTime(const SYSTEMTIME* system, FILETIME* file);
BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc);
