// Texts that name this PC to a peer: the Windows version, the product name
// and the user name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// "%d.%d.%d.%d" of major, minor, build number and platform id, as
// GetVersionExW reports them with the extended record; false when it fails.
bool OsVersionText(std::string* text);
// "ProductName" of HKLM "SOFTWARE\Microsoft\Windows NT\CurrentVersion" in
// UTF-8, empty when unreadable.
std::string OsProductNameUtf8();
// The Windows user name in UTF-8, empty when unreadable.
std::string UserNameUtf8();
