// The receiver's file offer (TYPE_TV_FILE_SHARE) as bytes: the JSON read
// into its files and the url pointed at the receiver this PC is connected
// to. Portable byte logic, apart from the prompt and the downloads
// (file_share.h), so the fuzz targets run exactly this code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SharedFileEntry {
  int32_t id = 0;
  std::wstring name;
};

struct FileShareOffer {
  int64_t version = 0;
  std::string url;
  std::vector<SharedFileEntry> files;
};

// Reads an offer; false for text that is not JSON or lacks "url", "files",
// or an element's integer "id" or text "name".
bool ParseFileShareOffer(const std::string& text, FileShareOffer* offer);

// The offer's url with its host, whatever it names, replaced by |address|
// (IPv4, network order), so downloads go to the address this PC is
// connected to and nowhere else; empty when the url is refused
// (OfferBaseUrl).
std::string RewriteOfferUrl(const std::string& url, uint32_t address);
