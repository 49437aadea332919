// Installation of a downloaded update package (HUpdateCheck::DoUpdate) and
// the pieces it is made of.
#include "app/dialogs/update_check.h"

#include <shellapi.h>
#include <shlobj.h>
#include <wincrypt.h>

#include <memory>
#include <vector>

#include "base/log.h"
#include "base/string_util.h"
#include "ui/core/zip_reader.h"

namespace {

struct CryptContext {
  HCRYPTPROV provider = 0;
  HCRYPTHASH hash = 0;
  ~CryptContext() {
    if (hash) ::CryptDestroyHash(hash);
    if (provider) ::CryptReleaseContext(provider, 0);
  }
};

struct FileCloser {
  void operator()(HANDLE file) const { ::CloseHandle(file); }
};

void DefaultLaunch(const std::wstring& programPath, const std::wstring& parameters) {
  // The script must find the program ended: nothing of this process may run
  // longer than it has to.
  ::SetPriorityClass(::GetCurrentProcess(), REALTIME_PRIORITY_CLASS);
  ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  ::SHChangeNotify(SHCNE_DELETE, SHCNF_PATHW, programPath.c_str(), nullptr);
  ::ShellExecuteW(nullptr, L"open", L"cmd.exe", parameters.c_str(), nullptr, SW_HIDE);
  ::ExitProcess(0);
}

}  // namespace

std::wstring FileSha1Hex(const std::wstring& path) {
  std::unique_ptr<void, FileCloser> file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                       nullptr, OPEN_EXISTING, 0, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    file.release();
    return std::wstring();
  }
  CryptContext context;
  if (!::CryptAcquireContextW(&context.provider, nullptr, nullptr, PROV_RSA_FULL,
                              CRYPT_VERIFYCONTEXT) ||
      !::CryptCreateHash(context.provider, CALG_SHA1, 0, 0, &context.hash)) {
    return std::wstring();
  }
  std::vector<BYTE> buffer(65536);
  for (;;) {
    DWORD read = 0;
    if (!::ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
      return std::wstring();
    }
    if (read == 0) break;
    if (!::CryptHashData(context.hash, buffer.data(), read, 0)) return std::wstring();
  }
  BYTE digest[20];
  DWORD size = sizeof(digest);
  if (!::CryptGetHashParam(context.hash, HP_HASHVAL, digest, &size, 0) || size != 20) {
    return std::wstring();
  }
  static const wchar_t kHex[] = L"0123456789abcdef";
  std::wstring hex;
  for (BYTE byte : digest) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 15];
  }
  return hex;
}

std::wstring UpdateCommandParameters(const std::wstring& programPath,
                                     const std::wstring& packageFolder,
                                     const std::wstring& newExecutable) {
  std::vector<wchar_t> text(programPath.size() + 2 * packageFolder.size() + newExecutable.size() +
                            128);
  swprintf(text.data(), text.size(), L"/c del/q \"%ls\" & xcopy/y \"%ls*\" \".\\\" & rd/q/s %ls & %ls",
           programPath.c_str(), packageFolder.c_str(), packageFolder.c_str(), newExecutable.c_str());
  return text.data();
}

bool IsPlainCommandName(const std::wstring& name) {
  return name.find_first_of(L" \t\"&|<>^%()") == std::wstring::npos;
}

bool HUpdateCheck::PackageDigestMatches() {
  const std::wstring expected = nbase::Utf8ToWide(Sha1());
  const std::wstring actual = FileSha1Hex(packagePath);
  if (!expected.empty() && !actual.empty() && _wcsicmp(expected.c_str(), actual.c_str()) == 0) {
    return true;
  }
  LogPrintfW(L"update package digest %ls, expected %ls", actual.c_str(), expected.c_str());
  return false;
}

bool HUpdateCheck::DoUpdate() {
  auto fail = [this](const char* why) {
    LogPrintf("update not installed: %s", why);
    ::DeleteFileW(packagePath.c_str());
    state = DownloadFailed;
    return false;
  };
  // The package lies in the user's temporary folder under a fixed name: its
  // digest is checked again right before it is unpacked.
  if (!PackageDigestMatches()) return fail("digest");

  std::unique_ptr<ZipHandle, ZipHandleCloser> zip(
      ZipOpen(packagePath.c_str(), 0, kZipSourceFile, nullptr));
  if (!zip) return fail("not a zip");
  ZipSetBaseDir(zip.get(), L".\\");
  ZipEntry summary = {};
  if (ZipGetItem(zip.get(), -1, &summary) != kZipOk) return fail("no summary");
  std::wstring packageFolder;
  for (int index = 0; index < summary.index; ++index) {
    ZipEntry entry = {};
    if (ZipGetItem(zip.get(), index, &entry) != kZipOk) continue;
    if (index == 0) packageFolder = entry.name;
    // A failing item (names leaving the folder are refused) does not stop
    // the others.
    const uint32_t result = zip->reader->ExtractItem(index, entry.name, 0, kZipSourceFile);
    if (result != kZipOk) LogPrintfW(L"update item %ls: 0x%x", entry.name, result);
  }
  zip.reset();

  wchar_t program[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, program, MAX_PATH);
  if (!packageFolder.empty() && packageFolder.back() == L'/') packageFolder.back() = L'\\';
  std::wstring executable;
  WIN32_FIND_DATAW found = {};
  const HANDLE search = ::FindFirstFileW((packageFolder + L"*.exe").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    executable = found.cFileName;
    ::FindClose(search);
  }
  // The script names the folder and the program unquoted: names from the
  // package that would need quotes never reach the command processor.
  if (packageFolder.empty() || !IsPlainCommandName(packageFolder) ||
      !IsPlainCommandName(executable)) {
    return fail("package names");
  }
  const std::wstring parameters = UpdateCommandParameters(program, packageFolder, executable);
  LogPrintfW(L"update: cmd.exe %ls", parameters.c_str());
  const UpdateHooks& hooks = CurrentUpdateHooks();
  if (hooks.launch) {
    hooks.launch(program, parameters);
  } else {
    DefaultLaunch(program, parameters);
  }
  return true;
}
