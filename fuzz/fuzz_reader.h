#pragma once
// Reads a fuzz input front to back; past its end every byte reads as 0 and `take` gives what
// is left, so a target never reads beyond the input whatever its shape.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class FuzzReader {
 public:
  explicit FuzzReader(std::span<const std::uint8_t> data) : data_(data) {}
  bool empty() const { return data_.empty(); }
  std::uint8_t byte() {
    if (data_.empty()) return 0;
    const std::uint8_t b = data_[0];
    data_ = data_.subspan(1);
    return b;
  }
  // `n` bytes little-endian (n <= 8).
  std::uint64_t le(int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= std::uint64_t{byte()} << (8 * i);
    return v;
  }
  std::vector<std::uint8_t> take(std::size_t n) {
    n = std::min(n, data_.size());
    std::vector<std::uint8_t> out(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(n));
    data_ = data_.subspan(n);
    return out;
  }
  std::vector<std::uint8_t> rest() { return take(data_.size()); }

 private:
  std::span<const std::uint8_t> data_;
};
