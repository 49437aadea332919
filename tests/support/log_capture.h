// Collects what the program logs while alive (the log switch on), so tests
// can check that bad input was reported.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "base/app_config.h"
#include "base/daily_log.h"

namespace test {

class LogCapture {
 public:
  LogCapture()
      : mSink(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(kLines)),
        mSaved(nbase::GetAppLogger()),
        mSavedSwitch(AppConfig.logSwitch.load()) {
    nbase::SetAppLogger(nbase::MakeAppLogger(mSink));
    AppConfig.logSwitch = 1;
  }
  ~LogCapture() {
    AppConfig.logSwitch = mSavedSwitch;
    nbase::SetAppLogger(mSaved);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The sink keeps its lines under its own lock, so writers on other
  // threads never race this read.
  std::string Text() {
    std::string all;
    for (const std::string& line : mSink->last_formatted()) all += line;
    return all;
  }
  bool Contains(const std::string& part) { return Text().find(part) != std::string::npos; }

 private:
  static constexpr size_t kLines = 20000;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> mSink;
  std::shared_ptr<spdlog::logger> mSaved;
  uint8_t mSavedSwitch;
};

}  // namespace test
