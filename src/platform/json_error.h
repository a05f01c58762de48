#pragma once
// The text of an error of the JSON library, as messages and log lines give it.

#include <string>
#include <string_view>

namespace platform {

// "json: <reason>" for the library's message `what`: its tag ("[json.exception.parse_error.101]
// "), which says nothing to the reader of a log line, is left out.
std::string JSONErrorText(std::string_view what);

}  // namespace platform
