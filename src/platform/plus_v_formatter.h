#pragma once
// The common part of fmt formatters for records with two text forms, like Go's %v and %+v:
// "{}" gives the plain form, "{:+}" the form with field names. A formatter derives from it and
// reads `plus` in its format().

#include <fmt/format.h>

namespace platform {

struct PlusVFormatter {
  // Marks formatters whose "{:+}" is the %+v form (platform::PrintfArg looks for it).
  using go_plus_v = void;
  bool plus = false;

  constexpr auto parse(fmt::format_parse_context& ctx) {
    auto it = ctx.begin();
    if (it != ctx.end() && *it == '+') {
      plus = true;
      ++it;
    }
    if (it != ctx.end() && *it != '}') throw fmt::format_error("only {} and {:+} are accepted");
    return it;
  }
};

}  // namespace platform
