#pragma once
// Inside the msg package (and its tests): the remembered-message record and the list.

#include <string>
#include <vector>

#include "msg/messages.h"
#include "msg/msg.h"

namespace msg::detail {

// One remembered message: its code, the line MakeMsg returned and each inserted value in
// its %+v form.
struct lastMsg {
  MsgCode code = 0;
  std::string text;
  std::vector<std::string> args;
};

// Both names refer to the one process-wide list, created at first use and kept until the
// process ends; entries are lastMsg values.
Messages& msgsStack();
Messages& predStack();

}  // namespace msg::detail
