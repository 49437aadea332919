#include "tests/engine/media/casting/cast_receiver.h"

#include <cstdio>
#include <cstdlib>

#include "engine/net/message_type.h"
#include "tests/support/output/process_threads.h"

namespace test {

CastReceiver::CastReceiver(bool encrypt, bool answerMirrorStart)
    : mEncrypt(encrypt), mAnswer(answerMirrorStart) {
  fake.Start(0);
  fake::HandshakeOptions options;
  options.encryptionSwitch = encrypt ? 1 : 0;
  fake.SetAutoHandshake(options);
  mAnswerThread = std::thread(&CastReceiver::AnswerLoop, this);
}

CastReceiver::~CastReceiver() {
  mRun = false;
  if (mAnswerThread.joinable()) mAnswerThread.join();
  fake.Stop();
}

void CastReceiver::AnswerLoop() {
  size_t answered = 0;
  while (mRun.load()) {
    if (!fake.WaitForMessage(TYPE_MIRROR_START, 100, answered + 1)) continue;
    ++answered;
    if (!mAnswer) continue;
    // 5 x u32 LE: not read, width, height, quality type, frame rate.
    const uint32_t param[5] = {0, 1280, 720, 0, 0};
    fake::Bytes payload(reinterpret_cast<const uint8_t*>(param),
                        reinterpret_cast<const uint8_t*>(param) + sizeof(param));
    fake.Send(TYPE_VIDEO_PARAM, payload);
  }
}

bool CastReceiver::Connect(TVClient* client) {
  client->SetUserName(L"tester");
  if (!client->ConnectTo(fake.Address())) return false;
  for (int i = 0; i < 1000; ++i) {
    const bool ready = client->Ready() && client->ServerInfoReceived();
    const bool keyed = !mEncrypt || (client->SwitchState() != 0 && !fake.RecoveredKey().empty());
    if (ready && keyed) return Settle();
    Sleep(10);
  }
  return false;
}

bool CastReceiver::Settle() {
  // The client handles the receiver's messages in order on one thread, so
  // once it answered a heartbeat that asks for its information, the whole
  // handshake has been handled, the threads it starts (the room-device
  // feeders a recent receiver asks for) included.
  const size_t answers = fake.CountOf(TYPE_CLIENT_INFO);
  return fake.SendHeartbeat(true) &&
         fake.WaitForMessage(TYPE_CLIENT_INFO, 10000, answers + 1).has_value();
}

std::vector<fake::Bytes> CastReceiver::RawPictures() const {
  std::vector<fake::Bytes> out;
  for (const fake::Message& m : fake.MessagesOfType(TYPE_VIDEO_FRAME)) out.push_back(m.payload);
  return out;
}

bool CastReceiver::Pictures(std::vector<fake::Bytes>* pictures) const {
  pictures->clear();
  const fake::Bytes key = fake.RecoveredKey();
  for (fake::Bytes& raw : RawPictures()) {
    if (!mEncrypt) {
      pictures->push_back(std::move(raw));
      continue;
    }
    fake::Bytes plain;
    if (!fake::FakeReceiver::DecryptPayload(key, raw, &plain)) return false;
    pictures->push_back(std::move(plain));
  }
  return true;
}

std::string ArtifactDir() {
  const char* dir = std::getenv("VZ_TEST_ARTIFACTS");
  if (!dir || !*dir) return {};
  std::string path = dir;
  if (path[0] == '/') path = "Z:" + path;  // a Unix path seen through Wine
  return path;
}

bool WriteStream(const std::string& name, const std::vector<fake::Bytes>& pictures,
                 int width, int height) {
  const std::string dir = ArtifactDir();
  if (dir.empty()) return true;
  FILE* f = std::fopen((dir + "/" + name + ".h264").c_str(), "wb");
  if (!f) return false;
  for (const fake::Bytes& p : pictures) std::fwrite(p.data(), 1, p.size(), f);
  std::fclose(f);
  f = std::fopen((dir + "/" + name + ".txt").c_str(), "w");
  if (!f) return false;
  std::fprintf(f, "%d %d %zu\n", width, height, pictures.size());
  std::fclose(f);
  return true;
}

size_t WaitThreadsAtMost(size_t limit, int timeoutMs) {
  size_t count = ProcessThreadIds().size();
  for (int waited = 0; count > limit && waited < timeoutMs; waited += 50) {
    Sleep(50);
    count = ProcessThreadIds().size();
  }
  return count;
}

uint32_t ReadBE32(const fake::Bytes& bytes, size_t offset) {
  return (uint32_t{bytes[offset]} << 24) | (uint32_t{bytes[offset + 1]} << 16) |
         (uint32_t{bytes[offset + 2]} << 8) | bytes[offset + 3];
}

}  // namespace test
