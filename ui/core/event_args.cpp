/*
 * Turns the event name from a layout file into its EventType by searching a small fixed table from
 * the top.
 */
#include "ui/core/event_args.h"

namespace ui {

namespace {

// Holds a pointer to a string literal, so the table can be constexpr and needs no setup at run
// time.
struct EventName {
  const wchar_t* mName;
  EventType mType;
};

// Names a layout file may give in the "type" attribute of Event elements.
constexpr EventName kEventNames[] = {
    {L"all", kEventAll},
    {L"keydown", kEventKeyDown},
    {L"keyup", kEventKeyUp},
    {L"char", kEventChar},
    {L"syskey", kEventSysKey},
    {L"setfocus", kEventSetFocus},
    {L"killfocus", kEventKillFocus},
    {L"setcursor", kEventSetCursor},
    {L"mousemove", kEventMouseMove},
    {L"mouseenter", kEventMouseEnter},
    {L"mouseleave", kEventMouseLeave},
    {L"mousehover", kEventMouseHover},
    {L"buttondown", kEventButtonDown},
    {L"buttonup", kEventButtonUp},
    {L"rbuttondown", kEventRButtonDown},
    {L"doubleclick", kEventDoubleClick},
    {L"select", kEventSelect},
    {L"unselect", kEventUnselect},
    {L"menu", kEventMenu},
    {L"scrollwheel", kEventScrollWheel},
    {L"scrollchange", kEventScrollChange},
    {L"valuechange", kEventValueChange},
    {L"return", kEventReturn},
    {L"tab", kEventTab},
    {L"windowclose", kEventWindowClose},
};

}  // namespace

// The comparison is exact and case-sensitive: "keydown" is found, but "KeyDown" and an empty name
// give kEventNone, which is how a caller learns that the name is unknown.
EventType EventTypeFromName(const std::wstring& name) {
  for (const EventName& entry : kEventNames) {
    if (name == entry.mName) return entry.mType;
  }
  return kEventNone;
}

}  // namespace ui
