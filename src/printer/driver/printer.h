#pragma once
// The Printer: a printer model's command set (Driver), the byte channel to the printer
// (Transport) and the text converter (Processor) put together. Every output first checks the
// printer's status and keeps the red LED switched for its duration.
//
// A Printer has no lock: use it from one thread at a time (the listener lists and the last
// status are changed without one).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "graphic/image.h"
#include "platform/error.h"
#include "printer/driver/codes.h"
#include "printer/driver/command_sequence.h"
#include "printer/driver/driver.h"
#include "printer/driver/status.h"
#include "printer/driver/transport.h"

namespace printer::driver {

// Called with the new print width (characters) after a font change.
using WidthChanged = std::function<void(int)>;
// Called with the new presenter state after a presenter change.
using PresenterStatusChanged = std::function<void(bool)>;
// How the Printer waits: between empty status reads and after printed line feeds.
using SleepFunction = std::function<void(std::chrono::milliseconds)>;

// What an empty or ended status read waits before the next read.
inline constexpr std::chrono::milliseconds kStatusReadWait{100};
// A status request is given up when a read comes back empty after more than this many waits
// have already happened for it, i.e. at the twelfth wait.
inline constexpr int kMaxStatusReadWaits = 10;
// How many status passes GetStatus makes until one says the printer is online.
inline constexpr int kStatusAttempts = 7;
// What Print waits per line feed of its text after writing, while the printer feeds paper.
inline constexpr std::chrono::milliseconds kLineFeedWait{10};
// The width at which a QR code fits beside text lines.
inline constexpr int kMinWidthToEmbedQRCode = 40;

class Printer {
 public:
  // None of the three may be null. `sleep` defaults to std::this_thread::sleep_for.
  Printer(std::shared_ptr<Driver> driver, std::shared_ptr<Transport> transport,
          std::shared_ptr<Processor> processor, SleepFunction sleep = {});

  // Status conditions to disregard from now on (see GetStatus).
  void SetIgnoreStatus(const PrinterStatus& ps) { ignoreStatus_ = ps; }
  int GetWidth() const { return driver_->GetWidth(); }
  int GetDotsPerWidth() const { return driver_->GetDotsPerWidth(); }

  // Prints `text` through the processor (written as PrinterDataKind::Text), then waits
  // kLineFeedWait for every line feed of `text`. "Printer is offline" when the status check
  // fails; otherwise the write's error.
  platform::Status Print(std::string_view text, bool flag);
  // Writes `bytes` as commands after a status check: nothing at all for no bytes; "Printer is
  // offline" when the check fails; otherwise the write's error.
  platform::Status SendRawData(std::span<const std::uint8_t> bytes);

  // The driver's sequences sent with SendRawData.
  platform::Status Cut(bool full);
  platform::Status Eject();
  platform::Status Retract();
  platform::Status Bold(bool on);
  platform::Status CashDrawer(int n, std::chrono::milliseconds pulse);
  // The image for the driver's dots per width.
  platform::Status PrintImage(const graphic::Image& image);
  // `n` line feeds, each sent on its own; stops at and returns the first error.
  platform::Status LineFeed(int n);
  // The QR code, then, when that succeeded, the driver's AfterQRCode sequence.
  platform::Status QRcode(std::string_view text, std::uint8_t size, std::uint8_t level);
  // "Bad barcode system" when the driver lacks `system`, "Invalid barcode lengt" when `data`
  // does not fit BarcodeLengthOf(system); otherwise the driver's sequence is sent.
  platform::Status Barcode(HRIPosition position, HRIFont font, std::uint8_t value,
                           BarcodeSystem system, std::string_view data);
  // Writes the driver's reset sequence straight to the transport: no LED, no status check.
  platform::Status Reset();

  // Passed to the driver; nothing is sent.
  void SetLineSpacing(int n);
  // Passed to the driver; then every width listener, in registration order, gets the
  // driver's new width.
  void SetFont(FontSize size);
  // Passed to the driver; then every presenter listener, in registration order, gets `b`.
  void SetPresenterStatus(bool b);

  // Whether cash drawer `n` is open, read from one pass of status requests.
  platform::Result<bool> CashDrawerStatus(int n);
  // Whether QR codes can be printed inside text: the driver allows it, its line spacing is 0
  // and its width is at least kMinWidthToEmbedQRCode characters.
  bool CanEmbedQRCode() const;

  // Asks the printer for its status up to kStatusAttempts times, until the status, with the
  // ignored conditions cleared, is online; a failed pass counts as Offline alone. Returns the
  // last status and, with `save`, keeps it as the last status.
  PrinterStatus GetStatus(bool save);
  PrinterStatus GetLastStatus() const { return lastStatus_; }

  // Listeners are kept for the Printer's life; there is no removal.
  void RegisterWidthChangedFunction(WidthChanged f);
  void RegisterPresenterStatusFunction(PresenterStatusChanged f);

 private:
  // One pass of the driver's status requests; the answers to all of them, one after another.
  platform::Result<std::vector<std::uint8_t>> requestStatus();

  std::shared_ptr<Driver> driver_;
  std::shared_ptr<Transport> transport_;
  std::shared_ptr<Processor> processor_;
  PrinterStatus lastStatus_;
  std::vector<WidthChanged> widthChangedFunctions_;
  std::vector<PresenterStatusChanged> presenterStatusFunctions_;
  PrinterStatus ignoreStatus_;
  SleepFunction sleep_;
};

}  // namespace printer::driver
