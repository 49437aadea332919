#include "base/daily_log.h"

#include <windows.h>

#include <atomic>
#include <utility>

#include <spdlog/sinks/daily_file_sink.h>
#include <spdlog/spdlog.h>

#include "base/string_util.h"

// Read and replaced only through the atomic accessors below: the log helpers
// read it from every thread.
std::shared_ptr<spdlog::logger> g_logger;

namespace nbase {

namespace {

spdlog::filename_t ToFileName(const std::wstring& path) {
#ifdef SPDLOG_WCHAR_FILENAMES
  return path;
#else
  return WideToMultiByte(path, CP_ACP);
#endif
}

}  // namespace

std::shared_ptr<spdlog::sinks::sink> MakeDailyFileSink(const std::wstring& folder) {
  std::wstring path = folder;
  if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
  path += kDailyLogFileName;
  // The library reports failures by exception; none leaves this function.
  try {
    return std::make_shared<spdlog::sinks::daily_file_sink_mt>(
        ToFileName(path), kDailyLogRotationHour, kDailyLogRotationMinute);
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::shared_ptr<spdlog::logger> MakeAppLogger(std::shared_ptr<spdlog::sinks::sink> sink) {
  if (!sink) return nullptr;
  auto logger = std::make_shared<spdlog::logger>(kDailyLoggerName, std::move(sink));
  logger->set_level(spdlog::level::info);
  // Lines reach the file at once, so a crash loses none of them.
  logger->flush_on(spdlog::level::info);
  return logger;
}

bool CreateDailyLogger(const std::wstring& folder) {
  std::shared_ptr<spdlog::logger> logger = MakeAppLogger(MakeDailyFileSink(folder));
  if (!logger) return false;
  SetAppLogger(std::move(logger));
  return true;
}

std::shared_ptr<spdlog::logger> GetAppLogger() { return std::atomic_load(&g_logger); }

void SetAppLogger(std::shared_ptr<spdlog::logger> logger) {
  std::atomic_store(&g_logger, std::move(logger));
}

}  // namespace nbase
