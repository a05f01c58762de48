// Feeds arbitrary bytes from the drive's side to the frame receiver. The input is cut into
// chunks at every 0x05 byte position marker so that the resend path (a flush drops what is
// buffered) is exercised too.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "fiscal_store/transport/receiver.h"
#include "platform/log.h"
#include "support/fake_serial_port.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    platform::log::SetLevel(platform::log::Level::Panic);
    return true;
  }();
  (void)quiet;
  std::deque<std::vector<std::uint8_t>> chunks(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0xA5) {  // chunk separator
      chunks.emplace_back();
      continue;
    }
    chunks.back().push_back(data[i]);
  }
  auto log = std::make_shared<testsupport::FakePortLog>();
  testsupport::FakeSerialPort port(std::move(chunks), log);
  auto r =
      fiscal_store::transport::ReceiveFrame(port, std::chrono::seconds(1), std::chrono::seconds(1));
  if (r && (r->size() < 2 || r->size() > 1027)) __builtin_trap();
  return 0;
}
