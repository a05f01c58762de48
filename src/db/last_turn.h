#pragma once
// The open turn recorded in the document database, for resuming it at start-up.

#include "kxtypes/turn.h"
#include "platform/error.h"

namespace db {

// The most recently created open turn (state 0, latest dt_create) of the document database.
// On success Open is true whether or not a row was found; with a row, Id comes from id_turn,
// OpenFNData.DocumentNumber from fn_turn_number (NULL reads as 0) and Start from dt_create:
// absent when NULL, the instant of a date-time text (see ParseSQLiteTime) or of an integer
// (Unix seconds; milliseconds beyond 10^12 in magnitude), and the zero time point (the epoch)
// for a text that fits no date-time form or an integer beyond the range of
// std::chrono::system_clock. Every other field stays zero.
//
// A failing query logs message 16 with "turn", a row that cannot be read message 17 with
// "turn"; both set ModeFatal with DetailDB and return the error. Counted in Counters.
platform::Result<kxtypes::Turn> GetLastTurn();

}  // namespace db
