/*
 * Compares the output of Sprintf with tables of expected text, grouped by the kind of argument or
 * by the kind of mistake in the format. A few sample types come first, and template
 * specializations then give them field lists, type names or fmt formatters. Those specializations
 * must stay ahead of the tables, because building a PrintfArg from a sample type uses them. Most
 * tests pass their rows to CheckAll; the last ones also call TypeName and fmt directly, to pin
 * type names and the places where the results differ from Go or fmt.
 */
#include "platform/printf.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/json_decode.h"
#include "platform/plus_v_formatter.h"
#include "platform/type_name.h"

namespace platform {
namespace {

// A record described for platform/json_decode.h; Go's counterpart, declared in a main package:
//   type Cashier struct { Name string; Number int; Rights []uint8; Share float64;
//                         Rate float32; Senior bool; Shift *int }
struct Cashier {
  std::string Name;
  int Number = 0;
  // Inside a record the bytes print as a list of numbers, [1 2], not as text.
  std::vector<std::uint8_t> Rights;
  double Share = 0;
  // Kept apart from double: 0.1f must print as 0.1, although widened to double it would need the
  // digits 0.10000000149011612.
  float Rate = 0;
  bool Senior = false;
  // An empty optional prints as a nil pointer does in Go, and its type is named *int.
  std::optional<int> Shift;
};

// type Shift struct { Number uint32; Cashiers []Cashier }
struct Shift {
  std::uint32_t Number = 0;
  std::vector<Cashier> Cashiers;
};

// A record printed by its own fmt::formatter (type Pair struct { N int; S string }).
struct Pair {
  int N = 0;
  std::string S;
};

// A value that fmt prints, with no Go name of its own.
struct Plain {
  int v = 0;
};

}  // namespace

// The unnamed namespace is closed above because a specialization has to stand in a namespace that
// encloses its template. The order of the tuple is the order in which the fields print, the quoted
// names are what %+v writes before the colons, and name is what %T prints, also as the element
// type in []main.Cashier.
template <>
struct RecordFields<Cashier> {
  static constexpr std::string_view name = "main.Cashier";
  static constexpr auto fields =
      std::tuple{Field("Name", &Cashier::Name),     Field("Number", &Cashier::Number),
                 Field("Rights", &Cashier::Rights), Field("Share", &Cashier::Share),
                 Field("Rate", &Cashier::Rate),     Field("Senior", &Cashier::Senior),
                 Field("Shift", &Cashier::Shift)};
};

template <>
struct RecordFields<Shift> {
  static constexpr std::string_view name = "main.Shift";
  static constexpr auto fields =
      std::tuple{Field("Number", &Shift::Number), Field("Cashiers", &Shift::Cashiers)};
};

// Pair has no RecordFields, so its name is supplied here; without one, %T and the mistake texts
// would show a question mark, as they do for Plain.
template <>
struct GoTypeName<Pair> {
  static constexpr std::string_view value = "main.Pair";
};

}  // namespace platform

// Specializes an fmt template, so it stands outside namespace platform. The inherited plus flag
// separates %+v from %v, and the formatter writes the whole text itself, which is why Sprintf can
// only pad Pair as one piece.
template <>
struct fmt::formatter<platform::Pair> : platform::PlusVFormatter {
  auto format(const platform::Pair& p, fmt::format_context& ctx) const {
    // Doubled braces stand for literal ones: N = 1 and S = "a" give {N:1 S:a} with plus and {1 a}
    // without.
    return plus ? fmt::format_to(ctx.out(), "{{N:{} S:{}}}", p.N, p.S)
                : fmt::format_to(ctx.out(), "{{{} {}}}", p.N, p.S);
  }
};

// Borrows the parsing and printing of int, so Plain{3} prints as 3. It is left without a Go name
// on purpose, to exercise the question mark used in place of one.
template <>
struct fmt::formatter<platform::Plain> : fmt::formatter<int> {
  auto format(platform::Plain p, fmt::format_context& ctx) const {
    return fmt::formatter<int>::format(p.v, ctx);
  }
};

namespace platform {
namespace {

using std::string_view_literals::operator""sv;

// Unless a table says otherwise, every expected text is what Go 1.19's fmt.Sprintf prints for
// the same format and arguments of the matching Go types: a C++ int is Go's int, 7u uint32,
// std::int64_t{7} int64, 2.5 float64, 2.5f float32, a text string, ByteArg(...) []byte.
struct Case {
  std::string format;
  // Each value in a row's braces becomes a PrintfArg of its own C++ type, so 7, 7u and
  // std::uint8_t{7} are different cases. Empty braces mean that no argument is passed.
  std::vector<PrintfArg> args;
  std::string want;
};

// Taking a vector turns a braced list of numbers into one byte-list argument; written straight
// into a row, the same numbers would be separate int arguments.
PrintfArg ByteArg(std::vector<std::uint8_t> b) { return PrintfArg(b); }

// A plain char could mean a text or a code point: the caller must say which.
static_assert(!std::is_constructible_v<PrintfArg, char>);
// The signed and unsigned forms are the usual types behind std::int8_t and std::uint8_t, so they
// are accepted, and they print as numbers.
static_assert(std::is_constructible_v<PrintfArg, signed char>);
static_assert(std::is_constructible_v<PrintfArg, unsigned char>);

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

const Cashier kIvanova{.Name = "Иванова",
                       .Number = 5,
                       .Rights = {1, 2},
                       .Share = 0.5,
                       .Rate = 0.1f,
                       .Senior = true,
                       .Shift = std::nullopt};
// The zero values: the empty list prints as [], the empty optional as nil, and the empty fields
// keep their place in the text.
const Cashier kPetrov{.Name = "Петров",
                      .Number = 0,
                      .Rights = {},
                      .Share = 0,
                      .Rate = 0,
                      .Senior = false,
                      .Shift = {}};

// Uses EXPECT, so one wrong row does not hide the rows after it. The trace names the format, since
// a mismatch alone would not show which row failed.
void CheckAll(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE("format \"" + c.format + "\"");
    EXPECT_EQ(Sprintf(c.format, c.args), c.want);
  }
}

// Widths and precisions count code points: Кассир has 6 characters in 12 bytes, so %8s adds two
// spaces. A byte that is not part of valid UTF-8 counts as one character, so the two bytes of a
// cut-off sequence under %4s also get two spaces. For %x the precision counts source bytes
// instead: %.2x of Кас gives d09a, the first letter alone. A minus flag cancels zero padding.
TEST(SprintfTest, TextsCountCharactersNotBytes) {
  CheckAll({
      {"%s", {"Кассир"}, "Кассир"},
      {"[%-6s]", {"Кассир"}, "[Кассир]"},
      {"[%6s]", {"Кассир"}, "[Кассир]"},
      {"[%-8s]", {"Кассир"}, "[Кассир  ]"},
      {"[%8s]", {"Кассир"}, "[  Кассир]"},
      {"%.3s", {"Кассир"}, "Кас"},
      {"[%5s]", {"АБ"}, "[   АБ]"},
      {"[%-5s]", {"АБ"}, "[АБ   ]"},
      {"[%5.1s]", {"АБ"}, "[    А]"},
      {"[%12.10s]", {"ООО Ромашка и партнёры"}, "[  ООО Ромашк]"},
      {"[%12.12s]", {"ИП Иванов"}, "[   ИП Иванов]"},
      {"[%16.16s]", {"0000000001234567890"}, "[0000000001234567]"},
      {"[%-20s]", {"ЗАВОДСКОЙ НОМЕР"}, "[ЗАВОДСКОЙ НОМЕР     ]"},
      {"[%.0s]", {"Кассир"}, "[]"},
      {"[%.10s]", {"Кассир"}, "[Кассир]"},
      {"[%05s]", {"АБ"}, "[000АБ]"},
      {"[%-05s]", {"АБ"}, "[АБ   ]"},
      {"[%-6s|%6s]", {"Смена", "№ 12"}, "[Смена |  № 12]"},
      {"[%5s|%-4d|%03d]", {"аб", 7, -7}, "[   аб|7   |-07]"},
      {"%s %+s", {"текст", "текст"}, "текст текст"},
      {"[%*s]", {7, "Итог"}, "[   Итог]"},
      {"[%-*.*s]", {6, 3, "Кассир"}, "[Кас   ]"},
      {"[%5s]", {"😀中"}, "[   😀中]"},
      {"[%.1s]", {"😀中"}, "[😀]"},
      {"[%5s]", {"\xd0\xff!"}, "[  \xd0\xff!]"},
      {"[%.2s]", {"\xffКассир"}, "[\xffК]"},
      {"[%.2s]",
       {"\x80\x80"
        "a"},
       "[\x80\x80]"},
      {"[%4s]", {"\xe2\x82"}, "[  \xe2\x82]"},
      {"[%.1s]", {"\xe0\x80\x80"}, "[\xe0]"},
      {"[%v]", {"Кассир"}, "[Кассир]"},
      {"[%+v]", {"ab"}, "[ab]"},
      {"%#v", {"a\tb"}, "\"a\\tb\""},
      {"%x", {"Кас"}, "d09ad0b0d181"},
      {"%X", {"Кас"}, "D09AD0B0D181"},
      {"% x", {"Кас"}, "d0 9a d0 b0 d1 81"},
      {"%#x", {"Кас"}, "0xd09ad0b0d181"},
      {"% #X", {"Кас"}, "0XD0 0X9A 0XD0 0XB0 0XD1 0X81"},
      {"%.2x", {"Кас"}, "d09a"},
      {"[%10x]", {"ab"}, "[      6162]"},
      {"[%-10x]", {"ab"}, "[6162      ]"},
      {"[%x]", {""}, "[]"},
      {"[%5x]", {""}, "[     ]"},
      {"[%t]", {true}, "[true]"},
      {"[%v]", {false}, "[false]"},
      {"[%6t]", {true}, "[  true]"},
      {"[%-6t]", {false}, "[false ]"},
  });
}

TEST(SprintfTest, QuotesLikeGo) {
  CheckAll({
      {"%q", {"Кассир"}, "\"Кассир\""},
      {"%q", {"a\"b\\c\n\t\r"}, "\"a\\\"b\\\\c\\n\\t\\r\""},
      {"%q", {"\x00\x07\x08\x0c\x0b\x1a\x1b\x7f"sv}, "\"\\x00\\a\\b\\f\\v\\x1a\\x1b\\x7f\""},
      {"%q", {"ok\xff\xd0"}, "\"ok\\xff\\xd0\""},
      {"%q", {"\xd0z"}, "\"\\xd0z\""},
      {"%q", {"\x80\xbf"}, "\"\\x80\\xbf\""},
      {"%q", {"\xc0\xaf"}, "\"\\xc0\\xaf\""},
      {"%q", {"\xe2\x82"}, "\"\\xe2\\x82\""},
      {"%q", {"\xed\xa0\x80"}, "\"\\xed\\xa0\\x80\""},
      {"%q", {"\xe0\x80\x80"}, "\"\\xe0\\x80\\x80\""},
      {"%q", {"\xf4\x90\x80\x80"}, "\"\\xf4\\x90\\x80\\x80\""},
      {"%q", {"\xf5\x80\x80\x80"}, "\"\\xf5\\x80\\x80\\x80\""},
      {"%q", {"\u00a0\u00ad\u0085"}, "\"\\u00a0\\u00ad\\u0085\""},
      {"%q", {"\u200b\ufeff\u2028"}, "\"\\u200b\\ufeff\\u2028\""},
      {"%q", {"\u0870\u08a0"}, "\"\\u0870\u08a0\""},  // Unicode 14 letter, Unicode 13 one
      {"%q", {"№ 5 ©½"}, "\"№ 5 ©½\""},
      {"%q", {"😀"}, "\"😀\""},
      {"%q", {"\U000e0001"}, "\"\\U000e0001\""},
      {"%q", {"\ufffd"}, "\"\ufffd\""},
      {"%+q", {"Кас😀"}, "\"\\u041a\\u0430\\u0441\\U0001f600\""},
      {"%+q", {"\x01\xff"}, "\"\\x01\\xff\""},
      {"%#q", {"abc"}, "`abc`"},
      {"%#q", {"a`b"}, "\"a`b\""},
      {"%#q", {"a\tб"}, "`a\tб`"},
      {"%#q", {"a\nb"}, "\"a\\nb\""},
      {"%#q", {"\ufeff"}, "\"\\ufeff\""},
      {"%#q", {"\xff"}, "\"\\xff\""},
      {"[%10q]", {"АБ"}, "[      \"АБ\"]"},
      {"[%-8q]", {"АБ"}, "[\"АБ\"    ]"},
      {"%.2q", {"Кассир"}, "\"Ка\""},
      {"%q", {1050}, "'К'"},
      {"%q %q", {65, 0x416}, "'A' 'Ж'"},
      {"%+q", {1050}, "'\\u041a'"},
      {"%q", {39}, "'\\''"},
      {"%q", {10}, "'\\n'"},
      {"%q", {133}, "'\\u0085'"},
      {"%q", {-1}, "'\ufffd'"},
      {"%q", {std::int64_t{1114112}}, "'\ufffd'"},
      {"%q", {55296}, "'\ufffd'"},
      {"%q", {ByteArg({0xD0, 0x9A, 0xD0, 0xB0, 0x0A})}, "\"Ка\\n\""},
  });
}

// Zero padding counts the sign, so %05d of -42 is -0042, but not the 0x prefix, so %#08x gives
// eight digits after it. A precision sets the least number of digits and turns zero padding into
// spaces: %06.3d of 7 is three spaces and 007. Zero with precision 0 prints no digits. Negative
// numbers in other bases print a minus and the magnitude, not two's complement; the smallest int64
// is included because its magnitude, 2^63, does not fit in an int64.
TEST(SprintfTest, Integers) {
  CheckAll({
      {"%d", {-42}, "-42"},
      {"[%5d]", {42}, "[   42]"},
      {"[%-5d]", {42}, "[42   ]"},
      {"[%05d]", {-42}, "[-0042]"},
      {"[%+d]", {42}, "[+42]"},
      {"[% d]", {42}, "[ 42]"},
      {"[%+05d]", {42}, "[+0042]"},
      {"[% 05d]", {42}, "[ 0042]"},
      {"[%-+5d]", {42}, "[+42  ]"},
      {"[%-05d]", {42}, "[42   ]"},
      {"%x", {255u}, "ff"},
      {"%X", {255u}, "FF"},
      {"%#x", {255u}, "0xff"},
      {"%#X", {255u}, "0XFF"},
      {"%#x", {0u}, "0x0"},
      {"%x", {std::int64_t{-255}}, "-ff"},
      {"%#x", {std::int64_t{-255}}, "-0xff"},
      {"%x", {std::int8_t{-1}}, "-1"},
      {"[%08x]", {std::uint16_t{48879}}, "[0000beef]"},
      {"[%#08x]", {std::uint16_t{48879}}, "[0x0000beef]"},
      {"[%8.3x]", {std::uint8_t{10}}, "[     00a]"},
      {"%o", {8}, "10"},
      {"%#o", {8}, "010"},
      {"%#o", {0}, "0"},
      {"%#.3o", {8}, "010"},
      {"%O", {8}, "0o10"},
      {"%#O", {8}, "0o010"},
      {"%O", {-8}, "-0o10"},
      {"%b", {5}, "101"},
      {"%#b", {5}, "0b101"},
      {"%b", {-5}, "-101"},
      {"%.3d", {7u}, "007"},
      {"%03.3d ДН", {7u}, "007 ДН"},
      {"%03.3d ДН", {12345u}, "12345 ДН"},
      {"[%6.3d]", {7}, "[   007]"},
      {"[%06.3d]", {7}, "[   007]"},
      {"[%08.3d]", {-5}, "[    -005]"},
      {"[%.0d]", {0}, "[]"},
      {"[%5.0d]", {0}, "[     ]"},
      {"[%05.0d]", {0}, "[     ]"},
      {"[%.0d]", {3}, "[3]"},
      {"%010d", {45u}, "0000000045"},
      {"%010d", {-45}, "-000000045"},
      {"%010d", {std::uint64_t{1234567890123u}}, "1234567890123"},
      {"%d", {std::uint64_t{18446744073709551615u}}, "18446744073709551615"},
      {"%d", {std::numeric_limits<std::int64_t>::min()}, "-9223372036854775808"},
      {"%x", {std::numeric_limits<std::int64_t>::min()}, "-8000000000000000"},
      {"%v", {std::uint8_t{200}}, "200"},
      {"%#v", {42u}, "0x2a"},
      {"%#v", {42}, "42"},
      {"%+v", {5}, "5"},
      {"%+v %v", {5, -5}, "5 -5"},
      {"%d %+d %d", {42, 42, std::uint8_t{255}}, "42 +42 255"},
      {"%c", {1050}, "К"},
      {"[%3c]", {1050}, "[  К]"},
      {"[%-3c]", {1050}, "[К  ]"},
      {"%c", {std::int64_t{1114112}}, "\ufffd"},
      {"%c", {55296}, "\ufffd"},
      {"%c", {-1}, "\ufffd"},
      {"%U", {1050}, "U+041A"},
      {"%#U", {1050}, "U+041A 'К'"},
      {"%#U", {7}, "U+0007"},
      {"%U", {128512}, "U+1F600"},
      {"%.6U", {1050}, "U+00041A"},
      {"%#.6U", {1050}, "U+00041A 'К'"},
      {"[%10U]", {1050}, "[    U+041A]"},
      {"[%010U]", {1050}, "[    U+041A]"},
      {"%U", {-1}, "U+FFFFFFFFFFFFFFFF"},
      {"%d", {std::int16_t{-300}}, "-300"},
      {"%d", {std::uint16_t{65535}}, "65535"},
  });
}

// Rounding works on the exact binary value: 1.005 is stored slightly below itself and gives 1.00,
// while 0.25 is an exact tie and goes to the even digit, 0.2. Without a precision, %v and %g print
// the fewest digits that identify the value in its own type, and switch to an exponent below 1e-4
// and from 1e+06 up. The # flag keeps the point and, for %g, trailing zeros to six digits.
// Infinities and NaN are padded with spaces even under the zero flag.
TEST(SprintfTest, FloatingPoint) {
  CheckAll({
      {"%.2f", {3.14159}, "3.14"},
      {"[%8.2f]", {3.14159}, "[    3.14]"},
      {"[%-8.2f]", {3.14159}, "[3.14    ]"},
      {"%08.3f", {3.14159}, "0003.142"},
      {"%08.3f", {-3.14159}, "-003.142"},
      {"%+08.3f", {3.14159}, "+003.142"},
      {"% 08.3f", {3.14159}, " 003.142"},
      {"%+.1f", {2.0}, "+2.0"},
      {"[% .1f]", {2.0}, "[ 2.0]"},
      {"%f", {1.0}, "1.000000"},
      {"%F", {1.0}, "1.000000"},
      {"%.0f", {0.5}, "0"},
      {"%.0f", {1.5}, "2"},
      {"%.0f", {2.5}, "2"},
      {"%.1f", {0.25}, "0.2"},
      {"%.1f", {0.35}, "0.3"},
      {"%.2f", {1.005}, "1.00"},
      {"%.2f", {-0.001}, "-0.00"},
      {"%.30f", {0.1}, "0.100000000000000005551115123126"},
      {"%f", {1e+20}, "100000000000000000000.000000"},
      {"%.3f", {-0.0}, "-0.000"},
      {"%v", {0.1}, "0.1"},
      {"%v", {1e+06}, "1e+06"},
      {"%v", {123456.0}, "123456"},
      {"%v", {100000.0}, "100000"},
      {"%v", {1.234567e+06}, "1.234567e+06"},
      {"%v", {1e-05}, "1e-05"},
      {"%v", {0.0001}, "0.0001"},
      {"%v", {0.00015}, "0.00015"},
      {"%v", {1e+21}, "1e+21"},
      {"%v", {0.0}, "0"},
      {"%v", {-0.0}, "-0"},
      {"%v", {-2.5}, "-2.5"},
      {"%v", {0.1f}, "0.1"},
      {"%v", {1.6777216e+07f}, "1.6777216e+07"},
      {"%v", {1.7976931348623157e+308}, "1.7976931348623157e+308"},
      {"%v", {5e-324}, "5e-324"},
      {"[%8v]", {2.5}, "[     2.5]"},
      {"[%08v]", {-2.5}, "[-00002.5]"},
      {"%g", {1e+08}, "1e+08"},
      {"%g", {100000.0}, "100000"},
      {"%G", {1e-10}, "1E-10"},
      {"%g", {0.1f}, "0.1"},
      {"%.3g", {1234.5678}, "1.23e+03"},
      {"%.3g", {1.0}, "1"},
      {"%.3g", {0.0}, "0"},
      {"%.0g", {123.0}, "1e+02"},
      {"%.5g", {100.0}, "100"},
      {"%.3g", {100000.0}, "1e+05"},
      {"%.10g", {0.3333333333333333}, "0.3333333333"},
      {"%.20g", {0.1}, "0.10000000000000000555"},
      {"%.3G", {1234.5678}, "1.23E+03"},
      {"%#g", {1.0}, "1.00000"},
      {"%#.3g", {1.0}, "1.00"},
      {"%#g", {0.0}, "0.00000"},
      {"%#g", {1e+06}, "1.00000e+06"},
      {"%#g", {0.1234567}, "0.1234567"},
      {"%#g", {123456789.0}, "1.23456789e+08"},
      {"%#v", {2.0}, "2"},
      {"%#.0f", {3.0}, "3."},
      {"%#.0e", {3.0}, "3.e+00"},
      {"%e", {1234.5678}, "1.234568e+03"},
      {"%E", {1234.5678}, "1.234568E+03"},
      {"%.2e", {0.0}, "0.00e+00"},
      {"%e", {1e-300}, "1.000000e-300"},
      {"%e", {1e+300}, "1.000000e+300"},
      {"%.0e", {2.5e+10}, "2e+10"},
      {"[%12.4e]", {-1234.5678}, "[ -1.2346e+03]"},
      {"[%012.4e]", {-1234.5678}, "[-01.2346e+03]"},
      {"%v", {kInf}, "+Inf"},
      {"%v", {-kInf}, "-Inf"},
      {"%v", {kNaN}, "NaN"},
      {"%+v", {kNaN}, "NaN"},
      {"%+f", {kNaN}, "+NaN"},
      {"[% f]", {kNaN}, "[ NaN]"},
      {"[%08.2f]", {kInf}, "[    +Inf]"},
      {"[%-8f]", {-kInf}, "[-Inf    ]"},
      {"[%+8.2f]", {kInf}, "[    +Inf]"},
      {"[%08e]", {kNaN}, "[     NaN]"},
      {"%.1f", {1.05f}, "1.0"},
      {"%.10f", {0.1f}, "0.1000000015"},
      {"%e", {0.1f}, "1.000000e-01"},
  });
}

// %s, %x and %X treat the list as one text, so a width pads the whole and %.1X keeps one byte, two
// digits. Numeric verbs go to each element inside brackets: %4d pads 1 and 171 separately. An
// ill-suited verb such as %f is therefore reported once for each element.
TEST(SprintfTest, ByteLists) {
  CheckAll({
      {"%X", {ByteArg({0x01, 0xAB, 0x00})}, "01AB00"},
      {"%x", {ByteArg({0x01, 0xAB})}, "01ab"},
      {"% X", {ByteArg({0x04, 0x01, 0x00, 0x30})}, "04 01 00 30"},
      {"%#x", {ByteArg({0x01, 0xAB})}, "0x01ab"},
      {"% #x", {ByteArg({0x01, 0xAB})}, "0x01 0xab"},
      {"%.1X", {ByteArg({0x01, 0xAB})}, "01"},
      {"[%6X]", {ByteArg({0x01, 0xAB})}, "[  01AB]"},
      {"[%-6X]", {ByteArg({0x01, 0xAB})}, "[01AB  ]"},
      {"[%X]", {ByteArg({})}, "[]"},
      {"%s",
       {ByteArg({0xD0, 0x9A, 0xD0, 0xB0, 0xD1, 0x81, 0xD1, 0x81, 0xD0, 0xB8, 0xD1, 0x80})},
       "Кассир"},
      {"[%-7.2s]",
       {ByteArg({0xD0, 0x9A, 0xD0, 0xB0, 0xD1, 0x81, 0xD1, 0x81, 0xD0, 0xB8, 0xD1, 0x80})},
       "[Ка     ]"},
      {"%v", {ByteArg({0x01, 0xAB})}, "[1 171]"},
      {"%d", {ByteArg({0x01, 0xAB})}, "[1 171]"},
      {"%+v", {ByteArg({0x01, 0xAB})}, "[1 171]"},
      {"[%4d]", {ByteArg({0x01, 0xAB})}, "[[   1  171]]"},
      {"%#v", {ByteArg({0x01, 0xAB})}, "[]byte{0x1, 0xab}"},
      {"%c", {ByteArg({0x41, 0x42})}, "[A B]"},
      {"%o", {ByteArg({0x08, 0x09})}, "[10 11]"},
      {"%f", {ByteArg({0x01, 0x02})}, "[%!f(uint8=1) %!f(uint8=2)]"},
  });
}

// Fields are printed recursively, so the plus flag reaches the cashiers nested in a shift. Pair
// goes through its own formatter instead and must give text of the same shape.
TEST(SprintfTest, Records) {
  const Shift shift{.Number = 7, .Cashiers = {kIvanova, kPetrov}};
  CheckAll({
      {"%v", {kIvanova}, "{Иванова 5 [1 2] 0.5 0.1 true <nil>}"},
      {"%+v",
       {kIvanova},
       "{Name:Иванова Number:5 Rights:[1 2] Share:0.5 Rate:0.1 Senior:true Shift:<nil>}"},
      {"%v", {kPetrov}, "{Петров 0 [] 0 0 false <nil>}"},
      {"%+v",
       {kPetrov},
       "{Name:Петров Number:0 Rights:[] Share:0 Rate:0 Senior:false Shift:<nil>}"},
      {"%v", {shift}, "{7 [{Иванова 5 [1 2] 0.5 0.1 true <nil>} {Петров 0 [] 0 0 false <nil>}]}"},
      {"%+v",
       {shift},
       "{Number:7 Cashiers:[{Name:Иванова Number:5 Rights:[1 2] Share:0.5 Rate:0.1 Senior:true "
       "Shift:<nil>} {Name:Петров Number:0 Rights:[] Share:0 Rate:0 Senior:false Shift:<nil>}]}"},
      {"%v %+v %T",
       {std::vector{kPetrov}, std::vector{kPetrov}, std::vector{kPetrov}},
       "[{Петров 0 [] 0 0 false <nil>}] [{Name:Петров Number:0 Rights:[] Share:0 Rate:0 "
       "Senior:false Shift:<nil>}] []main.Cashier"},
      {"%T %T", {kIvanova, shift}, "main.Cashier main.Shift"},
      {"%v|%+v|%T", {Pair{1, "a"}, Pair{1, "a"}, Pair{1, "a"}}, "{1 a}|{N:1 S:a}|main.Pair"},
      {"[%v]", {1, Pair{1, "a"}}, "[1]%!(EXTRA main.Pair={1 a})"},
  });
}

// An error behaves as its message text: %.6s cuts after six characters, the space included, and
// %16v pads the 14 characters with two spaces.
TEST(SprintfTest, Errors) {
  const Error e("нет связи с ФН");
  CheckAll({
      {"%v|%s|%q", {e, e, e}, "нет связи с ФН|нет связи с ФН|\"нет связи с ФН\""},
      {"%x", {e}, "d0bdd0b5d18220d181d0b2d18fd0b7d0b820d18120d0a4d09d"},
      {"%.6s|[%16v]", {e, e}, "нет св|[  нет связи с ФН]"},
  });
}

// A mistake never stops formatting; it is written into the result. An unfit verb shows type and
// value with the flags still applied, so %5z of 5 pads the 5. Arguments left over are listed as
// EXTRA, but not once a format uses an explicit index. After %[2]d the next plain verb takes
// argument 3. A star consumes an argument even when that is unusable, so %*d with "x" and 42 still
// prints 42; a negative star width means left alignment, while a negative precision is an error.
TEST(SprintfTest, MistakesAreSpelledOutInTheText) {
  CheckAll({
      {"%d", {"abc"}, "%!d(string=abc)"},
      {"%s", {5}, "%!s(int=5)"},
      {"%x", {true}, "%!x(bool=true)"},
      {"%d", {true}, "%!d(bool=true)"},
      {"%s", {2.5}, "%!s(float64=2.5)"},
      {"%d", {1.5f}, "%!d(float32=1.5)"},
      {"%z", {std::uint8_t{5}}, "%!z(uint8=5)"},
      {"%5z", {5}, "%!z(int=    5)"},
      {"%+z", {5}, "%!z(int=+5)"},
      {"%Ж", {1}, "%!Ж(int=1)"},
      {"%c", {"ab"}, "%!c(string=ab)"},
      {"%t", {std::int64_t{1}}, "%!t(int64=1)"},
      {"%v %t %t", {true, false, "x"}, "true false %!t(string=x)"},
      {"%s", {std::int64_t{5}}, "%!s(int64=5)"},
      {"%d", {}, "%!d(MISSING)"},
      {"%s and %d", {"x"}, "x and %!d(MISSING)"},
      {"%v", {}, "%!v(MISSING)"},
      {"%v %v", {1}, "1 %!v(MISSING)"},
      {"%d", {1, 2, "x"}, "1%!(EXTRA int=2, string=x)"},
      {"%v", {1, "x", 2u}, "1%!(EXTRA string=x, uint32=2)"},
      {"%d",
       {1, ByteArg({0x01, 0x02}), 1.5, true},
       "1%!(EXTRA []uint8=[1 2], float64=1.5, bool=true)"},
      {"no verbs", {std::uint8_t{7}}, "no verbs%!(EXTRA uint8=7)"},
      {"%%", {}, "%"},
      {"[%5%]", {}, "[%]"},
      {"%d%%", {50}, "50%"},
      {"100%% %v", {1}, "100% 1"},
      {"abc%", {}, "abc%!(NOVERB)"},
      {"%-", {1}, "%!(NOVERB)%!(EXTRA int=1)"},
      {"%!", {}, "%!!(MISSING)"},
      {"%.", {1}, "%!.(int=1)"},
      {"%[2]d %[1]d", {1, 2}, "2 1"},
      {"%[2]d %d", {1, 2, 3}, "2 3"},
      {"%[3]d", {1, 2}, "%!d(BADINDEX)"},
      {"%[0]d", {1}, "%!d(BADINDEX)"},
      {"%[x]d", {1}, "%!d(BADINDEX)"},
      {"%[1]d %[1]x", {255}, "255 ff"},
      {"%[1]*d", {3, 4}, "  4"},
      {"%[2]*[1]d", {12, 5}, "   12"},
      {"%[3]2d", {1, 2, 3}, "%!d(BADINDEX)"},
      {"%[1].2d", {1}, "%!d(BADINDEX)"},
      {"[%*d]", {5, 42}, "[   42]"},
      {"[%-*d]", {5, 42}, "[42   ]"},
      {"[%*d]", {-5, 42}, "[42   ]"},
      {"%.*f", {2, 3.14159}, "3.14"},
      {"[%*.*s]", {std::uint8_t{6}, std::int64_t{2}, "Кассир"}, "[    Ка]"},
      {"%*d", {"x", 42}, "%!(BADWIDTH)42"},
      {"%.*d", {"x", 42}, "%!(BADPREC)42"},
      {"%.*d", {-1, 42}, "%!(BADPREC)42"},
      {"%*d", {10000000, 42}, "%!(BADWIDTH)42"},
      {"%*d", {5}, "%!d(MISSING)"},
      {"%99999999999d", {5}, "%!(NOVERB)%!(EXTRA int=5)"},
      {"[%8T]", {"s"}, "[  string]"},
      {"[%-8.3T]", {1.0}, "[flo     ]"},
  });
}

// Names follow the C++ type, not the spelling in the source: where std::int32_t is int, it prints
// as int, so int32 is expected only from a 32-bit long.
TEST(SprintfTest, TypeNames) {
  CheckAll({
      {"%T %T %T %T %T %T %T %T",
       {std::int8_t{1}, std::int16_t{2}, 3, std::int64_t{4}, std::uint8_t{5}, std::uint16_t{6}, 7u,
        std::uint64_t{8u}},
       "int8 int16 int int64 uint8 uint16 uint32 uint64"},
      {"%T %T %T %T %T",
       {3.0, 4.0f, "s", true, ByteArg({0x01})},
       "float64 float32 string bool []uint8"},
      {"%T %T", {std::int32_t{1}, 1LL}, "int int64"},
  });
  // `long` is named by its size: 32 bits on the board, 64 on a 64-bit host.
  EXPECT_EQ(Sprintf("%T", {1L}), sizeof(long) == 8 ? "int64" : "int32");
  // The expectation is chosen by size, so the test holds on both kinds of target.
  EXPECT_EQ(Sprintf("%T", {1UL}), sizeof(long) == 8 ? "uint64" : "uint32");

  // Container names are built from the element's name: a vector adds [], an array its length in
  // brackets, an optional a star. A record contributes the name from its RecordFields.
  EXPECT_EQ(TypeName<std::vector<std::string>>(), "[]string");
  EXPECT_EQ((TypeName<std::array<std::uint8_t, 2>>()), "[2]uint8");
  EXPECT_EQ(TypeName<std::optional<int>>(), "*int");
  EXPECT_EQ(TypeName<std::vector<Shift>>(), "[]main.Shift");
}

// Where this formatter deliberately prints something other than Go, and why.
TEST(SprintfTest, WhereGoPrintsOtherwise) {
  // Type and value are looked up separately, so Plain still prints its 3 inside a mistake text
  // that has a question mark for the type. The width case adds three spaces, as {1 a} is five
  // characters long.
  CheckAll({
      // The binary and hexadecimal forms of floating-point numbers are not offered (Go:
      // "0x1p+00", "4503599627370496p-52").
      {"%x", {1.0}, "%!x(float64=1)"},
      {"%b", {1.0}, "%!b(float64=1)"},
      // An error is of type "error" (Go names the concrete type, "*errors.errorString"), and
      // a verb that does not fit its text is a mistake (Go: "&{%!d(string=boom)}").
      {"%T", {Error("boom")}, "error"},
      {"%d", {Error("boom")}, "%!d(error=boom)"},
      {"%v", {1, Error("boom")}, "1%!(EXTRA error=boom)"},
      // A record prints through its texts: a verb that does not fit them is a mistake (Go
      // applies it to each field, "{1 %!d(string=a)}") and a width pads the whole text (Go
      // pads each field).
      {"%d", {Pair{1, "a"}}, "%!d(main.Pair={1 a})"},
      {"[%8v]", {Pair{1, "a"}}, "[   {1 a}]"},
      // A value that fmt prints and that has no Go name.
      {"%d|%v|%T", {Plain{3}, Plain{3}, Plain{3}}, "%!d(?=3)|3|?"},
  });
}

// fmt 9 counts text for widths and precisions in its own way, so the formatter pads and cuts
// texts itself. What fmt does, for the record: a wide character (CJK, emoji) takes two columns
// of width, and precision skips stray continuation bytes. Go counts one character each.
TEST(SprintfTest, FmtCountsTextDifferently) {
  // The two wide characters fill four of the five columns, so fmt adds one space; Sprintf counts
  // two characters and adds three.
  EXPECT_EQ(fmt::format("[{:>5}]", "😀中"), "[ 😀中]");
  EXPECT_EQ(Sprintf("[%5s]", {"😀中"}), "[   😀中]");
  // The literal is split because a is a hexadecimal digit and would otherwise be read as part of
  // the \x80 escape. fmt does not count the two stray bytes, so the a still fits within precision
  // 2.
  EXPECT_EQ(fmt::format("[{:.2}]",
                        "\x80\x80"
                        "a"),
            "[\x80\x80"
            "a]");
  // Here each stray byte uses up one of the two characters, and the a is cut off.
  EXPECT_EQ(Sprintf("[%.2s]", {"\x80\x80"
                               "a"}),
            "[\x80\x80]");
  // For Russian text the two agree.
  EXPECT_EQ(fmt::format("[{:>12.10}]", "ООО Ромашка и партнёры"), "[  ООО Ромашк]");
}

}  // namespace
}  // namespace platform
