#pragma once
// The small codes a Printer passes through to its driver unchanged. Their values are the
// driver's to read; they are distinct types so that one cannot be passed for another.

#include <cstdint>

namespace printer::driver {

// Alignment of the printed lines.
enum class Align : std::uint8_t {};
// A barcode symbology, numbered as the ESC/POS barcode command numbers them (see barcode.h).
enum class BarcodeSystem : std::uint8_t {};
// A font size.
enum class FontSize : std::uint8_t {};
// The font of the human-readable text printed with a barcode.
enum class HRIFont : std::uint8_t {};
// Where the human-readable text of a barcode goes (none, above, below, both).
enum class HRIPosition : std::uint8_t {};

}  // namespace printer::driver
