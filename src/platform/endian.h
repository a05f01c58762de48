#pragma once
// Little-endian integers in byte buffers: the drive link, TLV values and the byte form of
// settings cells all carry their numbers lowest byte first. Every helper works byte by byte
// (no unaligned or type-punned reads) and so gives the same result on any host, the 32-bit ARM
// board included. Pure functions; safe from any thread.

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

namespace platform {

namespace endian_detail {

// The unsigned type the bytes are gathered in; shifting it never overflows a signed int.
template <std::integral T>
using Unsigned = std::make_unsigned_t<T>;

template <std::integral T>
constexpr T gather(std::span<const std::uint8_t> bytes) {
  using U = Unsigned<T>;
  U v = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    v = static_cast<U>(v | static_cast<U>(static_cast<U>(bytes[i]) << (8 * i)));
  }
  return static_cast<T>(v);  // modular for a signed T
}

}  // namespace endian_detail

// The T stored in bytes [pos, pos + sizeof(T)) of `bytes`, lowest byte first. The caller
// makes sure the bytes are there.
template <std::integral T>
constexpr T LoadLE(std::span<const std::uint8_t> bytes, std::size_t pos = 0) {
  return endian_detail::gather<T>(bytes.subspan(pos, sizeof(T)));
}

// The T of the first bytes.size() bytes (at most sizeof(T)), lowest byte first; the missing
// high bytes count as zero: {0x34, 0x12} gives 0x1234 as any T of two bytes or more.
template <std::integral T>
constexpr T LoadLEPrefix(std::span<const std::uint8_t> bytes) {
  return endian_detail::gather<T>(bytes.first(std::min(bytes.size(), sizeof(T))));
}

// Writes `v` into bytes [pos, pos + sizeof(T)) of `out`, lowest byte first.
template <std::integral T>
constexpr void StoreLE(std::span<std::uint8_t> out, std::size_t pos, T v) {
  auto u = static_cast<endian_detail::Unsigned<T>>(v);
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    out[pos + i] = static_cast<std::uint8_t>(u >> (8 * i));
  }
}

// The first N bytes of `v`, lowest byte first (N may be below the type's size: the 5- and
// 6-byte forms of money).
template <std::size_t N, std::integral T>
constexpr std::array<std::uint8_t, N> LEBytes(T v) {
  static_assert(N <= sizeof(T), "more bytes than the value has");
  std::array<std::uint8_t, N> out{};
  auto u = static_cast<endian_detail::Unsigned<T>>(v);
  for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<std::uint8_t>(u >> (8 * i));
  return out;
}

// Appends the sizeof(T) bytes of `v` to `out`, lowest byte first.
template <std::integral T>
void AppendLE(std::vector<std::uint8_t>& out, T v) {
  const std::size_t pos = out.size();
  out.resize(pos + sizeof(T));
  StoreLE(std::span(out), pos, v);
}

}  // namespace platform
