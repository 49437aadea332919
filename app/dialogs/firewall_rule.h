// The inbound firewall rule that lets the receiver reach the file server.
// Blocking rules Windows keeps for the program (after a user declined the
// firewall's prompt once) are removed and an allow rule takes their place.
// Needs administrator rights; without them the caller shows the
// administrator tip.
//
// Threads: the UI thread, synchronously.
#pragma once

#include <windows.h>
#include <netfw.h>

#include <functional>
#include <string>

constexpr wchar_t kFirewallRuleName[] = L"Vazedu";
constexpr wchar_t kFirewallRuleDescription[] = L"Allow all protocols and ports";

// The start of the name a blocking rule gets just before it is removed.
constexpr wchar_t kFirewallRuleRemovalPrefix[] = L"Vazedu (blocked ";

// Whether a rule name is one of the program's own ("Vazedu", "vazedu.exe",
// "Vazedu.exe", or a name that starts with kFirewallRuleRemovalPrefix;
// without regard to case). A null name is not.
bool IsOwnFirewallRuleName(const wchar_t* name);

// Removes from |rules| every own-named rule that blocks |exePath| (compared
// without regard to case). Matches are collected first and each is renamed
// to a name of its own before it is removed, so no other rule that shares
// its name is touched; a rule whose removal fails gets its name back.
// |found| tells whether any matched. Result: S_OK, or
// the first failure (a later success never hides an earlier failure).
HRESULT RemoveBlockRulesFromCollection(INetFwRules* rules, const std::wstring& exePath, bool* found);

// Sets the allow rule's properties on |rule| in order and adds it to |rules|.
HRESULT AddAllowRule(INetFwRules* rules, INetFwRule* rule, const std::wstring& exePath);

// Both steps: blocking rules are looked for in |scanned|; when some were
// found and removed, a rule made by |createRule| is added to |target|.
// S_OK when nothing blocks the program.
HRESULT UpdateOrAddRuleIn(INetFwRules* scanned, INetFwRules* target,
                          const std::function<HRESULT(INetFwRule**)>& createRule, const std::wstring& exePath);

// The removal through a policy object of its own (COM initialised for the
// call when the thread had none).
HRESULT RemoveBlockRulesForApp(const std::wstring& exePath, bool* found);

// The removal and, when blocking rules were found and removed, the allow
// rule added to |policy|'s rules. 0 when the file server can be reached.
HRESULT UpdateOrAddRule(INetFwPolicy2* policy, const std::wstring& exePath);

// What the file-push button does before opening the window: COM, the
// firewall policy, this executable's path, UpdateOrAddRule. True when the
// window may open; false means the administrator tip.
bool PrepareFirewallForFileServer();
