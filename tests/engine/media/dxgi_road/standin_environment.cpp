// Every test of this program runs against the duplication stand-in: its
// libraries go into the prefix's system folder before any test loads
// dxgi.dll, and the first test that does finds the stand-in there.
#include <gtest/gtest.h>

#include <string>

#include "tests/platform/dxgi_standin/standin_setup.h"

namespace {

class StandInInstalled : public testing::Environment {
 public:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(dxgi_standin::Install(&error)) << error;
  }
};

const testing::Environment* const kInstalled = testing::AddGlobalTestEnvironment(new StandInInstalled);

}  // namespace
