#include "base/log.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include <spdlog/spdlog.h>

#include "base/app_config.h"
#include "base/daily_log.h"

namespace {

constexpr size_t kLineChars = 4096;
// At most this many characters are formatted, so a line is always terminated.
constexpr size_t kMaxLineChars = kLineChars - 1;

void WriteLine(const char* text, size_t length) {
  std::shared_ptr<spdlog::logger> logger = nbase::GetAppLogger();
  if (!logger) return;
  // A plain message: the text is never read as a format again.
  logger->log(spdlog::level::info, spdlog::string_view_t(text, length));
}

}  // namespace

void LogPrintf(const char* format, ...) {
  if (!AppConfig.logSwitch.load(std::memory_order_relaxed)) return;
  char line[kLineChars] = {};
  va_list args;
  va_start(args, format);
  _vsnprintf(line, kMaxLineChars, format, args);
  va_end(args);
  WriteLine(line, strnlen(line, kMaxLineChars));
}

void LogPrintfW(const wchar_t* format, ...) {
  if (!AppConfig.logSwitch.load(std::memory_order_relaxed)) return;
  wchar_t line[kLineChars] = {};
  va_list args;
  va_start(args, format);
  _vsnwprintf(line, kMaxLineChars, format, args);
  va_end(args);
  // Size in bytes including the terminator: 0 when the conversion failed,
  // 1 for an empty line. Short lines are kept.
  int size = ::WideCharToMultiByte(CP_ACP, 0, line, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return;
  std::string converted(static_cast<size_t>(size), '\0');
  if (::WideCharToMultiByte(CP_ACP, 0, line, -1, &converted[0], size, nullptr, nullptr) <= 1) {
    return;
  }
  WriteLine(converted.data(), static_cast<size_t>(size) - 1);
}
