// The operations of each value type (see type_ops.h), and the kinds of values by Go's names.
#include "fn/tags/type_ops.h"

#include <fmt/format.h>

#include <array>
#include <string>
#include <utility>

#include "fiscal_store/tlv/tlv.h"
#include "platform/codepage.h"
#include "platform/endian.h"
#include "platform/log.h"
#include "platform/printf.h"
#include "re2/re2.h"

namespace fn::tags {
namespace {

using platform::Sprintf;

// Containers nest a few levels deep in every document the dictionary describes. Data that
// nests deeper is refused rather than followed, so that no input can exhaust the stack.
constexpr int kMaxNesting = 32;

// The most data one TLV value holds: its length field has 16 bits.
constexpr std::size_t kMaxValueBytes = 65535;

// Go's name of a kind of value, as "%T" prints it.
template <class T>
std::string_view goName() {
  if constexpr (std::is_same_v<T, bool>)
    return "bool";
  else if constexpr (std::is_same_v<T, std::uint8_t>)
    return "uint8";
  else if constexpr (std::is_same_v<T, std::uint16_t>)
    return "uint16";
  else if constexpr (std::is_same_v<T, std::uint32_t>)
    return "uint32";
  else if constexpr (std::is_same_v<T, int>)
    return "int";
  else if constexpr (std::is_same_v<T, std::string>)
    return "string";
  else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>)
    return "[]uint8";
  else if constexpr (std::is_same_v<T, TimePoint> || std::is_same_v<T, LocalTime>)
    return "time.Time";
  else if constexpr (std::is_same_v<T, kxtypes::fixed::Money>)
    return "kxtypes.Money";
  else if constexpr (std::is_same_v<T, kxtypes::fixed::Quantity>)
    return "kxtypes.Quantity";
  else if constexpr (std::is_same_v<T, kxtypes::fixed::DiscountMarkupRate>)
    return "kxtypes.DiscountMarkupRate";
  else if constexpr (std::is_same_v<T, TagPtr>)
    return "*tags.Tag";
  else if constexpr (std::is_same_v<T, TagList>)
    return "tags.TagList";
  else if constexpr (std::is_same_v<T, platform::Error>)
    return "error";
  else
    return "<nil>";
}

template <class V>
std::string kindNameOf(const V& v) {
  return std::visit([](const auto& x) { return std::string(goName<std::decay_t<decltype(x)>>()); },
                    v);
}

using platform::SprintfError;

// The calendar fields of `t` to the minute, as a UTC time.
template <class Clock>
TimePoint toMinute(std::chrono::time_point<Clock, TimePoint::duration> t) {
  return TimePoint(std::chrono::floor<std::chrono::minutes>(t).time_since_epoch());
}

using Result = platform::Result<TagValue>;
using TLVGeneric = fiscal_store::TLVGeneric;

// --- Making values from NewTag's arguments ---

// A scalar takes the first value given; `convert` turns it into the type's value.
template <Result (*convert)(const TagEntry&, const TagArg&, bool)>
Result makeScalar(const TagEntry& e, std::span<TagArg> values, bool checkRegExp) {
  if (values.empty()) return std::unexpected(SprintfError("Tag %d has no value", {int{e.TagID}}));
  return convert(e, values.front(), checkRegExp);
}

// The value held as T, or the error "<expected>" naming the kind given.
template <class T>
Result expect(const TagArg& v, std::string_view expected) {
  if (const auto* x = std::get_if<T>(&v)) return TagValue(*x);
  return std::unexpected(SprintfError(expected, {detail::ArgKindName(v)}));
}

Result argByte(const TagEntry& e, const TagArg& v, bool) {
  if (const auto* b = std::get_if<std::uint8_t>(&v)) return TagValue(*b);
  if (const auto* b = std::get_if<bool>(&v)) return TagValue(static_cast<std::uint8_t>(*b ? 1 : 0));
  return std::unexpected(
      SprintfError("Tag %d. Expect byte, got %s", {int{e.TagID}, detail::ArgKindName(v)}));
}
Result argUint16(const TagEntry&, const TagArg& v, bool) {
  return expect<std::uint16_t>(v, "Expect uint16, got %s");
}
Result argUint32(const TagEntry&, const TagArg& v, bool) {
  return expect<std::uint32_t>(v, "Expect uint32, got %s");
}
Result argString(const TagEntry& e, const TagArg& v, bool checkRegExp) {
  const auto* s = std::get_if<std::string>(&v);
  if (!s) return std::unexpected(SprintfError("Expect string, got %s", {detail::ArgKindName(v)}));
  if (checkRegExp && !e.RegExp.empty()) {
    // Entries of the dictionary have theirs compiled; one made otherwise is compiled here.
    std::shared_ptr<const RE2> own;
    const RE2* re = e.Pattern.get();
    if (re == nullptr) {
      own = std::make_shared<const RE2>(e.RegExp, RE2::Quiet);
      re = own.get();
    }
    if (!re->ok()) {
      return std::unexpected(
          SprintfError("Regexp <<%s>> match error: %+v", {e.RegExp, re->error()}));
    }
    // Go's MatchString looks for the pattern anywhere in the text.
    if (!RE2::PartialMatch(*s, *re)) {
      return std::unexpected(
          SprintfError("Regexp <<%s>> not match to string <<%q>>", {e.RegExp, *s}));
    }
  }
  return TagValue(*s);
}
Result argBytes(const TagEntry&, const TagArg& v, bool) {
  return expect<std::vector<std::uint8_t>>(v, "Expect []uint8, got %s");
}
Result argTime(const TagEntry&, const TagArg& v, bool) {
  if (const auto* tp = std::get_if<TimePoint>(&v)) return TagValue(toMinute(*tp));
  if (const auto* lt = std::get_if<LocalTime>(&v)) return TagValue(toMinute(*lt));
  return std::unexpected(SprintfError("Expect time.Time, got %s", {detail::ArgKindName(v)}));
}
Result argMoney(const TagEntry&, const TagArg& v, bool) {
  return expect<kxtypes::fixed::Money>(v, "Expect kxtypes.Money, got %s");
}
Result argQty(const TagEntry&, const TagArg& v, bool) {
  return expect<kxtypes::fixed::Quantity>(v, "Expect kctypes.Quantity, got %s");
}
Result argRate(const TagEntry&, const TagArg& v, bool) {
  return expect<kxtypes::fixed::DiscountMarkupRate>(v, "Expect kxtypes.DiscountMarkupRate, got %s");
}
Result argUnknown(const TagEntry& e, const TagArg&, bool) {
  return std::unexpected(SprintfError("Tag %d has unknown type %s", {int{e.TagID}, e.TagType}));
}

// A container takes tags only; they are appended by the caller.
Result makeContainer(const TagEntry& e, std::span<TagArg> values, bool) {
  TagList children;
  children.reserve(values.size());
  for (auto& v : values) {
    auto* child = std::get_if<TagPtr>(&v);
    if (!child) {
      return std::unexpected(SprintfError("Parent tag %d. Expect tags.Tag, got %s",
                                          {int{e.TagID}, detail::ArgKindName(v)}));
    }
    children.push_back(std::move(*child));
  }
  return TagValue(std::move(children));
}

// --- Decoding values from the drive's TLVs ---

// The refusal of a value of `data.size()` bytes when the type takes exactly `expect`.
template <std::size_t expect>
std::optional<platform::Error> sizeError(const TLVGeneric& tlv, std::string_view name) {
  if (tlv.Data.size() == expect) return std::nullopt;
  return SprintfError("Tag %d (%s) length error. Expect %d, got %d",
                      {int{tlv.Tag}, std::string(name), int{expect}, tlv.Data.size()});
}

Result decodeByte(const TagEntry&, const TLVGeneric& tlv, int) {
  if (auto err = sizeError<1>(tlv, "byte")) return std::unexpected(std::move(*err));
  return TagValue(tlv.Data[0]);
}
Result decodeUint16(const TagEntry&, const TLVGeneric& tlv, int) {
  if (auto err = sizeError<2>(tlv, "uint16")) return std::unexpected(std::move(*err));
  return TagValue(platform::LoadLE<std::uint16_t>(std::span<const std::uint8_t>(tlv.Data)));
}
Result decodeUint32(const TagEntry&, const TLVGeneric& tlv, int) {
  if (auto err = sizeError<4>(tlv, "uint32")) return std::unexpected(std::move(*err));
  return TagValue(platform::LoadLE<std::uint32_t>(std::span<const std::uint8_t>(tlv.Data)));
}
Result decodeTime(const TagEntry&, const TLVGeneric& tlv, int) {
  if (auto err = sizeError<4>(tlv, "unixtime")) return std::unexpected(std::move(*err));
  // Unsigned seconds: the drive's dates reach 2106, beyond any 32-bit time_t.
  const auto secs = std::chrono::seconds(
      std::int64_t{platform::LoadLE<std::uint32_t>(std::span<const std::uint8_t>(tlv.Data))});
  // A time keeps its minutes, as every tag built from a time does.
  return TagValue(toMinute(TimePoint(std::chrono::duration_cast<TimePoint::duration>(secs))));
}
Result decodeString(const TagEntry&, const TLVGeneric& tlv, int) {
  return TagValue(platform::DecodeCP866(tlv.Data));
}
Result decodeBytes(const TagEntry&, const TLVGeneric& tlv, int) { return TagValue(tlv.Data); }
Result decodeMoney(const TagEntry&, const TLVGeneric& tlv, int) {
  auto vln = fiscal_store::Tag2VLN(tlv.Tag, tlv.Data);
  if (!vln) return std::unexpected(vln.error());
  // Kopecks to roubles.
  const platform::Decimal& kopecks = vln->Value;
  return TagValue(kxtypes::fixed::NewMoneyFromDecimal(
      platform::Decimal(kopecks.Mantissa(), kopecks.Exponent() - 2)));
}
Result decodeQty(const TagEntry&, const TLVGeneric& tlv, int) {
  auto fvln = fiscal_store::Tag2FVLN(tlv.Tag, tlv.Data);
  if (!fvln) return std::unexpected(fvln.error());
  auto q = kxtypes::fixed::NewQuantityFromDecimal(fvln->Value);
  if (!q) return std::unexpected(q.error());
  return TagValue(std::move(*q));
}
Result decodeRate(const TagEntry&, const TLVGeneric& tlv, int) {
  auto fvln = fiscal_store::Tag2FVLN(tlv.Tag, tlv.Data);
  if (!fvln) return std::unexpected(fvln.error());
  return TagValue(kxtypes::fixed::NewDiscountMarkupRateFromDecimal(fvln->Value));
}
Result decodeUnknown(const TagEntry& e, const TLVGeneric&, int) {
  return std::unexpected(SprintfError("Unknown type %s", {e.TagType}));
}

// The children of a container TLV, read from its data in order.
Result decodeContainer(const TagEntry&, const TLVGeneric& tlv, int depth) {
  if (depth >= kMaxNesting) {
    return platform::Fail(Sprintf("Nesting deeper than %d levels", {kMaxNesting}));
  }
  std::span<const std::uint8_t> data(tlv.Data);
  TagList children;
  while (!data.empty()) {
    auto id = readUint16(data);
    if (!id) return std::unexpected(SprintfError("TagID read error: %v", {id.error()}));
    auto length = readUint16(data);
    if (!length)
      return std::unexpected(SprintfError("Tag length read error: %v", {length.error()}));
    std::vector<std::uint8_t> bytes;
    if (*length > 0) {
      if (data.empty()) {
        return std::unexpected(SprintfError("Tag data read error: %+v", {platform::Error("EOF")}));
      }
      const std::size_t got = std::min<std::size_t>(*length, data.size());
      if (got < *length) {
        return std::unexpected(SprintfError(
            "Error read tag data. Except %d byte(s), got %d byte(s)", {int{*length}, got}));
      }
      bytes.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(got));
      data = data.subspan(got);
    }
    TagPtr child = detail::DecodeTLV(TLVGeneric(*id, *length, std::move(bytes)), depth + 1);
    if (auto err = child->IsError()) {
      return std::unexpected(SprintfError("Nested error (tag %d): %+v", {int{*id}, *err}));
    }
    children.push_back(std::move(child));
  }
  return TagValue(std::move(children));
}

// --- Encoding ---

template <class T>
const T* valueAs(const Tag& t) {
  return std::get_if<T>(&t.Value);
}

// `text` padded on the right with blanks and cut to exactly `length` characters.
std::string fixLength(const std::string& text, int length) {
  if (length <= 0) return {};
  return Sprintf("%-*.*s", {length, length, text});
}

// A TLV of kind L holding the value of kind T as it is.
template <class T, class L>
fiscal_store::TLVRef encodeAs(const Tag& t) {
  if (const auto* v = valueAs<T>(t)) return std::make_shared<L>(t.TagID().Uint16(), *v);
  return nullptr;
}
fiscal_store::TLVRef encodeString(const Tag& t) {
  const TagEntry& e = t.Entry();
  if (const auto* v = valueAs<std::string>(t)) {
    return std::make_shared<fiscal_store::TLVString>(
        t.TagID().Uint16(), e.Fix ? fixLength(*v, e.Length) : *v, e.Length);
  }
  return nullptr;
}
fiscal_store::TLVRef encodeBytes(const Tag& t) {
  // The length field cannot hold a longer list: no value at all rather than a wrong one
  // (Check refuses the tag with the same text).
  if (auto refusal = detail::TooLong(t)) {
    platform::log::Error(*refusal);
    return nullptr;
  }
  if (const auto* v = valueAs<std::vector<std::uint8_t>>(t)) {
    return std::make_shared<TLVGeneric>(t.TagID().Uint16(), static_cast<std::uint16_t>(v->size()),
                                        *v);
  }
  return nullptr;
}
fiscal_store::TLVRef encodeMoney(const Tag& t) {
  if (const auto* v = valueAs<kxtypes::fixed::Money>(t)) {
    return std::make_shared<fiscal_store::VLN>(t.TagID().Uint16(),
                                               v->Decimal() * platform::Decimal::FromInt(100));
  }
  return nullptr;
}
template <class T>
fiscal_store::TLVRef encodeFVLN(const Tag& t) {
  if (const auto* v = valueAs<T>(t)) {
    return std::make_shared<fiscal_store::FVLN>(t.TagID().Uint16(), v->Decimal());
  }
  return nullptr;
}
fiscal_store::TLVRef encodeContainer(const Tag& t) {
  auto stlv = std::make_shared<fiscal_store::STLV>(t.TagID().Uint16());
  for (const TagPtr& child : t.Children()) {
    if (!child) continue;
    // A child the list does not name can only be an error tag; it is left out.
    const auto listed = findTagInDocList(child->TagID(), t.Entry().TagIDs);
    if (!listed || child->Entry().Deprecated || listed->NoStore) continue;
    stlv->AppendTag(child->TLV());
  }
  return stlv;
}
fiscal_store::TLVRef encodeNothing(const Tag&) { return nullptr; }

// --- Output records ---

// The value as it is, a quantity as a number; children only under "stlv".
void outPlain(const Tag& t, OutTag& out) {
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, kxtypes::fixed::Quantity>) {
          out.Value = v.Float64();
        } else if constexpr (std::is_same_v<T, TagList>) {
          out.Value = std::monostate{};
        } else {
          out.Value = v;
        }
      },
      t.Value);
}
// A value no dictionary knows: its bytes as upper-case hex, with no blanks.
void outUnknown(const Tag& t, OutTag& out) {
  const auto* bytes = valueAs<std::vector<std::uint8_t>>(t);
  if (bytes == nullptr) return outPlain(t, out);
  std::string hex;
  hex.reserve(bytes->size() * 2);
  for (std::uint8_t b : *bytes) hex += fmt::format("{:02X}", b);
  out.Value = std::move(hex);
}
void outQty(const Tag& t, OutTag& out) {
  const auto* q = valueAs<kxtypes::fixed::Quantity>(t);
  if (q == nullptr) return outPlain(t, out);
  const std::int32_t exponent = q->Decimal().Exponent();
  platform::log::Debug(Sprintf("Qty.Exponent: %d", {exponent}));
  if (exponent == -3) {
    out.Value = q->OldStyleQty();
  } else {
    out.TagType = "qty_decimal";
    out.Value = q->Float64();
  }
}
void outContainer(const Tag& t, OutTag& out) {
  std::vector<OutTag> children;
  children.reserve(t.Children().size());
  for (const auto& child : t.Children()) {
    if (child) children.push_back(child->OutTag());
  }
  out.Value = std::move(children);
}

// --- Empty tests ---

bool emptyInteger(const Tag& t) {
  return std::visit(
      [](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_integral_v<V>) {
          return v == 0;
        } else {
          return false;
        }
      },
      t.Value);
}
bool emptyMoney(const Tag& t) {
  const auto* m = valueAs<kxtypes::fixed::Money>(t);
  return m != nullptr && m->Int64() == 0;
}
bool emptyRate(const Tag& t) {
  const auto* r = valueAs<kxtypes::fixed::DiscountMarkupRate>(t);
  return r != nullptr && r->Decimal().IsZero();
}
bool emptyQty(const Tag& t) {
  const auto* q = valueAs<kxtypes::fixed::Quantity>(t);
  return q != nullptr && q->IsZero();
}
bool emptyString(const Tag& t) {
  const auto* s = valueAs<std::string>(t);
  return s != nullptr && s->empty();
}
bool emptyBytes(const Tag& t) {
  const auto* b = valueAs<std::vector<std::uint8_t>>(t);
  if (b == nullptr) return false;
  if (b->empty()) return true;
  // A product code of kind 00 00 holds no code.
  return t.TagID() == 1162 && b->size() >= 2 && (*b)[0] == 0 && (*b)[1] == 0;
}
bool emptyTime(const Tag& t) {
  const auto* tp = valueAs<TimePoint>(t);
  return tp != nullptr &&
         std::chrono::floor<std::chrono::seconds>(tp->time_since_epoch()).count() == 0;
}
bool emptyContainer(const Tag& t) {
  for (const TagPtr& child : t.Children()) {
    if (child && !child->IsEmpty()) return false;
  }
  return true;
}
bool neverEmpty(const Tag&) { return false; }

using detail::ScriptView;
using detail::TypeOps;

// clang-format off
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wmissing-field-initializers"
constexpr std::array<TypeOps, kTypeCount> kOps = {{
    {Type::None,     "",         decodeUnknown,   makeScalar<argUnknown>, encodeNothing,
     outPlain,     neverEmpty,     ScriptView::None},
    {Type::Unknown,  "",         decodeUnknown,   makeScalar<argUnknown>, encodeNothing,
     outUnknown,   neverEmpty,     ScriptView::None},
    {Type::Byte,     "byte",     decodeByte,      makeScalar<argByte>,    encodeAs<std::uint8_t, fiscal_store::TLVByte>,
     outPlain,     emptyInteger,   ScriptView::ValueByteBits},
    {Type::Uint16,   "uint16",   decodeUint16,    makeScalar<argUint16>,  encodeAs<std::uint16_t, fiscal_store::TLVUint16>,
     outPlain,     emptyInteger,   ScriptView::None},
    {Type::Uint32,   "uint32",   decodeUint32,    makeScalar<argUint32>,  encodeAs<std::uint32_t, fiscal_store::TLVUint32>,
     outPlain,     emptyInteger,   ScriptView::ValueUint32Bits},
    // A tag's time already holds the calendar reading labelled UTC; its seconds go as they are.
    {Type::UnixTime, "unixtime", decodeTime,      makeScalar<argTime>,    encodeAs<TimePoint, fiscal_store::TLVUnixTime>,
     outPlain,     emptyTime,      ScriptView::Value},
    {Type::String,   "string",   decodeString,    makeScalar<argString>,  encodeString,
     outPlain,     emptyString,    ScriptView::Value},
    {Type::Bytes,    "byte[]",   decodeBytes,     makeScalar<argBytes>,   encodeBytes,
     outPlain,     emptyBytes,     ScriptView::Value},
    {Type::Money,    "money",    decodeMoney,     makeScalar<argMoney>,   encodeMoney,
     outPlain,     emptyMoney,     ScriptView::None},
    {Type::Qty,      "qty",      decodeQty,       makeScalar<argQty>,     encodeFVLN<kxtypes::fixed::Quantity>,
     outQty,       emptyQty,       ScriptView::None},
    {Type::Rate,     "rate",     decodeRate,      makeScalar<argRate>,    encodeFVLN<kxtypes::fixed::DiscountMarkupRate>,
     outPlain,     emptyRate,      ScriptView::None},
    {Type::STLV,     "stlv",     decodeContainer, makeContainer,          encodeContainer,
     outContainer, emptyContainer, ScriptView::Value},
    {Type::Error,    "error",    decodeUnknown,   makeScalar<argUnknown>, encodeNothing,
     outPlain,     neverEmpty,     ScriptView::None},
}};
#pragma GCC diagnostic pop
// clang-format on

// Every type has its record, in the order of the enum (a type without one leaves a record of
// type None in its place). A record that leaves out an operation does not compile: the
// missing-initializer warning is an error for the table. The operations are not compared with
// null here: GCC does not take the address of a function template's instance for a constant in
// the sanitizer builds.
consteval bool complete() {
  for (std::size_t i = 0; i < kOps.size(); ++i) {
    if (static_cast<std::size_t>(kOps[i].type) != i) return false;
  }
  return true;
}
static_assert(complete(), "a value type lacks its record");

}  // namespace

namespace detail {

const TypeOps& Ops(tags::Type type) { return kOps[static_cast<std::size_t>(type)]; }

std::string ArgKindName(const TagArg& value) { return kindNameOf(value); }

std::optional<std::string> TooLong(const Tag& t) {
  if (t.Type() != tags::Type::Bytes) return std::nullopt;
  const auto* v = valueAs<std::vector<std::uint8_t>>(t);
  if (v == nullptr || v->size() <= kMaxValueBytes) return std::nullopt;
  return Sprintf("Tag %d. Value of %d bytes is longer than %d",
                 {int{t.TagID()}, v->size(), kMaxValueBytes});
}

tags::Type TypeOf(std::string_view text) {
  if (text.empty()) return tags::Type::None;
  for (const TypeOps& o : kOps) {
    if (!o.text.empty() && o.text == text) return o.type;
  }
  return tags::Type::Unknown;
}

void SetType(TagEntry& entry, std::string_view text) {
  entry.TagType = std::string(text);
  entry.Type = TypeOf(text);
}

void CompileRegExp(TagEntry& entry) {
  entry.Pattern =
      entry.RegExp.empty() ? nullptr : std::make_shared<const RE2>(entry.RegExp, RE2::Quiet);
}

}  // namespace detail

std::string KindName(const TagValue& v) { return kindNameOf(v); }

bool Tag::IsEmpty() const { return detail::Ops(Type()).isEmpty(*this); }

}  // namespace fn::tags
