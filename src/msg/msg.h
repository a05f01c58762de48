#pragma once
// The register's numbered error and warning messages. A component that reports a problem
// calls MakeMsg with the message code and the values to insert, gets back the line
// "MSGCODE: <code>, <filled template>" and logs it at the level it chooses. Every message is
// also remembered, newest first, in the process-wide list. Safe to call from any thread.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/printf.h"

namespace msg {

// Message code; 0 stands for no message.
using MsgCode = std::uint16_t;

// How many messages the process-wide list keeps; older ones are dropped from its back so a
// long-running register does not grow without end.
inline constexpr std::size_t kMaxRememberedMessages = 1000;

// The template of `code`, with Go-style verbs; empty for a code without a template.
std::string_view Template(MsgCode code);

// Code 0: returns "" and remembers nothing. Otherwise fills the template of `code` with
// `values` through platform::Sprintf, the way Go's fmt.Sprintf would (a missing value prints
// "%!v(MISSING)", a surplus one "%!(EXTRA string=x)", a value of the wrong kind
// "%!d(string=x)"), composes "MSGCODE: <code>, <filled template>", remembers it with every
// value in its %+v form at the front of the list, and returns the line. Nothing is logged
// here.
std::string MakeMsgArgs(MsgCode code, std::initializer_list<platform::PrintfArg> values);

template <class... A>
std::string MakeMsg(MsgCode code, const A&... values) {
  return MakeMsgArgs(code, {platform::PrintfArg(values)...});
}

}  // namespace msg
