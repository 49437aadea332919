// The push list (TYPE_FILE_PUSH): one JSON object per ticked file telling
// the receiver the file's id, name and the base URL of this PC's file
// server. Building it also refills the server's table of ids.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class FileIdTable;

constexpr int kFilePushMaxId = 32767;

// Draws the ids of one push: values 0..32767, never twice in one push (two
// files under one id would leave one of them unreachable). |draw| returns
// the next candidate; the default is a generator seeded per process.
using FileIdSource = std::function<int()>;
FileIdSource DefaultFileIdSource();

// Empties |table|, gives every path of |paths| (in order) a fresh id, adds
// it to |table| and returns the list as UTF-8 JSON text. The file name is
// the text after the path's last backslash, sent as UTF-8 so no character
// is lost. Paths beyond the 32768 distinct ids are left out.
std::string BuildFilePushList(const std::vector<std::wstring>& paths, const std::string& baseUrl,
                              FileIdTable* table, const FileIdSource& draw);

// Sends the list over the active link (network or dongle); the link's
// result, -1 without one.
int SendFilePushList(const std::string& listText);
