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
