#pragma once
// A value inserted into a message template, kept in the forms that the template verbs print
// (the verbs behave as Go's fmt verbs: %v, %+v, %s, %q, %d).

#include <fmt/format.h>

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/error.h"

namespace msg {

// A type whose fmt::formatter declares `using go_plus_v = void;` prints its %+v form (field
// names of records) with "{:+}"; any other formattable type prints "{}" for %v and %+v.
template <class T>
concept HasPlusForm = requires {
  typename fmt::formatter<T>::go_plus_v;
};

template <class T>
concept StringLike = std::convertible_to<const T&, std::string_view>;

class Arg {
 public:
  enum class Kind { String, Signed, Unsigned, Bool, Error, Other };

  Arg(std::string_view s) : kind_(Kind::String), plain_(s), typeName_("string") {}
  Arg(const std::string& s) : Arg(std::string_view(s)) {}
  Arg(const char* s) : Arg(std::string_view(s)) {}
  Arg(bool b) : kind_(Kind::Bool), plain_(b ? "true" : "false"), typeName_("bool") {}
  Arg(const platform::Error& e) : kind_(Kind::Error), plain_(e.Message()), typeName_("error") {}

  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) Arg(T v)
      : plain_(fmt::format("{}", v)), typeName_(intTypeName<T>()) {
    if constexpr (std::is_signed_v<T>) {
      kind_ = Kind::Signed;
      signed_ = v;
    } else {
      kind_ = Kind::Unsigned;
      unsigned_ = v;
    }
  }

  template <class T>
  requires(!StringLike<T> && !std::integral<T> && !std::same_as<T, platform::Error> &&
           fmt::is_formattable<T>::value) Arg(const T& v)
      : kind_(Kind::Other), plain_(fmt::format("{}", v)), typeName_("?") {
    if constexpr (HasPlusForm<T>) plus_ = fmt::format("{:+}", v);
  }

  Kind GetKind() const { return kind_; }
  // The %v form.
  const std::string& Plain() const { return plain_; }
  // The %+v form.
  const std::string& Plus() const { return plus_.empty() ? plain_ : plus_; }
  // The value's kind as Go names it in "%!d(string=abc)".
  const std::string& TypeName() const { return typeName_; }
  std::int64_t SignedValue() const { return signed_; }
  std::uint64_t UnsignedValue() const { return unsigned_; }

 private:
  template <class T>
  static const char* intTypeName() {
    if constexpr (std::is_signed_v<T>) {
      return sizeof(T) == 1 ? "int8" : sizeof(T) == 2 ? "int16" : sizeof(T) == 4 ? "int" : "int64";
    } else {
      return sizeof(T) == 1   ? "uint8"
             : sizeof(T) == 2 ? "uint16"
             : sizeof(T) == 4 ? "uint32"
                              : "uint64";
    }
  }

  Kind kind_ = Kind::Other;
  std::string plain_;
  std::string plus_;
  std::string typeName_;
  std::int64_t signed_ = 0;
  std::uint64_t unsigned_ = 0;
};

}  // namespace msg
