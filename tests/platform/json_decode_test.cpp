#include "platform/json_decode.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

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
  std::vector<Host> Hosts = {Host{"tcp", "3333", true}};
  std::array<std::uint8_t, 2> Rel{3, 4};
  std::optional<std::vector<std::string>> Opt;
  std::optional<Inner> OptRec;
  std::vector<int> Nums;
  friend bool operator==(const Rec&, const Rec&) = default;
};

// Two fields whose names differ only in case: an exact key picks its own field.
struct Casey {
  int Id = 0;
  int ID = 0;
  friend bool operator==(const Casey&, const Casey&) = default;
};

}  // namespace

template <>
struct platform::RecordFields<Inner> {
  static constexpr std::string_view name = "Inner";
  static constexpr auto fields = std::tuple{Field("B", &Inner::B), Field("S", &Inner::S)};
};
template <>
struct platform::RecordFields<Host> {
  static constexpr auto fields =
      std::tuple{Field("Transport", &Host::Transport), Field("TCPPort", &Host::TCPPort),
                 Field("Using", &Host::Using)};
};
template <>
struct platform::RecordFields<Rec> {
  static constexpr std::string_view name = "Rec";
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

namespace platform {
namespace {

struct DecodeCase {
  std::string label;
  std::string text;
  std::function<void(Rec&)> change;  // turns the starting record into the expected one
  std::string error;                 // expected error text; empty: success
  std::function<void(Rec&)> start = [](Rec&) {};
  JsonTrailing trailing = JsonTrailing::Ignore;
};

void expectDecode(const DecodeCase& c) {
  SCOPED_TRACE(c.label + ": " + c.text);
  Rec got;
  c.start(got);
  Rec want = got;
  c.change(want);
  auto st = DecodeJSONOver(c.text, got, c.trailing);
  if (c.error.empty()) {
    EXPECT_TRUE(st.has_value()) << st.error().Message();
  } else if (st.has_value()) {
    ADD_FAILURE() << "expected error " << c.error;
  } else if (c.error.starts_with("json: parse error")) {
    EXPECT_TRUE(st.error().Message().starts_with(c.error)) << st.error().Message();
  } else {
    EXPECT_EQ(st.error().Message(), c.error);
  }
  EXPECT_EQ(got, want) << "got  " << PlusV(got) << "\nwant " << PlusV(want);
}

auto same = [](Rec&) {};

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

TEST(DecodeJSONOver, IntegersAreRangeChecked) {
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
       [](Rec& r) {
         r.Hosts = {Host{"tcp", "1", true}};
       },
       ""},
      {"further elements start empty", R"({"Hosts":[{},{"TCPPort":"2"}]})",
       [](Rec& r) {
         r.Hosts = {Host{"tcp", "3333", true}, Host{"", "2", false}};
       },
       ""},
      {"shorter list drops the rest", R"({"Hosts":[{}]})",
       [](Rec& r) {
         r.Hosts = {Host{"tcp", "3333", true}};
       },
       "",
       [](Rec& r) {
         r.Hosts.push_back(Host{"x", "y", true});
       }},
      {"bad element keeps its value, others apply",
       R"({"Hosts":[{"Using":"yes","TCPPort":"7"},{"Transport":"udp"}]})",
       [](Rec& r) {
         r.Hosts = {Host{"tcp", "7", true}, Host{"udp", "", false}};
       },
       "json: cannot unmarshal string into field Hosts[0].Using of type bool"},
      {"scalar list with a bad element", R"({"Nums":[1,"x",3]})",
       [](Rec& r) {
         r.Nums = {1, 0, 3};
       },
       "json: cannot unmarshal string into field Nums[1] of type int"},
  };
  for (const auto& c : cases) expectDecode(c);
}

TEST(DecodeJSONOver, FixedArraysFillWhatTheListHasAndZeroTheRest) {
  const DecodeCase cases[] = {
      {"full", R"({"Rel":[5,6]})",
       [](Rec& r) {
         r.Rel = {5, 6};
       },
       ""},
      {"shorter zeroes the rest", R"({"Rel":[9]})",
       [](Rec& r) {
         r.Rel = {9, 0};
       },
       ""},
      {"empty zeroes all", R"({"Rel":[]})",
       [](Rec& r) {
         r.Rel = {0, 0};
       },
       ""},
      {"extra elements ignored, even of the wrong type", R"({"Rel":[1,2,"x",300]})",
       [](Rec& r) {
         r.Rel = {1, 2};
       },
       ""},
      {"null leaves it", R"({"Rel":null})", same, ""},
      {"bad element keeps its value", R"({"Rel":[1,300]})",
       [](Rec& r) {
         r.Rel = {1, 4};
       },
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
       [](Rec& r) {
         r.Opt = std::vector<std::string>{"a", ""};
       },
       ""},
      {"empty list is a value", R"({"Opt":[]})", [](Rec& r) { r.Opt = std::vector<std::string>{}; },
       ""},
      {"record starts from its defaults", R"({"OptRec":{"B":3}})",
       [](Rec& r) {
         r.OptRec = Inner{3, "s"};
       },
       ""},
      {"record decodes over the held value", R"({"OptRec":{"B":3}})",
       [](Rec& r) {
         r.OptRec = Inner{3, "held"};
       },
       "", withOpt},
      {"wrong kind leaves it empty", R"({"Opt":"a"})", same,
       "json: cannot unmarshal string into field Opt of type []string"},
  };
  for (const auto& c : cases) expectDecode(c);
}

TEST(PlusV, PrintsLikeGoPlusV) {
  Rec r;
  r.Name = "";
  r.Opt = std::vector<std::string>{"a", "b"};
  EXPECT_EQ(PlusV(r),
            "{Name: Speed:115200 Small:7 I8:0 U32:0 I64:0 U64:0 Flag:false Ratio:0.5 "
            "In:{B:1 S:s} Hosts:[{Transport:tcp TCPPort:3333 Using:true}] Rel:[3 4] Opt:[a b] "
            "OptRec:<nil> Nums:[]}");

  EXPECT_EQ(PlusV(std::vector<std::string>{}), "[]");
  EXPECT_EQ(PlusV(std::vector<std::string>{"", "x"}), "[ x]");
  EXPECT_EQ(PlusV(std::vector<Inner>{Inner{}, Inner{2, ""}}), "[{B:1 S:s} {B:2 S:}]");
  EXPECT_EQ(PlusV(std::array<std::uint8_t, 2>{3, 5}), "[3 5]");
  EXPECT_EQ(PlusV(std::int8_t{-5}), "-5");
  EXPECT_EQ(PlusV(std::vector<bool>{true, false}), "[true false]");
}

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
  back.Opt = std::vector<std::string>{"gone"};
  ASSERT_TRUE(DecodeJSONOver(text, back, JsonTrailing::Reject).has_value());
  EXPECT_EQ(back, r);
}

}  // namespace
}  // namespace platform
