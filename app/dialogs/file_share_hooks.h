// The dialogs' side of a receiver's file offer: the prompt, the result
// window, the active link and the UI thread, as the offer handling of the
// engine (engine/net/file_share.h) asks for them.
//
// The main window sets OnTVFileShareOffer as TVClientHooks::onTVFileShare
// (network road); the dongle road calls HandleFileShareOffer with
// MakeFileShareHooks itself.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <functional>
#include <string>

#include "engine/net/file_share.h"

class TVClient;

// |owner| gives the prompt's owner (the main window); |dongleName| the
// receiver name the dongle reported (UTF-8, empty when none); |peer| the
// receiver's address for the sender's name.
FileShareHooks MakeFileShareHooks(std::function<HWND()> owner, std::function<std::string()> dongleName,
                                  const sockaddr_in& peer);

// The network road of an offer, on the UI thread: the files come from
// |peer|, the receiver at the other end of the connection the offer came
// on; the prompt is owned by the software-mode window (the main window when
// there is none).
void OnTVFileShareOffer(TVClient* client, const std::string& offer, const sockaddr_in& peer);
