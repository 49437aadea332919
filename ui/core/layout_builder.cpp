/*
 * Turns layout XML into control trees. Create loads a document from text, the skin archive or
 * disk, then Build applies the root to the window and lets BuildNode walk the elements
 * recursively. BuildNode makes a control, builds its subtree into it and only then adds it to the
 * parent. An Include runs a separate LayoutBuilder with the same callback, while BuildCached keeps
 * parsed builders by path for later builds. Depth, work count and log flags are file-level
 * variables shared by all these builders, so the limits hold across nested files.
 */
#include "ui/core/layout_builder.h"

#include <windows.h>

#include <cwchar>
#include <cwctype>
#include <map>
#include <memory>
#include <vector>

#include "base/log.h"
#include "base/string_util.h"
#include "ui/core/box.h"
#include "ui/core/control.h"
#include "ui/core/layout_element_table.h"
#include "ui/core/layout_window_root.h"
#include "ui/core/window.h"
#include "ui/core/xml_event_binding.h"
#include "ui/core/zip_reader.h"

namespace ui {
namespace {

// Nesting and budget of the builds on the stack (UI thread only).
int g_nestingDepth = 0;
int g_workDone = 0;
int g_elementDepth = 0;  // across nested builds: their frames share one stack
bool g_budgetExhausted = false;
bool g_depthLogged = false;  // one line per outermost build is enough

// Build and BuildNode step over these names; without this test they would go to the callbacks and
// could be logged as unknown elements.
bool IsResourceElement(const std::wstring& name) {
  return name == L"Image" || name == L"Font" || name == L"Class" || name == L"TextColor";
}

// Names separated by blanks ("select unselect").
std::vector<std::wstring> SplitBlanks(const std::wstring& text) {
  std::vector<std::wstring> words;
  size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && std::iswspace(text[pos])) ++pos;
    size_t end = pos;
    while (end < text.size() && !std::iswspace(text[end])) ++end;
    // Trailing blanks leave end equal to pos, so no empty word is stored: " select  unselect "
    // gives exactly "select" and "unselect".
    if (end > pos) words.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  return words;
}

// What a log line shows of a build's source: a path, or the start of a
// document given as text.
std::wstring DescribeSource(const std::wstring& source) {
  constexpr size_t kShown = 60;
  if (source.size() <= kShown) return source;
  return source.substr(0, kShown) + L"...";
}

// Takes ownership of block and frees it even when the lock fails; the text is then empty and the
// parser decides what that means.
std::wstring ReadArchiveText(HGLOBAL block) {
  std::string bytes;
  if (const void* data = ::GlobalLock(block)) {
    bytes.assign(static_cast<const char*>(data), ::GlobalSize(block));
    ::GlobalUnlock(block);
  }
  ::GlobalFree(block);
  std::wstring text = nbase::Utf8ToWide(bytes);
  // Editors save UTF-8 with a byte-order mark; it is no part of the markup.
  if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
  return text;
}

// The cache behind GlobalResources::CreateBoxFromXml and FillBoxFromXml:
// each layout file is parsed once and built again on every use.
std::map<std::wstring, std::unique_ptr<LayoutBuilder>>& BuilderCache() {
  static std::map<std::wstring, std::unique_ptr<LayoutBuilder>> cache;
  return cache;
}

}  // namespace

LayoutNestingScope::LayoutNestingScope() {
  // Only the outermost scope resets the counters. Resetting them in a nested one would give each
  // include a fresh budget, and files that include each other could multiply the work.
  if (g_nestingDepth == 0) {
    g_workDone = 0;
    g_budgetExhausted = false;
    g_depthLogged = false;
  }
  ++g_nestingDepth;
}

LayoutNestingScope::~LayoutNestingScope() {
  --g_nestingDepth;
}

bool LayoutNestingScope::IsTooDeep() const {
  // The constructor has already counted this scope, so with a limit of 16 the sixteenth nested
  // build still runs and the seventeenth is refused.
  return g_nestingDepth > LayoutBuilder::kMaxNestedBuilds;
}

bool LayoutNestingScope::ShouldLogDepth() {
  if (g_depthLogged) return false;
  g_depthLogged = true;
  return true;
}

bool LayoutNestingScope::CountWork() {
  if (g_budgetExhausted) return false;
  // Step 20000 still returns true. Step 20001 sets the flag and logs; later calls leave at the
  // test above, so the message appears once per outermost build.
  if (++g_workDone <= LayoutBuilder::kMaxWorkPerBuild) return true;
  g_budgetExhausted = true;
  LogPrintfW(L"layout: more than %d controls and includes in one build, the rest is skipped",
             LayoutBuilder::kMaxWorkPerBuild);
  return false;
}

Control* LayoutBuilder::Create(const std::wstring& xml, const CreateControlCallback& callback,
                               Window* window, Box* parent, Box* userBox) {
  if (!Load(xml)) {
    LogPrintfW(L"layout: cannot load %s: %s", DescribeSource(xml).c_str(),
               mParser.GetErrorMessage());
    return nullptr;
  }
  Control* result = Build(callback, window, parent, userBox);
  // global.xml builds no control by design.
  XmlNode root = mParser.GetRoot();
  if (!result && !(root.IsValid() && std::wcscmp(root.GetName(), L"Global") == 0)) {
    LogPrintfW(L"layout: nothing built from %s", DescribeSource(xml).c_str());
  }
  return result;
}

bool LayoutBuilder::Load(const std::wstring& xml) {
  mSource = xml;
  // Only the very first character decides: a document with a blank before its "<" is taken for a
  // path.
  if (!xml.empty() && xml[0] == L'<') return mParser.Load(xml.c_str());
  if (g_resourceZip) {
    // The archive wins over the disk. A null block falls through to the file, but an item that is
    // found and fails to parse does not.
    if (HGLOBAL block = GlobalResources::ReadZipData(GlobalResources::GetResourcePath() + xml)) {
      const std::wstring text = ReadArchiveText(block);
      return mParser.Load(text.c_str());
    }
  }
  return mParser.LoadFromFile(xml.c_str());
}

Control* LayoutBuilder::Build(const CreateControlCallback& callback, Window* window, Box* parent,
                              Box* userBox) {
  LayoutNestingScope scope;
  if (scope.IsTooDeep()) {
    if (LayoutNestingScope::ShouldLogDepth()) {
      LogPrintfW(L"layout: %s nests too deep, not built", DescribeSource(mSource).c_str());
    }
    return nullptr;
  }
  // A cached builder may be asked again while it builds (a child box of
  // its own file): each build keeps its own callback.
  CreateControlCallback outerCallback = std::move(mCallback);
  mCallback = callback;
  // A destructor does the restoring, so the early returns below also give an enclosing build on
  // this object its callback back.
  struct Restore {
    LayoutBuilder* self;
    CreateControlCallback saved;
    ~Restore() { self->mCallback = std::move(saved); }
  } restore{this, std::move(outerCallback)};

  XmlNode root = mParser.GetRoot();
  if (!root.IsValid()) return nullptr;
  // Runs before the search for a control element, so a file that holds only resources still
  // reaches the window although the build returns null.
  if (window) ApplyLayoutRootToWindow(root, window);

  XmlNode first;
  // Without a userBox this search only proves that there is something to build, as BuildNode then
  // starts again from the root. With one, the element found is the template to unpack.
  for (XmlNode child = root.GetChild(); child.IsValid(); child = child.GetSibling()) {
    if (!IsResourceElement(child.GetName())) {
      first = child;
      break;
    }
  }
  if (!first.IsValid()) return nullptr;
  if (!userBox) return BuildNode(root, parent, window);

  // An item template fills a box the program made: the element's name is
  // not used, only its attributes and children.
  const int count = first.GetAttributeCount();
  for (int i = 0; i < count; ++i) {
    userBox->SetAttribute(first.GetAttributeName(i), first.GetAttributeValue(i));
  }
  // The result is dropped on purpose: a template without children is still a success, and the
  // caller gets its own box back.
  BuildNode(first, userBox, window);
  return userBox;
}

Control* LayoutBuilder::BuildNode(const XmlNode& node, Control* parent, Window* window) {
  struct DepthScope {
    DepthScope() { ++g_elementDepth; }
    ~DepthScope() { --g_elementDepth; }
  } depth;
  // The walk over the root's children is level 1 of an outermost build, so 256 levels are walked
  // and the next is dropped. The parent control stays, without the refused children.
  if (g_elementDepth > kMaxElementDepth) {
    if (LayoutNestingScope::ShouldLogDepth()) {
      LogPrintfW(L"layout: elements of %s nest too deep, skipped", DescribeSource(mSource).c_str());
    }
    return nullptr;
  }
  Control* result = nullptr;
  for (XmlNode child = node.GetChild(); child.IsValid(); child = child.GetSibling()) {
    if (g_budgetExhausted) break;
    const std::wstring name = child.GetName();
    if (IsResourceElement(name)) continue;
    if (name == L"Include") {
      BuildInclude(child, parent, window);
      continue;
    }
    // The table is asked before the callbacks, so a callback cannot replace a name whose class is
    // registered, but it can supply a table name that has none yet.
    Control* control = LayoutElementTable::CreateControl(name);
    if (!control) {
      // The element table refuses names it does not list, so these two get here and are handled
      // before the callbacks could see them.
      if (name == L"Event" || name == L"BubbledEvent") {
        AttachEvents(child, parent, name == L"BubbledEvent");
        continue;
      }
      control = CreateByName(name);
      if (!control) {
        LogPrintfW(L"layout: unknown element %s in %s skipped", name.c_str(),
                   DescribeSource(mSource).c_str());
        continue;
      }
    }
    // The control belongs to no box yet, so it must be deleted here. The exhausted flag then ends
    // the enclosing loops too, as each tests it before its next element.
    if (!LayoutNestingScope::CountWork()) {
      delete control;
      break;
    }

    // The window is set first, so it is already in place when attributes are applied and when
    // children are built below.
    control->SetWindow(window);
    const int count = child.GetAttributeCount();
    for (int i = 0; i < count; ++i) {
      control->SetAttribute(child.GetAttributeName(i), child.GetAttributeValue(i));
    }
    // The result is not needed: children attach themselves to control through the recursive call,
    // and a refused subtree does not undo this control.
    if (child.HasChildren()) BuildNode(child, control, window);

    if (parent) {
      Box* box = dynamic_cast<Box*>(parent);
      if (!box) {
        // Only boxes hold children.
        LogPrintfW(L"layout: %s inside a control that is not a box skipped", name.c_str());
        delete control;
        // The parent will not become a box for the next sibling either, so the whole walk ends.
        // For a child control inside a plain Control, the inner one is deleted and the outer one
        // is kept by the calling level.
        return nullptr;
      }
      // A box that refuses the control does not own it, so it is deleted together with the subtree
      // already built into it. The next sibling is still tried.
      if (!box->Add(control)) {
        delete control;
        continue;
      }
    }
    if (!result) result = control;
    // Without a parent only the first top-level control has an owner: the
    // rest are not built.
    if (!parent) break;
  }
  return result;
}

void LayoutBuilder::BuildInclude(const XmlNode& node, Control* parent, Window* window) {
  std::wstring source;
  long count = 1;
  const int attributes = node.GetAttributeCount();
  for (int i = 0; i < attributes; ++i) {
    const std::wstring name = node.GetAttributeName(i);
    if (name == L"source") {
      source = node.GetAttributeValue(i);
    } else if (name == L"count") {
      count = std::wcstol(node.GetAttributeValue(i), nullptr, 10);
    }
  }
  // A missing count keeps the default of 1, while text that is no number parses as 0 and builds
  // nothing.
  if (source.empty() || count <= 0) return;
  // The included controls need a box to hold them.
  Box* box = dynamic_cast<Box*>(parent);
  if (!box) return;
  if (count > kMaxIncludeCount) {
    LogPrintfW(L"layout: Include of %s limited to %ld copies", source.c_str(), kMaxIncludeCount);
    count = kMaxIncludeCount;
  }
  // Parsed once, built count times.
  LayoutBuilder included;
  if (!included.Load(source)) {
    LogPrintfW(L"layout: cannot load included %s: %s", source.c_str(),
               included.mParser.GetErrorMessage());
    return;
  }
  // The index is tested first, so no step is counted after the last copy. Each copy costs one step
  // plus one for each control it makes, all from the budget of the outermost build.
  for (long i = 0; i < count && LayoutNestingScope::CountWork(); ++i) {
    // Passing mCallback on lets included files use the program's own element names. The copies
    // join box directly, since Build is given it as parent.
    included.Build(mCallback, window, box, nullptr);
  }
}

void LayoutBuilder::AttachEvents(const XmlNode& node, Control* parent, bool bubbled) {
  // Only controls carry reactions; one directly under the root is ignored.
  if (!parent) return;
  Box* box = nullptr;
  if (bubbled) {
    box = dynamic_cast<Box*>(parent);
    if (!box) return;
  }
  std::wstring types;
  std::wstring receivers;
  std::wstring attributeList;
  const int count = node.GetAttributeCount();
  for (int i = 0; i < count; ++i) {
    const std::wstring name = node.GetAttributeName(i);
    if (name == L"type") {
      types = node.GetAttributeValue(i);
    } else if (name == L"receiver") {
      receivers = node.GetAttributeValue(i);
    } else if (name == L"applyattribute") {
      attributeList = node.GetAttributeValue(i);
    }
  }
  const std::vector<std::wstring> typeNames = SplitBlanks(types);
  const std::vector<std::wstring> receiverNames = SplitBlanks(receivers);
  // Every type is paired with every receiver: type "select unselect" with receivers "a b" attaches
  // four bindings that carry the same attribute list. If either list is empty, nothing is
  // attached.
  for (const std::wstring& typeName : typeNames) {
    const EventType type = EventTypeFromName(typeName);
    for (const std::wstring& receiver : receiverNames) {
      XmlEventBinding binding;
      binding.mFlag = parent->ObtainWeakFlag();
      binding.mAttributeList = attributeList;
      binding.mReceiver = receiver;
      binding.mControl = parent;
      if (bubbled) {
        box->AttachXmlBubbledEvent(type, binding);
      } else {
        parent->AttachXmlEvent(type, binding);
      }
    }
  }
}

Control* LayoutBuilder::CreateByName(const std::wstring& name) {
  if (const CreateControlCallback& global = GlobalResources::GetCreateControlCallback()) {
    // A null from the global callback means the name is not its own, so the build's callback still
    // gets a turn. Both are tested before the call because calling an empty std::function throws.
    if (Control* control = global(name)) return control;
  }
  if (mCallback) return mCallback(name);
  return nullptr;
}

Control* LayoutBuilder::BuildCached(const std::wstring& path,
                                    const CreateControlCallback& callback, Box* userBox) {
  // Without a userBox there is no window to take, so the root's window part is skipped and the
  // controls are built with a null window.
  Window* window = userBox ? userBox->GetWindow() : nullptr;
  auto it = BuilderCache().find(path);
  if (it != BuilderCache().end()) return it->second->Build(callback, window, nullptr, userBox);
  auto builder = std::make_unique<LayoutBuilder>();
  Control* result = builder->Create(path, callback, window, nullptr, userBox);
  // Stored only after a build that gave a result, so a failed path is loaded again next time. If
  // the same path is requested during its first build, that request parses its own copy, which
  // this assignment then replaces.
  if (result) BuilderCache()[path] = std::move(builder);
  return result;
}

void LayoutBuilder::LoadGlobalXml(const std::wstring& file) {
  // The global part of the root is applied only for a window; this one
  // never gets a native window.
  Window window;
  LayoutBuilder builder;
  builder.Create(file, nullptr, &window, nullptr, nullptr);
}

void LayoutBuilder::ClearCache() {
  // Destroys the builders themselves, so it must not be called from a callback or attribute
  // handler while a cached build is still on the stack.
  BuilderCache().clear();
}

}  // namespace ui
