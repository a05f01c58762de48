#pragma once
// Barcode symbologies and the data lengths each accepts.

#include <cstdint>

#include "printer/driver/codes.h"

namespace printer::driver {

inline constexpr BarcodeSystem kUPCA{65};
inline constexpr BarcodeSystem kUPCE{66};
inline constexpr BarcodeSystem kEAN13{67};
inline constexpr BarcodeSystem kEAN8{68};
inline constexpr BarcodeSystem kCODE39{69};
inline constexpr BarcodeSystem kITF{70};
inline constexpr BarcodeSystem kCODABAR{71};
inline constexpr BarcodeSystem kCODE93{72};
inline constexpr BarcodeSystem kCODE128{73};
inline constexpr BarcodeSystem kGS1_128{74};
inline constexpr BarcodeSystem kGS1DataBarOmnidirectional{75};
inline constexpr BarcodeSystem kGS1DataBarTruncated{76};
inline constexpr BarcodeSystem kGS1DataBarLimited{77};
inline constexpr BarcodeSystem kGS1DataBarExpanded{78};

// The allowed length of a barcode's data, in bytes, both ends included.
struct BarcodeLength {
  int Min = 0;
  int Max = 0;
  friend bool operator==(const BarcodeLength&, const BarcodeLength&) = default;
};

// The allowed data length of `system`; a system the table does not know gets {0, 0}, so no
// data fits it.
BarcodeLength BarcodeLengthOf(BarcodeSystem system);

}  // namespace printer::driver
