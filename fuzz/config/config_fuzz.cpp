// Arbitrary bytes as every configuration file of the config package, decoded over the
// built-in defaults in both trailing-text modes. Besides "no crash", checks that:
// - a parse error leaves the record at its defaults;
// - a text accepted as exactly one value decodes the same when trailing text is ignored;
// - the decoded record encodes to JSON that decodes back to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/config.h"
#include "platform/json_decode.h"

namespace {

template <class T>
void check(std::string_view text) {
  T ignored;
  auto stIgnore = platform::DecodeJSONOver(text, ignored, platform::JsonTrailing::Ignore);
  T exact;
  auto stReject = platform::DecodeJSONOver(text, exact, platform::JsonTrailing::Reject);

  for (const auto* st : {&stIgnore, &stReject}) {
    const T& rec = st == &stIgnore ? ignored : exact;
    if (!st->has_value() && st->error().Message().starts_with("json: parse error") &&
        !(rec == T{})) {
      std::abort();
    }
    T back;
    auto again =
        platform::DecodeJSONOver(platform::EncodeJSON(rec), back, platform::JsonTrailing::Reject);
    if (!again.has_value() || !(back == rec)) std::abort();
    (void)platform::PlusV(rec);
  }
  if (stReject.has_value() && (!stIgnore.has_value() || !(ignored == exact))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  check<config::HardwareConfig>(text);
  check<config::VersionInfo>(text);
  check<config::SuperAdminPassword>(text);
  check<config::DeviceSerialNumber>(text);
  check<config::JSONAPIConfig>(text);
  check<config::PrinterDriverSpecificValuesConfig>(text);
  return 0;
}
