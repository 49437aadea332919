// The system calls on a connection's stream socket, in one place: the
// non-blocking receive and gather send, whether a send would be taken, the
// send buffer and the connection's ideal send backlog with its change
// notice. Wine and Windows differ here (Windows takes a whole non-blocking
// send while what it holds is under SO_SNDBUF, and answers the ideal send
// backlog), and a peer may send faster than any loopback test peer can, so
// a test puts a kernel that behaves as Windows documents behind them.
#pragma once

#include <winsock2.h>

class StreamSocketCalls {
 public:
  virtual ~StreamSocketCalls() = default;

  // recv's answer: the bytes read, 0 when the peer closed, or
  // SOCKET_ERROR (WSAGetLastError says why, WSAEWOULDBLOCK: none now).
  virtual int Receive(SOCKET s, char* buffer, int length);
  // The bytes the socket took from the front of the gather list, 0 when it
  // takes none now, -1 on an error.
  virtual int Send(SOCKET s, const WSABUF* buffers, DWORD count);
  // Whether select calls the socket writable now (Windows: a send would be
  // taken now).
  virtual bool Writable(SOCKET s);
  // SO_SNDBUF: what the kernel holds of the stream before it takes no more.
  virtual bool SetSendBuffer(SOCKET s, int bytes);
  // SO_SNDBUF as the socket reports it; 0 when it does not.
  virtual int SendBuffer(SOCKET s);
  // The connection's ideal send backlog (the bytes to keep handed to the
  // kernel and not yet acknowledged so that the link never waits for the
  // program); false where the system has no such figure.
  virtual bool QueryIdealBacklog(SOCKET s, unsigned long* bytes);
  // Asks for overlapped->hEvent to be set when that figure changes; one
  // notice per call. False when the system gives no notice.
  virtual bool WatchIdealBacklog(SOCKET s, WSAOVERLAPPED* overlapped);
  // Ends a watch still pending, before its OVERLAPPED goes away.
  virtual void EndWatch(SOCKET s, WSAOVERLAPPED* overlapped);
};

// The system's own calls.
StreamSocketCalls& SystemStreamSocketCalls();
