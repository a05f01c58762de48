#include "platform/json_decode.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <memory>

#include "platform/byte_code.h"

namespace {

// Its defaults aren't zero, so a test can tell an Inner that started from its defaults from one
// that was zeroed: {"B":2} must give 2 and "s".
struct Inner {
  int B = 1;
  std::string S = "s";
  friend bool operator==(const Inner&, const Inner&) = default;
};

struct Host {
  std::string Transport;
  std::string TCPPort;
  bool Using = false;
  friend bool operator==(const Host&, const Host&) = default;
};

// Covers integers of several widths, a nested record, a vector, a fixed array and optionals.
// Several defaults aren't zero, so that a field left alone looks different from one that was
// reset.
struct Rec {
  std::string Name = "dflt";
  int Speed = 115200;
  std::uint8_t Small = 7;
  std::int8_t I8 = 0;
  std::uint32_t U32 = 0;
  std::int64_t I64 = 0;
  std::uint64_t U64 = 0;
  bool Flag = false;
  double Ratio = 0.5;
  Inner In;
  // Filled from the start so that decoding over an old element can be seen: a list with just a
  // TCPPort must keep "tcp" and true.
  std::vector<Host> Hosts = {Host{"tcp", "3333", true}};
  std::array<std::uint8_t, 2> Rel{3, 4};
  std::optional<std::vector<std::string>> Opt;
  std::optional<Inner> OptRec;
  std::vector<int> Nums;
  // Lets a test compare whole records, which also catches a change to a field that the JSON did
  // not name.
  friend bool operator==(const Rec&, const Rec&) = default;
};

// Two fields whose names differ only in case: an exact key picks its own field.
struct Casey {
  int Id = 0;
  int ID = 0;
  friend bool operator==(const Casey&, const Casey&) = default;
};

// A value type made from an integer count of hundredths; it prints itself (a Stringer).
class Cents {
 public:
  Cents() = default;
  explicit Cents(std::int32_t n) : n_(n) {}
  std::int32_t Count() const { return n_; }
  // The fraction is padded to two digits: 150 prints as 1.50 and 5 as 0.05.
  std::string String() const { return fmt::format("{}.{:02}", n_ / 100, std::abs(n_ % 100)); }
  friend bool operator==(Cents, Cents) = default;

 private:
  std::int32_t n_ = 0;
};

// A text checked on the way in; without String() it prints its text.
struct Ticker {
  std::string text;
  friend bool operator==(const Ticker&, const Ticker&) = default;
};

// A value that writes its own JSON ([lo,hi]) and has its own printed form (lo..hi).
struct Range {
  int lo = 0;
  int hi = 0;
  friend bool operator==(const Range&, const Range&) = default;
};

// A byte with names for two of its values. The class hands itself to ByteCode, which takes the
// names from the constants here; Unnamed::Number makes any other value print as the type name with
// its number, so 9 prints as Level(9).
class Level : public platform::ByteCode<Level> {
 public:
  using ByteCode::ByteCode;
  static constexpr std::string_view typeName = "Level";
  static constexpr platform::Unnamed unnamed = platform::Unnamed::Number;
  static constexpr std::array<platform::ByteName, 2> valueNames{{{1, "LOW"}, {2, "HIGH"}}};
};

// A set of bits, named from the lowest up: 5 is bits 0 and 2 and prints as R|X. Bits beyond the
// three names are left out of the text, so 0xFF prints as R|W|X, and 0 prints as nothing.
class Perms : public platform::ByteCode<Perms> {
 public:
  using ByteCode::ByteCode;
  static constexpr std::string_view typeName = "Perms";
  static constexpr std::array<std::string_view, 3> bitNames{"R", "W", "X"};
  static constexpr std::string_view bitSeparator = "|";
};

// Declares no names, so it prints as a bare number and accepts number formats.
class Raw : public platform::ByteCode<Raw> {
 public:
  using ByteCode::ByteCode;
  static constexpr std::string_view typeName = "Raw";
};

struct Base {
  std::string Note;
  friend bool operator==(const Base&, const Base&) = default;
};

using Clock = std::chrono::system_clock;

// Every kind of hook and container, and an embedded record.
struct Ledger : Base {
  Cents Amount;
  Ticker Symbol;
  Range Span;
  Level Lvl;
  Perms Access;
  Raw Code;
  // An empty optional is still written, as null.
  std::optional<Clock::time_point> When;
  // JSON keys are texts, so a Level key is written as its number, "1" for Level(1), and parsed
  // back from it.
  std::map<Level, Cents> ByLevel;
  std::map<std::string, int> Counts;
  std::vector<Cents> History;
  std::string Comment;  // left out of the JSON when empty
  friend bool operator==(const Ledger&, const Ledger&) = default;
};

// Records with a String() method: one prints its fields, the other (declared a stringer) its
// String().
struct Named {
  int N = 1;
  std::string String() const { return "named"; }
};
struct Stamp {
  int N = 2;
  std::string String() const { return "stamp"; }
};

// References: owned ones are written and read, a back reference only written.
struct Links {
  std::shared_ptr<Inner> Shared;
  std::weak_ptr<Inner> Back;
  std::vector<std::shared_ptr<Inner>> List;
};

}  // namespace

// The name is what error texts show, as in "field In of type Inner". The order of the fields is
// the order in which keys are written.
template <>
struct platform::RecordFields<Inner> {
  static constexpr std::string_view name = "Inner";
  static constexpr auto fields = std::tuple{Field("B", &Inner::B), Field("S", &Inner::S)};
};
// Has no name, so error texts call the type struct: a wrong value for Hosts is reported as type
// []struct.
template <>
struct platform::RecordFields<Host> {
  static constexpr auto fields =
      std::tuple{Field("Transport", &Host::Transport), Field("TCPPort", &Host::TCPPort),
                 Field("Using", &Host::Using)};
};
template <>
struct platform::RecordFields<Rec> {
  static constexpr std::string_view name = "Rec";
  // C++ can't list the members of a struct, so this table is what ties keys to members. A new
  // member of Rec must be added here too, or it is neither read, written nor printed.
  static constexpr auto fields = std::tuple{
      Field("Name", &Rec::Name), Field("Speed", &Rec::Speed),   Field("Small", &Rec::Small),
      Field("I8", &Rec::I8),     Field("U32", &Rec::U32),       Field("I64", &Rec::I64),
      Field("U64", &Rec::U64),   Field("Flag", &Rec::Flag),     Field("Ratio", &Rec::Ratio),
      Field("In", &Rec::In),     Field("Hosts", &Rec::Hosts),   Field("Rel", &Rec::Rel),
      Field("Opt", &Rec::Opt),   Field("OptRec", &Rec::OptRec), Field("Nums", &Rec::Nums)};
};
template <>
struct platform::RecordFields<Casey> {
  static constexpr auto fields = std::tuple{Field("Id", &Casey::Id), Field("ID", &Casey::ID)};
};
// The JSON form is the plain count, so 1.50 is written as 150. Reading checks the range of int32
// and reports errors under the name Cents, not under the integer's type.
template <>
struct platform::JsonValue<Cents> : platform::JsonInteger<Cents, std::int32_t, &Cents::Count> {
  static constexpr std::string_view name = "Cents";
};
// A text form: To gives the JSON string and From checks one. From's error text is passed on as it
// stands, without the field path that type errors carry.
template <>
struct platform::JsonValue<Ticker> {
  static constexpr std::string_view name = "Ticker";
  static std::string To(const Ticker& t) { return t.text; }
  static platform::Status From(const std::string& text, Ticker& t) {
    // Checks every character before the text is stored, so a refused text leaves t as it was. An
    // empty text passes, as there is no character to refuse.
    for (char c : text) {
      if (c < 'A' || c > 'Z') return platform::Fail("ticker must be upper case: \"" + text + "\"");
    }
    t.text = text;
    return {};
  }
};
// A full hook, which handles the JSON value itself instead of going through an integer or a text.
// Decode reports a wrong shape through ctx and returns false; Print supplies the form used by the
// printers.
template <>
struct platform::JsonValue<Range> {
  static constexpr std::string_view name = "Range";
  static void Encode(const Range& r, platform::Json& j) { j = platform::Json::array({r.lo, r.hi}); }
  static bool Decode(const platform::Json& j, Range& r, platform::JsonContext& ctx) {
    // The order of the checks matters: elements are indexed only once the value is known to be an
    // array of two. r is assigned after all of them, so a refused value leaves it unchanged.
    if (!j.is_array() || j.size() != 2 || !j[0].is_number_integer() || !j[1].is_number_integer()) {
      ctx.TypeError(j, name);
      return false;
    }
    r = Range{j[0].get<int>(), j[1].get<int>()};
    return true;
  }
  static std::string Print(const Range& r) { return fmt::format("{}..{}", r.lo, r.hi); }
};
template <>
struct platform::RecordFields<Base> {
  static constexpr auto fields = std::tuple{Field("Note", &Base::Note)};
};
template <>
struct platform::RecordFields<Ledger> {
  static constexpr std::string_view name = "Ledger";
  // Embed puts Base's fields straight into the object, so the key is Note, while the printer
  // groups them under the name Base. OmitEmpty affects the JSON only; an empty Comment is still
  // printed.
  static constexpr auto fields = std::tuple{
      Embed<Base>("Base"),
      Field("Amount", &Ledger::Amount),
      Field("Symbol", &Ledger::Symbol),
      Field("Span", &Ledger::Span),
      Field("Lvl", &Ledger::Lvl),
      Field("Access", &Ledger::Access),
      Field("Code", &Ledger::Code),
      Field("When", &Ledger::When),
      Field("ByLevel", &Ledger::ByLevel),
      Field("Counts", &Ledger::Counts),
      Field("History", &Ledger::History),
      Field("Comment", &Ledger::Comment, OmitEmpty),
  };
};
template <>
struct platform::RecordFields<Named> {
  static constexpr auto fields = std::tuple{Field("N", &Named::N)};
};
template <>
struct platform::RecordFields<Stamp> {
  // Without this flag a record prints its fields even if it has String(), as Named does. JSON
  // ignores the flag and writes N.
  static constexpr bool stringer = true;
  static constexpr auto fields = std::tuple{Field("N", &Stamp::N)};
};
template <>
struct platform::RecordFields<Links> {
  static constexpr auto fields = std::tuple{
      Field("Shared", &Links::Shared), Field("Back", &Links::Back), Field("List", &Links::List)};
};

namespace platform {
namespace {

struct DecodeCase {
  std::string label;
  std::string text;
  std::function<void(Rec&)> change;  // turns the starting record into the expected one
  std::string error;                 // expected error text; empty: success
  // Prepares the record before decoding. It and the trailing mode have defaults and come last, so
  // that rows can leave them out.
  std::function<void(Rec&)> start = [](Rec&) {};
  JsonTrailing trailing = JsonTrailing::Ignore;
};

// Runs one row: prepares a record, derives the expected one from a copy, decodes over the first
// and compares both. The comparison also runs when an error is expected, which shows what the
// failed decoding kept and what it still applied.
void expectDecode(const DecodeCase& c) {
  SCOPED_TRACE(c.label + ": " + c.text);
  Rec got;
  c.start(got);
  // Copied after start has run, so change needs to state only what the JSON alters.
  Rec want = got;
  c.change(want);
  auto st = DecodeJSONOver(c.text, got, c.trailing);
  if (c.error.empty()) {
    EXPECT_TRUE(st.has_value()) << st.error().Message();
  } else if (st.has_value()) {
    ADD_FAILURE() << "expected error " << c.error;
  } else if (c.error.starts_with("json: parse error")) {
    // What follows the prefix is the parser's own wording, so just the start is compared.
    EXPECT_TRUE(st.error().Message().starts_with(c.error)) << st.error().Message();
  } else {
    EXPECT_EQ(st.error().Message(), c.error);
  }
  EXPECT_EQ(got, want) << "got  " << PlusV(got) << "\nwant " << PlusV(want);
}

auto same = [](Rec&) {};

// Keys are applied one by one, in the order of the text, over the record as it stands. Name and
// name both reach the same field here, so the second one wins by its place and not by its
// spelling.
TEST(DecodeJSONOver, KeysMatchExactlyThenWithoutCaseAndUnknownOrAbsentKeysChangeNothing) {
  const DecodeCase cases[] = {
      {"exact keys", R"({"Name":"/dev/ttyS3","Speed":9600,"Flag":true,"Ratio":2})",
       [](Rec& r) {
         r.Name = "/dev/ttyS3";
         r.Speed = 9600;
         r.Flag = true;
         r.Ratio = 2.0;
       },
       ""},
      {"keys in another case", R"({"name":"a","SPEED":1,"fLaG":true})",
       [](Rec& r) {
         r.Name = "a";
         r.Speed = 1;
         r.Flag = true;
       },
       ""},
      {"unknown keys are ignored whatever their value", R"({"Nope":[1,{"x":2}],"Speed2":"x"})",
       same, ""},
      {"empty object", "{}", same, ""},
      {"keys apply in text order, the later one wins", R"({"Name":"a","name":"b"})",
       [](Rec& r) { r.Name = "b"; }, ""},
      {"null top-level value leaves the record", "null", same, ""},
      {"null field value leaves scalars and records", R"({"Name":null,"Speed":null,"In":null})",
       same, ""},
      {"white space around the value", " \n\t{\"Speed\": 5}\n ", [](Rec& r) { r.Speed = 5; }, ""},
  };
  for (const auto& c : cases) expectDecode(c);
}

// One record goes through three calls, so each expected value builds on the one before: ID becomes
// 2, then Id 3, and at last the key id changes Id to 4 while ID stays 2.
TEST(DecodeJSONOver, ExactKeyPicksItsOwnFieldBeforeACaseInsensitiveOne) {
  Casey c;
  ASSERT_TRUE(DecodeJSONOver(R"({"ID":2})", c).has_value());
  EXPECT_EQ(c, (Casey{0, 2}));
  ASSERT_TRUE(DecodeJSONOver(R"({"Id":3})", c).has_value());
  EXPECT_EQ(c, (Casey{3, 2}));
  // No exact match: the first field in declaration order whose name folds equal.
  ASSERT_TRUE(DecodeJSONOver(R"({"id":4})", c).has_value());
  EXPECT_EQ(c, (Casey{4, 2}));
}

// The message gives the JSON kind found, the path of the field and the type wanted. Decoding goes
// on after an error: with Speed and Small both wrong, the message is about Speed, yet Name still
// becomes "n". Inside a record the path grows, as in In.B, and S beside the bad B is still set.
TEST(DecodeJSONOver, WrongTypedKeyKeepsItsFieldWhileOtherKeysApply) {
  const DecodeCase cases[] = {
      {"string for int", R"({"Speed":"fast","Name":"x"})", [](Rec& r) { r.Name = "x"; },
       "json: cannot unmarshal string into field Speed of type int"},
      {"number for string", R"({"Name":5,"Speed":1})", [](Rec& r) { r.Speed = 1; },
       "json: cannot unmarshal number into field Name of type string"},
      {"number for bool", R"({"Flag":1})", same,
       "json: cannot unmarshal number into field Flag of type bool"},
      {"string for double", R"({"Ratio":"1"})", same,
       "json: cannot unmarshal string into field Ratio of type float64"},
      {"object for list", R"({"Hosts":{}})", same,
       "json: cannot unmarshal object into field Hosts of type []struct"},
      {"string for record", R"({"In":"x","Speed":2})", [](Rec& r) { r.Speed = 2; },
       "json: cannot unmarshal string into field In of type Inner"},
      {"first error is the one returned", R"({"Speed":"a","Small":300,"Name":"n"})",
       [](Rec& r) { r.Name = "n"; }, "json: cannot unmarshal string into field Speed of type int"},
      {"nested field path", R"({"In":{"B":"x","S":"t"}})", [](Rec& r) { r.In.S = "t"; },
       "json: cannot unmarshal string into field In.B of type int"},
      {"top level not an object", "[1]", same,
       "json: cannot unmarshal array into value of type Rec"},
      {"top level string", R"("x")", same, "json: cannot unmarshal string into value of type Rec"},
  };
  for (const auto& c : cases) expectDecode(c);
}

// The range is that of the member's own type and is checked before storing, so 300 leaves Small at
// 7 instead of wrapping to 300 - 256 = 44.
TEST(DecodeJSONOver, IntegersAreRangeChecked) {
  // How a number is written counts as well as its value: 1e2 equals 100 but is refused as not an
  // integer. 18446744073709551616 is 2^64, one more than uint64 holds, and must still be reported
  // as out of range.
  const DecodeCase cases[] = {
      {"uint8 max", R"({"Small":255})", [](Rec& r) { r.Small = 255; }, ""},
      {"uint8 too big", R"({"Small":300})", same,
       "json: cannot unmarshal number into field Small of type uint8 (out of range)"},
      {"negative for unsigned", R"({"U32":-1})", same,
       "json: cannot unmarshal number into field U32 of type uint32 (out of range)"},
      {"uint32 max", R"({"U32":4294967295})", [](Rec& r) { r.U32 = 4294967295u; }, ""},
      {"uint32 max + 1", R"({"U32":4294967296})", same,
       "json: cannot unmarshal number into field U32 of type uint32 (out of range)"},
      {"int8 min", R"({"I8":-128})", [](Rec& r) { r.I8 = -128; }, ""},
      {"int8 below min", R"({"I8":-129})", same,
       "json: cannot unmarshal number into field I8 of type int8 (out of range)"},
      {"int max + 1", R"({"Speed":2147483648})", same,
       "json: cannot unmarshal number into field Speed of type int (out of range)"},
      {"int64 min", R"({"I64":-9223372036854775808})",
       [](Rec& r) { r.I64 = std::numeric_limits<std::int64_t>::min(); }, ""},
      {"uint64 max", R"({"U64":18446744073709551615})",
       [](Rec& r) { r.U64 = std::numeric_limits<std::uint64_t>::max(); }, ""},
      {"beyond 64 bits", R"({"U64":18446744073709551616})", same,
       "json: cannot unmarshal number into field U64 of type uint64 (out of range)"},
      {"fraction", R"({"Speed":1.5})", same,
       "json: cannot unmarshal number into field Speed of type int (not an integer)"},
      {"exponent form", R"({"Speed":1e2})", same,
       "json: cannot unmarshal number into field Speed of type int (not an integer)"},
      {"double takes an integer", R"({"Ratio":3})", [](Rec& r) { r.Ratio = 3.0; }, ""},
  };
  for (const auto& c : cases) expectDecode(c);
}

// The text has to be parsed before the first key is applied; otherwise the first two rows would
// leave Name at "x". Comments and single quotes are no JSON and count as parse errors too.
TEST(DecodeJSONOver, BrokenTextChangesNothing) {
  const DecodeCase cases[] = {
      {"cut off after a good key", R"({"Name":"x","Speed":)", same, "json: parse error"},
      {"trailing comma", R"({"Name":"x",})", same, "json: parse error"},
      {"empty text", "", same, "json: parse error"},
      {"comment", "// c\n{\"Speed\":1}", same, "json: parse error"},
      {"single quotes", "{'Speed':1}", same, "json: parse error"},
  };
  for (const auto& c : cases) expectDecode(c);
}

// Ignore takes the first complete value and leaves the rest unread, so the second object does not
// set Speed to 2. Reject lets only white space follow, and fails before anything is applied, so
// Speed keeps its old value.
TEST(DecodeJSONOver, TrailingTextIsIgnoredOrRejectedOnRequest) {
  auto speed1 = [](Rec& r) { r.Speed = 1; };
  const DecodeCase cases[] = {
      {"garbage ignored", R"({"Speed":1} garbage {)", speed1, ""},
      {"second value ignored", R"({"Speed":1}{"Speed":2})", speed1, ""},
      {"garbage rejected", R"({"Speed":1} garbage)", same, "json: parse error", same,
       JsonTrailing::Reject},
      {"second value rejected", R"({"Speed":1}{"Speed":2})", same, "json: parse error", same,
       JsonTrailing::Reject},
      {"white space accepted", "{\"Speed\":1}\n\n", speed1, "", same, JsonTrailing::Reject},
  };
  for (const auto& c : cases) expectDecode(c);
}

TEST(DecodeJSONOver, ListsReplaceTheVectorDecodingOverTheOldElements) {
  const DecodeCase cases[] = {
      {"empty list empties", R"({"Hosts":[]})", [](Rec& r) { r.Hosts.clear(); }, ""},
      {"null empties", R"({"Hosts":null})", [](Rec& r) { r.Hosts.clear(); }, ""},
      {"first element over the old first", R"({"Hosts":[{"TCPPort":"1"}]})",
       [](Rec& r) { r.Hosts = {Host{"tcp", "1", true}}; }, ""},
      {"further elements start empty", R"({"Hosts":[{},{"TCPPort":"2"}]})",
       [](Rec& r) { r.Hosts = {Host{"tcp", "3333", true}, Host{"", "2", false}}; }, ""},
      {"shorter list drops the rest", R"({"Hosts":[{}]})",
       [](Rec& r) { r.Hosts = {Host{"tcp", "3333", true}}; }, "",
       [](Rec& r) { r.Hosts.push_back(Host{"x", "y", true}); }},
      {"bad element keeps its value, others apply",
       R"({"Hosts":[{"Using":"yes","TCPPort":"7"},{"Transport":"udp"}]})",
       [](Rec& r) { r.Hosts = {Host{"tcp", "7", true}, Host{"udp", "", false}}; },
       "json: cannot unmarshal string into field Hosts[0].Using of type bool"},
      {"scalar list with a bad element", R"({"Nums":[1,"x",3]})",
       [](Rec& r) { r.Nums = {1, 0, 3}; },
       "json: cannot unmarshal string into field Nums[1] of type int"},
  };
  for (const auto& c : cases) expectDecode(c);
}

TEST(DecodeJSONOver, FixedArraysFillWhatTheListHasAndZeroTheRest) {
  const DecodeCase cases[] = {
      {"full", R"({"Rel":[5,6]})", [](Rec& r) { r.Rel = {5, 6}; }, ""},
      {"shorter zeroes the rest", R"({"Rel":[9]})", [](Rec& r) { r.Rel = {9, 0}; }, ""},
      {"empty zeroes all", R"({"Rel":[]})", [](Rec& r) { r.Rel = {0, 0}; }, ""},
      {"extra elements ignored, even of the wrong type", R"({"Rel":[1,2,"x",300]})",
       [](Rec& r) { r.Rel = {1, 2}; }, ""},
      {"null leaves it", R"({"Rel":null})", same, ""},
      {"bad element keeps its value", R"({"Rel":[1,300]})", [](Rec& r) { r.Rel = {1, 4}; },
       "json: cannot unmarshal number into field Rel[1] of type uint8 (out of range)"},
      {"not a list", R"({"Rel":"35"})", same,
       "json: cannot unmarshal string into field Rel of type [2]uint8"},
  };
  for (const auto& c : cases) expectDecode(c);
}

TEST(DecodeJSONOver, OptionalIsEmptiedByNullAndFilledByAValue) {
  auto withOpt = [](Rec& r) {
    r.Opt = std::vector<std::string>{"old"};
    r.OptRec = Inner{9, "held"};
  };
  const DecodeCase cases[] = {
      {"absent stays empty", "{}", same, ""},
      {"absent keeps the value", "{}", same, "", withOpt},
      {"null empties", R"({"Opt":null,"OptRec":null})",
       [](Rec& r) {
         r.Opt.reset();
         r.OptRec.reset();
       },
       "", withOpt},
      {"value fills an empty one", R"({"Opt":["a",""]})",
       [](Rec& r) { r.Opt = std::vector<std::string>{"a", ""}; }, ""},
      {"empty list is a value", R"({"Opt":[]})", [](Rec& r) { r.Opt = std::vector<std::string>{}; },
       ""},
      {"record starts from its defaults", R"({"OptRec":{"B":3}})",
       [](Rec& r) { r.OptRec = Inner{3, "s"}; }, ""},
      {"record decodes over the held value", R"({"OptRec":{"B":3}})",
       [](Rec& r) { r.OptRec = Inner{3, "held"}; }, "", withOpt},
      {"wrong kind leaves it empty", R"({"Opt":"a"})", same,
       "json: cannot unmarshal string into field Opt of type []string"},
  };
  for (const auto& c : cases) expectDecode(c);
}

// Fields print as name and value with a colon, lists in brackets with blanks between, texts
// without quotes. A filled optional prints as its value alone and an empty one as <nil>, so Opt
// looks like a plain list.
TEST(PlusV, PrintsLikeGoPlusV) {
  Rec r;
  r.Name = "";
  r.Opt = std::vector<std::string>{"a", "b"};
  EXPECT_EQ(PlusV(r),
            "{Name: Speed:115200 Small:7 I8:0 U32:0 I64:0 U64:0 Flag:false Ratio:0.5 "
            "In:{B:1 S:s} Hosts:[{Transport:tcp TCPPort:3333 Using:true}] Rel:[3 4] Opt:[a b] "
            "OptRec:<nil> Nums:[]}");

  EXPECT_EQ(PlusV(std::vector<std::string>{}), "[]");
  // The empty first text prints as nothing, and just the blank after it shows that it is there.
  EXPECT_EQ(PlusV(std::vector<std::string>{"", "x"}), "[ x]");
  EXPECT_EQ(PlusV(std::vector<Inner>{Inner{}, Inner{2, ""}}), "[{B:1 S:s} {B:2 S:}]");
  EXPECT_EQ(PlusV(std::array<std::uint8_t, 2>{3, 5}), "[3 5]");
  // int8_t is a character type in C++, so it has to be widened to print as a number.
  EXPECT_EQ(PlusV(std::int8_t{-5}), "-5");
  // vector<bool> hands out proxy objects instead of bool references, so its elements need a
  // conversion before they are printed.
  EXPECT_EQ(PlusV(std::vector<bool>{true, false}), "[true false]");
}

// Prints the fewest digits that read back as the same double. The rows mark where the exponent
// form starts: 123456 is plain and 1e6 is 1e+06, 0.0001 is plain and 0.00001 is 1e-05. The
// exponent has at least two digits.
TEST(PlusV, FloatsUseGoShortestForm) {
  const std::pair<double, const char*> cases[] = {
      {0.0, "0"},           {0.5, "0.5"},       {-2.25, "-2.25"},
      {123456.0, "123456"}, {1e6, "1e+06"},     {1234567.0, "1.234567e+06"},
      {0.0001, "0.0001"},   {0.00001, "1e-05"}, {1e21, "1e+21"},
      {0.1, "0.1"},
  };
  for (const auto& [v, want] : cases) {
    SCOPED_TRACE(want);
    EXPECT_EQ(PlusV(v), want);
  }
}

// Keys come in table order without blanks between them. The quote in Name must be escaped, and the
// empty Opt must appear as null, so that reading the text back can also clear a value.
TEST(EncodeJSON, CompactInFieldOrderAndReadsBack) {
  Rec r;
  r.Name = "a\"b";
  r.Hosts.push_back(Host{});
  r.OptRec = Inner{2, "x"};
  std::string text = EncodeJSON(r);
  EXPECT_EQ(text, R"({"Name":"a\"b","Speed":115200,"Small":7,"I8":0,"U32":0,"I64":0,"U64":0,)"
                  R"("Flag":false,"Ratio":0.5,"In":{"B":1,"S":"s"},)"
                  R"("Hosts":[{"Transport":"tcp","TCPPort":"3333","Using":true},)"
                  R"({"Transport":"","TCPPort":"","Using":false}],"Rel":[3,4],"Opt":null,)"
                  R"("OptRec":{"B":2,"S":"x"},"Nums":[]})");
  Rec back;
  // Set so that the null in the text has something to clear; if null were skipped, back would
  // differ from r.
  back.Opt = std::vector<std::string>{"gone"};
  ASSERT_TRUE(DecodeJSONOver(text, back, JsonTrailing::Reject).has_value());
  EXPECT_EQ(back, r);
}

// 2024-03-07 09:05:30.25 UTC.
Clock::time_point sampleTime() {
  using namespace std::chrono;
  // The 250 milliseconds show that the fraction is written without its last zero, as .25.
  return sys_days{year{2024} / 3 / 7} + hours{9} + minutes{5} + seconds{30} + milliseconds{250};
}

// Like DecodeCase but for Ledger, without a start or a trailing mode: the test below prepares the
// same record for every row.
struct HookCase {
  std::string label;
  std::string text;
  std::function<void(Ledger&)> change;  // turns the starting record into the expected one
  std::string error;                    // expected error text; empty: success
};

TEST(DecodeJSONOver, ValueTypesDecodeThroughTheirHooks) {
  auto same = [](Ledger&) {};
  const HookCase cases[] = {
      {"integer representation", R"({"Amount":150})", [](Ledger& l) { l.Amount = Cents(150); }, ""},
      {"integer representation is range-checked under the hook's name", R"({"Amount":4294967296})",
       same, "json: cannot unmarshal number into field Amount of type Cents (out of range)"},
      {"wrong kind for an integer representation", R"({"Amount":"1.50"})", same,
       "json: cannot unmarshal string into field Amount of type Cents"},
      {"null leaves a value type", R"({"Amount":null,"Symbol":null,"Span":null})", same, ""},
      {"text representation", R"({"Symbol":"ABC"})", [](Ledger& l) { l.Symbol.text = "ABC"; }, ""},
      {"the hook's own error, other keys still apply", R"({"Symbol":"abc","Note":"n"})",
       [](Ledger& l) { l.Note = "n"; }, "ticker must be upper case: \"abc\""},
      {"full hook", R"({"Span":[1,5]})", [](Ledger& l) { l.Span = Range{1, 5}; }, ""},
      {"full hook refuses", R"({"Span":"1..5"})", same,
       "json: cannot unmarshal string into field Span of type Range"},
      {"byte codes are numbers", R"({"Lvl":2,"Access":5,"Code":255})",
       [](Ledger& l) {
         l.Lvl = Level(2);
         l.Access = Perms(5);
         l.Code = Raw(255);
       },
       ""},
      {"byte code beyond a byte", R"({"Lvl":256})", same,
       "json: cannot unmarshal number into field Lvl of type Level (out of range)"},
      {"time with an offset", R"({"When":"2024-03-07T12:05:30.25+03:00"})",
       [](Ledger& l) { l.When = sampleTime(); }, ""},
      {"time in UTC", R"({"When":"2024-03-07T09:05:30.25Z"})",
       [](Ledger& l) { l.When = sampleTime(); }, ""},
      {"time text refused", R"({"When":"noon"})", same, "bad time text \"noon\""},
      {"time of the wrong kind", R"({"When":1})", same,
       "json: cannot unmarshal number into field When of type Time"},
      {"embedded fields by their own names", R"({"note":"x"})", [](Ledger& l) { l.Note = "x"; },
       ""},
      {"the embedded record's name is no key", R"({"Base":{"Note":"x"}})", same, ""},
      {"map keys are added, old ones kept", R"({"ByLevel":{"1":100,"7":5}})",
       [](Ledger& l) {
         l.ByLevel[Level(1)] = Cents(100);
         l.ByLevel[Level(7)] = Cents(5);
       },
       ""},
      {"map key that is no number", R"({"ByLevel":{"one":1,"1":2}})",
       [](Ledger& l) { l.ByLevel[Level(1)] = Cents(2); },
       "json: cannot unmarshal number one into field ByLevel of type Level"},
      {"null empties a map", R"({"ByLevel":null})", [](Ledger& l) { l.ByLevel.clear(); }, ""},
      {"a bad map value is stored as zero", R"({"Counts":{"a":1,"b":"x"}})",
       [](Ledger& l) { l.Counts = {{"a", 1}, {"b", 0}}; },
       "json: cannot unmarshal string into field Counts.b of type int"},
      {"list of value types", R"({"History":[1,"x",3]})",
       [](Ledger& l) { l.History = {Cents(1), Cents(0), Cents(3)}; },
       "json: cannot unmarshal string into field History[1] of type Cents"},
      {"containers name the hook's type", R"({"History":{}})", same,
       "json: cannot unmarshal object into field History of type []Cents"},
      {"map type name", R"({"ByLevel":[]})", same,
       "json: cannot unmarshal array into field ByLevel of type map[Level]Cents"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label + ": " + c.text);
    Ledger got;
    got.ByLevel[Level(2)] = Cents(1);
    Ledger want = got;
    c.change(want);
    auto st = DecodeJSONOver(c.text, got);
    if (c.error.empty()) {
      EXPECT_TRUE(st.has_value()) << st.error().Message();
    } else if (st.has_value()) {
      ADD_FAILURE() << "expected error " << c.error;
    } else {
      EXPECT_EQ(st.error().Message(), c.error);
    }
    EXPECT_EQ(got, want) << "got  " << PlusV(got) << "\nwant " << PlusV(want);
  }
}

// Fills each field but Comment, so that the tests below can check the encoded text, the two
// printed forms and the way back from the same data.
Ledger sampleLedger() {
  Ledger l;
  l.Note = "n";
  l.Amount = Cents(150);
  l.Symbol.text = "ABC";
  l.Span = Range{1, 5};
  l.Lvl = Level(2);
  l.Access = Perms(5);
  l.Code = Raw(7);
  l.When = sampleTime();
  // Given out of order, with a level that has no name, to show the order of the keys and the form
  // Level(9).
  l.ByLevel = {{Level(2), Cents(100)}, {Level(1), Cents(5)}, {Level(9), Cents(0)}};
  // As texts, "10" comes before "9"; sorting by number would swap them.
  l.Counts = {{"b", 3}, {"a", 2}, {"9", 1}, {"10", 0}};
  l.History = {Cents(1)};
  return l;
}

TEST(EncodeJSON, ValueTypesEmbeddedRecordsAndMaps) {
  Ledger l = sampleLedger();
  std::string text = EncodeJSON(l);
  // The embedded record's fields sit in the object; map keys are sorted as texts; an empty
  // field marked OmitEmpty is left out.
  EXPECT_EQ(text, R"({"Note":"n","Amount":150,"Symbol":"ABC","Span":[1,5],"Lvl":2,"Access":5,)"
                  R"("Code":7,"When":"2024-03-07T09:05:30.25Z",)"
                  R"("ByLevel":{"1":5,"2":100,"9":0},"Counts":{"10":0,"9":1,"a":2,"b":3},)"
                  R"("History":[1]})");
  EXPECT_EQ(FromJSON<Ledger>(text), l);

  // Reverses the two fields that can be empty: Comment now appears because it has text, and When
  // stays in the object as null because it isn't marked OmitEmpty.
  l.Comment = "c";
  l.When.reset();
  text = EncodeJSON(l);
  EXPECT_TRUE(text.ends_with(R"("History":[1],"Comment":"c"})")) << text;
  EXPECT_NE(text.find(R"("When":null)"), std::string::npos) << text;
  EXPECT_EQ(FromJSON<Ledger>(text), l);
}

// PlusV writes the field names and PlainV leaves them out; the values look the same in both.
// Comment is empty, so the plain form ends with a blank before the closing brace.
TEST(PlusV, ValueTypesPrintTheirGoForms) {
  Ledger l = sampleLedger();
  // Stringers print String(), byte codes their names ("Level(9)" for one without), a full
  // hook its Print form, a representation without String() itself, times like Go's
  // time.Time; maps in key order; the embedded record as a field named after it.
  EXPECT_EQ(PlusV(l),
            "{Base:{Note:n} Amount:1.50 Symbol:ABC Span:1..5 Lvl:HIGH Access:R|X Code:7 "
            "When:2024-03-07 09:05:30.25 +0000 UTC ByLevel:map[LOW:0.05 HIGH:1.00 Level(9):0.00] "
            "Counts:map[10:0 9:1 a:2 b:3] History:[0.01] Comment:}");
  EXPECT_EQ(PlainV(l),
            "{{n} 1.50 ABC 1..5 HIGH R|X 7 2024-03-07 09:05:30.25 +0000 UTC "
            "map[LOW:0.05 HIGH:1.00 Level(9):0.00] map[10:0 9:1 a:2 b:3] [0.01] }");
  l.When.reset();
  EXPECT_NE(PlainV(l).find(" 7 <nil> map["), std::string::npos) << PlainV(l);
}

TEST(PlusV, ARecordPrintsItsStringOnlyWhenDeclaredAStringer) {
  EXPECT_EQ(PlusV(Named{}), "{N:1}");
  EXPECT_EQ(PlainV(Named{}), "{1}");
  EXPECT_EQ(PlusV(Stamp{}), "stamp");
  // Elements of a list follow the same rule as a record printed by itself.
  EXPECT_EQ(PlusV(std::vector<Stamp>(2)), "[stamp stamp]");
  EXPECT_EQ(EncodeJSON(Stamp{}), R"({"N":2})");
}

TEST(ByteCode, NamesNumbersAndFormatting) {
  EXPECT_EQ(Level(1).String(), "LOW");
  EXPECT_EQ(Level(0).String(), "Level(0)");
  EXPECT_EQ(Perms(0).String(), "");
  EXPECT_EQ(Perms(0xFF).String(), "R|W|X");
  // A code with names is formatted as text, so HIGH is padded to five characters, while Raw below
  // is formatted as a number and filled with zeros.
  EXPECT_EQ(fmt::format("[{:>5}]", Level(2)), "[ HIGH]");
  EXPECT_EQ(fmt::format("{:03}", Raw(7)), "007");
  // Codes are ordered by their byte, which a std::map with Level keys relies on.
  EXPECT_LT(Level(1), Level(2));
  EXPECT_EQ(Raw(3).Bytes(), std::vector<std::uint8_t>{3});
}

// A weak reference owns nothing, so an object built for Back while decoding would have no owner
// and vanish at once. Back is therefore written but skipped on reading, without an error.
TEST(DecodeJSONOver, OwnedReferencesAreReadBackReferencesOnlyWritten) {
  auto target = std::make_shared<Inner>(Inner{5, "t"});
  Links l;
  l.Back = target;
  l.List = {std::make_shared<Inner>(), nullptr};
  EXPECT_EQ(EncodeJSON(l),
            R"({"Shared":null,"Back":{"B":5,"S":"t"},"List":[{"B":1,"S":"s"},null]})");
  // Drops the only owner, so Back has expired and is written as null, though l itself was not
  // touched.
  target.reset();
  EXPECT_EQ(EncodeJSON(l), R"({"Shared":null,"Back":null,"List":[{"B":1,"S":"s"},null]})");

  Links got;
  // A second owner of the object in got.Shared. If the pointers are equal afterwards, the decoder
  // wrote into the object itself, and whoever shares it sees B become 3 while S stays "held".
  auto held = std::make_shared<Inner>(Inner{7, "held"});
  got.Shared = held;
  ASSERT_TRUE(DecodeJSONOver(R"({"Shared":{"B":3},"Back":{"B":4},"List":[null,{"S":"x"}]})", got)
                  .has_value());
  // A held target is decoded over; a new one starts from its defaults.
  EXPECT_EQ(got.Shared, held);
  EXPECT_EQ(*held, (Inner{3, "held"}));
  EXPECT_TRUE(got.Back.expired());
  // Asserted, because the lines below index the list and read through its second pointer. null in
  // a list gives an empty pointer in its place, so the indexes still match the text.
  ASSERT_EQ(got.List.size(), 2u);
  EXPECT_EQ(got.List[0], nullptr);
  ASSERT_NE(got.List[1], nullptr);
  EXPECT_EQ(*got.List[1], (Inner{1, "x"}));

  ASSERT_TRUE(DecodeJSONOver(R"({"Shared":null})", got).has_value());
  EXPECT_EQ(got.Shared, nullptr);
  // Shared is empty at this point, so a value of the wrong kind must not leave a new Inner in it.
  auto bad = DecodeJSONOver(R"({"Shared":5})", got);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Message(), "json: cannot unmarshal number into field Shared of type Inner");
  EXPECT_EQ(got.Shared, nullptr);
}

// Keys that are absent take the type's defaults, since nothing older is there to keep. Text after
// the value is an error unless Ignore is passed, and a wrong type gives an error instead of a
// partly filled value.
TEST(FromJSON, ReadsExactlyOneValueIntoAFreshValue) {
  EXPECT_EQ(FromJSON<Inner>(R"({"B":2})"), (Inner{2, "s"}));
  EXPECT_EQ(FromJSON<int>("5"), 5);
  auto trailing = FromJSON<Inner>(R"({"B":2} x)");
  ASSERT_FALSE(trailing.has_value());
  EXPECT_TRUE(trailing.error().Message().starts_with("json: parse error"))
      << trailing.error().Message();
  EXPECT_EQ(FromJSON<Inner>(R"({"B":2} x)", JsonTrailing::Ignore), (Inner{2, "s"}));
  EXPECT_EQ(FromJSON<Inner>(R"({"B":"2"})").error().Message(),
            "json: cannot unmarshal string into field B of type int");
}

TEST(EscapeJSONForHTML, EscapesTheHTMLCharactersAndLineSeparatorsOnly) {
  struct Case {
    const char* name;
    std::string json;
    std::string want;
  };
  const Case cases[] = {
      {"nothing to escape", R"({"a":"Кассир \"1\"","b":[1,2]})",
       R"({"a":"Кассир \"1\"","b":[1,2]})"},
      {"angle brackets and ampersand", R"("<b>&amp;</b>")",
       R"("\u003cb\u003e\u0026amp;\u003c/b\u003e")"},
      {"line separators", "\"a\u2028b\u2029c\"", R"("a\u2028b\u2029c")"},
      // Other characters of the same lead bytes, and a cut-short separator, stay.
      {"neighbours of the separators", "\"\u2027\u202A\u20AC\xE2\x80\"",
       "\"\u2027\u202A\u20AC\xE2\x80\""},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EscapeJSONForHTML(c.json), c.want);
  }
}

}  // namespace
}  // namespace platform
