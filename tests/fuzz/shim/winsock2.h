// Winsock names of the fuzz build: the BSD socket types under their Windows
// names, and the two gather sends the packet queue makes (they count the
// bytes and send nothing).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

typedef uintptr_t SOCKET;
#define INVALID_SOCKET (~static_cast<SOCKET>(0))
#define SOCKET_ERROR (-1)
typedef unsigned long u_long;
typedef unsigned short u_short;
typedef unsigned long ULONG;
typedef uint32_t DWORD;

struct WSABUF {
  unsigned long len;
  char* buf;
};
typedef struct _OVERLAPPED* LPWSAOVERLAPPED;
typedef void* LPWSAOVERLAPPED_COMPLETION_ROUTINE;

int WSASend(SOCKET s, WSABUF* buffers, uint32_t count, uint32_t* sent, uint32_t flags,
            LPWSAOVERLAPPED overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE routine);
int WSASendTo(SOCKET s, WSABUF* buffers, uint32_t count, uint32_t* sent, uint32_t flags,
              const sockaddr* to, int toLength, LPWSAOVERLAPPED overlapped,
              LPWSAOVERLAPPED_COMPLETION_ROUTINE routine);
#define WSAEWOULDBLOCK 10035
int WSAGetLastError();
int InetPtonW(int family, const wchar_t* text, void* address);
