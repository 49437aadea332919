/*
 * Fetches one URL over WinINet in a blocking loop on the calling thread. Reset clears the target
 * path and the callback, so call it before the setters and then Download. Download reads into
 * mBuffer and passes each block to the file or to mBody, with mState driving the loop: it runs
 * while the state is kTransferring, and the state it stops in decides the result.
 */
#include "app/dialogs/http_lib.h"

#include <windows.h>
#include <wininet.h>

#include <memory>

#include "base/log.h"

namespace {

// WinINet handles need InternetCloseHandle and files CloseHandle, hence two closers. unique_ptr
// skips the closer only for null, so Download must test for INVALID_HANDLE_VALUE before it stores
// a file handle.
struct InternetCloser {
  void operator()(HINTERNET handle) const { ::InternetCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetCloser>;

struct FileCloser {
  void operator()(HANDLE file) const { ::CloseHandle(file); }
};
using FileHandle = std::unique_ptr<void, FileCloser>;

bool QueryNumber(HINTERNET request, DWORD query, DWORD* value) {
  DWORD size = sizeof(*value);
  DWORD index = 0;
  return ::HttpQueryInfoW(request, query | HTTP_QUERY_FLAG_NUMBER, value, &size, &index) != FALSE;
}

}  // namespace

HttpLib::HttpLib() : mBuffer(kBufferSize) {}

void HttpLib::Reset() {
  mState = kNotStarted;
  mTotalLength = 0;
  mReceived = 0;
  mTargetPath.clear();
  mCallback = nullptr;
  mBody.clear();
}

int HttpLib::GetProgress() const {
  if (mTotalLength == 0) return -1;
  // 262144 of 1048576 bytes give 2500. More bytes than announced would pass 10000 and are capped.
  const double share = static_cast<double>(mReceived) / static_cast<double>(mTotalLength) * 10000.0;
  const int progress = static_cast<int>(share);
  return progress > 10000 ? 10000 : progress;
}

void HttpLib::Report(int state, int value) {
  if (mCallback) mCallback(this, state, value);
}

bool HttpLib::Download(const std::wstring& url) {
  FileHandle file;
  if (!mTargetPath.empty()) {
    // CREATE_ALWAYS empties an existing file before the request is made, so a failed transfer does
    // not leave the earlier content.
    HANDLE handle = ::CreateFileW(mTargetPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      LogPrintfW(L"HttpLib: cannot create %ls (%lu)", mTargetPath.c_str(), ::GetLastError());
      return false;
    }
    file.reset(handle);
  }
  Report(kNotStarted, 0);
  mState = kNotStarted;
  mBody.clear();

  bool result = false;
  InternetHandle session(::InternetOpenW(nullptr, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  InternetHandle request;
  if (session) {
    request.reset(::InternetOpenUrlW(session.get(), url.c_str(), nullptr, 0,
                                     INTERNET_FLAG_NO_CACHE_WRITE, 0));
  }
  if (!request) {
    LogPrintfW(L"HttpLib: cannot open %ls (%lu)", url.c_str(), ::GetLastError());
  } else {
    DWORD status = 0;
    // An error page is no package and no reply.
    const bool ok = !QueryNumber(request.get(), HTTP_QUERY_STATUS_CODE, &status) || status == 200;
    mReceived = 0;
    DWORD length = 0;
    mTotalLength = QueryNumber(request.get(), HTTP_QUERY_CONTENT_LENGTH, &length) ? length : 0;
    mState = kTransferring;
    std::fill(mBuffer.begin(), mBuffer.end(), 0);
    if (!ok) {
      LogPrintf("HttpLib: status %lu", static_cast<unsigned long>(status));
      mState = kFailed;
    }
    while (mState == kTransferring) {
      DWORD read = 0;
      if (!::InternetReadFile(request.get(), mBuffer.data(), kBufferSize, &read)) {
        mState = kFailed;
        break;
      }
      // An empty answer fails too, even when no length was announced.
      if (read == 0) {
        // The end of the data: complete only when everything announced came.
        const bool whole = mReceived > 0 && (mTotalLength == 0 || mReceived >= mTotalLength);
        mState = whole ? kComplete : kFailed;
        break;
      }
      mReceived += read;
      Report(kTransferring, GetProgress());
      if (file) {
        DWORD written = 0;
        if (!::WriteFile(file.get(), mBuffer.data(), read, &written, nullptr) || written != read) {
          mState = kFailed;
          break;
        }
      } else {
        if (mBody.size() + read >= kBufferSize) {
          mState = kFailed;
          break;
        }
        mBody.append(mBuffer.data(), read);
      }
      // With a known length the loop ends here, without a further read.
      if (mTotalLength != 0 && mReceived >= mTotalLength) mState = kComplete;
    }
    result = mState == kComplete;
  }
  // Closed before the final report: the file was opened without sharing, so a callback could not
  // open it otherwise.
  file.reset();
  request.reset();
  session.reset();
  Report(mState, 0);
  return result;
}
