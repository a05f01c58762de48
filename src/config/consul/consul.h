#pragma once
// The TLM host list kept in a Consul key-value store.
//
// The package holds one client handle; with none set (the utility sets none) every query
// answers with an empty result. SetClient and GetTLMHosts are thread-safe; the client itself
// is called with no lock held and must tolerate calls from several threads if the caller
// makes them.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace config::consul {

struct KVPair {
  std::string Key;
  std::string Value;  // raw bytes of the stored value
  friend bool operator==(const KVPair&, const KVPair&) = default;
};

// A Consul KV client, reduced to what this package uses.
class KVClient {
 public:
  virtual ~KVClient() = default;
  // Every entry whose key starts with `prefix`, in the store's order (default query options).
  virtual platform::Result<std::vector<KVPair>> List(std::string_view prefix) = 0;
};

// Installs the client handle; nullptr removes it. The package shares ownership.
void SetClient(std::shared_ptr<KVClient> client);

// The values stored under "tlm/hosts/", in the store's order (an entry with an empty value
// gives an empty string). Never fails: no client or a store error gives an empty list.
// Logs "TLM hosts: [a b]" at debug level on every way out.
std::vector<std::string> GetTLMHosts();

}  // namespace config::consul
