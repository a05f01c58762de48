#include "printer/driver/barcode.h"

#include <array>

namespace printer::driver {
namespace {

struct Entry {
  std::uint8_t first;  // the systems first..last share the length
  std::uint8_t last;
  BarcodeLength length;
};

// UPC-A and UPC-E take their 11 digits with or without the check digit, EAN-13 its 12, EAN-8
// its 7; the GS1 DataBar forms but Expanded take exactly 13 digits.
constexpr std::array kLengths{
    Entry{65, 66, {11, 12}}, Entry{67, 67, {12, 13}}, Entry{68, 68, {7, 8}},
    Entry{69, 73, {1, 255}}, Entry{74, 74, {2, 255}}, Entry{75, 77, {13, 13}},
    Entry{78, 78, {2, 255}}, Entry{90, 90, {8, 9}},
};

}  // namespace

BarcodeLength BarcodeLengthOf(BarcodeSystem system) {
  const auto s = static_cast<std::uint8_t>(system);
  for (const auto& e : kLengths) {
    if (s >= e.first && s <= e.last) return e.length;
  }
  return {};
}

}  // namespace printer::driver
