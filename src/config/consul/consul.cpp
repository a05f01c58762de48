/*
 * Fetches the TLM host values through a shared, replaceable client handle. A query copies the
 * handle under the mutex, lists the prefix with the lock released and keeps only the values;
 * GetTLMHosts then turns a failure into an empty list.
 */
#include "config/consul/consul.h"

#include <mutex>

#include "config/consul/detail.h"
#include "platform/json_decode.h"
#include "platform/log.h"

namespace config::consul {
namespace {

std::mutex kvMutex;
std::shared_ptr<KVClient> kv;  // guarded by kvMutex

// Returns a copy of the pointer, so a client that SetClient replaces in mid-query stays alive
// until that query ends.
std::shared_ptr<KVClient> currentClient() {
  std::lock_guard lock(kvMutex);
  return kv;
}

}  // namespace

void SetClient(std::shared_ptr<KVClient> client) {
  std::lock_guard lock(kvMutex);
  kv = std::move(client);
}

namespace detail {

platform::Result<std::vector<std::string>> getListByPrefix(std::string_view prefix) {
  auto client = currentClient();
  if (!client) {
    platform::log::Warning("No Consul KV");
    return std::vector<std::string>{};
  }
  auto pairs = client->List(prefix);
  if (!pairs) {
    platform::log::Errorf("Consul GET error: {}", pairs.error());
    return std::unexpected(pairs.error());
  }
  std::vector<std::string> values;
  values.reserve(pairs->size());
  for (auto& p : *pairs) values.push_back(std::move(p.Value));
  return values;
}

}  // namespace detail

std::vector<std::string> GetTLMHosts() {
  auto list = detail::getListByPrefix("tlm/hosts/");
  std::vector<std::string> hosts = list ? std::move(*list) : std::vector<std::string>{};
  platform::log::Debugf("TLM hosts: {}", platform::PlusV(hosts));
  return hosts;
}

}  // namespace config::consul
