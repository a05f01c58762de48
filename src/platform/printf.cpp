#include "platform/printf.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "platform/quote.h"
#include "platform/utf8.h"

// The formatter follows Go's fmt (print.go's doPrintf and printArg, format.go's padding and
// number forms) step by step, so that every combination of flags gives Go's text. The digits
// of floating-point numbers come from std::to_chars, which gives the digits of Go's strconv.
// Widths, precisions and padding are worked out here rather than by fmt's format specs: fmt 9
// gives a wide character (CJK, emoji) two columns of width and skips stray continuation bytes
// in a precision, where Go counts one character each, and Go's zero padding, signs and
// prefixes follow rules of their own ("%#08x" of 0xbeef is "0x0000beef", "%06.3d" pads with
// spaces, "%08f" of +Inf with spaces).

namespace platform {
namespace printf_detail {
namespace {

// strconv.AppendFloat for the verbs e E f g G: "NaN", "+Inf", "-Inf" or the digits with a
// leading "-" for negative values. prec < 0 (g and G only) asks for the shortest digits that
// read back as the value.
void appendFloat(std::string& out, double v, bool float32, char verb, int prec) {
  if (std::isnan(v)) {
    out += "NaN";
    return;
  }
  if (std::isinf(v)) {
    out += v < 0 ? "-Inf" : "+Inf";
    return;
  }
  const std::size_t start = out.size();
  if (prec < 0) {
    // Go switches to the exponent form below 1e-4 and from 1e+06 on, whatever the digits.
    char buf[64];
    auto sci = float32 ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(v),
                                       std::chars_format::scientific)
                       : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const char* e = std::find(buf, sci.ptr, 'e') + 1;
    int exp = 0;
    std::from_chars(*e == '+' ? e + 1 : e, sci.ptr, exp);
    if (exp < -4 || exp >= 6) {
      out.append(buf, sci.ptr);
    } else {
      auto fixed = float32 ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(v),
                                           std::chars_format::fixed)
                           : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
      out.append(buf, fixed.ptr);
    }
  } else {
    // std::to_chars rounds the exact binary value like Go (and C's printf) does; a float32
    // widened to double keeps that value.
    auto form = verb == 'f'                  ? std::chars_format::fixed
                : verb == 'e' || verb == 'E' ? std::chars_format::scientific
                                             : std::chars_format::general;
    int digits = form == std::chars_format::general ? std::max(prec, 1) : prec;
    char buf[400];
    if (auto r = std::to_chars(buf, buf + sizeof buf, v, form, digits); r.ec == std::errc{}) {
      out.append(buf, r.ptr);
    } else {
      // A long precision. Room: a sign, the 309 integer digits of the largest double, a point,
      // the digits and an exponent.
      out.resize_and_overwrite(start + static_cast<std::size_t>(digits) + 320,
                               [&](char* p, std::size_t size) {
                                 return std::to_chars(p + start, p + size, v, form, digits).ptr - p;
                               });
    }
  }
  if (verb == 'E' || verb == 'G') std::replace(out.begin() + start, out.end(), 'e', 'E');
}

// ---------------------------------------------------------------------------------------------
// The formatter: Go's fmt.pp and fmt.fmt.

// Width and precision numbers above this are taken as no number at all.
constexpr int kTooLarge = 1'000'000;

struct Flags {
  bool widPresent = false;
  bool precPresent = false;
  bool minus = false;
  bool plus = false;
  bool sharp = false;
  bool space = false;
  bool zero = false;
  // %+v and %#v: set instead of plus and sharp, which are then cleared.
  bool plusV = false;
  bool sharpV = false;
};

class Printer {
 public:
  explicit Printer(std::span<const PrintfArg> args) : args_(args) {}
  std::string Run(std::string_view format);

 private:
  // --- padding and the basic forms (format.go)
  void writePadding(int n);
  void pad(std::string_view s);
  void fmtInteger(std::uint64_t u, int base, bool isSigned, char32_t verb, bool upper);
  void fmtUnicode(std::uint64_t u);
  std::string_view truncate(std::string_view s) const;
  void fmtS(std::string_view s) { pad(truncate(s)); }
  void fmtSbx(std::string_view s, bool upper);
  void fmtQ(std::string_view s);
  void fmtFloat(double v, bool float32, char verb, int prec);

  // --- verbs by kind of argument (print.go)
  void printArg(const PrintfArg& arg, char32_t verb);
  void badVerb(const PrintfArg& arg, char32_t verb);
  void printInteger(const PrintfArg& arg, std::uint64_t v, bool isSigned, char32_t verb);
  void printFloat(const PrintfArg& arg, char32_t verb);
  void printText(const PrintfArg& arg, std::string_view s, char32_t verb);
  void printBytes(const PrintfArg& arg, char32_t verb);

  // --- the format
  struct Num {
    int num = 0;
    bool isNum = false;
  };
  static Num parseNum(std::string_view s, std::size_t& i);
  Num intFromArg(std::size_t& argNum) const;
  bool argNumber(std::size_t& argNum, std::string_view format, std::size_t& i);

  std::span<const PrintfArg> args_;
  std::string buf_;
  Flags f_;
  int wid_ = 0;
  int prec_ = 0;
  bool reordered_ = false;
  bool goodArgNum_ = true;
};

void Printer::writePadding(int n) {
  if (n > 0) buf_.append(static_cast<std::size_t>(n), f_.zero ? '0' : ' ');
}

void Printer::pad(std::string_view s) {
  if (!f_.widPresent || wid_ == 0) {
    buf_ += s;
    return;
  }
  std::size_t chars = utf8::Count(s);
  int width = chars < static_cast<std::size_t>(wid_) ? wid_ - static_cast<int>(chars) : 0;
  if (!f_.minus) writePadding(width);
  buf_ += s;
  if (f_.minus) writePadding(width);
}

void Printer::fmtInteger(std::uint64_t u, int base, bool isSigned, char32_t verb, bool upper) {
  bool negative = isSigned && static_cast<std::int64_t>(u) < 0;
  if (negative) u = 0 - u;

  // Two ways to ask for leading zeros: %.3d and %03d. With both, the zero flag is ignored and
  // the padding is spaces.
  int prec = 0;
  if (f_.precPresent) {
    prec = prec_;
    if (prec == 0 && u == 0) {  // no digits at all, only the padding
      bool oldZero = std::exchange(f_.zero, false);
      writePadding(wid_);
      f_.zero = oldZero;
      return;
    }
  } else if (f_.zero && f_.widPresent) {
    prec = wid_;
    if (negative || f_.plus || f_.space) --prec;  // room for the sign
  }

  char digits[64];
  char* end = std::to_chars(digits, digits + sizeof digits, u, base).ptr;
  if (upper)
    std::transform(digits, end, digits,
                   [](char c) { return c >= 'a' ? static_cast<char>(c - 32) : c; });
  const int count = static_cast<int>(end - digits);
  const int zeros = std::max(prec - count, 0);

  // Sign, "0o" of %O, the prefix of #, leading zeros, digits.
  std::string num;
  if (negative) {
    num += '-';
  } else if (f_.plus) {
    num += '+';
  } else if (f_.space) {
    num += ' ';
  }
  if (verb == 'O') num += "0o";
  if (f_.sharp) {
    if (base == 2) num += "0b";
    if (base == 16) num += upper ? "0X" : "0x";
    if (base == 8 && zeros == 0 && digits[0] != '0') num += '0';
  }
  num.append(static_cast<std::size_t>(zeros), '0');
  num.append(digits, end);
  // Zero padding was done above as precision, or is ignored because a precision was given.
  bool oldZero = std::exchange(f_.zero, false);
  pad(num);
  f_.zero = oldZero;
}

// U+0078, or with # U+0078 'x'.
void Printer::fmtUnicode(std::uint64_t u) {
  char hex[16];
  char* end = std::to_chars(hex, hex + sizeof hex, u, 16).ptr;
  std::transform(hex, end, hex, [](char c) { return c >= 'a' ? static_cast<char>(c - 32) : c; });
  int prec = f_.precPresent && prec_ > 4 ? prec_ : 4;
  std::string out = "U+";
  out.append(static_cast<std::size_t>(std::max(prec - static_cast<int>(end - hex), 0)), '0');
  out.append(hex, end);
  if (f_.sharp && u <= utf8::kMaxRune && IsPrint(static_cast<char32_t>(u))) {
    out += " '";
    utf8::Append(out, static_cast<char32_t>(u));
    out += '\'';
  }
  bool oldZero = std::exchange(f_.zero, false);
  pad(out);
  f_.zero = oldZero;
}

// The first `precision` characters of s.
std::string_view Printer::truncate(std::string_view s) const {
  if (f_.precPresent) {
    int n = prec_;
    for (std::size_t i = 0; i < s.size(); i += utf8::Decode(s, i).width) {
      if (--n < 0) return s.substr(0, i);
    }
  }
  return s;
}

// Hexadecimal of the bytes of s: with space, byte by byte separated by blanks; with #, a
// leading 0x (for each byte when space is also given). Precision limits the bytes taken.
void Printer::fmtSbx(std::string_view s, bool upper) {
  std::string_view digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string_view prefix = upper ? "0X" : "0x";
  std::size_t length = s.size();
  if (f_.precPresent) length = std::min(length, static_cast<std::size_t>(prec_));
  if (length == 0) {
    if (f_.widPresent) writePadding(wid_);
    return;
  }
  std::size_t width = 2 * length;
  if (f_.space) {
    if (f_.sharp) width *= 2;
    width += length - 1;
  } else if (f_.sharp) {
    width += 2;
  }
  int padding =
      f_.widPresent && width < static_cast<std::size_t>(wid_) ? wid_ - static_cast<int>(width) : 0;
  if (!f_.minus) writePadding(padding);
  if (f_.sharp) buf_ += prefix;
  for (std::size_t i = 0; i < length; ++i) {
    if (f_.space && i > 0) {
      buf_ += ' ';
      if (f_.sharp) buf_ += prefix;
    }
    auto c = static_cast<unsigned char>(s[i]);
    buf_ += digits[c >> 4];
    buf_ += digits[c & 0xF];
  }
  if (f_.minus) writePadding(padding);
}

void Printer::fmtQ(std::string_view s) {
  s = truncate(s);
  if (f_.sharp && CanBackquote(s)) {
    pad("`" + std::string(s) + "`");
  } else {
    pad(f_.plus ? QuoteToASCII(s) : Quote(s));
  }
}

void Printer::fmtFloat(double v, bool float32, char verb, int prec) {
  if (f_.precPresent) prec = prec_;
  // num[0] holds the sign, always.
  std::string num = "+";
  appendFloat(num, v, float32, verb, prec);
  if (num[1] == '-' || num[1] == '+') num.erase(0, 1);
  if (f_.space && num[0] == '+' && !f_.plus) num[0] = ' ';
  // Infinities and NaN are not numbers to pad with zeros.
  if (num[1] == 'I' || num[1] == 'N') {
    bool oldZero = std::exchange(f_.zero, false);
    if (num[1] == 'N' && !f_.space && !f_.plus) num.erase(0, 1);
    pad(num);
    f_.zero = oldZero;
    return;
  }
  // # keeps a decimal point, and for %g the trailing zeros up to the precision (6 when none
  // was given), counted as significant digits from the first non-zero one.
  if (f_.sharp) {
    int digits = verb == 'g' || verb == 'G' ? (prec < 0 ? 6 : prec) : 0;
    std::string tail;  // the exponent
    bool hasDecimalPoint = false;
    bool sawNonzeroDigit = false;
    for (std::size_t i = 1; i < num.size(); ++i) {
      char c = num[i];
      if (c == '.') {
        hasDecimalPoint = true;
      } else if (c == 'e' || c == 'E') {
        tail = num.substr(i);
        num.erase(i);
        break;
      } else {
        if (c != '0') sawNonzeroDigit = true;
        if (sawNonzeroDigit) --digits;
      }
    }
    if (!hasDecimalPoint) {
      if (num.size() == 2 && num[1] == '0') --digits;  // a lone 0 counts once
      num += '.';
    }
    if (digits > 0) num.append(static_cast<std::size_t>(digits), '0');
    num += tail;
  }
  if (f_.plus || num[0] != '+') {
    // Zero padding goes between the sign and the digits.
    if (f_.zero && f_.widPresent && wid_ > static_cast<int>(num.size())) {
      buf_ += num[0];
      writePadding(wid_ - static_cast<int>(num.size()));
      buf_.append(num, 1);
      return;
    }
    pad(num);
    return;
  }
  pad(std::string_view(num).substr(1));
}

void Printer::badVerb(const PrintfArg& arg, char32_t verb) {
  buf_ += "%!";
  utf8::Append(buf_, verb);
  buf_ += '(';
  buf_ += arg.TypeName();
  buf_ += '=';
  printArg(arg, 'v');
  buf_ += ')';
}

void Printer::printInteger(const PrintfArg& arg, std::uint64_t v, bool isSigned, char32_t verb) {
  switch (verb) {
    case 'v':
      if (f_.sharpV && !isSigned) {  // Go syntax: 0x2a
        bool sharp = std::exchange(f_.sharp, true);
        fmtInteger(v, 16, false, verb, false);
        f_.sharp = sharp;
      } else {
        fmtInteger(v, 10, isSigned, verb, false);
      }
      break;
    case 'd':
      fmtInteger(v, 10, isSigned, verb, false);
      break;
    case 'b':
      fmtInteger(v, 2, isSigned, verb, false);
      break;
    case 'o':
    case 'O':
      fmtInteger(v, 8, isSigned, verb, false);
      break;
    case 'x':
    case 'X':
      fmtInteger(v, 16, isSigned, verb, verb == 'X');
      break;
    case 'c':
    case 'q': {
      // A value that is no character (a negative one included) stands for U+FFFD.
      char32_t c = v > utf8::kMaxRune ? utf8::kRuneError : static_cast<char32_t>(v);
      if (verb == 'q') {
        pad(QuoteRune(c, f_.plus));
      } else {
        std::string out;
        utf8::Append(out, c);
        pad(out);
      }
      break;
    }
    case 'U':
      fmtUnicode(v);
      break;
    default:
      badVerb(arg, verb);
      break;
  }
}

void Printer::printFloat(const PrintfArg& arg, char32_t verb) {
  double v = arg.Float();
  bool f32 = arg.IsFloat32();
  switch (verb) {
    case 'v':
      fmtFloat(v, f32, 'g', -1);
      break;
    case 'g':
    case 'G':
      fmtFloat(v, f32, static_cast<char>(verb), -1);
      break;
    case 'e':
    case 'E':
    case 'f':
      fmtFloat(v, f32, static_cast<char>(verb), 6);
      break;
    case 'F':
      fmtFloat(v, f32, 'f', 6);
      break;
    default:
      badVerb(arg, verb);
      break;
  }
}

void Printer::printText(const PrintfArg& arg, std::string_view s, char32_t verb) {
  switch (verb) {
    case 'v':
      // %#v of a text is its Go literal; a record's text stays as it is.
      if (f_.sharpV && arg.GetKind() == PrintfArg::Kind::String) {
        fmtQ(s);
      } else {
        fmtS(s);
      }
      break;
    case 's':
      fmtS(s);
      break;
    case 'x':
    case 'X':
      fmtSbx(s, verb == 'X');
      break;
    case 'q':
      fmtQ(s);
      break;
    default:
      badVerb(arg, verb);
      break;
  }
}

void Printer::printBytes(const PrintfArg& arg, char32_t verb) {
  const auto& bytes = arg.Bytes();
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  switch (verb) {
    case 'v':
    case 'd':
      buf_ += f_.sharpV ? "[]byte{" : "[";
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) buf_ += f_.sharpV ? ", " : " ";
        if (f_.sharpV) {
          bool sharp = std::exchange(f_.sharp, true);
          fmtInteger(bytes[i], 16, false, 'v', false);
          f_.sharp = sharp;
        } else {
          fmtInteger(bytes[i], 10, false, verb, false);
        }
      }
      buf_ += f_.sharpV ? '}' : ']';
      return;
    case 's':
    case 'x':
    case 'X':
    case 'q':
      printText(arg, text, verb);
      return;
    default:
      // Any other verb applies to each byte as a uint8.
      buf_ += '[';
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) buf_ += ' ';
        printArg(PrintfArg(bytes[i]), verb);
      }
      buf_ += ']';
      return;
  }
}

void Printer::printArg(const PrintfArg& arg, char32_t verb) {
  if (verb == 'T') {
    fmtS(arg.TypeName());
    return;
  }
  switch (arg.GetKind()) {
    case PrintfArg::Kind::Bool:
      if (verb == 't' || verb == 'v') {
        pad(arg.Bool() ? "true" : "false");
      } else {
        badVerb(arg, verb);
      }
      break;
    case PrintfArg::Kind::Int:
      printInteger(arg, static_cast<std::uint64_t>(arg.Int()), true, verb);
      break;
    case PrintfArg::Kind::Uint:
      printInteger(arg, arg.Uint(), false, verb);
      break;
    case PrintfArg::Kind::Float:
      printFloat(arg, verb);
      break;
    case PrintfArg::Kind::String:
      printText(arg, arg.String(), verb);
      break;
    case PrintfArg::Kind::Bytes:
      printBytes(arg, verb);
      break;
    case PrintfArg::Kind::Value:
      printText(arg, arg.ValueText(f_.plusV), verb);
      break;
  }
}

// A decimal number at s[i..]; none when absent. An absurdly long number ends the format.
Printer::Num Printer::parseNum(std::string_view s, std::size_t& i) {
  Num n;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    if (n.num > kTooLarge) {
      i = s.size();
      return {};
    }
    n.num = n.num * 10 + (s[i] - '0');
    n.isNum = true;
  }
  return n;
}

// The argument for a * width or precision, if it is an integer of sensible size.
Printer::Num Printer::intFromArg(std::size_t& argNum) const {
  Num out;
  if (argNum >= args_.size()) return out;
  const PrintfArg& a = args_[argNum++];
  if (a.GetKind() == PrintfArg::Kind::Int) {
    out.num = static_cast<int>(std::clamp<std::int64_t>(a.Int(), -kTooLarge - 1, kTooLarge + 1));
    out.isNum = true;
  } else if (a.GetKind() == PrintfArg::Kind::Uint) {
    out.num = static_cast<int>(std::min<std::uint64_t>(a.Uint(), kTooLarge + 1));
    out.isNum = true;
  }
  if (out.num > kTooLarge || out.num < -kTooLarge) out = {};
  return out;
}

// An argument index such as [2] at format[i]: moves argNum to it (zero-based) and reports
// whether one was there.
bool Printer::argNumber(std::size_t& argNum, std::string_view format, std::size_t& i) {
  if (i >= format.size() || format[i] != '[') return false;
  reordered_ = true;
  std::string_view rest = format.substr(i);
  int index = 0;
  std::size_t consumed = 1;
  bool ok = false;
  if (rest.size() >= 3) {
    if (auto close = rest.find(']', 1); close != std::string_view::npos) {
      std::size_t j = 1;
      Num n = parseNum(rest.substr(0, close), j);
      consumed = close + 1;
      if (n.isNum && j == close) {
        index = n.num - 1;
        ok = true;
      }
    }
  }
  i += consumed;
  if (ok && index >= 0 && static_cast<std::size_t>(index) < args_.size()) {
    argNum = static_cast<std::size_t>(index);
    return true;
  }
  goodArgNum_ = false;
  return ok;
}

std::string Printer::Run(std::string_view format) {
  buf_.reserve(format.size() + 16);
  const std::size_t end = format.size();
  std::size_t argNum = 0;
  bool afterIndex = false;  // the last item was an index such as [3]
  for (std::size_t i = 0; i < end;) {
    goodArgNum_ = true;
    std::size_t lasti = i;
    while (i < end && format[i] != '%') ++i;
    if (i > lasti) buf_ += format.substr(lasti, i - lasti);
    if (i >= end) break;
    ++i;  // the %

    f_ = Flags{};
    bool simple = false;
    for (; i < end; ++i) {
      char c = format[i];
      if (c == '#') {
        f_.sharp = true;
      } else if (c == '0') {
        f_.zero = !f_.minus;  // zeros only on the left
      } else if (c == '+') {
        f_.plus = true;
      } else if (c == '-') {
        f_.minus = true;
        f_.zero = false;
      } else if (c == ' ') {
        f_.space = true;
      } else {
        // Fast path: flags and a lower-case letter verb.
        if (c >= 'a' && c <= 'z' && argNum < args_.size()) {
          if (c == 'v') {
            f_.sharpV = std::exchange(f_.sharp, false);
            f_.plusV = std::exchange(f_.plus, false);
          }
          printArg(args_[argNum++], static_cast<char32_t>(c));
          ++i;
          simple = true;
        }
        break;
      }
    }
    if (simple) continue;

    afterIndex = argNumber(argNum, format, i);

    // Width.
    if (i < end && format[i] == '*') {
      ++i;
      Num w = intFromArg(argNum);
      wid_ = w.num;
      f_.widPresent = w.isNum;
      if (!f_.widPresent) buf_ += "%!(BADWIDTH)";
      if (wid_ < 0) {  // a negative width means left-justify
        wid_ = -wid_;
        f_.minus = true;
        f_.zero = false;
      }
      afterIndex = false;
    } else {
      Num n = parseNum(format, i);
      wid_ = n.num;
      f_.widPresent = n.isNum;
      if (afterIndex && f_.widPresent) goodArgNum_ = false;  // "%[3]2d"
    }

    // Precision.
    if (i + 1 < end && format[i] == '.') {
      ++i;
      if (afterIndex) goodArgNum_ = false;  // "%[3].2d"
      afterIndex = argNumber(argNum, format, i);
      if (i < end && format[i] == '*') {
        ++i;
        Num p = intFromArg(argNum);
        prec_ = p.num;
        f_.precPresent = p.isNum;
        if (prec_ < 0) {
          prec_ = 0;
          f_.precPresent = false;
        }
        if (!f_.precPresent) buf_ += "%!(BADPREC)";  // not an integer, or negative
        afterIndex = false;
      } else {
        Num n = parseNum(format, i);
        prec_ = n.num;
        f_.precPresent = true;  // "%.d" means precision 0
      }
    }

    if (!afterIndex) afterIndex = argNumber(argNum, format, i);

    if (i >= end) {
      buf_ += "%!(NOVERB)";
      break;
    }

    auto verb = utf8::DecodeRune(format, i);
    i += verb.width;

    if (verb.c == '%') {  // takes no argument; width and flags are ignored
      buf_ += '%';
    } else if (!goodArgNum_) {
      buf_ += "%!";
      utf8::Append(buf_, verb.c);
      buf_ += "(BADINDEX)";
    } else if (argNum >= args_.size()) {
      buf_ += "%!";
      utf8::Append(buf_, verb.c);
      buf_ += "(MISSING)";
    } else {
      if (verb.c == 'v') {
        f_.sharpV = std::exchange(f_.sharp, false);
        f_.plusV = std::exchange(f_.plus, false);
      }
      printArg(args_[argNum++], verb.c);
    }
  }

  // Unused arguments, unless indexes made the order irregular.
  if (!reordered_ && argNum < args_.size()) {
    f_ = Flags{};
    buf_ += "%!(EXTRA ";
    for (std::size_t k = argNum; k < args_.size(); ++k) {
      if (k > argNum) buf_ += ", ";
      buf_ += args_[k].TypeName();
      buf_ += '=';
      printArg(args_[k], 'v');
    }
    buf_ += ')';
  }
  return std::move(buf_);
}

}  // namespace

}  // namespace printf_detail

void AppendFloatV(std::string& out, double v, bool float32) {
  printf_detail::appendFloat(out, v, float32, 'g', -1);
}

std::string Sprintf(std::string_view format, std::span<const PrintfArg> args) {
  return printf_detail::Printer(args).Run(format);
}

std::string Sprintf(std::string_view format, std::initializer_list<PrintfArg> args) {
  return Sprintf(format, std::span<const PrintfArg>(args.begin(), args.size()));
}

Error SprintfError(std::string_view format, std::initializer_list<PrintfArg> args) {
  return Error(Sprintf(format, args));
}

}  // namespace platform
