#pragma once
// The one error value of the project: a message text and, when the error is an answer code
// of the fiscal drive, that code. Operations that can fail return Result<T> or Status below.

#include <fmt/format.h>

#include <concepts>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>

namespace platform {

class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}

  // An answer code of the fiscal drive; `name` is its text form.
  static Error Drive(std::uint8_t code, std::string name) {
    Error e(std::move(name));
    e.driveCode_ = code;
    return e;
  }

  const std::string& Message() const { return message_; }
  std::optional<std::uint8_t> DriveCode() const { return driveCode_; }

  friend bool operator==(const Error&, const Error&) = default;

 private:
  std::string message_;
  std::optional<std::uint8_t> driveCode_;
};

// A value or the error that stopped it, and the outcome of an operation that gives no value.
// Both are std::expected and are used as such; they are types of their own only to carry
// [[nodiscard]], so that every call whose error is dropped is a warning. Where dropping one is
// right, the caller says so: `(void)f();  // why`.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using Base = std::expected<T, Error>;
  using Base::Base;
  Result() = default;
  // From the plain std::expected (what a function of the standard library gives back).
  Result(const Base& other) : Base(other) {}
  Result(Base&& other) : Base(std::move(other)) {}

  // Compared as std::expected compares: with another result (both values equal, or both
  // errors equal), a value or an unexpected error. Declared here so that a comparison finds
  // one best match instead of the std::expected ones, which reach a Result only through its
  // base class and its constructors.
  template <class U>
  friend constexpr bool operator==(const Result& a, const U& b) {
    if constexpr (std::same_as<U, Result>) {
      return static_cast<const Base&>(a) == static_cast<const Base&>(b);
    } else {
      return static_cast<const Base&>(a) == b;
    }
  }
};

class [[nodiscard]] Status : public std::expected<void, Error> {
 public:
  using Base = std::expected<void, Error>;
  using Base::Base;
  Status() = default;
  Status(const Base& other) : Base(other) {}
  Status(Base&& other) : Base(std::move(other)) {}
};

inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected(Error(std::move(message)));
}

}  // namespace platform

template <>
struct fmt::formatter<platform::Error> : fmt::formatter<std::string_view> {
  auto format(const platform::Error& e, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(e.Message(), ctx);
  }
};
