/*
 * Pins down what the XML parser accepts, what it builds and how it reports errors. A test loads
 * text or a file into a parser, then either walks the nodes from the root through first children
 * and siblings, or compares the error message and the rest of the text at the point of failure.
 * Load takes wide text directly; LoadFromFile adds opening, size limits, the byte order mark and
 * the resource path before parsing. Tests that need files write them into a scratch folder, which
 * is gone at scope end.
 */
#include "ui/core/xml_parser.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "test_files.h"
#include "ui/core/global_resources.h"

namespace {

const wchar_t kLayout[] =
    L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    L"<!-- main window -->\n"
    L"<Window size=\"400,300\" caption=\"0,0,0,36\">\n"
    L"  <Include source=\"basic/title.xml\"/>\n"
    L"  <VBox bkcolor=\"white\">\n"
    L"    <Label name=\"title\" text=\"Cast &amp; share\" font=\"system_14\"/>\n"
    L"    <!-- buttons -->\n"
    L"    <HBox height=\"auto\">\n"
    L"      <Button name=\"ok\" text=\"OK\"><Event type=\"buttondown\" receiver=\"title\"/></Button>\n"
    L"      <Button name=\"cancel\"/>\n"
    L"    </HBox>\n"
    L"  </VBox>\n"
    L"</Window>\n";

// Reads an attribute by name and returns "(none)" if it is missing, so that a missing attribute
// can be told from one with an empty value.
std::wstring Value(const ui::XmlNode& node, const wchar_t* name) {
  wchar_t buffer[ui::kXmlValueBufferSize] = {};
  if (!node.GetAttributeValue(name, buffer)) return L"(none)";
  return buffer;
}

// Converts in two calls: the first, without an output buffer, returns the byte count and the
// second fills a string of that size. The length is passed explicitly, so no terminator is
// counted.
std::string Utf8(const std::wstring& text) {
  std::string out(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, text.c_str(),
                                                          static_cast<int>(text.size()), nullptr,
                                                          0, nullptr, nullptr)),
                  '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0],
                      static_cast<int>(out.size()), nullptr, nullptr);
  return out;
}

}  // namespace

TEST(XmlParser, ParsesALayoutIntoATree) {
  ui::XmlParser parser;
  ASSERT_TRUE(parser.Load(kLayout)) << parser.GetErrorMessage();
  ui::XmlNode root = parser.GetRoot();
  ASSERT_TRUE(root.IsValid());
  EXPECT_STREQ(root.GetName(), L"Window");
  EXPECT_EQ(root.GetAttributeCount(), 2);
  EXPECT_STREQ(root.GetAttributeName(1), L"caption");
  EXPECT_STREQ(root.GetAttributeValue(1), L"0,0,0,36");
  // The declaration and the comment before the root leave no nodes, and nothing follows the root.
  EXPECT_FALSE(root.GetSibling().IsValid());

  ui::XmlNode include = root.GetChild();
  EXPECT_STREQ(include.GetName(), L"Include");
  EXPECT_FALSE(include.HasChildren());
  EXPECT_EQ(Value(include, L"source"), L"basic/title.xml");

  ui::XmlNode vbox = include.GetSibling();
  EXPECT_STREQ(vbox.GetName(), L"VBox");
  ui::XmlNode label = vbox.GetChild();
  EXPECT_STREQ(label.GetName(), L"Label");
  EXPECT_EQ(Value(label, L"text"), L"Cast & share");
  EXPECT_EQ(Value(label, L"font"), L"system_14");
  EXPECT_EQ(Value(label, L"Font"), L"(none)");  // names compare exactly

  // The comment between the label and this box leaves no node either, so the two are direct
  // siblings.
  ui::XmlNode hbox = label.GetSibling();
  EXPECT_STREQ(hbox.GetName(), L"HBox");
  ui::XmlNode ok = hbox.GetChild();
  EXPECT_EQ(Value(ok, L"name"), L"ok");
  ASSERT_TRUE(ok.HasChildren());
  EXPECT_STREQ(ok.GetChild().GetName(), L"Event");
  EXPECT_EQ(Value(ok.GetChild(), L"receiver"), L"title");
  ui::XmlNode cancel = ok.GetSibling();
  EXPECT_EQ(Value(cancel, L"name"), L"cancel");
  EXPECT_FALSE(cancel.GetSibling().IsValid());
  EXPECT_FALSE(hbox.GetSibling().IsValid());
}

TEST(XmlParser, EmptyElementWithoutBlankAndAnEntityInAValue) {
  ui::XmlParser parser;
  ASSERT_TRUE(parser.Load(L"<Window><VBox/><Label text=\"a &amp; b\"/></Window>"));
  ui::XmlNode root = parser.GetRoot();
  // The slash right after the name ends it and does not become part of it.
  EXPECT_STREQ(root.GetChild().GetName(), L"VBox");
  EXPECT_EQ(root.GetChild().GetAttributeCount(), 0);
  EXPECT_EQ(Value(root.GetChild().GetSibling(), L"text"), L"a & b");
}

TEST(XmlParser, DecodesOnlyThePredefinedEntities) {
  ui::XmlParser parser;
  // Decoding is a single pass: "&amp;amp;" becomes "&amp;" and is not decoded again to "&".
  // Numeric references, unknown names and a lone ampersand stay as written, without an error.
  ASSERT_TRUE(parser.Load(
      L"<E a=\"&lt;&gt;&amp;&quot;&apos;\" b=\"&nbsp;&#65;&#x41;&\" "
      L"c=\"x&amp;\" d=\"\" e=\"&quot;\" f=\"&amp;amp;\">text &amp; more</E>"));
  ui::XmlNode node = parser.GetRoot();
  EXPECT_EQ(node.GetAttributeCount(), 6);
  EXPECT_EQ(Value(node, L"a"), L"<>&\"'");
  EXPECT_EQ(Value(node, L"b"), L"&nbsp;&#65;&#x41;&");
  EXPECT_EQ(Value(node, L"c"), L"x&");
  EXPECT_EQ(Value(node, L"d"), L"");
  EXPECT_EQ(Value(node, L"e"), L"\"");
  EXPECT_EQ(Value(node, L"f"), L"&amp;");
  // Attribute names and values stay in document order after decoding.
  EXPECT_STREQ(node.GetAttributeName(5), L"f");
  EXPECT_STREQ(node.GetAttributeValue(2), L"x&");
  // The valid indexes are 0 to 5. One past the end or a negative index gives an empty string, not
  // null.
  EXPECT_STREQ(node.GetAttributeName(6), L"");
  EXPECT_STREQ(node.GetAttributeValue(-1), L"");
}

TEST(XmlParser, SeesAtMostSixtyFourAttributes) {
  std::wstring text = L"<Box";
  // Writes a0 to a64, one more than is kept. The load still succeeds; the last attribute is
  // dropped and neither the count nor a lookup by name shows it.
  for (int i = 0; i < 65; ++i) {
    text += L" a" + std::to_wstring(i) + L"=\"v" + std::to_wstring(i) + L"\"";
  }
  text += L"/>";
  ui::XmlParser parser;
  ASSERT_TRUE(parser.Load(text.c_str()));
  ui::XmlNode node = parser.GetRoot();
  EXPECT_EQ(node.GetAttributeCount(), 64);
  EXPECT_STREQ(node.GetAttributeName(63), L"a63");
  EXPECT_STREQ(node.GetAttributeValue(63), L"v63");
  EXPECT_EQ(Value(node, L"a64"), L"(none)");
}

TEST(XmlParser, NamedLookupCopiesAtMost499Characters) {
  const std::wstring longValue(600, L'x');
  const std::wstring text = L"<Label text=\"" + longValue + L"\"/>";
  ui::XmlParser parser;
  ASSERT_TRUE(parser.Load(text.c_str()));
  // One element longer than the size the parser works with, and filled with '#', so that a write
  // past that size would change the last element. The 600 characters are cut to 499 plus a
  // terminator, and the lookup still returns true.
  wchar_t buffer[ui::kXmlValueBufferSize + 1];
  std::fill(std::begin(buffer), std::end(buffer), L'#');
  ASSERT_TRUE(parser.GetRoot().GetAttributeValue(L"text", buffer));
  EXPECT_EQ(std::wstring(buffer), std::wstring(499, L'x'));
  EXPECT_EQ(buffer[ui::kXmlValueBufferSize], L'#');  // nothing written past the buffer
}

TEST(XmlParser, DeclarationAndCommentOnlyHaveNoRoot) {
  ui::XmlParser parser;
  // A document without elements loads successfully, so a true result does not promise a root. An
  // invalid node can still be queried: it gives an empty name, no attributes and another invalid
  // node as its child.
  EXPECT_TRUE(parser.Load(L"<?xml version=\"1.0\"?>\n<!-- nothing else -->\n"));
  EXPECT_FALSE(parser.GetRoot().IsValid());
  EXPECT_STREQ(parser.GetRoot().GetName(), L"");
  EXPECT_EQ(parser.GetRoot().GetAttributeCount(), 0);
  EXPECT_FALSE(parser.GetRoot().GetChild().IsValid());
  // Empty text is no error here, unlike an empty file, which LoadFromFile refuses.
  EXPECT_TRUE(parser.Load(L""));
  EXPECT_FALSE(parser.GetRoot().IsValid());
}

TEST(XmlParser, MalformedDocumentsFailWithTheirReason) {
  // The location is the rest of the text from where the scan gave up, and is empty when the text
  // ran out. The table also fixes the limits of the dialect: values need double quotes, a hyphen
  // cannot be part of an attribute name, and text may stand before a closing tag but not after a
  // child element. A closing name that merely begins with the open name, as WindowX does with
  // Window, does not match. Load refuses a byte order mark, which LoadFromFile skips.
  const struct {
    const wchar_t* text;
    const wchar_t* message;
    const wchar_t* location;
  } kCases[] = {
      {L"<Window></Win>", L"Unmatched closing tag", L"Win>"},
      {L"<Window>a</Window", L"Unmatched closing tag", L""},
      {L"<Window></WindowX>", L"Unmatched closing tag", L">"},
      {L"<Window a=x/>", L"Expected attribute value", L"/>"},
      {L"<Window a='x'/>", L"Expected attribute value", L"x'/>"},
      {L"<Window data-x=\"1\"/>", L"Error while parsing attributes", L"-x=\"1\"/>"},
      {L"<Window a=\"1\" b>", L"Error while parsing attributes", L">"},
      {L"\xFEFF<Window/>", L"Expected start tag", L"\xFEFF<Window/>"},
      {L"text", L"Expected start tag", L"text"},
      {L"<Window/>junk", L"Expected start tag", L"junk"},
      {L"<", L"Error parsing element name", L""},
      {L"<Window", L"Error parsing element name", L""},
      {L"<Window a=\"1\"", L"Expected start-tag closing", L""},
      {L"<Window a=\"1\" /", L"Expected start-tag closing", L"/"},
      {L"<Window a=\"1", L"Error while parsing attribute string", L""},
      {L"<Window><VBox><Label>text", L"Expected end-tag start", L""},
      {L"<Window><VBox><Label>text</Label>tail</VBox></Window>", L"Expected start tag",
       L"tail</VBox></Window>"},
      {L"<!-- never closed", L"Unterminated comment", L"!-- never closed"},
      {L"<Window/><?xml version", L"Unterminated comment", L"?xml version"},
      {L"<Window></Window></Extra>", L"Unmatched closing tag", L"</Extra>"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Utf8(c.text));
    // A new parser for each case, so that no message can carry over from the one before.
    ui::XmlParser parser;
    EXPECT_FALSE(parser.Load(c.text));
    EXPECT_STREQ(parser.GetErrorMessage(), c.message);
    EXPECT_STREQ(parser.GetErrorLocation(), c.location);
    // A failed document leaves nothing behind.
    EXPECT_FALSE(parser.GetRoot().IsValid());
  }
}

TEST(XmlParser, ALoadReplacesThePreviousDocument) {
  ui::XmlParser parser;
  ASSERT_TRUE(parser.Load(L"<First/>"));
  // The failed load also drops the document that was there: the root of First is gone, not kept as
  // a fallback.
  EXPECT_FALSE(parser.Load(L"<Second"));
  EXPECT_FALSE(parser.GetRoot().IsValid());
  ASSERT_TRUE(parser.Load(L"<Third/>"));
  EXPECT_STREQ(parser.GetRoot().GetName(), L"Third");
  // A successful load clears the message left by the failed one.
  EXPECT_STREQ(parser.GetErrorMessage(), L"");
  parser.Release();
  EXPECT_FALSE(parser.GetRoot().IsValid());
}

TEST(XmlParser, ManyElementsGrowTheTable) {
  std::wstring text = L"<List>";
  for (int i = 0; i < 3000; ++i) text += L"<Item id=\"" + std::to_wstring(i) + L"\"/>";
  text += L"</List>";
  ui::XmlParser parser;
  ASSERT_TRUE(parser.Load(text.c_str()));
  int count = 0;
  ui::XmlNode last;
  // Walks the sibling chain to its end. The count and the last id, 2999, together show that no
  // link was lost and that the order held while the elements were added.
  for (ui::XmlNode item = parser.GetRoot().GetChild(); item.IsValid(); item = item.GetSibling()) {
    last = item;
    ++count;
  }
  EXPECT_EQ(count, 3000);
  EXPECT_EQ(Value(last, L"id"), L"2999");
}

TEST(XmlParser, FilesSkipTheByteOrderMark) {
  test::ScratchDir scratch;
  // The six bytes are the UTF-8 form of U+65E5 and U+672C, which the check below expects as two
  // wide characters. This shows that the file is decoded as UTF-8 with or without the mark.
  const std::string body = "<Window text=\"\xE6\x97\xA5\xE6\x9C\xAC\"/>";
  const std::string withBom = "\xEF\xBB\xBF" + body;
  ASSERT_TRUE(test::WriteWholeFile(scratch.Path() + L"plain.xml", body.data(), body.size()));
  ASSERT_TRUE(test::WriteWholeFile(scratch.Path() + L"bom.xml", withBom.data(), withBom.size()));
  for (const wchar_t* name : {L"plain.xml", L"bom.xml"}) {
    ui::XmlParser parser;
    ASSERT_TRUE(parser.LoadFromFile((scratch.Path() + name).c_str())) << parser.GetErrorMessage();
    EXPECT_EQ(Value(parser.GetRoot(), L"text"), L"\u65e5\u672c");
  }
}

TEST(XmlParser, RelativePathsAreReadBelowTheResourcePath) {
  test::ScratchDir scratch;
  const std::string body = "<Window name=\"relative\"/>";
  ASSERT_TRUE(test::WriteWholeFile(scratch.Path() + L"rel.xml", body.data(), body.size()));
  // The resource path is shared by the whole process, so it is saved here and put back before the
  // results are checked. The loads keep their outcome in variables for that reason.
  const std::wstring saved = ui::GlobalResources::GetResourcePath();
  ui::GlobalResources::SetResourcePath(scratch.Path());
  ui::XmlParser parser;
  const bool relative = parser.LoadFromFile(L"rel.xml");
  // An absolute path is used as it is.
  ui::GlobalResources::SetResourcePath(L"Z:\\no\\such\\folder\\");
  ui::XmlParser absolute;
  const bool absoluteLoaded = absolute.LoadFromFile((scratch.Path() + L"rel.xml").c_str());
  ui::GlobalResources::SetResourcePath(saved);
  EXPECT_TRUE(relative) << parser.GetErrorMessage();
  EXPECT_EQ(Value(parser.GetRoot(), L"name"), L"relative");
  EXPECT_TRUE(absoluteLoaded);
}

TEST(XmlParser, FileErrorsAndTheSizeLimit) {
  test::ScratchDir scratch;
  ui::XmlParser parser;
  EXPECT_FALSE(parser.LoadFromFile((scratch.Path() + L"missing.xml").c_str()));
  EXPECT_STREQ(parser.GetErrorMessage(), L"Error opening file");
  // No text was scanned, so there is no location to report.
  EXPECT_STREQ(parser.GetErrorLocation(), L"");

  ASSERT_TRUE(test::WriteWholeFile(scratch.Path() + L"empty.xml", "", 0));
  EXPECT_FALSE(parser.LoadFromFile((scratch.Path() + L"empty.xml").c_str()));
  EXPECT_STREQ(parser.GetErrorMessage(), L"File is empty");

  // Exactly 4 MiB is read; one byte more is refused.
  const size_t kLimit = 4194304;
  std::string big = "<Window>";
  // The opening tag takes 8 characters and the closing tag 9, so the filler is 4194304 - 17 =
  // 4194287 characters.
  big += std::string(kLimit - big.size() - 9, 'x');
  big += "</Window>";
  ASSERT_EQ(big.size(), kLimit);
  ASSERT_TRUE(test::WriteWholeFile(scratch.Path() + L"limit.xml", big.data(), big.size()));
  EXPECT_TRUE(parser.LoadFromFile((scratch.Path() + L"limit.xml").c_str()))
      << parser.GetErrorMessage();
  EXPECT_STREQ(parser.GetRoot().GetName(), L"Window");
  // Index 8 is just after the opening tag, so the document stays well formed and its size alone is
  // the reason for the refusal.
  big.insert(8, "y");
  ASSERT_TRUE(test::WriteWholeFile(scratch.Path() + L"over.xml", big.data(), big.size()));
  EXPECT_FALSE(parser.LoadFromFile((scratch.Path() + L"over.xml").c_str()));
  EXPECT_STREQ(parser.GetErrorMessage(), L"File too large");
}

TEST(XmlParser, NulBytesInAFileNeverEndTheScan) {
  test::ScratchDir scratch;
  // The strings are built with explicit lengths, because a plain literal would end at its first
  // NUL. After the root a NUL passes as a blank; inside a value, a name, a tag, a comment or an
  // element's text it stops the scan with the error for that place.
  const struct {
    std::string bytes;
    bool ok;
    const wchar_t* message;
  } kCases[] = {
      {std::string("<Window/>\0\0\0", 12), true, L""},  // NULs count as blanks
      {std::string("<Window a=\"1\0\"/>", 16), false, L"Error while parsing attribute string"},
      {std::string("<Window>\0</Window>", 18), false, L"Expected end-tag start"},
      {std::string("<\0", 2), false, L"Error parsing element name"},
      {std::string("<Window \0", 9), false, L"Expected start-tag closing"},
      {std::string("<!--\0", 5), false, L"Unterminated comment"},
  };
  int n = 0;
  for (const auto& c : kCases) {
    const std::wstring path = scratch.Path() + L"nul" + std::to_wstring(n++) + L".xml";
    ASSERT_TRUE(test::WriteWholeFile(path, c.bytes.data(), c.bytes.size()));
    ui::XmlParser parser;
    EXPECT_EQ(parser.LoadFromFile(path.c_str()), c.ok) << n;
    EXPECT_STREQ(parser.GetErrorMessage(), c.message) << n;
  }
}

TEST(XmlParser, DamagedLayoutsNeverCrash) {
  // Random damage to a real layout: every outcome is either a tree or an
  // error text, and every scan stays inside the buffer.
  std::mt19937 random(20240611);
  const std::wstring original = kLayout;
  const wchar_t kAlphabet[] = L"<>/=\"&;!?- \0abc";
  int failures = 0;
  for (int round = 0; round < 3000; ++round) {
    std::wstring text = original;
    // Makes 1 to 4 edits, each replacing a character, erasing up to 8 or cutting off the rest.
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      const size_t at = random() % text.size();
      switch (random() % 3) {
        // The alphabet holds a NUL of its own, which can be picked; the - 1 leaves out the
        // terminator that ends the literal. Load gets a plain pointer, so a NUL placed in the text
        // ends the document there.
        case 0: text[at] = kAlphabet[random() % (sizeof(kAlphabet) / sizeof(wchar_t) - 1)]; break;
        case 1: text.erase(at, 1 + random() % 8); break;
        default: text.resize(at); break;
      }
      // The next edit takes a remainder by the size of the text, which must not be zero. A cut at
      // position 0 would otherwise leave it empty.
      if (text.empty()) text = L"<";
    }
    ui::XmlParser parser;
    if (parser.Load(text.c_str())) {
      // Follows first children down from the root; siblings are not visited. A load that succeeds
      // without a root skips the loop.
      for (ui::XmlNode node = parser.GetRoot(); node.IsValid(); node = node.GetChild()) {
        for (int i = 0; i < node.GetAttributeCount(); ++i) {
          ASSERT_NE(node.GetAttributeName(i), nullptr);
          ASSERT_NE(node.GetAttributeValue(i), nullptr);
        }
      }
    } else {
      ++failures;
      ASSERT_STRNE(parser.GetErrorMessage(), L"");
    }
  }
  // Makes sure that some of the damage was refused, so that the error branch was really tested.
  EXPECT_GT(failures, 0);
}
