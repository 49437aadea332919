// The fake receiver of the connection tests, set up as a casting peer: it
// completes the handshake (with or without encryption), answers every
// TYPE_MIRROR_START with TYPE_VIDEO_PARAM (unless told not to), and hands
// back the pictures it received, decrypted with the session key.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/message_type.h"
#include "engine/net/tv_client.h"
#include "tests/support/fake_receiver.h"

namespace test {

class CastReceiver {
 public:
  CastReceiver(bool encrypt, bool answerMirrorStart);
  ~CastReceiver();

  // Connects the client to the fake and waits until it has handled the
  // whole handshake (and the key exchange when encrypting).
  bool Connect(TVClient* client);
  // Pictures so far (decrypted when encrypting); false when one would not
  // decrypt.
  bool Pictures(std::vector<fake::Bytes>* pictures) const;
  // The raw TYPE_VIDEO_FRAME payloads.
  std::vector<fake::Bytes> RawPictures() const;
  size_t MirrorStarts() const { return fake.CountOf(TYPE_MIRROR_START); }

  fake::FakeReceiver fake;

 private:
  void AnswerLoop();
  bool Settle();

  bool mEncrypt;
  bool mAnswer;
  std::atomic<bool> mRun{true};
  std::thread mAnswerThread;
};

// Folder for files checked by host tools after the test (VZ_TEST_ARTIFACTS,
// as a Windows path); empty when the run did not ask for them.
std::string ArtifactDir();
// Writes pictures one after the other (Annex B) plus a small description
// "<name>.txt": "width height pictures".
bool WriteStream(const std::string& name, const std::vector<fake::Bytes>& pictures,
                 int width, int height);

// Waits until the thread count is at most `limit`; returns the last count.
size_t WaitThreadsAtMost(size_t limit, int timeoutMs);

uint32_t ReadBE32(const fake::Bytes& bytes, size_t offset);

}  // namespace test
