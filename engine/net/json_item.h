// JSON reader and writer: a tree of heap items with 64-bit integers that keep
// their signedness, case-insensitive member lookup and no global error state.
//
// Everything the receiver sends arrives through JsonParse, so the reader
// treats its input as hostile: it never reads past the terminating NUL,
// limits nesting depth, rejects strings that are not UTF-8 and numbers that
// do not fit their type, and reports the byte where it stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

enum JsonType {
  JsonFalse = 0,
  JsonTrue = 1,
  JsonNull = 2,
  JsonInt = 3,
  JsonDouble = 4,
  JsonString = 5,
  JsonArray = 6,
  JsonObject = 7,
};

// Marks an item whose child and valueString belong to someone else.
constexpr int JsonIsReference = 256;

// Deepest nesting of arrays and objects the reader accepts.
constexpr int kJsonMaxDepth = 512;

struct JsonItem {
  JsonItem* next = nullptr;   // next sibling
  JsonItem* prev = nullptr;   // previous sibling
  JsonItem* child = nullptr;  // first element or member
  int type = JsonFalse;       // JsonType in the low byte, plus JsonIsReference
  char* valueString = nullptr;  // String items: UTF-8, NUL-terminated, owned
  uint64_t valueInt = 0;      // integer value (two's complement when negative)
  double valueDouble = 0.0;
  int sign = 0;               // 1 read without minus sign, -1 signed, 0 unset
  char* key = nullptr;        // member name inside an object, owned
};

inline int JsonTypeOf(const JsonItem* item) { return item ? (item->type & 0xFF) : -1; }

// Reader -------------------------------------------------------------------

// Parses one value from |text| (NUL-terminated). Returns the new tree (free it
// with JsonDelete) or null; |errorPos|, when given, is null on success and
// points at the byte where parsing stopped on failure. Text after the first
// complete value is not examined.
JsonItem* JsonParse(const char* text, const char** errorPos);

void JsonDelete(JsonItem* item);

int JsonGetArraySize(const JsonItem* array);
JsonItem* JsonGetArrayItem(const JsonItem* array, int index);

// First member of |object| whose key equals |name| ignoring ASCII case.
JsonItem* JsonGetObjectItem(const JsonItem* object, const char* name);

// 0 when both are null, non-zero when one is; otherwise the difference of the
// first bytes that differ after tolower.
int JsonStrCaseCmp(const char* a, const char* b);

// Typed access for callers: false (and |out| untouched) when the item is
// missing or of another type, or the value does not fit.
bool JsonGetInt32(const JsonItem* item, int32_t* out);
bool JsonGetInt64(const JsonItem* item, int64_t* out);
bool JsonGetUInt64(const JsonItem* item, uint64_t* out);
bool JsonGetBool(const JsonItem* item, bool* out);
const char* JsonGetStringValue(const JsonItem* item);  // null unless a String

// Writer -------------------------------------------------------------------

JsonItem* JsonCreateNull();
JsonItem* JsonCreateBool(bool value);
JsonItem* JsonCreateInt(int64_t value);
JsonItem* JsonCreateUInt(uint64_t value);
JsonItem* JsonCreateDouble(double value);
JsonItem* JsonCreateString(const char* text);
JsonItem* JsonCreateArray();
JsonItem* JsonCreateObject();

// Appends |item| (taking ownership) at the end of |array|'s children.
bool JsonAddItemToArray(JsonItem* array, JsonItem* item);
// Appends |item| (taking ownership) as member |key| of |object|.
bool JsonAddItemToObject(JsonItem* object, const char* key, JsonItem* item);

// Prints |item| as a new heap text (release with JsonFree), or null when the
// item is null or memory runs out. |depth| is 0 for a top-level call;
// |formatted| 1 gives tabs and line feeds inside objects.
char* JsonPrintValue(const JsonItem* item, int depth, int formatted);
void JsonFree(void* text);

// Convenience owners for C++ callers.
struct JsonDeleter {
  void operator()(JsonItem* item) const { JsonDelete(item); }
};
using JsonItemPtr = std::unique_ptr<JsonItem, JsonDeleter>;

// Prints into a std::string; false when printing failed.
bool JsonPrintTo(const JsonItem* item, bool formatted, std::string* out);
