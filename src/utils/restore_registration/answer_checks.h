#pragma once
// Inside the restore_registration package (and its tests): how the dialog shows a text on the
// console.

#include <string>
#include <string_view>

namespace utils::restore_registration::detail {

// The text as the console shows it: control characters other than tab and line feed escaped
// as %q escapes them ("\r", "\x1b", "\u009b"), each byte that is not part of valid UTF-8 as
// "\xff"; everything else as it stands. Only for showing: the value itself is not changed.
std::string shown(std::string_view text);

}  // namespace utils::restore_registration::detail
