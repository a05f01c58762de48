#pragma once
// Package-internal: what the drive commands and the archive reader share about a response and
// how a request reaches the drive. Not for other packages.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fiscal_store/transport/transport.h"
#include "platform/error.h"

namespace fiscal_store::detail {

// A response is the length field (2 bytes) followed by the message: the answer code, then data.
inline constexpr std::size_t kCodePos = 2;
inline constexpr std::size_t kDataPos = 3;

// Sends `request` through transport::Transport_con; a zero `timeout` is the connection's
// default. Fails with "no transport to the fiscal drive" while none is installed.
inline platform::Result<std::vector<std::uint8_t>> exchange(std::span<const std::uint8_t> request,
                                                            std::chrono::nanoseconds timeout) {
  auto& tr = transport::Transport_con;
  if (!tr) return platform::Fail("no transport to the fiscal drive");
  return tr->Exchange(request, timeout);
}

}  // namespace fiscal_store::detail
