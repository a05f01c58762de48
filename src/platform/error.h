#pragma once
// The one error value of the project: a message text and, when the error is an answer code
// of the fiscal drive, that code. Operations that can fail return std::expected<T, Error>.

#include <fmt/format.h>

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

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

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
