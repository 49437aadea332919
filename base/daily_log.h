// The application's logger: spdlog logger "daily_logger" with the default
// pattern at information level, writing "log.txt" in a folder and starting a
// new file every day at 02:30. The log helpers write to it; tests give it
// a sink of their own.
#pragma once

#include <memory>
#include <string>

namespace spdlog {
class logger;
namespace sinks {
class sink;
}  // namespace sinks
}  // namespace spdlog

namespace nbase {

constexpr char kDailyLoggerName[] = "daily_logger";
constexpr wchar_t kDailyLogFileName[] = L"log.txt";
constexpr int kDailyLogRotationHour = 2;
constexpr int kDailyLogRotationMinute = 30;

// The daily file sink for folder\log.txt (the folder must exist; a missing
// separator is added). Null on failure.
std::shared_ptr<spdlog::sinks::sink> MakeDailyFileSink(const std::wstring& folder);
// The application logger over any sink; null for a null sink.
std::shared_ptr<spdlog::logger> MakeAppLogger(std::shared_ptr<spdlog::sinks::sink> sink);

// Creates the daily file logger in folder and installs it; false on failure
// (the previous logger stays).
bool CreateDailyLogger(const std::wstring& folder);

// The logger the log helpers use (null until installed). Safe from any thread.
std::shared_ptr<spdlog::logger> GetAppLogger();
void SetAppLogger(std::shared_ptr<spdlog::logger> logger);

}  // namespace nbase
