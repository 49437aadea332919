// The firewall step against in-test rule objects (the system's firewall is
// not something a test may change), plus one run against the platform's own
// firewall objects, which must come back promptly without changing anything.
#include <windows.h>
#include <netfw.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/firewall_rule.h"

namespace {

// Rules are matched on this path as well as on their name, so the tests vary one while keeping the
// other.
const std::wstring kExe = L"C:\\Program Files\\Vazedu\\Vazedu.exe";

// IDispatch parts the firewall code never calls.
#define VZ_NO_DISPATCH                                                                           \
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }               \
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; } \
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {     \
    return E_NOTIMPL;                                                                            \
  }                                                                                              \
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { \
    return E_NOTIMPL;                                                                            \
  }

// COM identity and lifetime for a fake with one interface. The count starts at 1, which belongs to
// whoever called new, and the object deletes itself when the count reaches 0. QueryInterface takes
// a reference for the caller before it returns. The count is a plain integer, so a fake must stay
// on one thread.
#define VZ_REFCOUNT(Iface)                                                                 \
  ULONG STDMETHODCALLTYPE AddRef() override { return ++mRefs; }                           \
  ULONG STDMETHODCALLTYPE Release() override {                                            \
    ULONG left = --mRefs;                                                                 \
    if (left == 0) delete this;                                                           \
    return left;                                                                          \
  }                                                                                       \
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {             \
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_##Iface) {              \
      *out = static_cast<Iface*>(this);                                                   \
      AddRef();                                                                           \
      return S_OK;                                                                        \
    }                                                                                     \
    *out = nullptr;                                                                       \
    return E_NOINTERFACE;                                                                 \
  }                                                                                       \
  ULONG mRefs = 1;

// A null BSTR is a valid empty string, so it is stored as empty text instead of being
// dereferenced.
HRESULT PutText(std::wstring* field, BSTR value) {
  *field = value ? std::wstring(value, SysStringLen(value)) : std::wstring();
  return S_OK;
}
// With |null| set, the call succeeds but hands out no string, as for a rule without a program.
// Otherwise the caller owns the BSTR and must free it.
HRESULT GetText(const std::wstring& field, bool null, BSTR* out) {
  *out = null ? nullptr : SysAllocString(field.c_str());
  return S_OK;
}

// A rule that stores only the properties these tests look at and logs every setter call. The other
// properties answer E_NOTIMPL, so code that starts to depend on one of them sees a failure and not
// an invented value.
class FakeRule : public INetFwRule {
 public:
  // Protocol, direction and enabled state start at values that differ from those of the finished
  // allow rule, so a test that finds the right ones knows they were set.
  FakeRule(std::wstring n, std::wstring app, NET_FW_ACTION act, bool nullApp = false)
      : name(std::move(n)), application(std::move(app)), action(act), appIsNull(nullApp) {}
  VZ_REFCOUNT(INetFwRule)
  VZ_NO_DISPATCH

  HRESULT STDMETHODCALLTYPE get_Name(BSTR* v) override { return GetText(name, false, v); }
  HRESULT STDMETHODCALLTYPE put_Name(BSTR v) override {
    // Logged before any refusal, so setOrder shows attempts and not only changes that took effect.
    setOrder.push_back(L"Name");
    // Zero refuses, a positive number counts down, and a negative one never runs out. With
    // renamesLeft at 1, the first rename works and the second gets E_ACCESSDENIED.
    if (renamesLeft == 0) return E_ACCESSDENIED;
    if (renamesLeft > 0) --renamesLeft;
    // A failing renameResult leaves the name as it was, as a refused change should.
    return renameResult == S_OK ? PutText(&name, v) : renameResult;
  }
  HRESULT STDMETHODCALLTYPE get_Description(BSTR* v) override { return GetText(description, false, v); }
  HRESULT STDMETHODCALLTYPE put_Description(BSTR v) override {
    setOrder.push_back(L"Description");
    return PutText(&description, v);
  }
  HRESULT STDMETHODCALLTYPE get_ApplicationName(BSTR* v) override { return GetText(application, appIsNull, v); }
  HRESULT STDMETHODCALLTYPE put_ApplicationName(BSTR v) override {
    setOrder.push_back(L"ApplicationName");
    return PutText(&application, v);
  }
  HRESULT STDMETHODCALLTYPE get_ServiceName(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ServiceName(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Protocol(LONG* v) override { *v = protocol; return S_OK; }
  HRESULT STDMETHODCALLTYPE put_Protocol(LONG v) override {
    setOrder.push_back(L"Protocol");
    protocol = v;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_LocalPorts(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_LocalPorts(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_RemotePorts(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_RemotePorts(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_LocalAddresses(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_LocalAddresses(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_RemoteAddresses(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_RemoteAddresses(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IcmpTypesAndCodes(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IcmpTypesAndCodes(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Direction(NET_FW_RULE_DIRECTION* v) override { *v = direction; return S_OK; }
  HRESULT STDMETHODCALLTYPE put_Direction(NET_FW_RULE_DIRECTION v) override {
    setOrder.push_back(L"Direction");
    direction = v;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Interfaces(VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Interfaces(VARIANT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_InterfaceTypes(BSTR* v) override { return GetText(interfaceTypes, false, v); }
  HRESULT STDMETHODCALLTYPE put_InterfaceTypes(BSTR v) override {
    setOrder.push_back(L"InterfaceTypes");
    return PutText(&interfaceTypes, v);
  }
  HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL* v) override { *v = enabled; return S_OK; }
  HRESULT STDMETHODCALLTYPE put_Enabled(VARIANT_BOOL v) override {
    setOrder.push_back(L"Enabled");
    enabled = v;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Grouping(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Grouping(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Profiles(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Profiles(LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_EdgeTraversal(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_EdgeTraversal(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Action(NET_FW_ACTION* v) override { *v = action; return S_OK; }
  HRESULT STDMETHODCALLTYPE put_Action(NET_FW_ACTION v) override {
    setOrder.push_back(L"Action");
    action = v;
    return S_OK;
  }

  std::wstring name, description, application, interfaceTypes;
  NET_FW_ACTION action;
  bool appIsNull;
  LONG protocol = 0;
  NET_FW_RULE_DIRECTION direction = NET_FW_RULE_DIR_OUT;
  VARIANT_BOOL enabled = VARIANT_FALSE;
  HRESULT renameResult = S_OK;
  int renamesLeft = -1;  // renames allowed before they are refused; -1: any
  std::vector<std::wstring> setOrder;

 private:
  // Private, so that a rule can be neither put on the stack nor deleted directly; Release is the
  // only way to end it.
  virtual ~FakeRule() = default;
};

// Enumerates a snapshot of rules; |endResult| is what Next gives at the end.
class FakeEnum : public IEnumVARIANT {
 public:
  // The snapshot holds its own reference to each rule. The code under test removes rules while it
  // enumerates, and without these references a removed rule could be freed while the enumerator
  // still points at it.
  FakeEnum(std::vector<FakeRule*> rules, HRESULT endResult) : mRules(std::move(rules)), mEnd(endResult) {
    for (FakeRule* r : mRules) r->AddRef();
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++mRefs; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --mRefs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IEnumVARIANT) {
      *out = static_cast<IEnumVARIANT*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Gives one item per call whatever number is asked for. At the end it reports zero fetched
  // together with mEnd, which by default is S_FALSE; a caller that tests only for success would
  // take that for another item.
  HRESULT STDMETHODCALLTYPE Next(ULONG, VARIANT* item, ULONG* fetched) override {
    ++calls;
    if (mAt >= mRules.size()) {
      if (fetched) *fetched = 0;
      return mEnd;
    }
    item->vt = VT_DISPATCH;
    item->pdispVal = mRules[mAt++];
    // This reference belongs to the caller, who gives it back by clearing the VARIANT.
    item->pdispVal->AddRef();
    if (fetched) *fetched = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reset() override { mAt = 0; return S_OK; }
  HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT**) override { return E_NOTIMPL; }
  int calls = 0;

 private:
  virtual ~FakeEnum() {
    for (FakeRule* r : mRules) r->Release();
  }
  std::vector<FakeRule*> mRules;
  size_t mAt = 0;
  HRESULT mEnd;
  ULONG mRefs = 1;
};

// The rule collection, with results that a test can script for Add, Remove and the enumerator. It
// owns one reference to each rule in |rules|, and keeps them in the order they were added, so
// tests can check them by index.
class FakeRules : public INetFwRules {
 public:
  VZ_REFCOUNT(INetFwRules)
  VZ_NO_DISPATCH
  HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override {
    *count = static_cast<LONG>(rules.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Add(INetFwRule* rule) override {
    // A scripted failure leaves the collection unchanged and takes no reference.
    if (addResult != S_OK) return addResult;
    // The caller keeps its own reference and still has to release it. The cast below holds because
    // the factory in these tests makes nothing but FakeRule objects.
    rule->AddRef();
    rules.push_back(static_cast<FakeRule*>(rule));
    return S_OK;
  }
  // Removes the first rule of that name, as the system does.
  HRESULT STDMETHODCALLTYPE Remove(BSTR name) override {
    // Logged first, so the list's size doubles as the number of this call, and refused calls are
    // recorded too.
    removeCalls.emplace_back(name);
    // Call n takes entry n - 1. With {E_ACCESSDENIED, S_OK}, the first call is refused before any
    // rule is looked for, the second removes, and a third, having no entry, removes as well.
    if (removeResults.size() >= removeCalls.size() && removeResults[removeCalls.size() - 1] != S_OK) {
      return removeResults[removeCalls.size() - 1];
    }
    for (size_t i = 0; i < rules.size(); ++i) {
      // Names compare without case and the first match goes, whatever its program or action. This
      // is what makes removal by a shared name hit the wrong rule.
      if (_wcsicmp(rules[i]->name.c_str(), name) == 0) {
        // Gives back the collection's reference; the rule lives on only while someone else, such
        // as a running enumerator, holds one.
        rules[i]->Release();
        rules.erase(rules.begin() + static_cast<std::ptrdiff_t>(i));
        return S_OK;
      }
    }
    // A name that matches nothing is a success as well, so S_OK alone does not prove that a rule
    // has gone.
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Item(BSTR, INetFwRule**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** out) override {
    if (enumResult != S_OK) return enumResult;
    // The new enumerator's first reference passes to the caller. lastEnum holds none, so once the
    // caller has released it the pointer is good only for comparing with null.
    lastEnum = new FakeEnum(rules, enumEnd);
    *out = lastEnum;
    return S_OK;
  }

  // Takes over the reference from new, without an AddRef, unlike Add. A test must not release a
  // rule it has put in.
  void Put(FakeRule* rule) { rules.push_back(rule); }
  FakeRule* Find(const std::wstring& name) const {
    for (FakeRule* r : rules) {
      if (r->name == name) return r;
    }
    return nullptr;
  }

  std::vector<FakeRule*> rules;
  std::vector<std::wstring> removeCalls;
  std::vector<HRESULT> removeResults;  // per Remove call; S_OK when absent
  HRESULT addResult = S_OK;
  HRESULT enumResult = S_OK;
  HRESULT enumEnd = S_FALSE;
  FakeEnum* lastEnum = nullptr;

 private:
  virtual ~FakeRules() {
    for (FakeRule* r : rules) r->Release();
  }
};

// Releases the collection, and with it the rules, even when an ASSERT leaves the test early. Raw
// rule pointers kept by a test are valid only while the collection holds the rule.
struct RulesHolder {
  RulesHolder() : rules(new FakeRules) {}
  ~RulesHolder() { rules->Release(); }
  FakeRules* rules;
};

// |made| counts the rules created, whether or not they are added later, and must outlive the
// returned function. New rules start as BLOCK, so an ALLOW found afterwards was set by the code
// under test.
std::function<HRESULT(INetFwRule**)> NewRuleFactory(int* made) {
  return [made](INetFwRule** out) {
    ++*made;
    *out = new FakeRule(L"", L"", NET_FW_ACTION_BLOCK);
    return S_OK;
  };
}

TEST(FirewallRule, OwnNamesIgnoreCase) {
  for (const wchar_t* name : {L"Vazedu", L"vazedu", L"VAZEDU.EXE", L"vazedu.exe", L"Vazedu.exe"}) {
    EXPECT_TRUE(IsOwnFirewallRuleName(name)) << name;
  }
  // The temporary name a rule carries during its removal must count as the program's own, while
  // other text in the brackets, as in "Vazedu (other)" below, must not.
  EXPECT_TRUE(IsOwnFirewallRuleName(L"Vazedu (blocked 1234-1)"));
  for (const wchar_t* name : {L"Vazedu2", L"", L"Vazedu.ex", L"Other", L"Vazedu (other)"}) {
    EXPECT_FALSE(IsOwnFirewallRuleName(name)) << name;
  }
  EXPECT_FALSE(IsOwnFirewallRuleName(nullptr));
}

// Rule sets that leave the firewall alone and answer 0.
TEST(FirewallRule, NothingToChangeAnswersZeroWithoutAdding) {
  struct Case {
    const char* what;
    std::vector<FakeRule*> rules;
  };
  // Each case fails one condition for removal: the action, the program's path, the rule's name, or
  // having a program at all.
  Case cases[] = {
      {"no rules", {}},
      {"allow rule named vazedu.exe", {new FakeRule(L"vazedu.exe", kExe, NET_FW_ACTION_ALLOW)}},
      {"block rule for another exe", {new FakeRule(L"Vazedu", L"C:\\Other\\Vazedu.exe", NET_FW_ACTION_BLOCK)}},
      {"block rule of another name", {new FakeRule(L"Something", kExe, NET_FW_ACTION_BLOCK)}},
      {"block rule without application", {new FakeRule(L"Vazedu", L"", NET_FW_ACTION_BLOCK, true)}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    RulesHolder holder;
    // The holder takes over the rules of the case, so each list can be used only once.
    for (FakeRule* r : c.rules) holder.rules->Put(r);
    const size_t before = holder.rules->rules.size();
    int made = 0;
    EXPECT_EQ(UpdateOrAddRuleIn(holder.rules, holder.rules, NewRuleFactory(&made), kExe), S_OK);
    // Zero means that no rule object was even created, which is stricter than finding none added.
    EXPECT_EQ(made, 0);
    EXPECT_TRUE(holder.rules->removeCalls.empty());
    EXPECT_EQ(holder.rules->rules.size(), before);
  }
}

TEST(FirewallRule, BlockingRuleIsReplacedByTheAllowRule) {
  RulesHolder holder;
  // Both name and path differ in case from the program's own, so this rule is found only if both
  // comparisons ignore case.
  holder.rules->Put(new FakeRule(L"VAZEDU.EXE", L"c:\\program files\\vazedu\\VAZEDU.exe", NET_FW_ACTION_BLOCK));
  holder.rules->Put(new FakeRule(L"vazedu.exe", kExe, NET_FW_ACTION_ALLOW));
  int made = 0;
  ASSERT_EQ(UpdateOrAddRuleIn(holder.rules, holder.rules, NewRuleFactory(&made), kExe), S_OK);
  EXPECT_EQ(made, 1);
  // Two rules, less the blocking one, plus the new one. The old allow rule moves to index 0 and
  // the new rule is appended at index 1.
  ASSERT_EQ(holder.rules->rules.size(), 2u);
  EXPECT_EQ(holder.rules->rules[0]->action, NET_FW_ACTION_ALLOW) << "the old allow rule stays";
  FakeRule* added = holder.rules->rules[1];
  EXPECT_EQ(added->name, L"Vazedu");
  EXPECT_EQ(added->description, L"Allow all protocols and ports");
  EXPECT_EQ(added->application, kExe);
  EXPECT_EQ(added->action, NET_FW_ACTION_ALLOW);
  EXPECT_EQ(added->protocol, 256);
  EXPECT_EQ(added->direction, NET_FW_RULE_DIR_IN);
  EXPECT_EQ(added->enabled, VARIANT_TRUE);
  EXPECT_EQ(added->interfaceTypes, L"All");
  const std::vector<std::wstring> order = {L"Name",     L"Description", L"ApplicationName", L"Action",
                                           L"Protocol", L"Direction",   L"Enabled",         L"InterfaceTypes"};
  // Comparing the whole list also catches a property that is set twice or left out.
  EXPECT_EQ(added->setOrder, order);
}

// The removal takes exactly the matched rule even when another rule (here
// the user's allow rule for another program) has the same name first.
TEST(FirewallRule, RemovalDoesNotHitAnotherRuleOfTheSameName) {
  RulesHolder holder;
  // This rule comes first on purpose: a plain Remove of "Vazedu" would take it and leave the
  // blocking one. The test passes only if the matched rule has a name of its own by the time it is
  // removed.
  holder.rules->Put(new FakeRule(L"Vazedu", L"C:\\Other\\Vazedu.exe", NET_FW_ACTION_ALLOW));
  holder.rules->Put(new FakeRule(L"Vazedu", kExe, NET_FW_ACTION_BLOCK));
  bool found = false;
  EXPECT_EQ(RemoveBlockRulesFromCollection(holder.rules, kExe, &found), S_OK);
  EXPECT_TRUE(found);
  ASSERT_EQ(holder.rules->rules.size(), 1u);
  EXPECT_EQ(holder.rules->rules[0]->application, L"C:\\Other\\Vazedu.exe");
}

TEST(FirewallRule, AccessDeniedIsReturnedAndNothingAdded) {
  RulesHolder holder;
  FakeRule* blocking = new FakeRule(L"Vazedu", kExe, NET_FW_ACTION_BLOCK);
  holder.rules->Put(blocking);
  // Refuses the first Remove, so the blocking rule stays in the collection and an allow rule
  // beside it would be of no use.
  holder.rules->removeResults = {E_ACCESSDENIED};
  int made = 0;
  EXPECT_EQ(UpdateOrAddRuleIn(holder.rules, holder.rules, NewRuleFactory(&made), kExe), E_ACCESSDENIED);
  EXPECT_EQ(made, 0);
  EXPECT_EQ(holder.rules->rules.size(), 1u);
}

TEST(FirewallRule, RenameRefusedCountsAsFailure) {
  RulesHolder holder;
  FakeRule* blocking = new FakeRule(L"Vazedu", kExe, NET_FW_ACTION_BLOCK);
  blocking->renameResult = E_ACCESSDENIED;
  holder.rules->Put(blocking);
  int made = 0;
  EXPECT_EQ(UpdateOrAddRuleIn(holder.rules, holder.rules, NewRuleFactory(&made), kExe), E_ACCESSDENIED);
  EXPECT_EQ(made, 0);
  // Without the rename, a Remove by the old name could hit another rule, so none may be attempted.
  EXPECT_TRUE(holder.rules->removeCalls.empty());
}

// A rule whose removal fails after its rename keeps blocking: it must not
// fall out of what the program recognises, or every later press would
// answer 0 while the port stays blocked.
TEST(FirewallRule, RuleWhoseRemovalFailsIsFoundAgainOnTheNextPress) {
  // The two cases differ in whether the rename back works. With -1 both renames pass and the old
  // name returns; with 1 only the rename before the removal passes, and the rule keeps that
  // temporary name.
  const struct {
    const char* what;
    int renamesLeft;
    const wchar_t* nameAfter;  // null: the name given for the removal
  } cases[] = {
      {"its name comes back", -1, L"Vazedu"},
      {"its name cannot come back", 1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RulesHolder holder;
    FakeRule* blocking = new FakeRule(L"Vazedu", kExe, NET_FW_ACTION_BLOCK);
    blocking->renamesLeft = c.renamesLeft;
    holder.rules->Put(blocking);
    // One refusal for each of the two presses.
    holder.rules->removeResults = {E_ACCESSDENIED, E_ACCESSDENIED};
    int made = 0;
    EXPECT_EQ(UpdateOrAddRuleIn(holder.rules, holder.rules, NewRuleFactory(&made), kExe), E_ACCESSDENIED);
    ASSERT_EQ(holder.rules->rules.size(), 1u);
    if (c.nameAfter) {
      EXPECT_EQ(blocking->name, c.nameAfter);
    } else {
      // The name passed to the first Remove is the one the rule is left with, so it must still be
      // recognised as the program's own.
      EXPECT_EQ(blocking->name, holder.rules->removeCalls[0]);
    }
    // The second press: the rule is still there and still blocks.
    EXPECT_EQ(UpdateOrAddRuleIn(holder.rules, holder.rules, NewRuleFactory(&made), kExe), E_ACCESSDENIED);
    // E_ACCESSDENIED on the second press shows that the rule was found again; had it been missed,
    // the answer would have been S_OK.
    EXPECT_EQ(holder.rules->rules.size(), 1u);
    EXPECT_EQ(made, 0);
  }
}

// A later successful removal does not hide an earlier failed one: a
// blocking rule stays, so no allow rule is added and the tip is shown.
TEST(FirewallRule, FirstFailureWinsOverLaterSuccess) {
  RulesHolder holder;
  holder.rules->Put(new FakeRule(L"Vazedu", kExe, NET_FW_ACTION_BLOCK));
  holder.rules->Put(new FakeRule(L"vazedu.exe", kExe, NET_FW_ACTION_BLOCK));
  // The first removal is refused and the second allowed, so code that kept only the latest result
  // would report success.
  holder.rules->removeResults = {E_ACCESSDENIED, S_OK};
  int made = 0;
  EXPECT_EQ(UpdateOrAddRuleIn(holder.rules, holder.rules, NewRuleFactory(&made), kExe), E_ACCESSDENIED);
  // Two calls show that the scan goes on after a failure and still tries the remaining rules.
  EXPECT_EQ(holder.rules->removeCalls.size(), 2u);
  EXPECT_EQ(made, 0);
}

TEST(FirewallRule, AddFailureIsReturned) {
  RulesHolder holder;
  holder.rules->Put(new FakeRule(L"Vazedu", kExe, NET_FW_ACTION_BLOCK));
  holder.rules->addResult = E_FAIL;
  int made = 0;
  EXPECT_EQ(UpdateOrAddRuleIn(holder.rules, holder.rules, NewRuleFactory(&made), kExe), E_FAIL);
  // The rule was created, so the E_FAIL comes from Add and not from an earlier step.
  EXPECT_EQ(made, 1);
}

// An enumerator that ends with S_FALSE (a success code) at once, or one
// the collection cannot give, ends the scan without a rule found.
TEST(FirewallRule, EnumerationEndsOnSFalseAndOnFailure) {
  {
    RulesHolder holder;
    // Starts as true, so the false checked below must have been written by the call.
    bool found = true;
    EXPECT_EQ(RemoveBlockRulesFromCollection(holder.rules, kExe, &found), S_OK);
    EXPECT_FALSE(found);
    // Shows that the scan really asked for an enumerator and did not return early.
    ASSERT_NE(holder.rules->lastEnum, nullptr);
  }
  {
    RulesHolder holder;
    holder.rules->enumResult = E_NOTIMPL;
    bool found = true;
    EXPECT_EQ(RemoveBlockRulesFromCollection(holder.rules, kExe, &found), E_NOTIMPL);
    EXPECT_FALSE(found);
    int made = 0;
    // The same enumerator failure that the scan reports as E_NOTIMPL becomes S_OK here: with no
    // blocking rule found, there is nothing to change.
    EXPECT_EQ(UpdateOrAddRuleIn(holder.rules, holder.rules, NewRuleFactory(&made), kExe), S_OK);
    EXPECT_EQ(made, 0);
  }
}

// The platform's own firewall objects: no rule blocks a test program, so
// the window may open and nothing is added.
TEST(FirewallRule, PlatformFirewallLetsAnUnblockedProgramThrough) {
  // Starts as true so that an early return which leaves it unset fails the test. The call's result
  // is not checked, only that no rule is reported for a path that does not exist.
  bool found = true;
  RemoveBlockRulesForApp(L"C:\\no\\such\\vz_test.exe", &found);
  EXPECT_FALSE(found);
  EXPECT_TRUE(PrepareFirewallForFileServer());
}

}  // namespace
