#include "engine/net/md5_file.h"

#include <gtest/gtest.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/engine/net/codec/host_command.h"

namespace {

std::string Md5Hex(const std::string& data) {
  Md5 md5;
  md5.Update(data.data(), data.size());
  uint8_t digest[16];
  md5.Final(digest);
  char text[33];
  Md5ToHex(digest, text);
  return text;
}

TEST(Md5, Rfc1321TestSuite) {
  struct Case {
    const char* input;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(Md5Hex(c.input), c.digest);
  }
}

TEST(Md5, PiecewiseUpdatesMatchOneUpdate) {
  std::string data(1000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  std::string whole = Md5Hex(data);
  Md5 md5;
  for (size_t at = 0, step = 1; at < data.size(); at += step, step = step % 70 + 1) {
    md5.Update(data.data() + at, std::min(step, data.size() - at));
  }
  uint8_t digest[16];
  md5.Final(digest);
  char text[33];
  Md5ToHex(digest, text);
  EXPECT_EQ(whole, text);
}

// File digests of block and padding boundaries against the host's md5sum.
TEST(Md5File, MatchesMd5sum) {
  hostcmd::ScratchDir dir;
  ASSERT_TRUE(dir.Valid());
  const size_t sizes[] = {0, 55, 56, 63, 64, 65, 4095, 4096, 4097, 8192, 100000};
  std::vector<std::string> ours;
  std::string script;
  for (size_t size : sizes) {
    std::vector<uint8_t> data(size);
    if (size) {
      ASSERT_EQ(RAND_bytes(data.data(), static_cast<int>(size)), 1);
    }
    std::wstring name = L"f" + std::to_wstring(size);
    ASSERT_TRUE(hostcmd::WriteBinaryFile(dir.File(name), data.data(), size));
    std::string narrow = hostcmd::ScratchDir::WideToNarrow(dir.File(name));
    char text[33] = {};
    uint8_t digest[16] = {};
    ASSERT_TRUE(Md5File(narrow.c_str(), digest, text));
    char fromDigest[33];
    Md5ToHex(digest, fromDigest);
    EXPECT_STREQ(text, fromDigest);
    ours.push_back(text);
    script += "md5sum '" + dir.HostFile(name) + "' | cut -c1-32\n";
  }
  hostcmd::HostResult run = hostcmd::RunHostCommand(script);
  ASSERT_TRUE(run.ran);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::string expected;
  for (const std::string& d : ours) expected += d + "\n";
  EXPECT_EQ(run.output, expected);
  EXPECT_EQ(ours[0], "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Md5File, MissingFileLeavesOutputsUntouched) {
  uint8_t digest[16];
  std::memset(digest, 0xAB, sizeof(digest));
  char text[33] = "unchanged";
  EXPECT_FALSE(Md5File("Z:\\no\\such\\folder\\file.bin", digest, text));
  EXPECT_STREQ(text, "unchanged");
  for (uint8_t b : digest) EXPECT_EQ(b, 0xAB);
  EXPECT_FALSE(Md5File(nullptr, digest, text));
}

TEST(Md5File, OutputsAreOptional) {
  hostcmd::ScratchDir dir;
  ASSERT_TRUE(dir.Valid());
  ASSERT_TRUE(hostcmd::WriteBinaryFile(dir.File(L"abc"), "abc", 3));
  std::string narrow = hostcmd::ScratchDir::WideToNarrow(dir.File(L"abc"));
  EXPECT_TRUE(Md5File(narrow.c_str(), nullptr, nullptr));
  char text[33];
  EXPECT_TRUE(Md5File(narrow.c_str(), nullptr, text));
  EXPECT_STREQ(text, "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
