// Sprintf on a format and a handful of arguments of every kind, all taken from the input.
// Besides "no crash", checks that the text is valid UTF-8 whenever the format and every
// argument that carries text (texts, byte lists, errors, records) are.
//
// Input: one byte with the number of arguments (low 3 bits), then each argument as a kind
// byte and its value (8 bytes for numbers, a length byte and the bytes for texts), then the
// format: everything that is left.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "../fuzz_check.h"
#include "platform/json_decode.h"
#include "platform/printf.h"
#include "platform/utf8.h"

namespace {

struct Record {
  std::string Name;
  std::int64_t Number = 0;
  double Share = 0;
};

}  // namespace

template <>
struct platform::RecordFields<Record> {
  static constexpr std::string_view name = "fuzz.Record";
  static constexpr auto fields =
      std::tuple{Field("Name", &Record::Name), Field("Number", &Record::Number),
                 Field("Share", &Record::Share)};
};

namespace {

bool validUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto d = platform::utf8::Decode(s, i);
    if (!d.valid) return false;
    i += d.width;
  }
  return true;
}

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint64_t Word() {
    std::uint64_t w = 0;
    for (int i = 0; i < 8; ++i) w = (w << 8) | Byte();
    return w;
  }
  std::string Text() {
    std::size_t n = Byte() % 32;
    n = std::min(n, size_ - pos_);
    std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return s;
  }
  std::string_view Rest() const {
    return {reinterpret_cast<const char*>(data_ + pos_), size_ - pos_};
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  std::vector<platform::PrintfArg> args;
  bool textsValid = true;
  for (int n = in.Byte() % 8; n > 0; --n) {
    std::uint64_t w;
    std::string s;
    switch (in.Byte() % 12) {
      case 0:
        args.emplace_back((in.Byte() & 1) != 0);
        break;
      case 1:
        args.emplace_back(static_cast<std::int64_t>(in.Word()));
        break;
      case 2:
        args.emplace_back(in.Word());
        break;
      case 3:  // small numbers, as widths and precisions given by *
        args.emplace_back(static_cast<int>(static_cast<std::int8_t>(in.Byte())));
        break;
      case 4:
        args.emplace_back(in.Byte());
        break;
      case 5:
        args.emplace_back(std::bit_cast<double>(in.Word()));
        break;
      case 6:
        args.emplace_back(std::bit_cast<float>(static_cast<std::uint32_t>(in.Word())));
        break;
      case 7:
      case 8:
        s = in.Text();
        textsValid = textsValid && validUtf8(s);
        args.emplace_back(s);
        break;
      case 9:
        s = in.Text();
        textsValid = textsValid && validUtf8(s);
        args.emplace_back(std::vector<std::uint8_t>(s.begin(), s.end()));
        break;
      case 10:
        s = in.Text();
        textsValid = textsValid && validUtf8(s);
        args.emplace_back(platform::Error(s));
        break;
      default:
        s = in.Text();
        w = in.Word();
        textsValid = textsValid && validUtf8(s);
        args.emplace_back(Record{s, static_cast<std::int64_t>(w), std::bit_cast<double>(w)});
        break;
    }
  }
  std::string_view format = in.Rest();
  // Widths and precisions up to 9999999 are honoured as Go honours them; such megabytes of
  // padding only slow the search down.
  for (std::size_t i = 0, run = 0; i < format.size(); ++i) {
    run = format[i] >= '0' && format[i] <= '9' ? run + 1 : 0;
    if (run > 4) return 0;
  }
  std::string out = platform::Sprintf(format, args);
  if (textsValid && validUtf8(format)) FUZZ_CHECK(validUtf8(out));
  return 0;
}
