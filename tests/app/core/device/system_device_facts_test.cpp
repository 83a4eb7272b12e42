#include "app/core/device/system_device_facts.h"

#include <gtest/gtest.h>

namespace corvanta {
namespace {

TEST(SystemDeviceFactsTest, TheBuildsVersionAndTheSystemsFactsReachThePayload) {
  auto facts = systemDeviceFacts();
  // The same text as the Windows executable's version resource.
  EXPECT_EQ(applicationVersionFromText(facts->applicationVersionText()), "1.7.1+67");
  EXPECT_FALSE(facts->osVersion().empty());
  std::string locale = facts->locale();
  EXPECT_FALSE(locale.empty());
  EXPECT_EQ(locale.find('_'), std::string::npos) << locale;
  // Sixteen fresh bytes each time: two draws that agree would mean a fixed source.
  EXPECT_NE(facts->secureRandomBytes(), facts->secureRandomBytes());
}

}  // namespace
}  // namespace corvanta
