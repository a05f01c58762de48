#pragma once
// The JSON API settings read from json_api.json; the TLM host list defaults to the one kept
// in Consul (config/consul) when that is not empty.

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/json_decode.h"

namespace config {

struct JSONAPIConfig {
  std::string APIHost;
  std::string APIPort = "4444";
  std::string BroadcastPort = "2222";
  std::string WebServerPort = "8888";
  std::optional<std::vector<std::string>> TLMHosts;  // empty optional: no list
  friend bool operator==(const JSONAPIConfig&, const JSONAPIConfig&) = default;
};

// Published by Init(); the defaults (no TLMHosts) until then.
extern JSONAPIConfig JSONAPI;

}  // namespace config

template <>
struct platform::RecordFields<config::JSONAPIConfig> {
  using R = config::JSONAPIConfig;
  static constexpr std::string_view name = "JSONAPIConfig";
  static constexpr auto fields =
      std::tuple{Field("APIHost", &R::APIHost), Field("APIPort", &R::APIPort),
                 Field("BroadcastPort", &R::BroadcastPort),
                 Field("WebServerPort", &R::WebServerPort), Field("TLMHosts", &R::TLMHosts)};
};
