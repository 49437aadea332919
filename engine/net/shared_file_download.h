// Downloads one file the receiver shares: GET <base>/fileshare/<id> over
// HTTP into the receive folder, within the limits of HttpGet (engine/net/http_get.h).
//
// The name comes from the peer, so it must be a plain file name: anything
// that could leave the folder or name a device ("..", separators, drive or
// stream colons, reserved names, control characters) is refused. The body
// goes to a temporary file beside the target and replaces an existing file
// of that name only once it arrived whole, so a failed download never costs
// the user a file.
#pragma once

#include <functional>
#include <string>

#include "engine/net/http_get.h"

// The folder received files go to (with a trailing backslash). Defaults to
// the product's folder under the user's Downloads folder.
void SetSharedFileFolder(const std::wstring& folder);
std::wstring GetSharedFileFolder();

// Whether |name| may be used as a file name inside the receive folder.
bool IsSafeSharedFileName(const std::wstring& name);

// |baseUrl| is "http://<dotted address>:port[/path]" (OfferBaseUrl); the file
// is GET <path>/fileshare/<id>. True when it arrived whole with status 200
// and is in place. Blocking; runs on a task-pool worker, and ends soon after
// |cancelled| (may be empty) turns true. The program uses the default limits.
bool downloadFileAsync(const std::string& baseUrl, int fileId, const std::wstring& fileName,
                       const std::function<bool()>& cancelled = nullptr,
                       const HttpGetLimits& limits = HttpGetLimits());
