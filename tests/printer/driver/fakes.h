#pragma once
// Recording fakes around a Printer: a driver with a small made-up command set, a transport
// that answers reads from a script, a processor and an LED driver. What the Printer does to
// them (LED switches, writes with their kind, waits) goes into one event list, in order.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graphic/image.h"
#include "hardware/led/led.h"
#include "platform/error.h"
#include "platform/quote.h"
#include "printer/driver/driver.h"
#include "printer/driver/transport.h"

namespace printer_test {

using Bytes = std::vector<std::uint8_t>;
using namespace printer::driver;

// "led 0", "write cmd 10 04 01", "write text 41 42", "wait 100ms".
struct Events {
  std::vector<std::string> list;
  void Add(std::string e) { list.push_back(std::move(e)); }
  // The events that start with `prefix`.
  std::vector<std::string> Only(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const auto& e : list) {
      if (e.starts_with(prefix)) out.push_back(e);
    }
    return out;
  }
};

inline std::string WriteEvent(PrinterDataKind kind, std::span<const std::uint8_t> bytes) {
  return std::string(kind == PrinterDataKind::Text ? "write text " : "write cmd ") +
         platform::HexBytes(bytes);
}

// The flags of a status byte, bit for bit as PrinterStatus::Byte() puts them.
inline PrinterStatus StatusFromByte(std::uint8_t b) {
  return PrinterStatus{.Offline = (b & 0x01) != 0,
                       .PaperOff = (b & 0x02) != 0,
                       .PaperNearOff = (b & 0x04) != 0,
                       .CoverOpen = (b & 0x08) != 0,
                       .RecoverableError = (b & 0x10) != 0,
                       .UnrecoverableError = (b & 0x20) != 0,
                       .InvalidAnswer = (b & 0x40) != 0};
}

// Status request n is 10 04 n+1 (an empty one where `emptyRequests` says so), its reply is
// `statusLengths[n]` bytes long, and a reply decodes to the flags of all its bytes together
// (an empty reply is an invalid answer). The other sequences are fixed bytes that name their
// command, with the arguments appended.
class FakeDriver final : public Driver {
 public:
  std::vector<std::size_t> statusLengths{1};
  std::vector<bool> emptyRequests;
  CommandSequence afterQRCode{0x1B, 0x4A, 0x40};
  std::vector<BarcodeSystem> barcodeSystems{kUPCA, kEAN13, kCODE128, BarcodeSystem{90},
                                            BarcodeSystem{100}};
  bool allowEmbed = true;
  int lineSpacing = 0;
  int width = 48;
  int dotsPerWidth = 576;
  bool presenter = false;
  bool drawerOpen = true;

  // What the Printer handed over.
  std::vector<Bytes> decodedReplies;
  std::vector<std::pair<Bytes, int>> drawerQueries;
  std::vector<FontSize> fonts;
  std::vector<int> lineSpacings;
  std::vector<std::pair<int, int>> images;  // width x height of each image...
  std::vector<int> imageDots;               // ...and the dots per width it was asked for

  CommandSequence AfterQRCode() override { return afterQRCode; }
  CommandSequence Align(printer::driver::Align a) override {
    return {0x1B, 0x61, static_cast<std::uint8_t>(a)};
  }
  bool AllowToEmbedQRCode() const override { return allowEmbed; }
  CommandSequence Barcode(HRIPosition position, HRIFont font, std::uint8_t value,
                          BarcodeSystem system, std::string_view data) override {
    CommandSequence s{0x1D,
                      0x6B,
                      static_cast<std::uint8_t>(position),
                      static_cast<std::uint8_t>(font),
                      value,
                      static_cast<std::uint8_t>(system),
                      static_cast<std::uint8_t>(data.size())};
    s.insert(s.end(), data.begin(), data.end());
    return s;
  }
  CommandSequence BigFont() override { return {0x1D, 0x21, 0x11}; }
  CommandSequence Bold(bool on) override {
    return {0x1B, 0x45, on ? std::uint8_t{1} : std::uint8_t{0}};
  }
  CommandSequence CashDrawer(int n, std::chrono::milliseconds pulse) override {
    return {0x1B, 0x70, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(pulse.count() / 2)};
  }
  bool CashDrawerStatus(std::span<const std::uint8_t> reply, int n) override {
    drawerQueries.emplace_back(Bytes(reply.begin(), reply.end()), n);
    return drawerOpen;
  }
  CommandSequence Cut(bool full) override {
    return {0x1D, 0x56, full ? std::uint8_t{0} : std::uint8_t{1}};
  }
  CommandSequence Eject() override { return {0x1D, 0x65, 0x05}; }
  std::vector<BarcodeSystem> GetBarcodeSystems() const override { return barcodeSystems; }
  int GetDotsPerWidth() const override { return dotsPerWidth; }
  int GetLineSpacing() const override { return lineSpacing; }
  bool GetPresenterStatus() const override { return presenter; }
  PrinterStatus GetStatus(std::span<const std::uint8_t> reply) override {
    decodedReplies.emplace_back(reply.begin(), reply.end());
    if (reply.empty()) return PrinterStatus{.InvalidAnswer = true};
    std::uint8_t all = 0;
    for (auto b : reply) all |= b;
    return StatusFromByte(all);
  }
  int GetWidth() const override { return width; }
  std::string Id() const override { return "fake"; }
  CommandSequence Ini() override { return {0x1B, 0x40, 0x1B, 0x74, 0x11}; }
  CommandSequence Italic(bool on) override {
    return {0x1B, 0x34, on ? std::uint8_t{1} : std::uint8_t{0}};
  }
  CommandSequence LeftUserChar() override { return {0x80}; }
  CommandSequence LineFeed() override { return {0x0A}; }
  CommandSequence LineSpacing() override {
    return {0x1B, 0x33, static_cast<std::uint8_t>(lineSpacing)};
  }
  CommandSequence NormalFont() override { return {0x1D, 0x21, 0x00}; }
  CommandSequence PrintImage(const graphic::Image& image, int dots) override {
    images.emplace_back(image.Width(), image.Height());
    imageDots.push_back(dots);
    return {0x1D, 0x76, 0x30, static_cast<std::uint8_t>(image.Width()),
            static_cast<std::uint8_t>(image.Height())};
  }
  CommandSequence PrintImageRow(std::span<const std::uint8_t> dots) override {
    CommandSequence s{0x1B, 0x2A};
    s.insert(s.end(), dots.begin(), dots.end());
    return s;
  }
  CommandSequence PrintQRCodeRow(std::span<const std::uint8_t> modules) override {
    CommandSequence s{0x1B, 0x2B};
    s.insert(s.end(), modules.begin(), modules.end());
    return s;
  }
  CommandSequence QRcode(std::string_view text, std::uint8_t size, std::uint8_t level) override {
    CommandSequence s{0x1D, 0x28, 0x6B, size, level};
    s.insert(s.end(), text.begin(), text.end());
    return s;
  }
  CommandSequence Reset() override { return {0x1B, 0x40}; }
  CommandSequence Retract() override { return {0x1D, 0x65, 0x02}; }
  CommandSequence RightUserChar() override { return {0x81}; }
  void SetDriverSpecificValue1(std::uint8_t) override {}
  void SetFont(FontSize size) override {
    fonts.push_back(size);
    width = static_cast<std::uint8_t>(size) == 0 ? 48 : 24;
  }
  void SetLineSpacing(int n) override {
    lineSpacings.push_back(n);
    lineSpacing = n;
  }
  void SetPresenterStatus(bool on) override { presenter = on; }
  CommandSequence Status(int n) override {
    if (static_cast<std::size_t>(n) < emptyRequests.size() && emptyRequests[n]) return {};
    return {0x10, 0x04, static_cast<std::uint8_t>(n + 1)};
  }
  int StatusCommandCount() const override { return static_cast<int>(statusLengths.size()); }
  std::size_t StatusLength(int n) const override { return statusLengths.at(n); }
  CommandSequence ThreeLineSign() override { return {0x82, 0x83, 0x84}; }
  std::vector<std::uint8_t> ToPrinterCodePage(std::string_view text) override {
    return Bytes(text.begin(), text.end());
  }
};

// Reads come from `reads` in order; once it runs out, every read gets nothing (a printer that
// never answers). Writes succeed unless `writeResults` says otherwise for that write (one
// entry per write, in order; no entry means success).
class FakeTransport final : public Transport {
 public:
  explicit FakeTransport(Events& events) : events_(events) {}

  std::deque<platform::Result<Bytes>> reads;
  std::deque<platform::Status> writeResults;
  std::vector<std::size_t> readSizes;  // what each read asked for

  std::string Id() const override { return "fake"; }
  platform::Result<Bytes> Read(std::size_t n) override {
    readSizes.push_back(n);
    if (reads.empty()) return Bytes{};
    auto r = std::move(reads.front());
    reads.pop_front();
    return r;
  }
  void SetBufferSize(std::size_t) override {}
  void SetWaitDuration(std::chrono::milliseconds) override {}
  platform::Status Write(PrinterDataKind kind, std::span<const std::uint8_t> bytes) override {
    events_.Add(WriteEvent(kind, bytes));
    if (writeResults.empty()) return {};
    auto r = std::move(writeResults.front());
    writeResults.pop_front();
    return r;
  }

 private:
  Events& events_;
};

// The text's bytes, after a marker of the flag ('F' set, 'f' clear).
class FakeProcessor final : public Processor {
 public:
  std::vector<std::pair<std::string, bool>> calls;
  std::string Id() const override { return "fake"; }
  std::vector<std::uint8_t> Process(Driver&, std::string_view text, bool flag) override {
    calls.emplace_back(std::string(text), flag);
    Bytes out{static_cast<std::uint8_t>(flag ? 'F' : 'f')};
    out.insert(out.end(), text.begin(), text.end());
    return out;
  }
};

// "led <op>" for the red LED; anything else is recorded with all its bytes.
class FakeLed final : public hardware::led::LedDriver {
 public:
  explicit FakeLed(Events& events) : events_(events) {}
  platform::Status Operation(std::uint8_t led, std::uint8_t op, std::uint8_t a,
                             std::uint8_t b) override {
    if (led == 0 && a == 0 && b == 0) {
      events_.Add("led " + std::to_string(op));
    } else {
      events_.Add("led? " + std::to_string(led) + " " + std::to_string(op) + " " +
                  std::to_string(a) + " " + std::to_string(b));
    }
    return {};
  }

 private:
  Events& events_;
};

}  // namespace printer_test
