// Loopback sockets for the network tests.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/fake_wire.h"

// A connected TCP pair on 127.0.0.1; both ends closed on destruction.
struct LoopbackTcpPair {
  LoopbackTcpPair();
  ~LoopbackTcpPair();
  bool ok() const { return sender != INVALID_SOCKET && receiver != INVALID_SOCKET; }
  // Reads what arrived on the receiving end within timeoutMs (stops early
  // once `expected` bytes are there).
  fake::Bytes Read(size_t expected, int timeoutMs);

  SOCKET sender = INVALID_SOCKET;
  SOCKET receiver = INVALID_SOCKET;
};

// A peer on 127.0.0.1 that accepts one connection and reads nothing until
// asked, with a small receive buffer so that a sender soon blocks.
struct SilentTcpPeer {
  SilentTcpPeer();
  ~SilentTcpPeer();
  bool Accept(int timeoutMs);
  // Everything the sender wrote, up to its close (or timeoutMs).
  fake::Bytes ReadToEnd(int timeoutMs);
  // What arrives within timeoutMs, up to `expected` bytes.
  fake::Bytes Read(size_t expected, int timeoutMs);

  SOCKET listener = INVALID_SOCKET;
  SOCKET peer = INVALID_SOCKET;
  sockaddr_in address{};
};

// A UDP socket bound to 127.0.0.1 that collects datagrams.
struct LoopbackUdpSink {
  LoopbackUdpSink();
  ~LoopbackUdpSink();
  // Datagrams that arrive within timeoutMs (stops early at `expected`).
  std::vector<fake::Bytes> Read(size_t expected, int timeoutMs);

  SOCKET socket = INVALID_SOCKET;
  sockaddr_in address{};
};

// Parses a TCP byte stream with the fake receiver's parser.
std::vector<fake::WireFragment> ParseStream(const fake::Bytes& bytes,
                                            std::vector<std::string>* faults = nullptr);

struct StreamMessage {
  uint16_t type;
  uint32_t sequence;
  fake::Bytes payload;
};

// The messages of a stream in the order they arrived, put back together
// from their fragments; a fragment outside its message's run is a fault.
std::vector<StreamMessage> WholeMessages(const fake::Bytes& wire, std::vector<std::string>* faults);
