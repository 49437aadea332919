// The GUIDs of netfw.h are only declared there; this file defines them.
#include <initguid.h>

#include "app/dialogs/firewall_rule.h"

#include <oleauto.h>

#include <string>
#include <vector>

#include "base/log.h"

namespace {

// NET_FW_IP_PROTOCOL_ANY; the toolchain's netfw.h lacks it.
constexpr LONG kNetFwIpProtocolAny = 256;

// Owns one reference to a COM interface and releases it at scope end. Copying is deleted because a
// copy without AddRef would release the same reference twice.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { Reset(); }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  T* Get() const { return mPtr; }
  T** Out() {
    // A reference already held is released first, as the callee overwrites the pointer without
    // looking at it.
    Reset();
    return &mPtr;
  }
  T* operator->() const { return mPtr; }
  explicit operator bool() const { return mPtr != nullptr; }
  void Reset() {
    if (mPtr) mPtr->Release();
    mPtr = nullptr;
  }

 private:
  T* mPtr = nullptr;
};

// Owns a BSTR, the length-prefixed string that COM automation calls expect; a plain wchar_t
// pointer lacks the prefix. SysFreeString accepts null, so an empty Bstr needs no check.
class Bstr {
 public:
  explicit Bstr(const std::wstring& text) : mText(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  Bstr() = default;
  ~Bstr() { SysFreeString(mText); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR Get() const { return mText; }
  BSTR* Out() {
    SysFreeString(mText);
    mText = nullptr;
    return &mText;
  }
  std::wstring Text() const { return mText ? std::wstring(mText, SysStringLen(mText)) : std::wstring(); }

 private:
  BSTR mText = nullptr;
};

// Pairs CoInitializeEx with CoUninitialize. Declare it before any ComPtr in the same scope: locals
// are destroyed in reverse order, so the interfaces are released while COM is still up.
class ScopedCom {
 public:
  ScopedCom() : mResult(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ScopedCom() {
    if (SUCCEEDED(mResult)) CoUninitialize();
  }
  ScopedCom(const ScopedCom&) = delete;
  ScopedCom& operator=(const ScopedCom&) = delete;
  // COM is usable: initialised here, or already in another mode.
  bool Usable() const { return SUCCEEDED(mResult) || mResult == RPC_E_CHANGED_MODE; }
  HRESULT Result() const { return mResult; }

 private:
  HRESULT mResult;
};

// Tells whether a rule is the program's own and blocks exePath. A property that cannot be read
// counts as no match, so a doubtful rule is left alone. The name test comes first and rejects
// foreign rules before their other properties are fetched.
bool BlocksExe(INetFwRule* rule, const std::wstring& exePath) {
  Bstr name;
  if (FAILED(rule->get_Name(name.Out())) || !IsOwnFirewallRuleName(name.Get())) return false;
  NET_FW_ACTION action = NET_FW_ACTION_ALLOW;
  if (FAILED(rule->get_Action(&action)) || action == NET_FW_ACTION_ALLOW) return false;
  Bstr app;
  // A rule not tied to a program can have a null path, which _wcsicmp must not get.
  if (FAILED(rule->get_ApplicationName(app.Out())) || !app.Get()) return false;
  return _wcsicmp(app.Get(), exePath.c_str()) == 0;
}

}  // namespace

bool IsOwnFirewallRuleName(const wchar_t* name) {
  if (!name) return false;
  if (_wcsicmp(name, L"Vazedu") == 0 || _wcsicmp(name, L"vazedu.exe") == 0) return true;
  // The name a rule is given just before its removal: one whose removal
  // (or the return of its name) failed is still the program's.
  const size_t prefixLength = wcslen(kFirewallRuleRemovalPrefix);
  // Compares the prefix only, so "Vazedu (blocked 4321-1)" matches whatever numbers follow.
  return _wcsnicmp(name, kFirewallRuleRemovalPrefix, prefixLength) == 0;
}

HRESULT RemoveBlockRulesFromCollection(INetFwRules* rules, const std::wstring& exePath, bool* found) {
  *found = false;
  ComPtr<IUnknown> enumUnknown;
  HRESULT result = rules->get__NewEnum(enumUnknown.Out());
  if (FAILED(result) || !enumUnknown) return FAILED(result) ? result : E_POINTER;
  ComPtr<IEnumVARIANT> items;
  result = enumUnknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(items.Out()));
  if (FAILED(result)) return result;

  // Gather first: the collection is not changed while it is enumerated.
  std::vector<INetFwRule*> matches;
  // The bound ends the loop even if the enumerator does not report its end.
  for (int guard = 0; guard < 100000; ++guard) {
    VARIANT item;
    VariantInit(&item);
    ULONG fetched = 0;
    // S_FALSE ends the enumeration although it counts as success.
    if (items->Next(1, &item, &fetched) != S_OK || fetched != 1) {
      VariantClear(&item);
      break;
    }
    // Both variant types hold their pointer in the same union, and IDispatch derives from
    // IUnknown, so punkVal serves for either.
    if ((item.vt == VT_DISPATCH || item.vt == VT_UNKNOWN) && item.punkVal) {
      INetFwRule* rule = nullptr;
      if (SUCCEEDED(item.punkVal->QueryInterface(IID_INetFwRule, reinterpret_cast<void**>(&rule))) && rule) {
        if (BlocksExe(rule, exePath)) {
          // The reference from QueryInterface passes to matches and is released in the loop below;
          // VariantClear drops only the variant's own.
          matches.push_back(rule);
        } else {
          rule->Release();
        }
      }
    }
    VariantClear(&item);
  }

  result = S_OK;
  int serial = 0;
  for (INetFwRule* rule : matches) {
    *found = true;
    Bstr oldName;
    rule->get_Name(oldName.Out());
    LogPrintfW(L"blocking firewall rule for the program: %s\n", oldName.Text().c_str());
    // A name nobody else has, so the removal takes exactly this rule.
    Bstr unique(std::wstring(kFirewallRuleRemovalPrefix) + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(++serial) + L")");
    // Remove takes a name, not a rule object, so the rename has to come first. If it fails, the
    // removal is skipped, since the unique name would not refer to this rule.
    HRESULT step = rule->put_Name(unique.Get());
    if (SUCCEEDED(step)) {
      step = rules->Remove(unique.Get());
      // A rule left behind keeps blocking: it goes back to its own name, so
      // the next try finds it again.
      if (FAILED(step) && FAILED(rule->put_Name(oldName.Get()))) {
        LogPrintfW(L"blocking firewall rule left as %s\n", unique.Text().c_str());
      }
    }
    // The loop goes on after a failure to remove what it can, yet the first error stays the
    // result.
    if (FAILED(step) && SUCCEEDED(result)) result = step;
    rule->Release();
  }
  return result;
}

// Each step runs only after the ones before it succeeded, and Add comes last, so a rule with
// missing properties does not enter the collection.
HRESULT AddAllowRule(INetFwRules* rules, INetFwRule* rule, const std::wstring& exePath) {
  Bstr name(kFirewallRuleName), description(kFirewallRuleDescription), app(exePath), types(L"All");
  HRESULT result = rule->put_Name(name.Get());
  if (SUCCEEDED(result)) result = rule->put_Description(description.Get());
  if (SUCCEEDED(result)) result = rule->put_ApplicationName(app.Get());
  if (SUCCEEDED(result)) result = rule->put_Action(NET_FW_ACTION_ALLOW);
  if (SUCCEEDED(result)) result = rule->put_Protocol(kNetFwIpProtocolAny);
  if (SUCCEEDED(result)) result = rule->put_Direction(NET_FW_RULE_DIR_IN);
  if (SUCCEEDED(result)) result = rule->put_Enabled(VARIANT_TRUE);
  if (SUCCEEDED(result)) result = rule->put_InterfaceTypes(types.Get());
  if (SUCCEEDED(result)) result = rules->Add(rule);
  return result;
}

HRESULT UpdateOrAddRuleIn(INetFwRules* scanned, INetFwRules* target,
                          const std::function<HRESULT(INetFwRule**)>& createRule, const std::wstring& exePath) {
  bool found = false;
  HRESULT result = RemoveBlockRulesFromCollection(scanned, exePath, &found);
  // Tested before result: with no match there is nothing to replace, and an enumeration that
  // failed before any match ends as S_OK too.
  if (!found) return S_OK;
  // A block rule takes precedence over an allow rule in Windows Firewall, so no allow rule is
  // added when a removal has failed.
  if (FAILED(result)) {
    LogPrintf("firewall rules not changed (0x%08lx): start the program once as administrator\n",
              static_cast<unsigned long>(result));
    return result;
  }
  ComPtr<INetFwRule> rule;
  result = createRule(rule.Out());
  // A success code with a null rule still becomes E_POINTER, so AddAllowRule gets a real object.
  if (FAILED(result) || !rule) return FAILED(result) ? result : E_POINTER;
  result = AddAllowRule(target, rule.Get(), exePath);
  if (FAILED(result)) {
    LogPrintf("blocking rules removed but the allow rule was not added (0x%08lx)\n",
              static_cast<unsigned long>(result));
  }
  return result;
}

namespace {

HRESULT CreateRule(INetFwRule** rule) {
  return CoCreateInstance(CLSID_NetFwRule, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwRule,
                          reinterpret_cast<void**>(rule));
}

HRESULT RulesOfNewPolicy(ComPtr<INetFwPolicy2>* policy, ComPtr<INetFwRules>* rules) {
  HRESULT result = CoCreateInstance(CLSID_NetFwPolicy2, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwPolicy2,
                                    reinterpret_cast<void**>(policy->Out()));
  if (FAILED(result)) return result;
  return (*policy)->get_Rules(rules->Out());
}

}  // namespace

HRESULT RemoveBlockRulesForApp(const std::wstring& exePath, bool* found) {
  *found = false;
  ScopedCom com;
  if (!com.Usable()) return com.Result();
  ComPtr<INetFwPolicy2> policy;
  ComPtr<INetFwRules> rules;
  HRESULT result = RulesOfNewPolicy(&policy, &rules);
  if (FAILED(result)) return result;
  return RemoveBlockRulesFromCollection(rules.Get(), exePath, found);
}

HRESULT UpdateOrAddRule(INetFwPolicy2* policy, const std::wstring& exePath) {
  // PrepareFirewallForFileServer has already initialised COM on this thread; initialisation is
  // counted, so this nested pair leaves the outer one intact.
  ScopedCom com;
  if (!com.Usable()) return com.Result();
  // Rules are scanned through a fresh policy object, while the allow rule goes to the collection
  // of the caller's policy.
  ComPtr<INetFwPolicy2> ownPolicy;
  ComPtr<INetFwRules> scanned;
  HRESULT result = RulesOfNewPolicy(&ownPolicy, &scanned);
  if (FAILED(result)) {
    // Nothing is known of blocking rules; the system's own prompt remains.
    LogPrintf("firewall rules cannot be read (0x%08lx)\n", static_cast<unsigned long>(result));
    return S_OK;
  }
  ComPtr<INetFwRules> target;
  result = policy->get_Rules(target.Out());
  if (FAILED(result)) return result;
  return UpdateOrAddRuleIn(scanned.Get(), target.Get(), CreateRule, exePath);
}

bool PrepareFirewallForFileServer() {
  // com is not tested: without COM, CoCreateInstance fails and the function returns false.
  ScopedCom com;
  ComPtr<INetFwPolicy2> policy;
  HRESULT result = CoCreateInstance(CLSID_NetFwPolicy2, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwPolicy2,
                                    reinterpret_cast<void**>(policy.Out()));
  if (FAILED(result)) {
    LogPrintf("firewall policy not available (0x%08lx)\n", static_cast<unsigned long>(result));
    return false;
  }
  wchar_t exePath[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, exePath, MAX_PATH);
  return UpdateOrAddRule(policy.Get(), exePath) == S_OK;
}
