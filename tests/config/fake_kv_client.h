#pragma once
// A scripted Consul KV client for tests: answers every List with the given entries or error
// and remembers the prefixes it was asked for.

#include <string>
#include <vector>

#include "config/consul/consul.h"

namespace config::consul::testing {

class FakeKVClient : public KVClient {
 public:
  explicit FakeKVClient(platform::Result<std::vector<KVPair>> answer)
      : answer_(std::move(answer)) {}

  platform::Result<std::vector<KVPair>> List(std::string_view prefix) override {
    prefixes.emplace_back(prefix);
    return answer_;
  }

  std::vector<std::string> prefixes;

 private:
  platform::Result<std::vector<KVPair>> answer_;
};

}  // namespace config::consul::testing
