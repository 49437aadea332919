// The fake receiver as a program of its own, for tests that drive the real
// sender from outside. It listens on one address (TCP and UDP 6666 by
// default), answers discovery probes there, completes the handshake, answers
// every TYPE_MIRROR_START with TYPE_VIDEO_PARAM at once, and reports what it
// gets as files in its folder:
// "--silent 1" starts it without answering discovery; "--answer-from PORT"
// sends its discovery replies from that UDP port instead of 6666; "--code 0"
// announces no casting code (a receiver that asks for none); "--quality 5"
// asks for that picture quality type (0 by default, at 30 pictures a second).
//   ready        written once it listens: the casting code of its address
//   events.txt   one line per event: "msg <type> <size> [<hex of short payloads,
//                of every push list and of a cursor image's header>]" (a cursor
//                image's line ends with the sender's tick of its packet),
//                "connect <n>", "disconnect", "http <status> <bytes> <range>", "fault <text>",
//                "served <n>" (requests its file server took so far)
//   video.h264   the pictures, decrypted with the negotiated key (Annex B)
//   audio.aac    the sound frames (ADTS)
//   arrivals.txt "<type> <ms>" for every message: when it was whole, by the
//                receiver's clock (milliseconds since 1970)
// It is driven by command files "<folder>/commands/*.cmd" (taken in name
// order, deleted once done), one command a line:
//   silent 0|1            stop or resume answering discovery
//   away | back           leave the network (drop the client, stop listening
//                         and answering) and come back on the same address
//   vanish                vanish without closing anything: no heartbeat,
//                         nothing read, no discovery reply; "back" returns
//                         (reading on, finding what the sender did meanwhile)
//   answerfrom <port>     send discovery replies from that UDP port (0 from
//                         the probed socket again)
//   share <id> <name> <path>  offer one file over TYPE_TV_FILE_SHARE
//   share-from <host> <id> <name> <path>  the same offer, its url naming
//                         another host (a name, or any address)
//   share-long <length> <id> <name> <path>  the same offer, its url's host
//                         <length> characters long
//   share-trickle <id> <name> <bytes> <ms>  offer a file of <bytes> bytes
//                         that trickles out one byte every <ms>
//   reverse <w> <h> <n>   stream n pictures of the moving pattern (H.264)
//   send <type> <hex>     one message of any type (payload as hex digits)
//   sendtext <type> <text>  one message whose payload is the rest of the line
//                         (a client list's JSON, say)
//   clients-same <n>      a client list of n entries all naming sender 1
//   clients-distinct <n>  a client list of n senders, ids 1 to n (one
//                         packet each: at most about 8,000 and 10,000)
//   download <url> <out>  fetch a pushed file with Range requests into <out>,
//                         decrypted with the negotiated key when there is one
//   quit
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fake_discovery.h"
#include "tests/support/fake_receiver.h"
#include "tests/support/fake_reverse_stream.h"

namespace {

constexpr uint16_t kControlPort = 6666;
constexpr uint16_t kTypeVideoFrame = 8194;
constexpr uint16_t kTypeAudioFrame = 8195;
constexpr uint16_t kTypeFilePush = 8460;
constexpr uint16_t kTypeCursorImage = 16641;
constexpr size_t kCursorHeaderBytes = 32;
constexpr int kPollMs = 20;
constexpr int kLifetimeMs = 30 * 60 * 1000;  // never outlives a forgotten test
// The sender serves a pushed file in chunks of this size; encrypted, each
// chunk is its own IV and ciphertext, so a piece must begin where one does.
constexpr size_t kRangeBytes = 52428800;

// Paths given as Unix paths reach the program through Wine's Z: drive.
std::string WinPath(std::string path) {
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

std::string Hex(const fake::Bytes& b) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t c : b) {
    s.push_back(digits[c >> 4]);
    s.push_back(digits[c & 15]);
  }
  return s;
}

class Report {
 public:
  explicit Report(const std::string& dir) : mDir(dir) {
    mEvents = std::fopen((dir + "\\events.txt").c_str(), "ab");
    mVideo = std::fopen((dir + "\\video.h264").c_str(), "ab");
    mAudio = std::fopen((dir + "\\audio.aac").c_str(), "ab");
    mArrivals = std::fopen((dir + "\\arrivals.txt").c_str(), "ab");
  }
  ~Report() {
    for (FILE* f : {mEvents, mVideo, mAudio, mArrivals}) {
      if (f) std::fclose(f);
    }
  }
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  bool ok() const { return mEvents && mVideo && mAudio && mArrivals; }
  void Event(const std::string& line) {
    std::fprintf(mEvents, "%s\n", line.c_str());
    std::fflush(mEvents);
  }
  void Arrival(uint16_t type, double ms) {
    std::fprintf(mArrivals, "%u %.3f\n", static_cast<unsigned>(type), ms);
    std::fflush(mArrivals);
  }
  void Video(const fake::Bytes& b) { Append(mVideo, b); }
  void Audio(const fake::Bytes& b) { Append(mAudio, b); }

 private:
  static void Append(FILE* f, const fake::Bytes& b) {
    std::fwrite(b.data(), 1, b.size(), f);
    std::fflush(f);
  }
  std::string mDir;
  FILE* mEvents = nullptr;
  FILE* mVideo = nullptr;
  FILE* mAudio = nullptr;
  FILE* mArrivals = nullptr;
};

class ReceiverTool {
 public:
  ReceiverTool(const std::string& dir, const std::string& address, const std::string& name,
               bool silent, uint16_t answerFrom, bool withCode, uint32_t quality)
      : mDir(dir), mAddress(address), mName(name), mReport(dir), mSilent(silent),
        mAnswerFrom(answerFrom), mWithCode(withCode), mQuality(quality) {
    mDiscovery.SetSilent(silent);
  }

  bool Start() {
    if (!mReport.ok()) return false;
    uint32_t host = 0;
    in_addr a{};
    if (inet_pton(AF_INET, mAddress.c_str(), &a) != 1) return false;
    host = ntohl(a.s_addr);
    mCode = fake::EncodeScreenCode(host);
    if (!Listen()) return false;
    std::ofstream(mDir + "\\ready") << mCode << "\n";
    return true;
  }

  // Returns false once told to quit.
  bool Step() {
    PumpMessages();
    return RunCommands();
  }

 private:
  bool Listen() {
    fake::HandshakeOptions options;
    options.name = mName;
    options.sendScreenCode = mWithCode;
    options.screenCode = mCode;
    options.encryptionSwitch = 1;
    // 5 x u32 LE: not read, width, height, quality type, frame rate.
    const uint32_t param[5] = {0, 1920, 1080, mQuality, 30};
    const auto* p = reinterpret_cast<const uint8_t*>(param);
    options.videoParamAnswer.assign(p, p + sizeof(param));
    mFake = std::make_unique<fake::FakeReceiver>();
    mFake->SetAutoHandshake(options);
    mSeen = 0;
    mConnections = 0;
    mServed = 0;
    if (!mFake->Start(kControlPort, mAddress)) return false;
    mFake->StartHeartbeats(1000);
    mFake->StartFileServer();
    // Broadcasts arrive only on a socket bound to the wildcard address.
    mDiscovery.SetSilent(mSilent);
    if (!mDiscovery.Start("0.0.0.0", kControlPort, mName, mCode)) return false;
    return AnswerFrom(mAnswerFrom);
  }

  bool AnswerFrom(uint16_t port) {
    mAnswerFrom = port;
    if (port == 0) {
      mDiscovery.AnswerFromProbedSocket();
      return true;
    }
    if (!mDiscovery.AnswerFrom(port)) {
      mReport.Event("fault cannot answer discovery from port " + std::to_string(port));
      return false;
    }
    mReport.Event("answering discovery from port " + std::to_string(mDiscovery.ReplyPort()));
    return true;
  }

  // Gone without a word: the connection stays open, unread.
  void Vanish() {
    if (!mFake) return;
    mFake->Freeze();
    mDiscovery.SetSilent(true);
    mReport.Event("vanished");
  }

  void ReturnFromVanishing() {
    mFake->Thaw();
    mFake->StartHeartbeats(1000);
    mDiscovery.SetSilent(mSilent);
  }

  void Leave() {
    mDiscovery.Stop();
    if (mFake) mFake->Stop();
    mFake.reset();
    mReport.Event("away");
  }

  void PumpMessages() {
    if (!mFake) return;
    const int connections = mFake->ConnectionCount();
    if (connections != mConnections) {
      mConnections = connections;
      mReport.Event("connect " + std::to_string(connections));
    }
    // The connection's state first, its messages next: every message that
    // came before a close is told before the close.
    const bool client = mFake->HasClient();
    // Only the new ones: a copy of every message so far, each poll, held
    // the lock the fake's reading thread needs for longer and longer.
    for (const fake::Message& m : mFake->MessagesFrom(mSeen)) {
      OnMessage(m);
      ++mSeen;
    }
    if (mHadClient && !client) mReport.Event("disconnect");
    mHadClient = client;
    const std::vector<std::string> faults = mFake->Faults();
    for (; mFaults < faults.size(); ++mFaults) mReport.Event("fault " + faults[mFaults]);
    ReportFileRequests();
  }

  void OnMessage(const fake::Message& m) {
    std::string line = "msg " + std::to_string(m.type) + " " + std::to_string(m.payload.size());
    if (m.payload.size() <= 64 || m.type == kTypeFilePush) {
      line += " " + Hex(m.payload);
    } else if (m.type == kTypeCursorImage) {
      // The image's header: which shape, its hot spot and size.
      line += " " + Hex(fake::Bytes(m.payload.begin(), m.payload.begin() + kCursorHeaderBytes));
    }
    if (m.type == kTypeCursorImage) line += " " + std::to_string(m.tick);
    mReport.Event(line);
    mReport.Arrival(m.type, m.arrivedMs);
    if (m.type == kTypeVideoFrame) {
      const fake::Bytes key = mFake->RecoveredKey();
      if (key.empty()) {
        mReport.Video(m.payload);
        return;
      }
      fake::Bytes plain;
      if (fake::FakeReceiver::DecryptPayload(key, m.payload, &plain)) {
        mReport.Video(plain);
      } else {
        mReport.Event("fault a picture does not decrypt");
      }
    } else if (m.type == kTypeAudioFrame) {
      mReport.Audio(m.payload);
    }
  }

  bool RunCommands() {
    WIN32_FIND_DATAA found;
    const std::string pattern = mDir + "\\commands\\*.cmd";
    std::vector<std::string> names;
    HANDLE h = FindFirstFileA(pattern.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return true;
    do {
      names.push_back(found.cFileName);
    } while (FindNextFileA(h, &found));
    FindClose(h);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      const std::string path = mDir + "\\commands\\" + name;
      std::ifstream in(path);
      std::string line;
      bool go = true;
      while (go && std::getline(in, line)) go = Command(line);
      in.close();
      DeleteFileA(path.c_str());
      mReport.Event("done " + name);
      if (!go) return false;
    }
    return true;
  }

  bool Command(const std::string& line) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    if (verb == "quit") return false;
    if (verb == "silent") {
      int on = 0;
      in >> on;
      mSilent = on != 0;
      mDiscovery.SetSilent(mSilent);
    } else if (verb == "away") {
      Leave();
    } else if (verb == "vanish") {
      Vanish();
    } else if (verb == "answerfrom") {
      int port = 0;
      in >> port;
      AnswerFrom(static_cast<uint16_t>(port));
    } else if (verb == "back") {
      if (mFake && mFake->Frozen()) {
        ReturnFromVanishing();
      } else if (!mFake && !Listen()) {
        mReport.Event("fault cannot listen again");
      }
      mReport.Event("back");
    } else if (verb == "share" && mFake) {
      int id = 0;
      std::string name, path;
      in >> id >> name >> path;
      ShareFile(id, name, path, mAddress);
    } else if (verb.compare(0, 6, "share-") == 0 && mFake) {
      ShareUnusually(verb, in);
    } else if (verb == "reverse" && mFake) {
      int w = 640, hgt = 360, n = 60;
      in >> w >> hgt >> n;
      Reverse(w, hgt, n);
    } else if (verb == "send" && mFake) {
      int type = 0;
      std::string hex;
      in >> type >> hex;
      fake::Bytes payload;
      for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        payload.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
      }
      if (!mFake->Send(static_cast<uint16_t>(type), payload)) mReport.Event("fault send " + line);
    } else if (verb == "sendtext" && mFake) {
      int type = 0;
      in >> type;
      std::string text;
      std::getline(in >> std::ws, text);
      if (!mFake->Send(static_cast<uint16_t>(type), fake::Bytes(text.begin(), text.end()))) {
        mReport.Event("fault send " + line);
      }
    } else if ((verb == "clients-same" || verb == "clients-distinct") && mFake) {
      size_t count = 0;
      in >> count;
      if (!mFake->SendClientList(count, verb == "clients-distinct")) {
        mReport.Event("fault send " + line);
      }
    } else if (verb == "download") {
      std::string url, out;
      in >> url >> out;
      Download(url, WinPath(out));
    } else if (!verb.empty()) {
      mReport.Event("fault unknown command " + line);
    }
    return true;
  }

  void ShareFile(int id, const std::string& name, const std::string& path, const std::string& urlHost) {
    std::ifstream file(WinPath(path), std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    mFake->AddSharedFile(id, content);
    mFake->SendFileShare(mFake->FileShareOffer({{id, name}}, urlHost));
  }

  // Offers as receivers that are not this project's make them: a url that
  // names another host or a host of any length, a file that trickles.
  void ShareUnusually(const std::string& verb, std::istringstream& in) {
    int id = 0;
    std::string name, path;
    if (verb == "share-from") {
      std::string host;
      in >> host >> id >> name >> path;
      ShareFile(id, name, path, host);
    } else if (verb == "share-long") {
      size_t length = 0;
      in >> length >> id >> name >> path;
      ShareFile(id, name, path, std::string(std::min<size_t>(length, 1 << 20), 'h'));
    } else if (verb == "share-trickle") {
      size_t bytes = 0;
      int stepMs = 0;
      in >> id >> name >> bytes >> stepMs;
      mFake->AddTrickledSharedFile(id, std::max<size_t>(bytes, 1), std::max(stepMs, 1));
      mFake->SendFileShare(mFake->FileShareOffer({{id, name}}, mAddress));
    } else {
      mReport.Event("fault unknown command " + verb);
    }
  }

  void ReportFileRequests() {
    const int served = mFake->FileRequestCount();
    if (served == mServed) return;
    mServed = served;
    mReport.Event("served " + std::to_string(served));
  }

  void Reverse(int width, int height, int pictures) {
    fake::ReverseStreamEncoder::Options options;
    options.width = width;
    options.height = height;
    fake::ReverseStreamEncoder encoder(options);
    if (!encoder.ok() || !fake::SendTvMirrorSize(mFake.get(), width, height)) {
      mReport.Event("fault reverse stream did not start");
      return;
    }
    for (int i = 0; i < pictures; ++i) {
      if (!fake::SendReverseUnits(mFake.get(), encoder.EncodePattern(i))) break;
      for (int waited = 0; waited < 33; waited += kPollMs) {
        PumpMessages();
        Sleep(kPollMs);
      }
    }
    mReport.Event("reverse sent");
  }

  // Fetches the file in Range pieces, as the receiver does.
  void Download(const std::string& url, const std::string& out) {
    const size_t schemeEnd = url.find("://");
    const size_t pathStart = url.find('/', schemeEnd == std::string::npos ? 0 : schemeEnd + 3);
    if (schemeEnd == std::string::npos || pathStart == std::string::npos) {
      mReport.Event("fault bad url " + url);
      return;
    }
    httplib::Client client(url.substr(0, pathStart));
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    const std::string path = url.substr(pathStart);
    // The length first (the answer has headers only), then pieces within it.
    auto head = client.Head(path);
    if (!head || head->status != 200) {
      mReport.Event(head ? "http " + std::to_string(head->status) + " length"
                         : "http error " + httplib::to_string(head.error()));
      return;
    }
    const size_t length = std::strtoull(head->get_header_value("Content-Length").c_str(), nullptr, 10);
    std::ofstream file(out, std::ios::binary);
    size_t offset = 0, written = 0;
    for (int piece = 0; piece < 100000 && offset < length; ++piece) {
      const size_t last = std::min(offset + kRangeBytes, length) - 1;
      httplib::Headers headers = {httplib::make_range_header({{offset, last}})};
      auto res = client.Get(path, headers);
      if (!res) {
        mReport.Event("http error " + httplib::to_string(res.error()));
        return;
      }
      mReport.Event("http " + std::to_string(res->status) + " " + std::to_string(res->body.size()) +
                    " " + std::to_string(offset));
      if (res->status != 206 && res->status != 200) return;
      const fake::Bytes key = mFake ? mFake->RecoveredKey() : fake::Bytes();
      const fake::Bytes body(res->body.begin(), res->body.end());
      fake::Bytes plain = body;
      if (!key.empty() && !body.empty() && !fake::FakeReceiver::DecryptPayload(key, body, &plain)) {
        mReport.Event("fault a pushed chunk does not decrypt");
        return;
      }
      file.write(reinterpret_cast<const char*>(plain.data()), static_cast<std::streamsize>(plain.size()));
      written += plain.size();
      offset += res->body.size();
      if (res->status == 200 || res->body.empty()) break;
      PumpMessages();
    }
    mReport.Event("downloaded " + std::to_string(written));
  }

  std::string mDir;
  std::string mAddress;
  std::string mName;
  std::string mCode;
  Report mReport;
  std::unique_ptr<fake::FakeReceiver> mFake;
  fake::DiscoveryResponder mDiscovery;
  bool mSilent = false;
  uint16_t mAnswerFrom = 0;
  bool mWithCode = true;
  uint32_t mQuality = 0;
  size_t mSeen = 0;
  size_t mFaults = 0;
  int mConnections = 0;
  int mServed = 0;
  bool mHadClient = false;
};

}  // namespace

int main(int argc, char** argv) {
  std::string dir, address = "127.0.0.1", name = "Meeting Room";
  bool silent = false;
  int answerFrom = 0;
  bool withCode = true;
  uint32_t quality = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    if (key == "--dir") dir = WinPath(argv[i + 1]);
    if (key == "--address") address = argv[i + 1];
    if (key == "--name") name = argv[i + 1];
    if (key == "--silent") silent = std::string(argv[i + 1]) == "1";
    if (key == "--answer-from") answerFrom = std::atoi(argv[i + 1]);
    if (key == "--code") withCode = std::string(argv[i + 1]) != "0";
    if (key == "--quality") quality = static_cast<uint32_t>(std::atoi(argv[i + 1]));
  }
  if (dir.empty()) {
    std::fprintf(stderr,
                 "usage: receiver_tool --dir FOLDER [--address A.B.C.D] [--name NAME] [--silent 0|1]"
                 " [--answer-from PORT] [--code 0|1] [--quality TYPE]\n");
    return 2;
  }
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
  CreateDirectoryA((dir + "\\commands").c_str(), nullptr);
  int rc = 0;
  {
    ReceiverTool tool(dir, address, name, silent, static_cast<uint16_t>(answerFrom), withCode, quality);
    if (!tool.Start()) {
      std::fprintf(stderr, "receiver_tool: cannot listen on %s\n", address.c_str());
      rc = 1;
    } else {
      for (int waited = 0; waited < kLifetimeMs && tool.Step(); waited += kPollMs) Sleep(kPollMs);
    }
  }
  WSACleanup();
  return rc;
}
