/*
 * Runs printer actions by asking the driver for a byte sequence and handing it to the transport.
 * Printing actions pass through SendRawData, which polls the status before it writes; Print polls
 * the same way but sends the processor's output, and Reset writes without a poll. For a poll,
 * requestStatus collects the raw reply and GetStatus lets the driver decode it, retrying until the
 * printer is online. Nothing here takes a lock, so calls must come from one thread at a time.
 */
#include "printer/driver/printer.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "hardware/led/led.h"
#include "platform/log.h"
#include "platform/printf.h"
#include "printer/driver/barcode.h"

namespace printer::driver {
namespace {

namespace log = platform::log;
using platform::Sprintf;

constexpr const char* kOffline = "Printer is offline";
constexpr const char* kEmptyResponse = "Empty response";

void debugf(std::string_view format, std::initializer_list<platform::PrintfArg> args) {
  // The level is tested first so that Sprintf does not run when debug output is off.
  if (log::GetLevel() >= log::Level::Debug) log::Debug(Sprintf(format, args));
}

// Keeps the red LED on for an output: Red(0) now, Red(1) on every way out. The LED is a
// signal for the operator only; its failures never fail the output.
class RedLed {
 public:
  RedLed() { (void)hardware::led::Red(0); }
  ~RedLed() { (void)hardware::led::Red(1); }
  RedLed(const RedLed&) = delete;
  RedLed& operator=(const RedLed&) = delete;
};

// The span borrows the vector's memory, so it must be used while the vector lives.
std::span<const std::uint8_t> bytesOf(const std::vector<std::uint8_t>& v) { return v; }

}  // namespace

Printer::Printer(std::shared_ptr<Driver> driver, std::shared_ptr<Transport> transport,
                 std::shared_ptr<Processor> processor, SleepFunction sleep)
    : driver_(std::move(driver)),
      transport_(std::move(transport)),
      processor_(std::move(processor)),
      sleep_(std::move(sleep)) {
  // An empty sleep function is replaced here, so the waits below can call sleep_ unchecked.
  if (!sleep_) sleep_ = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
}

// Appends the answers of the non-empty requests to one reply in request order, the form the driver
// decodes. A failed request ends the pass and drops the bytes gathered so far.
platform::Result<std::vector<std::uint8_t>> Printer::requestStatus() {
  std::vector<std::uint8_t> reply;
  const int count = driver_->StatusCommandCount();
  for (int n = 0; n < count; ++n) {
    const CommandSequence request = driver_->Status(n);
    if (request.empty()) continue;
    debugf("Write status request %d: [% X]", {n, bytesOf(request)});
    if (auto w = transport_->Write(PrinterDataKind::Command, request); !w) {
      debugf("Status write: %+v", {w.error()});
      return std::unexpected(w.error());
    }
    const std::size_t want = driver_->StatusLength(n);
    int waits = 0;
    // At least one read per request; reading stops once the reply of the whole pass holds
    // `want` bytes.
    for (;;) {
      auto got = transport_->Read(want);
      if (!got && !IsEndOfStream(got.error())) {
        debugf("Status %d read: %+v", {n, got.error()});
        return std::unexpected(got.error());
      }
      // End of stream counts as "nothing yet", like an empty read. The count of waits is kept per
      // request, and arriving data does not reset it.
      if (!got || got->empty()) {
        sleep_(kStatusReadWait);
        if (waits > kMaxStatusReadWaits) {
          debugf(kEmptyResponse, {});
          return platform::Fail(kEmptyResponse);
        }
        ++waits;
        continue;
      }
      // A read gives at most what was asked for; whatever a transport hands over beyond that
      // is not kept, so the reply stays bounded by the driver's lengths.
      reply.insert(reply.end(), got->begin(), got->begin() + std::min(got->size(), want));
      if (reply.size() >= want) break;
    }
    debugf("Printer status: [% X]", {bytesOf(reply)});
  }
  return reply;
}

PrinterStatus Printer::GetStatus(bool save) {
  PrinterStatus status;
  for (int attempt = 0; attempt < kStatusAttempts; ++attempt) {
    const auto reply = requestStatus();
    // A failed exchange is not returned as an error; it becomes an offline status and so uses up
    // one attempt.
    status = reply ? driver_->GetStatus(*reply) : PrinterStatus{.Offline = true};
    // Filtered before the test, so ignored conditions neither cause a retry nor reach lastStatus_.
    status = status.IgnoreStatus(ignoreStatus_);
    if (status.Online()) break;
  }
  if (save) lastStatus_ = status;
  return status;
}

platform::Status Printer::SendRawData(std::span<const std::uint8_t> bytes) {
  // An action the model lacks yields an empty sequence, which succeeds here without a poll or the
  // LED.
  if (bytes.empty()) return {};
  RedLed led;
  if (!GetStatus(true).Online()) return platform::Fail(kOffline);
  return transport_->Write(PrinterDataKind::Command, bytes);
}

platform::Status Printer::Print(std::string_view text, bool flag) {
  RedLed led;
  debugf("Before Print request status", {});
  if (!GetStatus(true).Online()) return platform::Fail(kOffline);
  const std::vector<std::uint8_t> data = processor_->Process(*driver_, text, flag);
  auto written = transport_->Write(PrinterDataKind::Text, data);
  // Counts the line breaks of the source text, not of the processed bytes: "a\nb\n" waits twice
  // kLineFeedWait. The wait also follows a failed write, and the LED stays on until it is over.
  const auto lineFeeds = std::count(text.begin(), text.end(), '\n');
  if (lineFeeds > 0) sleep_(kLineFeedWait * lineFeeds);
  return written;
}

// The driver builds the sequence before SendRawData polls, so it is called even when the printer
// turns out to be offline.
platform::Status Printer::Cut(bool full) { return SendRawData(driver_->Cut(full)); }
platform::Status Printer::Eject() { return SendRawData(driver_->Eject()); }
platform::Status Printer::Retract() { return SendRawData(driver_->Retract()); }
platform::Status Printer::Bold(bool on) { return SendRawData(driver_->Bold(on)); }

platform::Status Printer::CashDrawer(int n, std::chrono::milliseconds pulse) {
  return SendRawData(driver_->CashDrawer(n, pulse));
}

platform::Status Printer::PrintImage(const graphic::Image& image) {
  return SendRawData(driver_->PrintImage(image, driver_->GetDotsPerWidth()));
}

// Each feed is a separate send with its own poll. A failure leaves the earlier feeds done, and n
// of zero or less succeeds without sending.
platform::Status Printer::LineFeed(int n) {
  for (int i = 0; i < n; ++i) {
    if (auto s = SendRawData(driver_->LineFeed()); !s) return s;
  }
  return {};
}

platform::Status Printer::QRcode(std::string_view text, std::uint8_t size, std::uint8_t level) {
  // Two sends, so an error from the second can come after the code itself was sent.
  if (auto s = SendRawData(driver_->QRcode(text, size, level)); !s) return s;
  return SendRawData(driver_->AfterQRCode());
}

platform::Status Printer::Barcode(HRIPosition position, HRIFont font, std::uint8_t value,
                                  BarcodeSystem system, std::string_view data) {
  const auto systems = driver_->GetBarcodeSystems();
  if (std::find(systems.begin(), systems.end(), system) == systems.end()) {
    return platform::Fail("Bad barcode system");
  }
  // Only the length is checked, not the characters: EAN-13 (67) allows 12 to 13 bytes, so 11 are
  // refused before the driver is asked for a sequence.
  const BarcodeLength length = BarcodeLengthOf(system);
  // The table's lengths are at most 255, so comparing as sizes loses nothing.
  if (data.size() < static_cast<std::size_t>(length.Min) ||
      data.size() > static_cast<std::size_t>(length.Max)) {
    return platform::Fail("Invalid barcode lengt");
  }
  const CommandSequence sequence = driver_->Barcode(position, font, value, system, data);
  debugf("BARCODE: %v", {bytesOf(sequence)});
  return SendRawData(sequence);
}

platform::Status Printer::Reset() {
  // Goes straight to the transport, so a printer that reports itself offline can still be reset.
  return transport_->Write(PrinterDataKind::Command, driver_->Reset());
}

void Printer::SetLineSpacing(int n) { driver_->SetLineSpacing(n); }

void Printer::SetFont(FontSize size) {
  driver_->SetFont(size);
  // Read after the font change so that the listeners get the new width. They run in order of
  // registration and must not register another one meanwhile, since that could invalidate the
  // loop's iterators.
  const int width = driver_->GetWidth();
  for (const auto& f : widthChangedFunctions_) f(width);
}

void Printer::SetPresenterStatus(bool b) {
  driver_->SetPresenterStatus(b);
  for (const auto& f : presenterStatusFunctions_) f(b);
}

platform::Result<bool> Printer::CashDrawerStatus(int n) {
  // A single pass without retries; unlike GetStatus it hands the error to the caller and leaves
  // lastStatus_ alone.
  const auto reply = requestStatus();
  if (!reply) return std::unexpected(reply.error());
  return driver_->CashDrawerStatus(*reply, n);
}

bool Printer::CanEmbedQRCode() const {
  return driver_->AllowToEmbedQRCode() && driver_->GetLineSpacing() == 0 &&
         driver_->GetWidth() >= kMinWidthToEmbedQRCode;
}

void Printer::RegisterWidthChangedFunction(WidthChanged f) {
  widthChangedFunctions_.push_back(std::move(f));
}

void Printer::RegisterPresenterStatusFunction(PresenterStatusChanged f) {
  presenterStatusFunctions_.push_back(std::move(f));
}

}  // namespace printer::driver
