#pragma once
// A printf-style formatter for formats known only at run time, such as the tag dictionary's
// `Format` and `Title` strings. It follows Go's fmt.Sprintf: the verbs %v %s %q %x %X %d %b
// %o %O %c %U %e %E %f %F %g %G %t %T %%, the flags - + # 0 and space, width and precision
// (also given as * from an integer argument), argument indexes such as %[2]d, and Go's texts
// for mistakes: "%!d(string=abc)" for a verb that does not fit the argument,
// "%!d(MISSING)" for a missing argument, "%!(EXTRA int32=1, string=x)" for unused ones.
//
// Widths and precisions count characters (Unicode code points), not bytes: "%-6s" of
// "Кассир" adds nothing, "%.3s" gives "Кас", "%5s" of "АБ" adds three spaces.
//
// Pure functions, safe from any thread.

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

// One argument of Sprintf: an integer, a floating-point number, a text, a boolean or a byte
// list. It owns a copy of its value. Integers keep the name of their size as Go spells it
// (int8 ... int64, uint8 ... uint64), which appears in %T and in the texts for mistakes.
class PrintfArg {
 public:
  enum class Kind { Bool, Int, Uint, Float, String, Bytes };

  PrintfArg(bool v) : typeName_("bool"), value_(v) {}
  // Plain `char` is refused on purpose: a character is a text or a code point, say which.
  PrintfArg(char) = delete;
  template <std::signed_integral T>
  requires(!std::same_as<T, char>) PrintfArg(T v)
      : typeName_(signedName(sizeof(T))), value_(static_cast<std::int64_t>(v)) {}
  template <std::unsigned_integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) PrintfArg(T v)
      : typeName_(unsignedName(sizeof(T))), value_(static_cast<std::uint64_t>(v)) {}
  PrintfArg(double v) : typeName_("float64"), value_(v) {}
  // Keeps single precision: %v of 0.1f prints 0.1.
  PrintfArg(float v) : typeName_("float32"), value_(static_cast<double>(v)), float32_(true) {}
  PrintfArg(std::string v) : typeName_("string"), value_(std::move(v)) {}
  PrintfArg(std::string_view v) : PrintfArg(std::string(v)) {}
  PrintfArg(const char* v) : PrintfArg(std::string(v)) {}
  PrintfArg(std::span<const std::uint8_t> v)
      : typeName_("[]uint8"), value_(std::vector<std::uint8_t>(v.begin(), v.end())) {}
  PrintfArg(const std::vector<std::uint8_t>& v) : PrintfArg(std::span<const std::uint8_t>(v)) {}

  Kind GetKind() const { return static_cast<Kind>(value_.index()); }
  // Go's name of the value's type: "int32", "uint8", "float64", "string", "bool", "[]uint8".
  std::string_view TypeName() const { return typeName_; }
  bool IsFloat32() const { return float32_; }

  bool Bool() const { return std::get<bool>(value_); }
  std::int64_t Int() const { return std::get<std::int64_t>(value_); }
  std::uint64_t Uint() const { return std::get<std::uint64_t>(value_); }
  double Float() const { return std::get<double>(value_); }
  const std::string& String() const { return std::get<std::string>(value_); }
  const std::vector<std::uint8_t>& Bytes() const {
    return std::get<std::vector<std::uint8_t>>(value_);
  }

 private:
  static constexpr const char* signedName(std::size_t size) {
    return size == 1 ? "int8" : size == 2 ? "int16" : size == 4 ? "int32" : "int64";
  }
  static constexpr const char* unsignedName(std::size_t size) {
    return size == 1 ? "uint8" : size == 2 ? "uint16" : size == 4 ? "uint32" : "uint64";
  }

  const char* typeName_;
  // The order matches Kind.
  std::variant<bool, std::int64_t, std::uint64_t, double, std::string, std::vector<std::uint8_t>>
      value_;
  bool float32_ = false;
};

// Formats `args` by `format` the way Go's fmt.Sprintf does (see above).
std::string Sprintf(std::string_view format, std::span<const PrintfArg> args);
std::string Sprintf(std::string_view format, std::initializer_list<PrintfArg> args = {});

}  // namespace platform
