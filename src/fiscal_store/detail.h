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

// Sends `request` through `tr`; a zero `timeout` is the connection's default.
inline platform::Result<std::vector<std::uint8_t>> exchange(transport::FNTransport& tr,
                                                            std::span<const std::uint8_t> request,
                                                            std::chrono::nanoseconds timeout) {
  return tr.Exchange(request, timeout);
}

}  // namespace fiscal_store::detail
