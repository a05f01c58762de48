#include "printer/driver/transport.h"

namespace printer::driver {
namespace {

// Go's io.EOF says just this.
constexpr const char* kEndOfStream = "EOF";

}  // namespace

platform::Error EndOfStream() { return platform::Error(kEndOfStream); }

bool IsEndOfStream(const platform::Error& e) { return e == EndOfStream(); }

}  // namespace printer::driver
