#pragma once
// The shipped dictionary, loaded once for the tests of a program.

#include <gtest/gtest.h>

#include "fn/tags/tags.h"
#include "platform/log.h"

namespace fn::tags::testing {

// Loads the shipped dictionary afresh, with no settings.
inline void loadShippedDictionary() {
  TagsDescription.clear();
  Init("3.5.66", false, common::kV1_05);
}

class ShippedDictionary : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (TagsDescription.size() != 168) loadShippedDictionary();
  }
};

inline std::string errorText(const TagPtr& t) {
  auto err = t->IsError();
  return err ? err->Message() : "";
}

}  // namespace fn::tags::testing
