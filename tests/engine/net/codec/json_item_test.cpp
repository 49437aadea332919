#include "engine/net/json_item.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Print(const JsonItem* item, bool formatted) {
  std::string text;
  EXPECT_TRUE(JsonPrintTo(item, formatted, &text));
  return text;
}

// Parses from a heap copy with nothing after the terminator, so that reading
// one byte too far is caught by the heap checks of the allocator in use.
JsonItemPtr ParseExact(const std::string& text, const char** errorPos, size_t* errorOffset) {
  std::vector<char> copy(text.begin(), text.end());
  copy.push_back('\0');
  const char* error = nullptr;
  JsonItemPtr item(JsonParse(copy.data(), &error));
  if (errorPos) *errorPos = error;
  if (errorOffset) *errorOffset = error ? static_cast<size_t>(error - copy.data()) : 0;
  return item;
}

TEST(JsonItem, RoundTripsCompactText) {
  const char* texts[] = {
      "{\"a\":1,\"b\":[true,false,null],\"c\":\"x\\\"y\\\\z\",\"d\":{}}",
      "[]",
      "{}",
      "[[],[[]],{\"k\":[1,2,3]}]",
      "\"\\b\\f\\n\\r\\t\\u0001\\u001f\"",
      "-1",
      "18446744073709551615",
      "-9223372036854775808",
      "4294967296",
      "1.500000000000000",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    JsonItemPtr item(JsonParse(text, nullptr));
    ASSERT_TRUE(item);
    EXPECT_EQ(Print(item.get(), false), text);
  }
}

TEST(JsonItem, NumbersKeepTypeAndSign) {
  struct Case {
    const char* text;
    int type;
    int sign;
    uint64_t valueInt;
    double valueDouble;
    const char* printed;
  } cases[] = {
      {"-1", JsonInt, -1, ~uint64_t{0}, -1.0, "-1"},
      {"4294967296", JsonInt, 1, 4294967296ull, 4294967296.0, "4294967296"},
      {"18446744073709551615", JsonInt, 1, ~uint64_t{0}, 18446744073709551615.0, "18446744073709551615"},
      {"-9223372036854775808", JsonInt, -1, uint64_t{1} << 63, -9223372036854775808.0, "-9223372036854775808"},
      {"1.0", JsonDouble, 1, 1, 1.0, "1.000000000000000"},
      {"12.5e1", JsonDouble, 1, 12, 125.0, "125.000000000000000"},
      {"3e0", JsonInt, 1, 3, 3.0, "3"},
      {"5e3", JsonDouble, 1, 5, 5000.0, "5000.000000000000000"},
      {"-0.25", JsonDouble, -1, 0, -0.25, "-0.250000000000000"},
      {"007", JsonInt, 1, 7, 7.0, "7"},
      {"12.", JsonInt, 1, 12, 12.0, "12"},
      {"2147483648", JsonInt, 1, 2147483648ull, 2147483648.0, "2147483648"},
      {"-2147483649", JsonInt, -1, static_cast<uint64_t>(-2147483649ll), -2147483649.0, "-2147483649"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    JsonItemPtr item(JsonParse(c.text, nullptr));
    ASSERT_TRUE(item);
    EXPECT_EQ(JsonTypeOf(item.get()), c.type);
    EXPECT_EQ(item->sign, c.sign);
    EXPECT_EQ(item->valueInt, c.valueInt);
    EXPECT_DOUBLE_EQ(item->valueDouble, c.valueDouble);
    EXPECT_EQ(Print(item.get(), false), c.printed);
  }
}

TEST(JsonItem, TypedAccessChecksRange) {
  JsonItemPtr item(JsonParse("[1, -5, 4294967296, 18446744073709551615, \"s\", true]", nullptr));
  ASSERT_TRUE(item);
  int32_t i32 = 0;
  int64_t i64 = 0;
  uint64_t u64 = 0;
  bool flag = false;
  EXPECT_TRUE(JsonGetInt32(JsonGetArrayItem(item.get(), 0), &i32));
  EXPECT_EQ(i32, 1);
  EXPECT_TRUE(JsonGetInt32(JsonGetArrayItem(item.get(), 1), &i32));
  EXPECT_EQ(i32, -5);
  EXPECT_FALSE(JsonGetUInt64(JsonGetArrayItem(item.get(), 1), &u64));
  EXPECT_FALSE(JsonGetInt32(JsonGetArrayItem(item.get(), 2), &i32));
  EXPECT_TRUE(JsonGetInt64(JsonGetArrayItem(item.get(), 2), &i64));
  EXPECT_EQ(i64, 4294967296ll);
  EXPECT_FALSE(JsonGetInt64(JsonGetArrayItem(item.get(), 3), &i64));
  EXPECT_TRUE(JsonGetUInt64(JsonGetArrayItem(item.get(), 3), &u64));
  EXPECT_EQ(u64, ~uint64_t{0});
  EXPECT_FALSE(JsonGetInt32(JsonGetArrayItem(item.get(), 4), &i32));
  EXPECT_STREQ(JsonGetStringValue(JsonGetArrayItem(item.get(), 4)), "s");
  EXPECT_TRUE(JsonGetBool(JsonGetArrayItem(item.get(), 5), &flag));
  EXPECT_TRUE(flag);
  EXPECT_EQ(JsonGetArrayItem(item.get(), 6), nullptr);
  EXPECT_EQ(JsonGetArraySize(item.get()), 6);
}

TEST(JsonItem, MemberLookupIgnoresCase) {
  JsonItemPtr item(JsonParse("{\"url\":\"http://a\",\"Files\":[],\"url\":\"second\"}", nullptr));
  ASSERT_TRUE(item);
  EXPECT_STREQ(JsonGetStringValue(JsonGetObjectItem(item.get(), "URL")), "http://a");
  EXPECT_NE(JsonGetObjectItem(item.get(), "files"), nullptr);
  EXPECT_EQ(JsonGetObjectItem(item.get(), "missing"), nullptr);
  EXPECT_EQ(JsonGetObjectItem(nullptr, "url"), nullptr);

  EXPECT_EQ(JsonStrCaseCmp(nullptr, nullptr), 0);
  EXPECT_NE(JsonStrCaseCmp("a", nullptr), 0);
  EXPECT_NE(JsonStrCaseCmp(nullptr, "a"), 0);
  EXPECT_EQ(JsonStrCaseCmp("AbC", "aBc"), 0);
  EXPECT_EQ(JsonStrCaseCmp("abd", "ABC"), 1);
  EXPECT_LT(JsonStrCaseCmp("ab", "abc"), 0);
}

TEST(JsonItem, SiblingsAreDoublyLinkedInOrder) {
  JsonItemPtr item(JsonParse("[1,2,3]", nullptr));
  ASSERT_TRUE(item);
  JsonItem* first = item->child;
  ASSERT_TRUE(first && first->next && first->next->next);
  EXPECT_EQ(first->prev, nullptr);
  EXPECT_EQ(first->next->prev, first);
  EXPECT_EQ(first->next->next->prev, first->next);
  EXPECT_EQ(first->next->next->next, nullptr);
  EXPECT_EQ(first->next->next->valueInt, 3u);
}

TEST(JsonItem, StringEscapesDecodeToUtf8) {
  struct Case {
    const char* text;
    const char* decoded;
  } cases[] = {
      {"\"\\u00e9\"", "\xC3\xA9"},
      {"\"\\ud83d\\ude00\"", "\xF0\x9F\x98\x80"},
      {"\"a\\u0000b\"", "ab"},             // code point 0 writes nothing
      {"\"a\\udc00b\"", "ab"},             // lone low surrogate
      {"\"a\\ud800b\"", "ab"},             // high surrogate without partner
      {"\"a\\ud800\\u0041b\"", "ab"},      // partner that is not a low surrogate
      {"\"\\u20AC\"", "\xE2\x82\xAC"},
      {"\"\\\"\\\\\\/\\q\"", "\"\\/q"},
      {"\"caf\xC3\xA9\"", "caf\xC3\xA9"},
      {"\"\\\xC3\xA9\"", "\xC3\xA9"},  // an escaped character stands for itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    JsonItemPtr item(JsonParse(c.text, nullptr));
    ASSERT_TRUE(item);
    EXPECT_STREQ(JsonGetStringValue(item.get()), c.decoded);
  }
}

TEST(JsonItem, LiteralsAreMatchedAsPrefixes) {
  JsonItemPtr item(JsonParse("nullx", nullptr));
  ASSERT_TRUE(item);
  EXPECT_EQ(JsonTypeOf(item.get()), JsonNull);
  item.reset(JsonParse("  true", nullptr));
  ASSERT_TRUE(item);
  EXPECT_EQ(JsonTypeOf(item.get()), JsonTrue);
  EXPECT_EQ(item->valueInt, 1u);
}

TEST(JsonItem, PrintsFormattedObjects) {
  JsonItemPtr item(JsonParse("{\"a\":1}", nullptr));
  ASSERT_TRUE(item);
  EXPECT_EQ(Print(item.get(), true), "{\n\t\"a\":\t1\n}");

  item.reset(JsonParse("{\"a\":{\"b\":[1,2]},\"c\":{}}", nullptr));
  ASSERT_TRUE(item);
  EXPECT_EQ(Print(item.get(), true), "{\n\t\"a\":\t{\n\t\t\"b\":\t[1, 2]\n\t},\n\t\"c\":\t{\n\t}\n}");

  item.reset(JsonParse("[]", nullptr));
  EXPECT_EQ(Print(item.get(), true), "[]");
  EXPECT_EQ(Print(item.get(), false), "[]");
  item.reset(JsonParse("{}", nullptr));
  EXPECT_EQ(Print(item.get(), false), "{}");
  EXPECT_EQ(Print(item.get(), true), "{\n}");

  char* text = JsonPrintValue(item.get(), 2, 1);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "{\n\t\t}");
  JsonFree(text);
  EXPECT_EQ(JsonPrintValue(nullptr, 0, 0), nullptr);
}

TEST(JsonItem, BuildsAndPrintsTrees) {
  JsonItemPtr root(JsonCreateObject());
  ASSERT_TRUE(root);
  JsonItem* files = JsonCreateArray();
  ASSERT_TRUE(JsonAddItemToObject(root.get(), "files", files));
  JsonItem* file = JsonCreateObject();
  ASSERT_TRUE(JsonAddItemToArray(files, file));
  ASSERT_TRUE(JsonAddItemToObject(file, "name", JsonCreateString("r\xC3\xA9sum\xC3\xA9 \"1\".txt")));
  ASSERT_TRUE(JsonAddItemToObject(file, "size", JsonCreateUInt(18446744073709551615ull)));
  ASSERT_TRUE(JsonAddItemToObject(file, "delta", JsonCreateInt(-42)));
  ASSERT_TRUE(JsonAddItemToObject(root.get(), "ok", JsonCreateBool(true)));
  ASSERT_TRUE(JsonAddItemToObject(root.get(), "none", JsonCreateNull()));
  ASSERT_TRUE(JsonAddItemToObject(root.get(), "ratio", JsonCreateDouble(0.5)));

  // An empty text still prints as a quoted string so the output stays JSON.
  JsonItem* empty = JsonCreateString("");
  ASSERT_TRUE(JsonAddItemToObject(root.get(), "empty", empty));

  std::string text = Print(root.get(), false);
  EXPECT_EQ(text,
            "{\"files\":[{\"name\":\"r\xC3\xA9sum\xC3\xA9 \\\"1\\\".txt\",\"size\":18446744073709551615,"
            "\"delta\":-42}],\"ok\":true,\"none\":null,\"ratio\":0.500000000000000,\"empty\":\"\"}");

  JsonItemPtr again(JsonParse(text.c_str(), nullptr));
  ASSERT_TRUE(again);
  EXPECT_EQ(Print(again.get(), false), text);
  EXPECT_EQ(Print(again.get(), true), Print(root.get(), true));
}

TEST(JsonItem, HugeDoublesPrintWithoutOverflow) {
  JsonItemPtr item(JsonCreateDouble(1.7e308));
  std::string text = Print(item.get(), false);
  EXPECT_EQ(text.size(), 309u + 16u);
  EXPECT_EQ(text.substr(0, 3), "169");
  JsonItemPtr back(JsonParse(text.c_str(), nullptr));
  ASSERT_TRUE(back);
  EXPECT_NEAR(back->valueDouble / 1.7e308, 1.0, 1e-12);
}

TEST(JsonItem, ReferenceItemsKeepTheirTargets) {
  JsonItemPtr owner(JsonParse("{\"list\":[1,2]}", nullptr));
  ASSERT_TRUE(owner);
  JsonItem* list = JsonGetObjectItem(owner.get(), "list");
  JsonItemPtr ref(JsonCreateArray());
  ref->child = list->child;
  ref->type |= JsonIsReference;
  ref.reset();  // must not free the owner's elements
  EXPECT_EQ(JsonGetArraySize(list), 2);
  EXPECT_EQ(list->child->next->valueInt, 2u);
}

TEST(JsonItem, MalformedTextsFailCleanly) {
  std::string deep(100000, '[');
  std::string deepObject;
  for (int i = 0; i < 5000; ++i) deepObject += "{\"a\":";
  struct Case {
    std::string text;
    size_t errorOffset;
  } cases[] = {
      {"", 0},
      {"   ", 3},
      {"x", 0},
      {"\"abc", 0},             // unterminated string
      {"\"abc\\", 0},           // ends right after a backslash
      {"\"\\u12", 0},           // truncated \u escape (the string never ends)
      {"\"\\u12\"", 1},
      {"\"\\uzzzz\"", 1},
      {"\"\\ud83d\\u12", 0},    // truncated partner (the string never ends)
      {"[1,", 3},
      {"[1 2]", 3},
      {"[12.]", 3},
      {"{\"a\"", 4},
      {"{\"a\":}", 5},
      {"{a:1}", 1},
      {"{\"a\":1,}", 7},
      {"-", 0},
      {"-x", 0},
      {"18446744073709551616", 0},      // one above the largest u64
      {"-9223372036854775809", 0},      // one below the smallest i64
      {"99999999999999999999999", 0},
      {"1e999999999999", 0},            // not a finite double
      {"-1.5e400", 0},
      {"\"\xFF\"", 1},                  // invalid UTF-8
      {"\"\xC3\"", 1},                  // truncated sequence
      {"\"\xC0\x80\"", 1},              // overlong
      {"\"\xED\xA0\x80\"", 1},          // encoded surrogate
      {"\"\xF4\x90\x80\x80\"", 1},      // above U+10FFFF
      {"{\"k\xFE\":1}", 3},
      {"\"\\\x9F\"", 2},               // escaped byte that is not UTF-8
      {"\"a\\\xFF\"", 3},
      {deep, static_cast<size_t>(kJsonMaxDepth)},
      {deepObject, static_cast<size_t>(kJsonMaxDepth) * 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const char* error = nullptr;
    size_t offset = 0;
    JsonItemPtr item = ParseExact(c.text, &error, &offset);
    EXPECT_FALSE(item);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(offset, c.errorOffset);
  }
}

TEST(JsonItem, NestingUpToTheLimitParses) {
  std::string text(kJsonMaxDepth, '[');
  text += std::string(kJsonMaxDepth, ']');
  JsonItemPtr item(JsonParse(text.c_str(), nullptr));
  ASSERT_TRUE(item);
  EXPECT_EQ(Print(item.get(), false), text);
}

TEST(JsonItem, TextAfterTheValueIsNotExamined) {
  const char* error = reinterpret_cast<const char*>(1);
  JsonItemPtr item(JsonParse("{\"a\":1} trailing \xFF garbage", &error));
  ASSERT_TRUE(item);
  EXPECT_EQ(error, nullptr);
}

}  // namespace
