#include "config/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "config/consul/consul.h"
#include "config/fake_kv_client.h"
#include "platform/local_time.h"
#include "platform/log.h"
#include "support/build_paths.h"

namespace config {
namespace {

namespace fs = std::filesystem;

// Every test has a fresh temporary folder of its own, where the configuration files live.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::log::SetLevel(platform::log::Level::Debug);
    std::string tmpl = (fs::temp_directory_path() / "config_test_XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    consul::SetClient(nullptr);
    fs::remove_all(dir_);
  }

  // `name` in the test's folder, as the messages name it.
  std::string at(const std::string& name) const { return (dir_ / name).string(); }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::ptrdiff_t entries() const {
    return std::distance(fs::directory_iterator(dir_), fs::directory_iterator());
  }
  // Runs Init on the test's folder and returns what it logged.
  std::string init() const {
    platform::log::Capture log;
    Init(dir_);
    return log.Text();
  }

  fs::path dir_;
};

// The built-in hardware settings in their printed form, so that one comparison covers every
// printed field. It is also what must remain when the file cannot be read.
constexpr const char* kDefaultHardware =
    "{Printer:{Transport: Model: RS232Port:/dev/ttyS2 RS232Speed:19200 USBPort:/dev/usb/lp0} "
    "FN:{Port:/dev/ttyS1 Speed:115200 Virtual:false VFNSerialNumber:9999991234567890 "
    "FDODelay:300 FDOPort:5555 Timeout:600 StatusTimeout:3000 StatusRetryCount:5} "
    "Hosts:[{Transport:tcp RS232Port: RS232Speed:0 TCPHost: TCPPort:3333 Using:true}] "
    "RTC:{Transport:fake Device:/dev/rtc1 Cmd:/sbin/hwclock TimeZone:}}";

TEST_F(ConfigTest, WithoutFilesEverythingHoldsTheBuiltInDefaults) {
  // Leave traces of a previous load that Init must overwrite.
  Hardware.FN.Port = "stale";
  JSONAPI.TLMHosts = std::vector<std::string>{"stale"};
  PrinterDriverSpecificValues = 9;

  std::string log = init();

  EXPECT_EQ(platform::PlusV(Hardware), kDefaultHardware);
  EXPECT_EQ(Version.String(), "3.5.66");
  EXPECT_EQ(Version.Driver(), "3.5.66");
  EXPECT_EQ(Version.ReleaseDate, (Date{27, 11, 19}));
  EXPECT_EQ(SuperAdmin.Password, std::stoul(KX_EXPECTED_SUPERADMIN_PASSWORD));
  EXPECT_EQ(DefaultSuperAdminPassword(), std::stoul(KX_EXPECTED_SUPERADMIN_PASSWORD));
  EXPECT_EQ(SerialNumber, (DeviceSerialNumber{"12345678901234567890", "", ""}));
  EXPECT_EQ(platform::PlusV(JSONAPI),
            "{APIHost: APIPort:4444 BroadcastPort:2222 WebServerPort:8888 TLMHosts:<nil>}");
  EXPECT_EQ(PrinterDriverSpecificValues, 0);

  const std::string lines[] = {
      "debug Conf open error: open " + at("hardware.json") + ": no such file or directory\n",
      "info Get data from bindata...\n",
      ("info Version: {Release:[3 5] Build:66 ReleaseDate:{Day:27 Month:11 Year:19} "
       "DriverRelease:[3 5] DriverBuild:66}\n"),
      "debug Conf open error: open " + at("superadmin.json") + ": no such file or directory\n",
      "debug Conf open error: open " + at("serial_number.json") + ": no such file or directory\n",
      "warning No Consul KV\n",
      "debug TLM hosts: []\n",
      "debug json_api.json read error: open " + at("json_api.json") +
          ": no such file or directory\n",
      "debug open " + at("printer_driver_specific_values.json") + ": no such file or directory\n",
  };
  std::size_t from = 0;
  for (const std::string& line : lines) {
    auto found = log.find(line, from);
    EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << "in\n" << log;
    if (found != std::string::npos) from = found;
  }
  EXPECT_EQ(log.find("Get data from file"), std::string::npos) << log;
}

// One hardware.json and its expected effect. The change is applied to a default HardwareConfig, so
// a case states only what differs from the defaults.
struct HardwareCase {
  std::string label;
  std::string file;
  std::function<void(HardwareConfig&)> change;
  std::string logged;  // a line Init must log
};

// The cases share one directory and run in sequence, so they also prove that Init starts from the
// defaults each time: the port /dev/ttyS4 set by the first case must be gone when a later file is
// just "[]".
TEST_F(ConfigTest, HardwareFileIsDecodedOverTheDefaults) {
  const HardwareCase cases[] = {
      {"fiscal drive port alone", R"({"FN":{"Port":"/dev/ttyS4"}})",
       [](HardwareConfig& h) { h.FN.Port = "/dev/ttyS4"; },
       "debug Hardware configuration: {Printer:"},
      {"keys in another case", R"({"fn":{"PORT":"/dev/ttyS4","timeout":30}})",
       [](HardwareConfig& h) {
         h.FN.Port = "/dev/ttyS4";
         h.FN.Timeout = 30;
       },
       "debug Hardware configuration: "},
      {"empty host list", R"({"Hosts":[]})", [](HardwareConfig& h) { h.Hosts.clear(); },
       "Hosts:[] RTC:"},
      {"first host over the built-in entry", R"({"Hosts":[{"TCPHost":"10.1.1.1"}]})",
       [](HardwareConfig& h) { h.Hosts[0].TCPHost = "10.1.1.1"; },
       "Hosts:[{Transport:tcp RS232Port: RS232Speed:0 TCPHost:10.1.1.1 TCPPort:3333 "
       "Using:true}]"},
      {"further hosts start empty",
       R"({"Hosts":[{"TCPHost":"a"},{"Transport":"rs232","RS232Port":"/dev/ttyS3"}]})",
       [](HardwareConfig& h) {
         // The first array element is decoded over the built-in host and keeps tcp, port 3333 and
         // Using:true. The second has no built-in counterpart, so its unset fields are empty, zero
         // or false.
         h.Hosts[0].TCPHost = "a";
         HostConfiguration second;
         second.Transport = "rs232";
         second.RS232Port = "/dev/ttyS3";
         h.Hosts.push_back(second);
       },
       "{Transport:rs232 RS232Port:/dev/ttyS3 RS232Speed:0 TCPHost: TCPPort: Using:false}]"},
      {"not valid JSON changes nothing", R"({"FN":{"Port":"/dev/ttyS4",)", [](HardwareConfig&) {},
       "debug Conf decode error: json: parse error"},
      {"wrong-typed key keeps its value, the others apply",
       R"({"FN":{"Speed":"fast","Port":"/dev/ttyS4"},"RTC":{"Transport":"hw"}})",
       [](HardwareConfig& h) {
         // A type error is confined to its key: Speed stays 115200, while Port after it and the
         // RTC section still apply. The syntax error in the case above, by contrast, discards even
         // the port that was already complete.
         h.FN.Port = "/dev/ttyS4";
         h.RTC.Transport = "hw";
       },
       "debug Conf decode error: json: cannot unmarshal string into field FN.Speed of type int"},
      {"anything after the value is ignored", "{\"FN\":{\"Speed\":9600}}\n#garbage {",
       [](HardwareConfig& h) { h.FN.Speed = 9600; }, "debug Hardware configuration: "},
      {"not an object", "[]", [](HardwareConfig&) {},
       "debug Conf decode error: json: cannot unmarshal array into value of type "
       "HardwareConfig"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    write("hardware.json", c.file);
    std::string log = init();
    HardwareConfig want;
    c.change(want);
    EXPECT_EQ(Hardware, want) << platform::PlusV(Hardware);
    // The log is checked too, since several cases expect unchanged settings and only the message
    // tells a rejected file from an ignored one.
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  }
}

TEST_F(ConfigTest, UnreadableHardwareFileIsADecodeError) {
  fs::create_directory(dir_ / "hardware.json");
  std::string log = init();
  EXPECT_EQ(platform::PlusV(Hardware), kDefaultHardware);
  EXPECT_NE(log.find("debug Conf decode error: read " + at("hardware.json") + ": is a directory\n"),
            std::string::npos)
      << log;
}

TEST_F(ConfigTest, JsonApiAndPrinterValuesMustBeExactlyOneValue) {
  // Unlike hardware.json, where text after the value is ignored, one stray character here rejects
  // the whole file, so the valid APIHost is not taken either.
  write("json_api.json", R"({"APIHost":"h","APIPort":"1"} x)");
  // The second object is valid JSON by itself, yet two values in one file are still refused.
  write("printer_driver_specific_values.json", R"({"Value1":7}{})");
  std::string log = init();
  EXPECT_EQ(JSONAPI, JSONAPIConfig{});
  EXPECT_EQ(PrinterDriverSpecificValues, 0);
  EXPECT_NE(log.find("debug json_api.json unmarshall error: json: parse error"), std::string::npos)
      << log;
  // The printer values' decode error is logged on its own.
  EXPECT_NE(log.find("\ndebug json: parse error"), std::string::npos) << log;

  // The number given for WebServerPort is refused and 8888 stays, while the keys on both sides of
  // it are applied.
  write("json_api.json", "{\"APIHost\":\"h\",\"WebServerPort\":8080,\"APIPort\":\"1\"}\n");
  write("printer_driver_specific_values.json", R"({"value1":7})");
  log = init();
  EXPECT_EQ(platform::PlusV(JSONAPI),
            "{APIHost:h APIPort:1 BroadcastPort:2222 WebServerPort:8888 TLMHosts:<nil>}");
  EXPECT_NE(log.find("debug json_api.json unmarshall error: json: cannot unmarshal number into "
                     "field WebServerPort of type string\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(PrinterDriverSpecificValues, 7);

  // 300 does not fit a uint8, whose maximum is 255. The result must be 0: neither the wrapped
  // value 44 nor the 7 left by the load before.
  write("printer_driver_specific_values.json", R"({"Value1":300})");
  log = init();
  EXPECT_EQ(PrinterDriverSpecificValues, 0);
  EXPECT_NE(log.find("\ndebug json: cannot unmarshal number into field Value1 of type uint8 "
                     "(out of range)\n"),
            std::string::npos)
      << log;
}

TEST_F(ConfigTest, TLMHostsComeFromConsulUnlessTheFileGivesThem) {
  using consul::KVPair;
  auto hosts = std::vector<KVPair>{{"tlm/hosts/1", "tlm1:9000"}, {"tlm/hosts/2", "tlm2:9000"}};

  consul::SetClient(std::make_shared<consul::testing::FakeKVClient>(hosts));
  init();
  EXPECT_EQ(JSONAPI.TLMHosts, (std::vector<std::string>{"tlm1:9000", "tlm2:9000"}));

  write("json_api.json", R"({"TLMHosts":["file:1"]})");
  init();
  EXPECT_EQ(JSONAPI.TLMHosts, (std::vector<std::string>{"file:1"}));

  write("json_api.json", R"({"TLMHosts":null})");
  init();
  EXPECT_EQ(JSONAPI.TLMHosts, std::nullopt);

  fs::remove(dir_ / "json_api.json");
  consul::SetClient(std::make_shared<consul::testing::FakeKVClient>(std::vector<KVPair>{}));
  init();
  EXPECT_EQ(JSONAPI.TLMHosts, std::nullopt);

  consul::SetClient(std::make_shared<consul::testing::FakeKVClient>(platform::Fail("down")));
  init();
  EXPECT_EQ(JSONAPI.TLMHosts, std::nullopt);
}

TEST_F(ConfigTest, SuperAdminPasswordIsLoadedButNeverLogged) {
  const std::string defaultPassword = KX_EXPECTED_SUPERADMIN_PASSWORD;
  {
    std::string log = init();
    EXPECT_EQ(log.find(defaultPassword), std::string::npos) << log;
  }
  write("superadmin.json", R"({"Password": 86420975})");
  std::string log = init();
  EXPECT_EQ(SuperAdmin.Password, 86420975u);
  EXPECT_NE(log.find("debug Super administrator password loaded"), std::string::npos) << log;
  EXPECT_EQ(log.find("86420975"), std::string::npos) << log;
  // The other configuration values are printed as well, to show that the password does not get out
  // through any of them.
  for (const std::string& printed : {platform::PlusV(Hardware), platform::PlusV(Version),
                                     platform::PlusV(SerialNumber), platform::PlusV(JSONAPI)}) {
    EXPECT_EQ(printed.find("86420975"), std::string::npos) << printed;
  }

  // Broken files fall back to the default, and the decode error quotes nothing of the file.
  const std::pair<const char*, const char*> broken[] = {
      {R"({"Password": 8642097x})", "8642097"},
      {R"({"Password": "86420975"})", "86420975"},
      {R"({"Password": 864209751234})", "864209751234"},
      {"{\"Password\": 86420975,\n \"Password2\": 8642097.5x}", "8642097"},
  };
  // The four files fail in different ways: a syntax error inside the number, a string instead of a
  // number, a number too large for 32 bits, and a good password followed by a broken key. Even the
  // last one must yield the default, so a partly read file never sets the password.
  for (const auto& [file, secret] : broken) {
    SCOPED_TRACE(file);
    write("superadmin.json", file);
    log = init();
    EXPECT_EQ(SuperAdmin.Password, DefaultSuperAdminPassword());
    // Proves that the decode error was logged, without which the absence checks below would say
    // little.
    EXPECT_NE(log.find("debug Conf decode error: json: "), std::string::npos) << log;
    EXPECT_EQ(log.find(secret), std::string::npos) << log;
    EXPECT_EQ(log.find(defaultPassword), std::string::npos) << log;
  }
}

TEST_F(ConfigTest, SerialNumberSaveWritesCompactJsonThatReloadsTheSame) {
  ::mode_t old = ::umask(077);  // the file mode must not depend on the umask
  SerialNumber = DeviceSerialNumber{"00000000001234567890", "0000000001001234", "7707083893"};
  auto st = SerialNumber.Save(dir_);
  ::umask(old);
  ASSERT_TRUE(st.has_value()) << st.error().Message();

  EXPECT_EQ(read("serial_number.json"),
            R"({"Serial":"00000000001234567890","RegistrationNumber":"0000000001001234",)"
            R"("INN":"7707083893"})");
  struct stat sb{};
  ASSERT_EQ(::stat(at("serial_number.json").c_str(), &sb), 0);
  EXPECT_EQ(sb.st_mode & 07777, 0644u);

  SerialNumber = DeviceSerialNumber{};
  std::string log = init();
  EXPECT_EQ(SerialNumber,
            (DeviceSerialNumber{"00000000001234567890", "0000000001001234", "7707083893"}));
  EXPECT_NE(log.find("debug Serial number: {Serial:00000000001234567890 "
                     "RegistrationNumber:0000000001001234 INN:7707083893}\n"),
            std::string::npos)
      << log;

  // A second save replaces the file (shorter content leaves no tail of the old one) and
  // round-trips texts that need escaping.
  DeviceSerialNumber odd{"a\"b\\c", "", "ИНН"};
  ASSERT_TRUE(odd.Save(dir_).has_value());
  EXPECT_EQ(read("serial_number.json"),
            R"({"Serial":"a\"b\\c","RegistrationNumber":"","INN":"ИНН"})");
  init();
  EXPECT_EQ(SerialNumber, odd);
  // Nothing but the file itself is left in the directory.
  EXPECT_EQ(entries(), 1);
}

TEST_F(ConfigTest, SerialNumberSaveReportsTheWriteFailureAndKeepsNoTemporaryFile) {
  fs::create_directory(dir_ / "serial_number.json");
  auto st = DeviceSerialNumber{}.Save(dir_);
  ASSERT_FALSE(st.has_value());
  // A directory in its place is refused before anything is written.
  EXPECT_EQ(st.error().Message(), "replace " + at("serial_number.json") + ": not a regular file");
  EXPECT_EQ(entries(), 1);
}

// serial_number.json linked into a persistent partition: the save reaches the partition and
// the link survives it, and the next start reads what was saved.
TEST_F(ConfigTest, SerialNumberSaveWritesThroughASymbolicLink) {
  fs::create_directory(dir_ / "persist");
  write("persist/serial_number.json", R"({"Serial":"old"})");
  fs::create_symlink("persist/serial_number.json", dir_ / "serial_number.json");
  DeviceSerialNumber saved{"00000000001234567890", "0000000001001234", "7707083893"};
  ASSERT_TRUE(saved.Save(dir_).has_value());
  EXPECT_TRUE(fs::is_symlink(dir_ / "serial_number.json"));
  EXPECT_EQ(read("persist/serial_number.json"),
            R"({"Serial":"00000000001234567890","RegistrationNumber":"0000000001001234",)"
            R"("INN":"7707083893"})");
  SerialNumber = DeviceSerialNumber{};
  init();
  EXPECT_EQ(SerialNumber, saved);
}

TEST_F(ConfigTest, CompiledInVersionWinsOverTheFile) {
  // A well-formed file with a clearly different version, so the result cannot be put down to a
  // decode error.
  write("version.json", R"({"Release":[9,9],"Build":1})");
  std::string log = init();
  EXPECT_EQ(Version.String(), "3.5.66");
  EXPECT_EQ(log.find("Get data from file"), std::string::npos) << log;
}

TEST_F(ConfigTest, AssetReturnsTheCompiledInFiles) {
  auto v = Asset("version.json");
  ASSERT_TRUE(v.has_value()) << v.error().Message();
  // The compiled-in copy must match the source asset byte for byte; the decoded fields are checked
  // separately below.
  EXPECT_EQ(*v, read(testsupport::FromExecutable(KX_VERSION_ASSET)));
  VersionInfo decoded;
  ASSERT_TRUE(platform::DecodeJSONOver(*v, decoded, platform::JsonTrailing::Reject).has_value());
  VersionInfo want;
  want.Release = {3, 5};
  want.Build = 66;
  want.ReleaseDate = Date{27, 11, 19};
  want.DriverRelease = {3, 5};
  want.DriverBuild = 66;
  EXPECT_EQ(decoded, want);

  auto missing = Asset("nope");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Message(), "Asset nope not found");

  // Backslashes in a name are turned into slashes before the lookup, as the error text shows.
  auto slashed = Asset("sub\\dir\\version.json");
  ASSERT_FALSE(slashed.has_value());
  EXPECT_EQ(slashed.error().Message(), "Asset sub/dir/version.json not found");
}

TEST(VersionInfoTest, StringsAreReleaseAndBuild) {
  VersionInfo v;
  // 255 and 65535 are the largest 8-bit and 16-bit values and must come out as plain decimal
  // digits.
  v.Release = {255, 0};
  v.Build = 65535;
  v.DriverRelease = {1, 2};
  v.DriverBuild = 3;
  EXPECT_EQ(v.String(), "255.0.65535");
  EXPECT_EQ(v.Driver(), "1.2.3");
  EXPECT_EQ(StartingVersion().String(), "3.4.0");
}

TEST(DateTest, TimeIsLocalMidnightOfTheDay) {
  using namespace std::chrono;
  // A date is given as day, month and years since 2000, so 19 means 2019 and 255 means 2255.
  struct Case {
    Date date;
    int year, month, day;
  };
  const Case cases[] = {
      {{27, 11, 19}, 2019, 11, 27},  {{29, 2, 24}, 2024, 2, 29},
      {{0, 11, 19}, 2019, 10, 31},  // day 0 is the last day of the month before
      {{1, 13, 19}, 2020, 1, 1},    // month 13 is January of the next year
      {{31, 12, 255}, 2255, 12, 31},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::PlusV(c.date));
    // The local clock's reading of the instant; localtime_r cannot take 2255 where time_t has
    // 32 bits.
    const auto t = floor<seconds>(c.date.Time());
    // Adding the offset gives the wall clock as a plain count. At UTC+3, local midnight of 27
    // November is 21:00 UTC on the 26th, and without the offset the day would be one too early.
    const auto local = t + platform::LocalOffset(t);
    const auto day = floor<days>(local);
    const year_month_day ymd{day};
    EXPECT_EQ(static_cast<int>(ymd.year()), c.year);
    EXPECT_EQ(static_cast<int>(static_cast<unsigned>(ymd.month())), c.month);
    EXPECT_EQ(static_cast<int>(static_cast<unsigned>(ymd.day())), c.day);
    // Nothing may remain after rounding down to whole days, which means the time is exactly
    // midnight.
    EXPECT_EQ(local - day, seconds{0});
  }
}

}  // namespace
}  // namespace config
