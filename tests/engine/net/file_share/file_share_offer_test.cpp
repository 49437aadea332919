// The offer flow with stand-in hooks: parsing, refusals, counters per offer
// and the order of the replies, and the task pool under it.
#include "engine/net/file_share.h"

#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/net/message_type.h"
#include "engine/net/shared_file_download.h"
#include "engine/net/task_pool.h"

namespace {

// One reply as the code under test handed it to the send hook. The payload is an owned copy,
// because tests look at it long after the hook's pointer argument is gone.
struct Sent {
  uint32_t type;
  std::vector<uint8_t> payload;
};

// Records the replies and runs "UI" tasks inline, like a posted task would.
class Recorder {
 public:
  // Each hook that records captures this recorder, so the recorder has to stay alive for as long
  // as a copy of the hooks can still be called. The download and network hooks stay unset here; a
  // test that reaches them adds its own.
  FileShareHooks Hooks(TaskPool* pool) {
    FileShareHooks hooks;
    hooks.pool = pool;
    // Unlike the other recording hooks, this one takes no lock. The refusal tests read the prompts
    // right after HandleFileShareOffer returns, so they rely on the question being asked within
    // that call.
    hooks.prompt = [this](int count) {
      prompts.push_back(count);
      return accept;
    };
    hooks.showResult = [this](int ok, int failed) {
      std::lock_guard<std::mutex> lock(mLock);
      results.push_back({ok, failed});
      mChanged.notify_all();
    };
    hooks.send = [this](uint32_t type, const void* payload, int length) {
      std::lock_guard<std::mutex> lock(mLock);
      const uint8_t* p = static_cast<const uint8_t*>(payload);
      // A reply with length 0 gives an empty range and is recorded with an empty payload, which is
      // what the refusal test expects of TYPE_FILE_SHARE_REFUSE.
      sent.push_back({type, std::vector<uint8_t>(p, p + length)});
      mChanged.notify_all();
      return length;
    };
    // mLock must not be held around the task: the task can call showResult, which takes the same
    // non-recursive mutex and would deadlock.
    hooks.postToUi = [](std::function<void()> task) {
      task();  // inline: the worker that finished last stands for the UI thread
      return true;
    };
    return hooks;
  }
  // Waits for |count| result windows and |sends| replies.
  bool WaitFor(size_t count, size_t sends, int timeoutMs) {
    // Both numbers are minimums, so a surplus reply or window also ends the wait. Tests therefore
    // compare the exact lists afterwards. Returns false if the timeout passes first.
    std::unique_lock<std::mutex> lock(mLock);
    return mChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return results.size() >= count && sent.size() >= sends; });
  }
  std::vector<uint32_t> Types() {
    std::lock_guard<std::mutex> lock(mLock);
    std::vector<uint32_t> types;
    for (const Sent& s : sent) types.push_back(s.type);
    return types;
  }

  // The answer the prompt hook gives. A test that wants a refusal sets it before it hands over the
  // offer.
  bool accept = true;
  std::vector<int> prompts;
  // One entry per result window: files that succeeded, then files that failed.
  std::vector<std::pair<int, int>> results;
  std::vector<Sent> sent;

 private:
  std::mutex mLock;
  std::condition_variable mChanged;
};

// The port stays 0. The expected urls carry the offer's own port, such as 8081, so only the
// address of this peer matters to the tests.
sockaddr_in Connected(const char* ip) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, ip, &a.sin_addr);
  return a;
}

// Ids and names count from 1: Offer(2) lists id 1 as f1.txt and id 2 as f2.txt, and Offer(0) gives
// an empty Files array. The url goes in without JSON escaping, so it must not hold quotes or
// backslashes.
std::string Offer(int count, const std::string& url = "http://192.168.5.6:8081") {
  std::string text = "{\"version\":2,\"URL\":\"" + url + "\",\"Files\":[";
  for (int i = 0; i < count; ++i) {
    if (i) text += ",";
    text += "{\"id\":" + std::to_string(i + 1) + ",\"name\":\"f" + std::to_string(i + 1) + ".txt\"}";
  }
  return text + "]}";
}

// Besides the mixed case of the member names, this pins the text conversion: the UTF-8 bytes C3 A9
// in the JSON must come out as the single wide character U+00E9.
TEST(ParseFileShareOffer, ReadsMembersIgnoringCase) {
  FileShareOffer offer;
  ASSERT_TRUE(ParseFileShareOffer(
      "{\"VERSION\":3,\"url\":\"http://10.0.0.5:8080\",\"files\":[{\"ID\":7,\"Name\":\"r\xC3\xA9sum\xC3\xA9.pdf\"}]}",
      &offer));
  EXPECT_EQ(offer.version, 3);
  EXPECT_EQ(offer.url, "http://10.0.0.5:8080");
  ASSERT_EQ(offer.files.size(), 1u);
  EXPECT_EQ(offer.files[0].id, 7);
  EXPECT_EQ(offer.files[0].name, L"r\u00E9sum\u00E9.pdf");
}

// Each entry breaks one rule. The id 4294967296 is 2^32, which would turn into 0 if it were cut to
// 32 bits, so the range has to be checked before narrowing. An empty Files array is not a reason
// to refuse: the empty-offer test below has one accepted.
TEST(ParseFileShareOffer, RefusesIncompleteOffers) {
  const char* bad[] = {
      "not json",
      "{\"files\":[]}",                                              // no url
      "{\"url\":\"http://a\"}",                                      // no files
      "{\"url\":5,\"files\":[]}",                                    // url not text
      "{\"url\":\"http://a\",\"files\":{}}",                          // files not an array
      "{\"url\":\"http://a\",\"files\":[{\"name\":\"a\"}]}",          // no id
      "{\"url\":\"http://a\",\"files\":[{\"id\":1}]}",                // no name
      "{\"url\":\"http://a\",\"files\":[{\"id\":\"1\",\"name\":\"a\"}]}",
      "{\"url\":\"http://a\",\"files\":[{\"id\":4294967296,\"name\":\"a\"}]}",  // id beyond i32
      "{\"url\":\"http://a\",\"files\":[{\"id\":1.5,\"name\":\"a\"}]}",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    FileShareOffer offer;
    EXPECT_FALSE(ParseFileShareOffer(text, &offer));
  }
}

// The host, and only the host, whatever it names, becomes the connected
// address: a host name too, and a dotted quad in the path stays.
TEST(RewriteOfferUrl, PointsAtTheConnectedReceiver) {
  // s_addr is in network byte order, and RewriteOfferUrl takes it in that form.
  uint32_t address = Connected("10.77.0.2").sin_addr.s_addr;
  EXPECT_EQ(RewriteOfferUrl("http://192.168.5.6:8081", address), "http://10.77.0.2:8081");
  EXPECT_EQ(RewriteOfferUrl("http://192.168.5.6:8081/x/1.2.3.4/", address), "http://10.77.0.2:8081/x/1.2.3.4/");
  EXPECT_EQ(RewriteOfferUrl("http://receiver:8081", address), "http://10.77.0.2:8081");
  // Five dotted parts are no IPv4 address, yet the whole text up to the port is replaced. A search
  // for a dotted quad would leave the last part behind.
  EXPECT_EQ(RewriteOfferUrl("http://1.2.3.4.5:80", address), "http://10.77.0.2:80");
  EXPECT_EQ(RewriteOfferUrl("http://" + std::string(60000, 'a') + ":8081", address), "");
}

// The Windows rules behind the less obvious cases: a device name stays reserved with an extension
// and in any letter case, but COM10 is an ordinary name; a colon selects a drive or an alternate
// stream; trailing dots and blanks are dropped by Win32 path handling, so the file made would not
// have the name that was checked.
TEST(IsSafeSharedFileName, RefusesNamesThatLeaveTheFolder) {
  struct Case {
    const wchar_t* name;
    bool safe;
  } cases[] = {
      {L"report.pdf", true},
      {L"r\u00E9sum\u00E9 (1).txt", true},
      {L".hidden", true},
      {L"a..b", true},
      {L"", false},
      {L".", false},
      {L"..", false},
      {L"..\\..\\evil.exe", false},
      {L"../evil.exe", false},
      {L"sub\\file.txt", false},
      {L"sub/file.txt", false},
      {L"C:evil.txt", false},
      {L"C:\\Windows\\evil.dll", false},
      {L"file.txt:stream", false},
      {L"\\\\server\\share\\x", false},
      {L"CON", false},
      {L"con.txt", false},
      {L"LPT1.log", false},
      {L"COM9", false},
      {L"COM10", true},
      {L"trailing.", false},
      {L"trailing ", false},
      {L"tab\there", false},
      {L"what?.txt", false},
      {L"a<b>.txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case of length " << std::wstring(c.name).size());
    EXPECT_EQ(IsSafeSharedFileName(c.name), c.safe);
  }
  // All 201 characters are plain letters, so only the length can be the reason for refusing.
  EXPECT_FALSE(IsSafeSharedFileName(std::wstring(201, L'a')));
}

TEST(HandleFileShareOffer, SixFilesRunFourAtATime) {
  TaskPool pool(4);
  Recorder recorder;
  FileShareHooks hooks = recorder.Hooks(&pool);
  std::mutex lock;
  std::condition_variable changed;
  int running = 0, peak = 0;
  bool released = false;
  std::vector<std::string> urls;
  // Stands in for the transfer and blocks its pool thread. The wait gives up the guard, so further
  // workers can enter and be counted, and its 20-second limit keeps a failing test from hanging.
  hooks.download = [&](const std::string& url, int id, const std::wstring&) {
    std::unique_lock<std::mutex> guard(lock);
    urls.push_back(url);
    // The increment and the peak are taken under one lock, so the peak cannot miss a moment when
    // more downloads overlapped.
    peak = std::max(peak, ++running);
    changed.notify_all();
    // Held until the test has seen how many run at once.
    changed.wait_for(guard, std::chrono::seconds(20), [&] { return released; });
    --running;
    return id != 3;  // the third file fails
  };
  HandleFileShareOffer(Offer(6), Connected("10.77.0.2"), hooks);
  {
    std::unique_lock<std::mutex> guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(20), [&] { return running == 4; }));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a fifth must not start
  {
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(running, 4);
    EXPECT_EQ(urls.size(), 4u);
    // Set under the lock the workers wait with. Without it, a worker could test the flag, miss the
    // notification and sleep until its time limit.
    released = true;
  }
  changed.notify_all();
  // Six files make eight replies: one accept, one result per file and one more result. The same
  // sum gives 4 for two files and 2 for none.
  ASSERT_TRUE(recorder.WaitFor(1, 8, 20000));

  EXPECT_EQ(recorder.prompts, std::vector<int>{6});
  EXPECT_EQ(peak, 4);
  ASSERT_EQ(recorder.results.size(), 1u);
  EXPECT_EQ(recorder.results[0], std::make_pair(5, 1));
  std::vector<uint32_t> expected = {TYPE_FILE_SHARE_ACCEPT};
  expected.insert(expected.end(), 7, TYPE_FILE_SHARE_RESULT);
  EXPECT_EQ(recorder.Types(), expected);
  // The accept carries the file count as four bytes, highest first, so 6 is 0, 0, 0, 6.
  EXPECT_EQ(recorder.sent[0].payload, (std::vector<uint8_t>{0, 0, 0, 6}));
  for (const std::string& url : urls) EXPECT_EQ(url, "http://10.77.0.2:8081");
}

// The checks follow the call without any wait, so a refusal has to be complete when
// HandleFileShareOffer returns. The cases with accept set to true and no prompt show that the
// refusal came before the user was asked.
TEST(HandleFileShareOffer, RefusalsSendOnlyRefuse) {
  TaskPool pool(1);
  struct Case {
    const char* what;
    std::string text;
    bool accept;
    size_t prompts;
    const char* receiver = "10.77.0.2";
  } cases[] = {
      {"refused by the user", Offer(2), false, 1},
      {"not JSON", "<html>", true, 0},
      {"missing names", "{\"url\":\"http://a\",\"files\":[{\"id\":1}]}", true, 0},
      // Nothing to fetch the files from: no host of the offer is trusted.
      {"no receiver address", Offer(2), true, 0, "0.0.0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder recorder;
    recorder.accept = c.accept;
    FileShareHooks hooks = recorder.Hooks(&pool);
    int downloads = 0;
    hooks.download = [&](const std::string&, int, const std::wstring&) { return ++downloads > 0; };
    HandleFileShareOffer(c.text, Connected(c.receiver), hooks);
    EXPECT_EQ(recorder.prompts.size(), c.prompts);
    EXPECT_EQ(recorder.Types(), std::vector<uint32_t>{TYPE_FILE_SHARE_REFUSE});
    EXPECT_TRUE(recorder.sent[0].payload.empty());
    EXPECT_EQ(downloads, 0);
    EXPECT_TRUE(recorder.results.empty());
  }
}

TEST(HandleFileShareOffer, AReceiverOnAnotherNetworkIsRefusedWithoutAsking) {
  TaskPool pool(1);
  Recorder recorder;
  FileShareHooks hooks = recorder.Hooks(&pool);
  std::vector<int> told;
  hooks.sameNetwork = [] { return false; };
  hooks.showOtherNetwork = [&](int count) { told.push_back(count); };
  HandleFileShareOffer(Offer(3), Connected("10.77.0.2"), hooks);
  EXPECT_TRUE(recorder.prompts.empty());
  EXPECT_EQ(recorder.Types(), std::vector<uint32_t>{TYPE_FILE_SHARE_REFUSE});
  EXPECT_EQ(told, std::vector<int>{3});

  // On the same network the presenter is asked as usual.
  Recorder same;
  // Refusing ends this half at the prompt, so it needs no download hook.
  same.accept = false;
  // The hooks are built anew because the old ones still record into the first recorder. That drops
  // the two network hooks, which have to be set again.
  hooks = same.Hooks(&pool);
  hooks.sameNetwork = [] { return true; };
  hooks.showOtherNetwork = [&](int count) { told.push_back(count); };
  HandleFileShareOffer(Offer(3), Connected("10.77.0.2"), hooks);
  EXPECT_EQ(same.prompts, std::vector<int>{3});
  EXPECT_EQ(told.size(), 1u);
}

// The url decides where nothing goes: an unusable one still lets the user
// answer, but its files fail without a download; a usable one is fetched
// from the connected address whatever host it names.
TEST(HandleFileShareOffer, DownloadsGoOnlyToTheConnectedAddress) {
  TaskPool pool(2);
  struct Case {
    std::string url;
    const char* fetched;  // nullptr: no download
  } cases[] = {
      {"http://files.example:8081", "http://10.77.0.2:8081"},
      {"http://192.168.5.6:8081/s/1.2.3.4", "http://10.77.0.2:8081/s/1.2.3.4"},
      {"http://" + std::string(60000, 'h') + ":8081", nullptr},
      {"https://files.example:8081", nullptr},
      {"http://files.example", nullptr},
  };
  for (const Case& c : cases) {
    // Cut to 60 characters so that the url with the 60,000-letter host does not flood the output.
    SCOPED_TRACE(c.url.substr(0, 60));
    Recorder recorder;
    FileShareHooks hooks = recorder.Hooks(&pool);
    std::mutex lock;
    std::vector<std::string> urls;
    hooks.download = [&](const std::string& url, int, const std::wstring&) {
      std::lock_guard<std::mutex> guard(lock);
      urls.push_back(url);
      return true;
    };
    HandleFileShareOffer(Offer(2, c.url), Connected("10.77.0.2"), hooks);
    // The four replies are expected with or without a download: files that fail early are still
    // reported one by one.
    ASSERT_TRUE(recorder.WaitFor(1, 4, 10000));
    EXPECT_EQ(recorder.prompts, std::vector<int>{2});
    std::lock_guard<std::mutex> guard(lock);
    if (c.fetched) {
      // Both files share one url, so the order in which the two workers arrive does not matter.
      EXPECT_EQ(urls, (std::vector<std::string>{c.fetched, c.fetched}));
      EXPECT_EQ(recorder.results[0], std::make_pair(2, 0));
    } else {
      EXPECT_TRUE(urls.empty());
      EXPECT_EQ(recorder.results[0], std::make_pair(0, 2));
    }
  }
}

// With no file there is no last download to trigger the final step, so the result window and the
// closing reply have to come by another way. No download hook is needed.
TEST(HandleFileShareOffer, EmptyOfferAcceptsZeroAndShowsTheResult) {
  TaskPool pool(1);
  Recorder recorder;
  HandleFileShareOffer(Offer(0), Connected("10.77.0.2"), recorder.Hooks(&pool));
  ASSERT_TRUE(recorder.WaitFor(1, 2, 5000));
  EXPECT_EQ(recorder.results[0], std::make_pair(0, 0));
  EXPECT_EQ(recorder.Types(), (std::vector<uint32_t>{TYPE_FILE_SHARE_ACCEPT, TYPE_FILE_SHARE_RESULT}));
  EXPECT_EQ(recorder.sent[0].payload, (std::vector<uint8_t>{0, 0, 0, 0}));
}

// When the UI thread cannot take the result step, the window is not made on
// the pool thread (which has no message loop); the receiver is still told.
TEST(HandleFileShareOffer, ResultWindowIsDroppedWhenTheUiThreadCannotBeReached) {
  TaskPool pool(2);
  Recorder recorder;
  FileShareHooks hooks = recorder.Hooks(&pool);
  hooks.postToUi = [](std::function<void()>) { return false; };
  hooks.download = [](const std::string&, int id, const std::wstring&) { return id != 2; };
  HandleFileShareOffer(Offer(2), Connected("10.77.0.2"), hooks);
  // Waits for replies alone, since no window is expected here.
  ASSERT_TRUE(recorder.WaitFor(0, 4, 10000));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // anything late
  EXPECT_TRUE(recorder.results.empty());
  EXPECT_EQ(recorder.Types(), (std::vector<uint32_t>{TYPE_FILE_SHARE_ACCEPT, TYPE_FILE_SHARE_RESULT,
                                                     TYPE_FILE_SHARE_RESULT, TYPE_FILE_SHARE_RESULT}));
}

// Two offers whose downloads overlap keep their own counts.
TEST(HandleFileShareOffer, OverlappingOffersKeepTheirOwnCounts) {
  TaskPool pool(4);
  Recorder recorder;
  FileShareHooks hooks = recorder.Hooks(&pool);
  hooks.download = [](const std::string& url, int, const std::wstring&) {
    // Keeps the first offer's downloads running while the second offer is handled, so shared
    // counters would mix.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return url.find(":1") != std::string::npos;  // the first offer's files succeed
  };
  HandleFileShareOffer(Offer(3, "http://1.1.1.1:1"), Connected("10.77.0.2"), hooks);
  HandleFileShareOffer(Offer(2, "http://1.1.1.1:2"), Connected("10.77.0.2"), hooks);
  // Nine replies: five for the offer of three files and four for the offer of two.
  ASSERT_TRUE(recorder.WaitFor(2, 9, 10000));
  std::vector<std::pair<int, int>> results = recorder.results;
  // Either offer may finish first, so the pairs are sorted before they are compared.
  std::sort(results.begin(), results.end());
  EXPECT_EQ(results, (std::vector<std::pair<int, int>>{{0, 2}, {3, 0}}));
}

TEST(TaskPool, RunsInQueueOrderAndDrainsAtShutdown) {
  std::vector<int> order;
  std::mutex lock;
  {
    // One worker, because with several the order of completion would not show the order of the
    // queue.
    TaskPool pool(1);
    for (int i = 0; i < 50; ++i) {
      ASSERT_TRUE(pool.Post([&, i] {
        // Slows the worker so that Shutdown meets a queue that still holds tasks and has to run
        // them rather than drop them.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::lock_guard<std::mutex> guard(lock);
        order.push_back(i);
      }));
    }
    pool.Shutdown();
    EXPECT_FALSE(pool.Post([] {}));
  }
  // Must stop the test on a mismatch, since the loop below indexes up to 49.
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
}

TEST(TaskPool, ProcessPoolIsOne) { EXPECT_EQ(&TaskPool::GetInstance(), &TaskPool::GetInstance()); }

}  // namespace
