// One connection of the file-push server against a receiver simulated in
// time: the run's clock is the test's, and the transport takes bytes at a
// given rate, moving that clock on, so that a slow receiver's hours pass in
// moments. A receiver that keeps taking bytes gets the whole span however
// long it takes; one that stops is cut off after the wait without progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "app/dialogs/file_id_table.h"
#include "app/dialogs/file_push_connection.h"
#include "tests/support/pattern_push_file.h"

namespace {

using Clock = FilePushTransport::Clock;

constexpr uint32_t kPeer = 0x0100007f;  // 127.0.0.1 in network order

uint8_t FileByte(uint64_t offset) { return static_cast<uint8_t>(offset * 7); }

// The receiver: sends |request|, then takes bytes at |bytesPerSecond| until
// it has taken |stopAfter| of them, after which it takes none. Each Send
// moves the clock on by the time its bytes take, and by the wait without
// progress when the receiver stops taking them.
class SimulatedReceiver : public FilePushTransport {
 public:
  SimulatedReceiver(std::string request, double bytesPerSecond, uint64_t stopAfter)
      : mRequest(std::move(request)), mBytesPerSecond(bytesPerSecond), mStopAfter(stopAfter) {}

  Clock::time_point Now() const { return mNow; }
  uint64_t Taken() const { return mTaken; }
  // How long the connection went on after the last byte was taken.
  Clock::duration SinceLastTaken() const { return mNow - mLastTaken; }

  int Receive(char* buffer, int size, Clock::time_point deadline) override {
    if (mRequest.empty()) {  // nothing more comes: the wait runs out
      mNow = std::max(mNow, deadline);
      return -1;
    }
    const size_t n = std::min(mRequest.size(), static_cast<size_t>(size));
    std::memcpy(buffer, mRequest.data(), n);
    mRequest.erase(0, n);
    return static_cast<int>(n);
  }
  bool Send(const uint8_t*, size_t length, Clock::duration progressWait) override {
    const uint64_t taken = std::min<uint64_t>(length, mStopAfter - mTaken);
    if (taken > 0) {
      mNow += std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(static_cast<double>(taken) / mBytesPerSecond));
      mTaken += taken;
      mLastTaken = mNow;
    }
    if (taken == length) return true;
    mNow += progressWait;  // it takes no more: the wait runs out
    return false;
  }
  void Finish() override {}

 private:
  std::string mRequest;
  const double mBytesPerSecond;
  const uint64_t mStopAfter;
  Clock::time_point mNow{};
  Clock::time_point mLastTaken{};
  uint64_t mTaken = 0;
};

TEST(FilePushConnection, ASlowReceiverGetsItAllAndAStoppedOneIsCutOff) {
  constexpr uint64_t kNever = ~0ull;
  constexpr uint64_t kChunkPlain = kPushChunkSize - kPushIvSize;
  const struct {
    const char* name;
    uint64_t fileSize;
    bool encrypted;
    double bytesPerSecond;
    uint64_t stopAfter;
    bool whole;  // the whole span arrives
  } cases[] = {
      // Some 400 s for one encrypted chunk, 30 min for the plain file.
      {"an encrypted 50 MiB chunk at 1 Mbit/s", kChunkPlain, true, 1e6 / 8, kNever, true},
      {"a 64 MiB file at 300 kbit/s", 64ull << 20, false, 300e3 / 8, kNever, true},
      {"a receiver that stops after 1 MiB", 8ull << 20, false, 1e6, 1ull << 20, false},
      {"an encrypted receiver that stops inside its first slice", 1ull << 20, true, 1e6, 100000, false},
      // However slow, a receiver that keeps taking bytes is making progress.
      {"a 1 MiB file at 64 kbit/s", 1ull << 20, false, 8192, kNever, true},
      {"an encrypted 256 KiB file at 8 kbit/s", 256ull << 10, true, 1024, kNever, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileIdTable table;
    table.Add("1", L"file");
    SimulatedReceiver receiver("GET /1 HTTP/1.1\r\nHost: x\r\nRange: bytes=0-\r\nConnection: close\r\n\r\n",
                               c.bytesPerSecond, c.stopAfter);
    FilePushRun run;
    run.table = &table;
    run.receiver = [] { return kPeer; };
    run.encrypted = [&c] { return c.encrypted; };
    const uint64_t fileSize = c.fileSize;
    run.openFile = [fileSize](const std::wstring&) {
      return std::make_unique<test::PatternPushFile>(fileSize, FileByte);
    };
    run.now = [&receiver] { return receiver.Now(); };
    const Clock::time_point start = receiver.Now();

    ServeFilePushConnection(receiver, kPeer, run);

    const uint64_t stream = ServedStreamLength(c.fileSize, c.encrypted, kPushChunkSize);
    const double seconds = std::chrono::duration<double>(receiver.Now() - start).count();
    if (c.whole) {
      EXPECT_GT(receiver.Taken(), stream) << "cut off after " << seconds << " s";
      EXPECT_LT(receiver.Taken(), stream + 512) << "more than the span and its head";
      continue;
    }
    EXPECT_LT(receiver.Taken(), stream);
    // Cut off once the receiver took nothing for the wait, not before.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(receiver.SinceLastTaken()).count(),
              kPushProgressWaitMs)
        << "after " << seconds << " s";
  }
}

}  // namespace
