#pragma once
// The command set of one printer model (Driver) and the converter of printable text into the
// bytes to send (Processor).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graphic/image.h"
#include "printer/driver/barcode.h"
#include "printer/driver/codes.h"
#include "printer/driver/command_sequence.h"
#include "printer/driver/status.h"

namespace printer::driver {

// Turns requests into the printer model's byte sequences and decodes its status replies. The
// operations named like a printer action return the sequence for that action (an empty one
// when the model has no such command); the Set... operations change the driver's own state
// and send nothing. A driver is used from one thread at a time (its Printer's).
class Driver {
 public:
  virtual ~Driver() = default;

  // What follows a QR code so that printing goes on normally after it.
  virtual CommandSequence AfterQRCode() = 0;
  virtual CommandSequence Align(driver::Align align) = 0;
  // Whether QR codes may be printed inside text lines (see Printer::CanEmbedQRCode).
  virtual bool AllowToEmbedQRCode() const = 0;
  // `value` is the model's parameter of the bars (such as their height); `data` the text to
  // encode, whose length the Printer has checked against BarcodeLengthOf(system).
  virtual CommandSequence Barcode(HRIPosition position, HRIFont font, std::uint8_t value,
                                  BarcodeSystem system, std::string_view data) = 0;
  virtual CommandSequence BigFont() = 0;
  virtual CommandSequence Bold(bool on) = 0;
  // Opens cash drawer `n` with a pulse of `pulse`.
  virtual CommandSequence CashDrawer(int n, std::chrono::milliseconds pulse) = 0;
  // Whether drawer `n` is reported open in a status reply (the whole reply of one pass of
  // status requests, see Status).
  virtual bool CashDrawerStatus(std::span<const std::uint8_t> reply, int n) = 0;
  // A full or partial cut of the paper.
  virtual CommandSequence Cut(bool full) = 0;
  // Pushes the printed receipt out to the customer (printers with a presenter).
  virtual CommandSequence Eject() = 0;
  virtual std::vector<BarcodeSystem> GetBarcodeSystems() const = 0;
  // The print width in dots.
  virtual int GetDotsPerWidth() const = 0;
  virtual int GetLineSpacing() const = 0;
  virtual bool GetPresenterStatus() const = 0;
  // Decodes the reply of one pass of status requests: the answers to every non-empty request
  // 0..StatusCommandCount()-1, one after the other. The reply comes from the printer and may
  // be short or malformed; the driver reports that as InvalidAnswer.
  virtual PrinterStatus GetStatus(std::span<const std::uint8_t> reply) = 0;
  // The print width in characters of the current font.
  virtual int GetWidth() const = 0;
  virtual std::string Id() const = 0;
  // The sequence that puts the printer into its initial state.
  virtual CommandSequence Ini() = 0;
  virtual CommandSequence Italic(bool on) = 0;
  // The user-defined characters printed at the left and right of a line (frames, signs).
  virtual CommandSequence LeftUserChar() = 0;
  virtual CommandSequence LineFeed() = 0;
  // Sets the printer's line spacing to the driver's current one.
  virtual CommandSequence LineSpacing() = 0;
  virtual CommandSequence NormalFont() = 0;
  // `image` printed across `dotsPerWidth` dots.
  virtual CommandSequence PrintImage(const graphic::Image& image, int dotsPerWidth) = 0;
  // One raster row of dots, packed eight to a byte, most significant bit first, a set bit
  // printing a dot.
  virtual CommandSequence PrintImageRow(std::span<const std::uint8_t> dots) = 0;
  // One row of QR code modules, one byte per module, non-zero for a dark one.
  virtual CommandSequence PrintQRCodeRow(std::span<const std::uint8_t> modules) = 0;
  // A QR code of `text` with module size `size` and error correction level `level`.
  virtual CommandSequence QRcode(std::string_view text, std::uint8_t size, std::uint8_t level) = 0;
  virtual CommandSequence Reset() = 0;
  // Pulls a receipt the customer has not taken back into the printer (presenter).
  virtual CommandSequence Retract() = 0;
  virtual CommandSequence RightUserChar() = 0;
  virtual void SetDriverSpecificValue1(std::uint8_t value) = 0;
  virtual void SetFont(FontSize size) = 0;
  virtual void SetLineSpacing(int n) = 0;
  virtual void SetPresenterStatus(bool on) = 0;
  // The n-th status request, n in 0..StatusCommandCount()-1; an empty one is skipped.
  virtual CommandSequence Status(int n) = 0;
  virtual int StatusCommandCount() const = 0;
  // The length of the reply to status request n.
  virtual std::size_t StatusLength(int n) const = 0;
  // A sign three lines high.
  virtual CommandSequence ThreeLineSign() = 0;
  // `text` (UTF-8) in the printer's code page.
  virtual std::vector<std::uint8_t> ToPrinterCodePage(std::string_view text) = 0;
};

// Turns printable text into the bytes to send, with the help of the driver's sequences.
class Processor {
 public:
  virtual ~Processor() = default;
  virtual std::string Id() const = 0;
  // The bytes that print `text`; `flag` is the processor's own option, passed through from
  // Printer::Print.
  virtual std::vector<std::uint8_t> Process(Driver& driver, std::string_view text, bool flag) = 0;
};

}  // namespace printer::driver
