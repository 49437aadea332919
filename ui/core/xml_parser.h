// In-place reader of the skin's layout XML.
//
// The whole document is one wide buffer that the parse rewrites in place:
// names, attribute values and character data end up NUL-terminated inside
// it, and a flat table of elements links them into a tree. Nodes are cheap
// views into that table; they must not outlive the parser's current
// document. The subset read: elements, attributes in double quotes,
// character data before the first child, comments and processing
// instructions (skipped), and the five predefined entities.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class XmlParser;

// One element of the table. Links are element indexes; 0 means none
// (element 0 is a reserved placeholder, the root is element 1).
struct XmlElement {
  uint32_t start;   // offset of the element's name
  uint32_t child;   // first child
  uint32_t next;    // next sibling
  uint32_t parent;  // 0 for the root
  uint32_t data;    // offset of the character data (or of "/" of "/>")
};

// Size of the buffers the named attribute lookup copies into.
constexpr int kXmlValueBufferSize = 500;

class XmlNode {
 public:
  static constexpr int kMaxAttributes = 64;

  XmlNode() = default;

  bool IsValid() const { return mOwner != nullptr; }
  const wchar_t* GetName() const;
  XmlNode GetChild() const;
  XmlNode GetSibling() const;
  bool HasChildren() const;

  // Attributes in document order; only the first 64 of an element are seen.
  int GetAttributeCount() const;
  bool HasAttributes() const { return GetAttributeCount() > 0; }
  const wchar_t* GetAttributeName(int index) const;
  const wchar_t* GetAttributeValue(int index) const;
  // Copies at most 499 characters of the first attribute called exactly
  // name into buffer (kXmlValueBufferSize characters, zeroed by the caller).
  bool GetAttributeValue(const wchar_t* name, wchar_t* buffer) const;

 private:
  friend class XmlParser;
  XmlNode(XmlParser* owner, uint32_t position) : mPosition(position), mOwner(owner) {}
  void MapAttributes() const;

  struct AttributeOffsets {
    uint32_t name;
    uint32_t value;
  };

  uint32_t mPosition = 0;
  mutable int mAttributeCount = 0;  // 0: not mapped yet
  mutable AttributeOffsets mAttributes[kMaxAttributes] = {};
  XmlParser* mOwner = nullptr;
};

class XmlParser {
 public:
  XmlParser() = default;
  XmlParser(const XmlParser&) = delete;
  XmlParser& operator=(const XmlParser&) = delete;

  // Parses a NUL-terminated document. A failure leaves the parser empty and
  // sets the error message and location.
  bool Load(const wchar_t* text);
  // Reads a UTF-8 file (a leading byte-order mark is skipped, at most 4 MiB)
  // and parses it. A relative path is taken below the resource path.
  bool LoadFromFile(const wchar_t* path);
  // Parses a file's bytes the same way (bytes beyond 4 MiB are not read).
  bool LoadFromBytes(const char* data, size_t size);
  void Release();

  // Element 1; the invalid node when nothing is loaded or there is no element.
  XmlNode GetRoot();

  const wchar_t* GetErrorMessage() const { return mErrorMessage; }
  const wchar_t* GetErrorLocation() const { return mErrorLocation; }

 private:
  friend class XmlNode;

  static constexpr size_t kMaxFileSize = 0x400000;  // layout files are read whole
  static constexpr size_t kErrorMessageSize = 100;
  // Deeper documents are refused: the parse recurses once per level.
  static constexpr int kMaxDepth = 1000;
  static constexpr size_t kErrorLocationSize = 50;

  bool Parse();
  // depth: nesting level of the elements in the list (1 for the root).
  bool ParseElementList(size_t& p, uint32_t parent, int depth);
  bool ParseAttributes(size_t& p);
  // Decodes entities in place from p up to the end character; returns the
  // end of the decoded text and leaves p on the end character (or the end).
  size_t DecodeInPlace(size_t& p, wchar_t endChar);
  uint32_t ReserveElement();
  void SkipBlanks(size_t& p) const;
  void SkipName(size_t& p) const;
  bool Matches(size_t p, const wchar_t* literal) const;
  bool Fail(const wchar_t* message, size_t position);
  void SetError(const wchar_t* message, const wchar_t* location);

  std::unique_ptr<wchar_t[]> mText;
  size_t mEnd = 0;  // offset of the terminating NUL: "end of text"
  std::vector<XmlElement> mElements;
  uint32_t mCount = 0;
  uint32_t mReserved = 0;
  wchar_t mErrorMessage[kErrorMessageSize] = {};
  wchar_t mErrorLocation[kErrorLocationSize] = {};
};

}  // namespace ui
