// Installation of a downloaded update package (HUpdateCheck::DoUpdate) and
// the pieces it is made of.
#include "app/dialogs/update_check.h"

#include <shellapi.h>
#include <shlobj.h>
#include <wincrypt.h>

#include <cwctype>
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

// The script runs on; this process ends at once so that it can be replaced.
bool DefaultLaunch(const std::wstring& programPath, const std::wstring& parameters) {
  if (!StartReplacementScript(parameters)) return false;
  ::SHChangeNotify(SHCNE_DELETE, SHCNF_PATHW, programPath.c_str(), nullptr);
  ::ExitProcess(0);
  return true;
}

// A path the script can hold in quotes: cmd.exe would still expand "%".
bool IsQuotablePath(const std::wstring& path) {
  return !path.empty() && path.find_first_of(L"\"%") == std::wstring::npos;
}

// A zip item's name "name/" as the folder "name\" when name is one plain
// folder name (IsPlainFolderName); false for anything else.
bool TakeTopFolder(std::wstring* itemName) {
  if (itemName->empty() || (itemName->back() != L'/' && itemName->back() != L'\\')) return false;
  itemName->pop_back();
  if (!IsPlainFolderName(*itemName)) return false;
  itemName->push_back(L'\\');
  return true;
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
                                     const std::wstring& newExecutable, bool packageNameInFolder) {
  // The script removes the package folder with everything below it: it must
  // be a folder of one plain name in an absolute path, nothing else.
  if (packageFolder.size() < 4 || packageFolder[1] != L':' || packageFolder[2] != L'\\' ||
      packageFolder.back() != L'\\' || !IsQuotablePath(packageFolder) ||
      !IsQuotablePath(programPath)) {
    return std::wstring();
  }
  const size_t nameStart = packageFolder.find_last_of(L'\\', packageFolder.size() - 2) + 1;
  if (!IsPlainFolderName(packageFolder.substr(nameStart, packageFolder.size() - 1 - nameStart))) {
    return std::wstring();
  }
  const std::wstring program = L"\"" + programPath + L"\"";
  const std::wstring kept = L"\"" + programPath + L".old\"";
  const std::wstring folder = programPath.substr(0, programPath.find_last_of(L'\\') + 1);
  const std::wstring package = L"\"" + packageFolder + L"\"";
  const std::wstring unpacked = L"\"" + folder + newExecutable + L"\"";
  // The running program's file cannot be deleted: each failed try waits
  // about a second (ping's pause between its two echoes) for it to end.
  std::wstring replace = L"for /l %i in (1,1," + std::to_wstring(kReplacementWaitTries) + L") do (del /q " +
                         program + L" 2>nul & if exist " + program + L" ping -n 2 127.0.0.1 >nul)";
  // The new program takes the name the old one ran under: "SOFT" in it
  // chooses the network mode, and the user's shortcuts name it. A folder
  // that held the package's name as well (one copy per mode) keeps both,
  // each the new program; otherwise the package's name does not stay. Should
  // that step fail, the new program still starts under its own name.
  std::wstring start = L"start \"\" " + program;
  const size_t programNameStart = programPath.find_last_of(L'\\') + 1;
  if (_wcsicmp(programPath.c_str() + programNameStart, newExecutable.c_str()) != 0) {
    start = std::wstring(packageNameInFolder ? L"copy /y /b " : L"move /y ") + unpacked + L" " + program +
            L" >nul & if exist " + program + L" (" + start + L") else (start \"\" " + unpacked + L")";
  }
  // A program still running when the tries are spent is left as it is, and
  // so is the package. Otherwise the package's files are copied; xcopy's
  // exit code is read with "if errorlevel" (not every command processor
  // honours "&&" after an external program). A failed copy restores the
  // old program and starts it; a complete one removes the kept copy and the
  // package folder and starts the new program once that folder is gone.
  replace += L" & if exist " + program + L" (del /q " + kept + L") else (xcopy /y /q \"" + packageFolder +
             L"*\" \"" + folder + L"\" >nul & if errorlevel 1 (move /y " + kept + L" " + program +
             L" >nul & start \"\" " + program + L") else (del /q " + kept + L" & rd /q /s " + package +
             L" & if not exist " + package + L" (" + start + L")))";
  // The old program is kept, as a copy beside it, until the new files are in
  // place: a failed copy then puts it back and starts it again, so the user
  // keeps a working program. A copy left by an interrupted earlier run is
  // older than the program: it goes first, and while it cannot go nothing
  // is done, so that only this run's copy ever counts as the kept one.
  // Without that copy nothing is changed either. "/d": no AutoRun command
  // of the registry runs before the script.
  const std::wstring text = L"/d /c del /q /f " + kept + L" 2>nul & if not exist " + kept + L" (copy /y /b " +
                            program + L" " + kept + L" >nul & if exist " + kept + L" (" + replace + L"))";
  return text;
}

bool StartReplacementScript(const std::wstring& parameters) {
  const auto result = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(nullptr, L"open", L"cmd.exe", parameters.c_str(), nullptr, SW_HIDE));
  if (result > 32) return true;
  LogPrintf("update: the replacement script did not start (%d)", static_cast<int>(result));
  return false;
}

bool IsPlainCommandName(const std::wstring& name) {
  return name.find_first_of(L" \t\"&|<>^%()") == std::wstring::npos;
}

bool IsPlainFolderName(const std::wstring& name) {
  if (name.empty() || !IsPlainCommandName(name)) return false;
  // Separators, a drive or stream colon, wildcards and control characters.
  for (wchar_t c : name) {
    if (c < 0x20 || c == L'\\' || c == L'/' || c == L':' || c == L'*' || c == L'?') return false;
  }
  // The system strips trailing dots and blanks: "..." names the folder
  // itself, "x." another folder than it seems.
  if (name.back() == L'.' || name.back() == L' ') return false;
  // Device names name no folder at all, with any extension.
  std::wstring stem = name.substr(0, name.find(L'.'));
  for (wchar_t& c : stem) c = static_cast<wchar_t>(::towupper(c));
  static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
  for (const wchar_t* device : kDevices) {
    if (stem == device) return false;
  }
  if (stem.size() == 4 && (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0) &&
      stem[3] >= L'0' && stem[3] <= L'9') {
    return false;
  }
  return true;
}

bool HUpdateCheck::PackageDigestMatches() {
  const std::wstring expected = nbase::Utf8ToWide(Sha1());
  // The reply came over HTTPS; a reply without a digest leaves the package
  // unchecked rather than unusable.
  if (expected.empty()) {
    LogPrintf("update package: no digest announced");
    return true;
  }
  const std::wstring actual = FileSha1Hex(packagePath);
  if (!actual.empty() && _wcsicmp(expected.c_str(), actual.c_str()) == 0) return true;
  LogPrintfW(L"update package digest %ls, expected %ls", actual.c_str(), expected.c_str());
  return false;
}

bool HUpdateCheck::DoUpdate(InstallFailure* failure) {
  if (failure) *failure = InstallFailure::kPackage;
  // The package and the state stay: the next opening of the about dialog
  // tries the installation again.
  auto notInstalled = [](const char* why) {
    LogPrintf("update not installed: %s", why);
    return false;
  };
  // The package lies in the user's temporary folder under a fixed name: its
  // digest is checked again right before it is unpacked. One that is not
  // what the reply announced is dropped and has to be downloaded again.
  if (!PackageDigestMatches()) {
    ::DeleteFileW(packagePath.c_str());
    state = DownloadFailed;
    return notInstalled("digest");
  }

  std::unique_ptr<ZipHandle, ZipHandleCloser> zip(
      ZipOpen(packagePath.c_str(), 0, kZipSourceFile, nullptr));
  if (!zip) return notInstalled("not a zip");
  ZipSetBaseDir(zip.get(), L".\\");
  ZipEntry summary = {};
  if (ZipGetItem(zip.get(), -1, &summary) != kZipOk) return notInstalled("no summary");
  std::wstring packageFolder;
  for (int index = 0; index < summary.index; ++index) {
    ZipEntry entry = {};
    if (ZipGetItem(zip.get(), index, &entry) != kZipOk) continue;
    if (index == 0) {
      // The first item is the package's top folder ("name/"). The script
      // removes it with all it holds, so it must be one plain name inside
      // the current folder: otherwise nothing is unpacked.
      packageFolder = entry.name;
      if (!TakeTopFolder(&packageFolder)) return notInstalled("top folder name");
    }
    // A failing item (names leaving the folder are refused) does not stop
    // the others.
    const uint32_t result = zip->reader->ExtractItem(index, entry.name, 0, kZipSourceFile);
    if (result != kZipOk) LogPrintfW(L"update item %ls: 0x%x", entry.name, result);
  }
  zip.reset();

  wchar_t program[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::wstring executable;
  WIN32_FIND_DATAW found = {};
  const HANDLE search = ::FindFirstFileW((packageFolder + L"*.exe").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    executable = found.cFileName;
    ::FindClose(search);
  }
  // Names from the package that would need quotes never reach the command
  // processor; a package without a program would leave none behind.
  if (packageFolder.empty() || executable.empty() || !IsPlainCommandName(packageFolder) ||
      !IsPlainCommandName(executable)) {
    return notInstalled("package names");
  }
  // The script runs in a folder of its own choosing: it gets the unpacked
  // folder's full path.
  wchar_t fullFolder[MAX_PATH] = {};
  const DWORD length = ::GetFullPathNameW(packageFolder.c_str(), MAX_PATH, fullFolder, nullptr);
  if (length == 0 || length >= MAX_PATH || !IsQuotablePath(fullFolder) || !IsQuotablePath(program)) {
    return notInstalled("paths");
  }
  const std::wstring programPath(program);
  const std::wstring programFolder = programPath.substr(0, programPath.find_last_of(L'\\') + 1);
  const bool packageNameInFolder =
      ::GetFileAttributesW((programFolder + executable).c_str()) != INVALID_FILE_ATTRIBUTES;
  const std::wstring parameters = UpdateCommandParameters(program, fullFolder, executable, packageNameInFolder);
  if (parameters.empty()) return notInstalled("package folder");
  LogPrintfW(L"update: cmd.exe %ls", parameters.c_str());
  const UpdateHooks& hooks = CurrentUpdateHooks();
  const bool started = hooks.launch ? hooks.launch(program, parameters) : DefaultLaunch(program, parameters);
  // The running program goes on; the about dialog tells the user.
  if (!started) {
    if (failure) *failure = InstallFailure::kReplacementNotStarted;
    return notInstalled("the replacement script did not start");
  }
  if (failure) *failure = InstallFailure::kNone;
  return true;
}
