#include "platform/decimal.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "platform/log.h"
#include "platform/quote.h"

namespace platform {
namespace {

// Exponents move by sums of int32 values; the result must stay an int32. Leaving that range
// takes numbers of a size no caller builds, so it is a programming error.
std::int32_t checkedExponent(std::int64_t e) {
  if (e < std::numeric_limits<std::int32_t>::min() ||
      e > std::numeric_limits<std::int32_t>::max()) {
    log::Panic(fmt::format("decimal exponent {} out of range", e));
  }
  return static_cast<std::int32_t>(e);
}

// Decimal digits of |m|, at least; GMP may count one more than there are.
std::size_t digitsUpperBound(const mpz_class& m) { return mpz_sizeinbase(m.get_mpz_t(), 10); }

// m / 10^shift cut toward zero, with the remainder, for shift > 0.
std::pair<mpz_class, mpz_class> divPow10(const mpz_class& m, std::int64_t shift) {
  if (static_cast<std::uint64_t>(shift) > digitsUpperBound(m)) return {mpz_class(0), m};
  mpz_class q, r;
  mpz_class p = Pow10(static_cast<std::uint32_t>(shift));
  mpz_tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), m.get_mpz_t(), p.get_mpz_t());
  return {q, r};
}

// Both mantissas brought to the smaller of the two exponents.
struct Aligned {
  mpz_class a, b;
  std::int32_t exponent;
};

Aligned align(const Decimal& a, const Decimal& b) {
  if (a.Exponent() == b.Exponent()) return {a.Mantissa(), b.Mantissa(), a.Exponent()};
  if (a.Exponent() < b.Exponent()) {
    auto d = static_cast<std::uint32_t>(static_cast<std::int64_t>(b.Exponent()) - a.Exponent());
    return {a.Mantissa(), b.Mantissa() * Pow10(d), a.Exponent()};
  }
  auto d = static_cast<std::uint32_t>(static_cast<std::int64_t>(a.Exponent()) - b.Exponent());
  return {a.Mantissa() * Pow10(d), b.Mantissa(), b.Exponent()};
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

mpz_class Pow10(std::uint32_t n) {
  mpz_class r;
  mpz_ui_pow_ui(r.get_mpz_t(), 10, n);
  return r;
}

mpz_class MpzFromUint64(std::uint64_t value) {
  mpz_class r;
  mpz_import(r.get_mpz_t(), 1, -1, sizeof value, 0, 0, &value);
  return r;
}

mpz_class MpzFromInt64(std::int64_t value) {
  if (value >= 0) return MpzFromUint64(static_cast<std::uint64_t>(value));
  // Negating in unsigned arithmetic also covers the smallest int64.
  mpz_class r = MpzFromUint64(~static_cast<std::uint64_t>(value) + 1);
  return -r;
}

bool MpzFitsUint64(const mpz_class& value) {
  return sgn(value) >= 0 && mpz_sizeinbase(value.get_mpz_t(), 2) <= 64;
}

bool MpzFitsInt64(const mpz_class& value) {
  std::size_t bits = mpz_sizeinbase(value.get_mpz_t(), 2);
  if (bits <= 63) return true;
  // -2^63 has 64 bits and a single set bit.
  return sgn(value) < 0 && bits == 64 && mpz_scan1(value.get_mpz_t(), 0) == 63;
}

std::uint64_t MpzLow64(const mpz_class& value) {
  mpz_class r;
  mpz_fdiv_r_2exp(r.get_mpz_t(), value.get_mpz_t(), 64);  // value mod 2^64, never negative
  std::uint64_t out = 0;
  mpz_export(&out, nullptr, -1, sizeof out, 0, 0, r.get_mpz_t());
  return out;
}

Decimal::Decimal(mpz_class mantissa, std::int32_t exponent)
    : mantissa_(std::move(mantissa)), exponent_(exponent) {}

Decimal Decimal::FromInt(std::int64_t value) { return Decimal(MpzFromInt64(value), 0); }

Decimal Decimal::FromUint(std::uint64_t value) { return Decimal(MpzFromUint64(value), 0); }

Decimal Decimal::New(std::int64_t mantissa, std::int32_t exponent) {
  return Decimal(MpzFromInt64(mantissa), exponent);
}

Result<Decimal> Decimal::Parse(std::string_view text) {
  auto bad = [&] { return Fail(fmt::format("can't convert {} to decimal", Quote(text))); };
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::string digits;
  std::size_t intDigits = 0, fracDigits = 0;
  for (; i < text.size() && isDigit(text[i]); ++i, ++intDigits) digits.push_back(text[i]);
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && isDigit(text[i]); ++i, ++fracDigits) digits.push_back(text[i]);
  }
  if (intDigits + fracDigits == 0) return bad();
  std::int64_t exp = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      expNegative = text[i] == '-';
      ++i;
    }
    std::size_t start = i;
    for (; i < text.size() && isDigit(text[i]); ++i) {
      // Past this bound the exponent is out of range anyway; stop growing it.
      if (exp <= 100'000'000) exp = exp * 10 + (text[i] - '0');
    }
    if (i == start) return bad();
    if (expNegative) exp = -exp;
  }
  if (i != text.size()) return bad();
  exp -= static_cast<std::int64_t>(fracDigits);
  if (exp < -kMaxParsedExponent || exp > kMaxParsedExponent) {
    return Fail(fmt::format("exponent out of range in {}", Quote(text)));
  }
  mpz_class m;
  if (m.set_str(digits, 10) != 0) return bad();
  if (negative) m = -m;
  return Decimal(std::move(m), static_cast<std::int32_t>(exp));
}

Result<Decimal> Decimal::FromDouble(double value) {
  if (!std::isfinite(value)) return Fail(fmt::format("can't convert {} to decimal", value));
  // fmt writes the shortest text that reads back as the same double.
  return Parse(fmt::format("{}", value));
}

int Decimal::Cmp(const Decimal& other) const {
  int sa = Sign(), sb = other.Sign();
  if (sa != sb) return sa < sb ? -1 : 1;
  if (sa == 0) return 0;
  Aligned al = align(*this, other);
  int c = cmp(al.a, al.b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

Decimal Decimal::operator-() const { return Decimal(-mantissa_, exponent_); }

Decimal operator+(const Decimal& a, const Decimal& b) {
  Aligned al = align(a, b);
  return Decimal(al.a + al.b, al.exponent);
}

Decimal operator-(const Decimal& a, const Decimal& b) {
  Aligned al = align(a, b);
  return Decimal(al.a - al.b, al.exponent);
}

Decimal operator*(const Decimal& a, const Decimal& b) {
  return Decimal(a.mantissa_ * b.mantissa_,
                 checkedExponent(static_cast<std::int64_t>(a.exponent_) + b.exponent_));
}

Decimal Decimal::Abs() const { return Decimal(abs(mantissa_), exponent_); }

Result<Decimal> Decimal::Div(const Decimal& divisor, std::int32_t places) const {
  if (divisor.IsZero()) return Fail("division by zero");
  // this / divisor = (ma / mb) × 10^(ea - eb). Scale the dividend so that the integer quotient
  // carries places + 1 places, then round the last one away.
  std::int64_t target = -static_cast<std::int64_t>(places) - 1;
  std::int64_t scale =
      static_cast<std::int64_t>(exponent_) - static_cast<std::int64_t>(divisor.exponent_) - target;
  mpz_class num = mantissa_, den = divisor.mantissa_;
  if (scale >= 0) {
    num *= Pow10(static_cast<std::uint32_t>(checkedExponent(scale)));
  } else {
    den *= Pow10(static_cast<std::uint32_t>(checkedExponent(-scale)));
  }
  mpz_class q;
  mpz_tdiv_q(q.get_mpz_t(), num.get_mpz_t(), den.get_mpz_t());
  // q is cut to places + 1 places; rounding from there is half away from zero.
  return Decimal(std::move(q), checkedExponent(target)).Round(places);
}

Decimal Decimal::Shift(std::int32_t n) const {
  return Decimal(mantissa_, checkedExponent(static_cast<std::int64_t>(exponent_) + n));
}

Decimal Decimal::Round(std::int32_t places) const {
  std::int64_t target = -static_cast<std::int64_t>(places);
  if (exponent_ >= target) return Rescale(checkedExponent(target));
  // Cut to places + 1 places, add 5 units of that place with the value's sign, cut to places.
  std::int64_t shift = target - exponent_;
  mpz_class q = divPow10(mantissa_, shift - 1).first;
  mpz_class last;
  mpz_tdiv_r_ui(last.get_mpz_t(), q.get_mpz_t(), 10);
  mpz_tdiv_q_ui(q.get_mpz_t(), q.get_mpz_t(), 10);
  if (abs(last) >= 5) q += sgn(mantissa_);
  return Decimal(std::move(q), checkedExponent(target));
}

Decimal Decimal::Truncate(std::int32_t places) const {
  std::int64_t target = -static_cast<std::int64_t>(places);
  if (exponent_ >= target) return *this;
  return Rescale(checkedExponent(target));
}

mpz_class Decimal::BigInt() const { return Rescale(0).mantissa_; }

Decimal Decimal::Rescale(std::int32_t exponent) const {
  if (exponent == exponent_) return *this;
  if (exponent < exponent_) {
    auto d = static_cast<std::uint32_t>(static_cast<std::int64_t>(exponent_) - exponent);
    return Decimal(mantissa_ * Pow10(d), exponent);
  }
  auto [q, r] = divPow10(mantissa_, static_cast<std::int64_t>(exponent) - exponent_);
  return Decimal(std::move(q), exponent);
}

Decimal Decimal::Normalized() const {
  if (exponent_ >= 0) return *this;
  if (IsZero()) return Decimal(mpz_class(0), 0);
  mpz_class m = mantissa_;
  std::int32_t e = exponent_;
  while (e < 0 && mpz_divisible_ui_p(m.get_mpz_t(), 10)) {
    mpz_divexact_ui(m.get_mpz_t(), m.get_mpz_t(), 10);
    ++e;
  }
  return Decimal(std::move(m), e);
}

std::string Decimal::String() const {
  if (IsZero() && exponent_ >= 0) return "0";
  std::string digits = mpz_class(abs(mantissa_)).get_str(10);
  std::string out = IsNegative() ? "-" : "";
  if (exponent_ >= 0) {
    out += digits;
    out.append(static_cast<std::size_t>(exponent_), '0');
    return out;
  }
  auto places = static_cast<std::size_t>(-static_cast<std::int64_t>(exponent_));
  if (digits.size() <= places) digits.insert(0, places + 1 - digits.size(), '0');
  out.append(digits, 0, digits.size() - places);
  out += '.';
  out.append(digits, digits.size() - places, std::string::npos);
  return out;
}

std::string Decimal::StringFixed(std::int32_t places) const { return Round(places).String(); }

double Decimal::Float64() const {
  // strtod rounds correctly; overflow gives ±HUGE_VAL (infinity) and underflow ±0 or a
  // subnormal, which is what the nearest double means at the ends of the range.
  std::string text = mantissa_.get_str(10) + "e" + std::to_string(exponent_);
  errno = 0;
  return std::strtod(text.c_str(), nullptr);
}

Result<std::int64_t> Decimal::Int64() const {
  mpz_class i = BigInt();
  if (!MpzFitsInt64(i)) return Fail(fmt::format("value {} out of int64 range", String()));
  return static_cast<std::int64_t>(MpzLow64(i));
}

Result<std::uint64_t> Decimal::Uint64() const {
  mpz_class i = BigInt();
  if (!MpzFitsUint64(i)) return Fail(fmt::format("value {} out of uint64 range", String()));
  return MpzLow64(i);
}

std::int64_t Decimal::Int64Wrapped() const { return static_cast<std::int64_t>(MpzLow64(BigInt())); }

}  // namespace platform
