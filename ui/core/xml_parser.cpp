/*
 * Turns layout text into a flat element table over one writable buffer, and reads nodes back out
 * of it. Both loaders copy their input into the buffer and call Parse, which starts the recursive
 * element reader. While it reads tags, attributes and entities, it writes NULs and blanks into the
 * text. The node methods depend on exactly that layout: they hold offsets, and find attributes by
 * walking over those NULs and blanks. When a parse fails, the error location is copied out before
 * the buffer is released.
 */
#include "ui/core/xml_parser.h"

#include <windows.h>

#include <cwctype>
#include <cwchar>

namespace ui {

// ---------------------------------------------------------------- XmlParser

bool XmlParser::Load(const wchar_t* text) {
  // Frees the old buffer before text is read, so text must not point into this parser's current
  // document.
  Release();
  // A null text counts as an empty document, which parses successfully but has no root.
  if (!text) text = L"";
  const size_t length = wcslen(text);
  mText.reset(new wchar_t[length + 1]);
  wmemcpy(mText.get(), text, length + 1);
  mEnd = length;
  return Parse();
}

bool XmlParser::LoadFromBytes(const char* data, size_t size) {
  Release();
  const char* begin = data ? data : "";
  // The limit also keeps the size within the range of the int that the conversion takes.
  if (size > kMaxFileSize) size = kMaxFileSize;
  int count = static_cast<int>(size);
  if (count >= 3 && static_cast<unsigned char>(begin[0]) == 0xEF &&
      static_cast<unsigned char>(begin[1]) == 0xBB && static_cast<unsigned char>(begin[2]) == 0xBF) {
    begin += 3;
    count -= 3;
  }
  // With an explicit length the result has no terminating NUL, so one is added below. A length of
  // zero would make the call fail, hence the test; an empty file becomes an empty document.
  const int wideCount = count > 0 ? MultiByteToWideChar(CP_UTF8, 0, begin, count, nullptr, 0) : 0;
  mText.reset(new wchar_t[wideCount + 1]);
  if (wideCount > 0) MultiByteToWideChar(CP_UTF8, 0, begin, count, mText.get(), wideCount);
  mText[wideCount] = 0;
  // A NUL byte in the file stays inside the text: the end is its length, not
  // the first NUL.
  mEnd = static_cast<size_t>(wideCount);
  return Parse();
}

// Leaves the error message and location alone, so they can still be read after a failed parse has
// released everything.
void XmlParser::Release() {
  mText.reset();
  mEnd = 0;
  mElements.clear();
  mElements.shrink_to_fit();
  mCount = 0;
  mReserved = 0;
}

XmlNode XmlParser::GetRoot() {
  // A count of 1 is just the placeholder element.
  if (!mText || mCount < 2) return XmlNode();
  return XmlNode(this, 1);
}

bool XmlParser::Parse() {
  // Must come first: links use index 0 for "none", and this puts the first real element at index
  // 1.
  ReserveElement();  // element 0: "none" in every link
  mErrorMessage[0] = 0;
  mErrorLocation[0] = 0;
  size_t p = 0;
  bool ok = ParseElementList(p, 0, 1);
  // At the top level a closing tag closes nothing.
  if (ok && p < mEnd) ok = Fail(L"Unmatched closing tag", p);
  // Fail has already copied the location out of the text that is freed here.
  if (!ok) Release();
  return ok;
}

// The table grows from 0 to 500, 1250 and 2375 entries. Growing may move it, so callers keep
// indexes and never references across this call.
uint32_t XmlParser::ReserveElement() {
  if (mCount == 0) mReserved = 0;
  if (mCount >= mReserved) {
    mReserved = mReserved + mReserved / 2 + 500;
    mElements.resize(mReserved);
  }
  mElements[mCount] = XmlElement{0, 0, 0, 0, 0};
  return mCount++;
}

void XmlParser::SkipBlanks(size_t& p) const {
  // Every code of 32 or less is a blank, NUL included (the parse writes NULs
  // into the text), so the scan is bounded by the end, not by a NUL.
  while (p < mEnd && mText[p] <= 32) ++p;
}

// Dots and hyphens end a name: an attribute written data-x stops at the hyphen and then fails for
// lack of "=".
void XmlParser::SkipName(size_t& p) const {
  while (p < mEnd && (mText[p] == L'_' || mText[p] == L':' || iswalnum(mText[p]))) ++p;
}

// The end is tested first, so a literal cut off by the end of the text does not match.
bool XmlParser::Matches(size_t p, const wchar_t* literal) const {
  const size_t length = wcslen(literal);
  return p + length <= mEnd && wmemcmp(mText.get() + p, literal, length) == 0;
}

// Reads one list of siblings and calls itself for the children of each. It stops without consuming
// the closing tag of the parent, which the calling level compares with its own element name.
bool XmlParser::ParseElementList(size_t& p, uint32_t parent, int depth) {
  wchar_t* t = mText.get();
  // The root is at depth 1, so level 1000 is still accepted and level 1001 is refused.
  if (depth > kMaxDepth) return Fail(L"Elements nested too deep", p);
  SkipBlanks(p);
  uint32_t previous = 0;
  for (;;) {
    // The text may end at the top level or directly inside the root, so the root's closing tag can
    // be absent. Deeper lists must be closed.
    if (p >= mEnd && parent <= 1) return true;
    SkipBlanks(p);
    if (p >= mEnd || t[p] != L'<') return Fail(L"Expected start tag", p);
    if (p + 1 < mEnd && t[p + 1] == L'/') return true;  // the caller checks it
    const size_t tagStart = p;
    t[p++] = 0;
    SkipBlanks(p);

    if (p < mEnd && (t[p] == L'!' || t[p] == L'?')) {
      // Comments, the declaration and other "<!" or "<?" constructs.
      const wchar_t closer = t[p] == L'!' ? L'-' : L'?';
      size_t q = p + 1;
      while (q + 1 < mEnd && !(t[q] == closer && t[q + 1] == L'>')) ++q;
      // The "<" at tagStart is a NUL by now, and Fail stops at a NUL, so the location starts one
      // character later.
      if (q + 1 >= mEnd) return Fail(L"Unterminated comment", tagStart + 1);
      p = q + 2;
      SkipBlanks(p);
      continue;
    }

    SkipBlanks(p);
    const uint32_t element = ReserveElement();
    mElements[element].start = static_cast<uint32_t>(p);
    mElements[element].parent = parent;
    // Later siblings hang on the previous element, the first child on its parent. At the top level
    // the first element has no link to it; GetRoot finds it by its index.
    if (previous != 0) {
      mElements[previous].next = element;
    } else if (parent != 0) {
      mElements[parent].child = element;
    }
    previous = element;

    const size_t start = p;
    SkipName(p);
    // Kept because the name is not always terminated yet: the character here may be the ">" or "/"
    // that still has to be tested.
    const size_t nameEnd = p;
    if (p >= mEnd) return Fail(L"Error parsing element name", p);
    if (!ParseAttributes(p)) return false;
    SkipBlanks(p);

    if (Matches(p, L"/>")) {
      mElements[element].data = static_cast<uint32_t>(p);
      t[p] = 0;
      p += 2;
    } else {
      if (p >= mEnd || t[p] != L'>') return Fail(L"Expected start-tag closing", p);
      ++p;
      mElements[element].data = static_cast<uint32_t>(p);
      const size_t dataEnd = DecodeInPlace(p, L'<');
      // When decoding shortened the data its end is free to terminate now;
      // otherwise it is the "<" that the next step overwrites.
      if (dataEnd < p) t[dataEnd] = 0;

      // Here parent belongs to the enclosing element, so the root and its direct children may be
      // cut off after their data: "<a><b>" is accepted, "<a><b><c>" is not.
      if (p >= mEnd && parent <= 1) {
        t[nameEnd] = 0;
        return true;
      }
      if (p >= mEnd || t[p] != L'<') return Fail(L"Expected end-tag start", p);
      if (!Matches(p, L"</")) {
        if (!ParseElementList(p, element, depth + 1)) return false;
      }
      if (Matches(p, L"</")) {
        t[dataEnd] = 0;
        t[p] = 0;
        p += 2;
        SkipBlanks(p);
        const size_t nameLength = nameEnd - start;
        // Only the length of the opening name is compared. For "</ab>" closing "a" this passes,
        // and the test for ">" below then meets the "b" and fails.
        if (p + nameLength > mEnd || wcsncmp(t + p, t + start, nameLength) != 0) {
          return Fail(L"Unmatched closing tag", p);
        }
        p += nameLength;
        SkipBlanks(p);
        if (p >= mEnd || t[p] != L'>') return Fail(L"Unmatched closing tag", p + 1);
        ++p;
      }
    }
    // The tag has been read completely, so its name can be terminated now.
    t[nameEnd] = 0;
    SkipBlanks(p);
  }
}

bool XmlParser::ParseAttributes(size_t& p) {
  wchar_t* t = mText.get();
  // A tag that ends right after its name has no attributes, and its closing characters must stay
  // for the caller to test.
  if (p >= mEnd || t[p] == L'>' || Matches(p, L"/>")) return true;
  t[p++] = 0;  // terminates the element name
  SkipBlanks(p);
  while (p < mEnd && t[p] != L'>' && t[p] != L'/') {
    SkipName(p);
    const size_t nameEnd = p;
    SkipBlanks(p);
    if (p >= mEnd || t[p] != L'=') return Fail(L"Error while parsing attributes", p);
    // The blank has to be written before the NUL: in x="1" the "=" stands exactly at nameEnd, and
    // the reverse order would erase the terminator.
    t[p++] = L' ';
    t[nameEnd] = 0;
    SkipBlanks(p);
    if (p >= mEnd || t[p] != L'"') return Fail(L"Expected attribute value", p + 1);
    ++p;
    const size_t valueEnd = DecodeInPlace(p, L'"');
    if (p >= mEnd || t[p] != L'"') return Fail(L"Error while parsing attribute string", p);
    t[valueEnd] = 0;
    // If decoding shortened the value, its NUL lies before the closing quote, which is blanked so
    // that the attribute walk does not stop on it. Otherwise the NUL has already replaced the
    // quote.
    if (p > valueEnd) t[p] = L' ';
    ++p;
    SkipBlanks(p);
  }
  return true;
}

// The write position d never passes the read position p, since an entity shrinks to one character.
// For a&lt;b the six characters become three: d stops at offset 3, offsets 4 and 5 are blanked,
// and the caller writes the NUL at 3.
size_t XmlParser::DecodeInPlace(size_t& p, wchar_t endChar) {
  struct Entity {
    const wchar_t* name;
    wchar_t value;
  };
  static const Entity kEntities[] = {
      {L"amp;", L'&'}, {L"lt;", L'<'}, {L"gt;", L'>'}, {L"quot;", L'"'}, {L"apos;", L'\''}};

  wchar_t* t = mText.get();
  size_t d = p;
  while (p < mEnd && t[p] != 0 && t[p] != endChar) {
    bool stop = false;
    // Takes runs of entities. Output is not read again, so &amp;lt; yields the text &lt; and not
    // "<".
    while (p < mEnd && t[p] == L'&') {
      ++p;
      wchar_t value = L'&';  // an unknown entity stays as written
      for (const Entity& entity : kEntities) {
        if (Matches(p, entity.name)) {
          value = entity.value;
          p += wcslen(entity.name);
          break;
        }
      }
      t[d++] = value;
      // Without this stop the copy after the loop would take the end character as text.
      if (p < mEnd && t[p] == endChar) {
        stop = true;
        break;
      }
    }
    if (stop || p >= mEnd || t[p] == 0) break;
    t[d++] = t[p++];
  }
  // Blanks over what decoding freed, so the attribute walk can cross it.
  for (size_t i = d + 1; i < p; ++i) t[i] = L' ';
  return d;
}

bool XmlParser::Fail(const wchar_t* message, size_t position) {
  wchar_t location[kErrorLocationSize] = {};
  if (mText) {
    for (size_t i = 0; i + 1 < kErrorLocationSize && position + i < mEnd; ++i) {
      const wchar_t c = mText[position + i];
      // The parse leaves NULs in the text, so the location can be shorter than the 49 characters
      // that fit.
      if (c == 0) break;
      location[i] = c;
    }
  }
  SetError(message, location);
  return false;
}

void XmlParser::SetError(const wchar_t* message, const wchar_t* location) {
  wcsncpy(mErrorMessage, message, kErrorMessageSize - 1);
  // wcsncpy writes no terminator when the source fills the space.
  mErrorMessage[kErrorMessageSize - 1] = 0;
  wcsncpy(mErrorLocation, location, kErrorLocationSize - 1);
  mErrorLocation[kErrorLocationSize - 1] = 0;
}

// ------------------------------------------------------------------ XmlNode

const wchar_t* XmlNode::GetName() const {
  if (!mOwner) return L"";
  return mOwner->mText.get() + mOwner->mElements[mPosition].start;
}

XmlNode XmlNode::GetChild() const {
  // An invalid node yields another invalid node, so calls can be chained without a test at each
  // step.
  if (!mOwner) return XmlNode();
  const uint32_t child = mOwner->mElements[mPosition].child;
  return child != 0 ? XmlNode(mOwner, child) : XmlNode();
}

XmlNode XmlNode::GetSibling() const {
  if (!mOwner) return XmlNode();
  const uint32_t next = mOwner->mElements[mPosition].next;
  return next != 0 ? XmlNode(mOwner, next) : XmlNode();
}

bool XmlNode::HasChildren() const {
  return mOwner && mOwner->mElements[mPosition].child != 0;
}

int XmlNode::GetAttributeCount() const {
  if (!mOwner) return 0;
  // Mapped on first use and kept in this node. As 0 also means "not mapped", an element without
  // attributes is scanned on each call.
  if (mAttributeCount == 0) MapAttributes();
  return mAttributeCount;
}

const wchar_t* XmlNode::GetAttributeName(int index) const {
  // The count call also fills mAttributes, so it must come before the array is read.
  if (index < 0 || index >= GetAttributeCount()) return L"";
  return mOwner->mText.get() + mAttributes[index].name;
}

const wchar_t* XmlNode::GetAttributeValue(int index) const {
  // The returned text lies in the parser's buffer and is valid until Release or the next load.
  if (index < 0 || index >= GetAttributeCount()) return L"";
  return mOwner->mText.get() + mAttributes[index].value;
}

bool XmlNode::GetAttributeValue(const wchar_t* name, wchar_t* buffer) const {
  // When false is returned, here or after the search, buffer has not been written.
  if (!name || !buffer) return false;
  const int count = GetAttributeCount();
  for (int i = 0; i < count; ++i) {
    if (wcscmp(mOwner->mText.get() + mAttributes[i].name, name) == 0) {
      wcsncpy(buffer, mOwner->mText.get() + mAttributes[i].value, kXmlValueBufferSize - 1);
      buffer[kXmlValueBufferSize - 1] = 0;
      return true;
    }
  }
  return false;
}

void XmlNode::MapAttributes() const {
  // After the parse an element's attributes are laid out as: name, NUL,
  // blanks, the opening quote, the decoded value, NUL; they end at the
  // element's data offset.
  const wchar_t* t = mOwner->mText.get();
  const XmlElement& element = mOwner->mElements[mPosition];
  const size_t end = element.data;
  // Starts behind the element name and its NUL. For "<a>" that is already the data offset, so the
  // loop does not run.
  size_t s = element.start + wcslen(t + element.start) + 1;
  int count = 0;
  auto skipBlanks = [&] {
    while (s < end && t[s] <= 32) ++s;
  };
  auto skipPastNul = [&] {
    while (s < end && t[s] != 0) ++s;
    // May step one past the end, which is why the bounds tests use "less than" and not equality.
    ++s;
  };
  while (s < end) {
    skipBlanks();
    if (s >= end) break;
    const size_t nameOffset = s;
    skipPastNul();
    skipBlanks();
    // Also ends the walk at the tag's own ">": it lies before the data offset, is taken for a
    // name, and has no quote after it.
    if (s >= end || t[s] != L'"') break;
    mAttributes[count].name = static_cast<uint32_t>(nameOffset);
    mAttributes[count].value = static_cast<uint32_t>(s + 1);
    // Stops before a further entry would be written behind the array.
    if (++count == kMaxAttributes) break;
    ++s;
    skipPastNul();
  }
  mAttributeCount = count;
}

}  // namespace ui
