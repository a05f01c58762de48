#pragma once
// The shipped dictionary, loaded once for the tests of a program.

#include <gtest/gtest.h>

#include "fn/tags/tags.h"
#include "platform/log.h"

namespace fn::tags::testing {

class ShippedDictionary : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (TagsDescription.size() != 168) {
      TagsDescription.clear();
      Init("3.5.66", false, common::kV1_05);
    }
  }
};

inline std::string errorText(const TagPtr& t) {
  auto err = t->IsError();
  return err ? err->Message() : "";
}

}  // namespace fn::tags::testing
