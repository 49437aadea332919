// The PC's default playback device: finding the product's "ZADE-Media"
// endpoint and making an endpoint the default for the console role.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <string>

// Id of the active playback endpoint whose friendly name contains
// "ZADE-Media" (case-sensitive; the last match wins). |id| is left as it
// was when there is none.
void FindZADEMediaEndpoint(std::wstring& id);
// Makes |id| the default playback device for the console role; the
// system's HRESULT (a failure code, changing nothing, for an empty or
// unknown id).
HRESULT SetDefaultAudioEndpoint(const wchar_t* id);
// Id of the current default playback endpoint (render, console), allocated
// with CoTaskMemAlloc; null when there is none. Any thread (COM is
// initialised on it for the call).
wchar_t* GetDefaultPlaybackEndpointId();
