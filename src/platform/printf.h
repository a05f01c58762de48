#pragma once
// The run-time formatter: formats known only at run time, such as the tag dictionary's
// `Format` and `Title` strings and the message list's templates, filled the way Go's
// fmt.Sprintf fills them.
//
// Verbs: %v %+v %#v, %s %q %x %X for texts and byte lists, %d %b %o %O %x %X %c %q %U for
// integers, %e %E %f %F %g %G for floating-point numbers, %t, %T and %%; the flags - + # 0 and
// space, width and precision (also given as * from an integer argument) and argument indexes
// such as %[2]d. Mistakes are spelled out in the text as Go spells them: "%!d(string=abc)" for
// a verb that does not fit the argument, "%!d(MISSING)", "%!(EXTRA int=1, string=x)",
// "%!(NOVERB)", "%!(BADWIDTH)", "%!(BADPREC)", "%!d(BADINDEX)".
//
// Widths and precisions count characters (Unicode code points), not bytes: "%-6s" of
// "Кассир" adds nothing, "%.3s" gives "Кас", "%5s" of "АБ" adds three spaces. A byte that is
// not part of valid UTF-8 counts as one character.
//
// Records (described by platform::RecordFields, or printed by a fmt::formatter), errors and
// other values fmt can print are passed as their texts: %v prints {Иванова 5}, %+v
// {Name:Иванова Number:5} (a formatter gives it for "{:+}" when it declares go_plus_v), and
// %s %q %x %X treat the text as Go treats the text of an error or a Stringer. A width or
// precision applies to the whole text (Go pads each field of a plain struct), and another verb
// is a mistake: "%!d(main.Pair={1 a})". Floating-point numbers have no %b, %x or %X forms.
//
// Pure functions, safe from any thread.

#include <fmt/format.h>

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/error.h"
#include "platform/go_value.h"
#include "platform/type_name.h"

namespace platform {

namespace printf_detail {

template <class T>
concept Text = std::is_convertible_v<const T&, std::string_view>;

template <class T>
concept ByteList = std::is_same_v<T, std::span<const std::uint8_t>> ||
                   std::is_same_v<T, std::vector<std::uint8_t>>;

template <class T>
concept Scalar = std::is_arithmetic_v<T> || Text<T> || ByteList<T> || std::is_same_v<T, Error>;

// Values printed through their own text forms: records (with a RecordFields description or a
// fmt::formatter), lists, arrays and optionals of such values, and any other type fmt prints.
template <class T>
concept Composite =
    !Scalar<T> &&
    (type_name_detail::Described<T> || HasPlusForm<T> || go_value_detail::ReprHook<T> ||
     go_value_detail::PrintHook<T> || go_value_detail::IsMap<T>::value ||
     type_name_detail::IsVector<T>::value || type_name_detail::IsArray<T>::value ||
     type_name_detail::IsOptional<T>::value || fmt::is_formattable<T>::value);

}  // namespace printf_detail

// One argument of Sprintf. It owns a copy of its value (or, for composite values, of its two
// text forms) and knows the name Go gives the value's type (see platform/type_name.h), which
// %T and the texts for mistakes print.
class PrintfArg {
 public:
  enum class Kind {
    Bool,
    Int,
    Uint,
    Float,
    String,
    Bytes,
    // Records, errors and other values printed through their %v and %+v texts: %v %s %q %x
    // %X apply to the text (as Go applies them to the text of an error or a Stringer).
    Value,
  };

  PrintfArg(bool v) : kind_(Kind::Bool), typeName_("bool"), value_(v) {}
  // Plain `char` is refused on purpose: a character is a text or a code point, say which.
  PrintfArg(char) = delete;
  template <std::signed_integral T>
    requires(!std::same_as<T, char>)
  PrintfArg(T v) : kind_(Kind::Int), typeName_(IntegerTypeName<T>()), value_(std::int64_t{v}) {}
  template <std::unsigned_integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  PrintfArg(T v) : kind_(Kind::Uint), typeName_(IntegerTypeName<T>()), value_(std::uint64_t{v}) {}
  PrintfArg(double v) : kind_(Kind::Float), typeName_("float64"), value_(v) {}
  // Keeps single precision: %v of 0.1f prints 0.1.
  PrintfArg(float v) : kind_(Kind::Float), typeName_("float32"), value_(double{v}) {}
  PrintfArg(std::string v) : kind_(Kind::String), typeName_("string"), value_(std::move(v)) {}
  PrintfArg(std::string_view v) : PrintfArg(std::string(v)) {}
  PrintfArg(const char* v) : PrintfArg(std::string(v)) {}
  PrintfArg(std::span<const std::uint8_t> v)
      : kind_(Kind::Bytes),
        typeName_("[]uint8"),
        value_(std::vector<std::uint8_t>(v.begin(), v.end())) {}
  PrintfArg(const std::vector<std::uint8_t>& v) : PrintfArg(std::span<const std::uint8_t>(v)) {}
  PrintfArg(const Error& e)
      : kind_(Kind::Value), value_(Texts{.plain = e.Message(), .plus = {}, .typeName = "error"}) {}
  template <class T>
    requires printf_detail::Composite<T>
  PrintfArg(const T& v) : kind_(Kind::Value), value_(Texts{}) {
    auto& texts = std::get<Texts>(value_);
    AppendGoValue(texts.plain, v, false);
    AppendGoValue(texts.plus, v, true);
    if (texts.plus == texts.plain) texts.plus.clear();
    texts.typeName = platform::TypeName<T>();
  }

  Kind GetKind() const { return kind_; }
  // Go's name of the value's type: "int", "uint8", "float64", "string", "[]uint8", "error".
  std::string_view TypeName() const {
    return kind_ == Kind::Value ? std::get<Texts>(value_).typeName : typeName_;
  }
  bool IsFloat32() const { return typeName_ == "float32"; }

  bool Bool() const { return std::get<bool>(value_); }
  std::int64_t Int() const { return std::get<std::int64_t>(value_); }
  std::uint64_t Uint() const { return std::get<std::uint64_t>(value_); }
  double Float() const { return std::get<double>(value_); }
  const std::string& String() const { return std::get<std::string>(value_); }
  const std::vector<std::uint8_t>& Bytes() const {
    return std::get<std::vector<std::uint8_t>>(value_);
  }
  // Kind::Value: the %v text, or with `plus` the %+v text.
  const std::string& ValueText(bool plus) const {
    const auto& t = std::get<Texts>(value_);
    return plus && !t.plus.empty() ? t.plus : t.plain;
  }

 private:
  struct Texts {
    std::string plain;
    std::string plus;  // empty when the same as plain
    std::string typeName;
  };

  Kind kind_;
  std::string_view typeName_;  // of the kinds other than Value
  std::variant<bool, std::int64_t, std::uint64_t, double, std::string, std::vector<std::uint8_t>,
               Texts>
      value_;
};

// Formats `args` by `format` the way Go's fmt.Sprintf does (see above).
std::string Sprintf(std::string_view format, std::span<const PrintfArg> args);
std::string Sprintf(std::string_view format, std::initializer_list<PrintfArg> args = {});
// An error whose text is Sprintf(format, args).
Error SprintfError(std::string_view format, std::initializer_list<PrintfArg> args = {});

}  // namespace platform
