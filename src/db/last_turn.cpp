#include "db/last_turn.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string_view>

#include "db/detail.h"
#include "db/perf_counters.h"
#include "db/sqlite_time.h"
#include "msg/msg.h"
#include "platform/log.h"
#include "platform/quote.h"

namespace db {
namespace {

constexpr std::string_view kSelectOpenTurn =
    "SELECT id_turn, dt_create, fn_turn_number FROM turn WHERE state = 0 ORDER BY dt_create "
    "DESC LIMIT 1";
constexpr std::string_view kTurnTable = "turn";

kxtypes::DBValue columnValue(const Statement& s, int column) {
  switch (s.ColumnType(column)) {
    case SQLITE_INTEGER:
      return s.ColumnInt64(column);
    case SQLITE_FLOAT:
      return s.ColumnDouble(column);
    case SQLITE_TEXT:
      return s.ColumnText(column);
    case SQLITE_BLOB:
      return s.ColumnBlob(column);
    default:
      return std::monostate{};
  }
}

// The count `v` of `Unit`s since the epoch, or the zero time point when the clock cannot
// hold it.
template <class Unit>
std::chrono::system_clock::time_point sinceEpoch(std::int64_t v) {
  using std::chrono::system_clock;
  // duration_cast towards the coarser unit truncates, so both limits convert back exactly.
  constexpr auto lowest = std::chrono::duration_cast<Unit>(system_clock::duration::min()).count();
  constexpr auto highest = std::chrono::duration_cast<Unit>(system_clock::duration::max()).count();
  if (v < lowest || v > highest) return system_clock::time_point{};
  return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(Unit(v)));
}

// An integer dt_create counts seconds since the epoch; thirteen digits and more are too many
// for seconds, and such a number counts milliseconds. A count beyond the clock's range (some
// 292 years either side of 1970) reads like a text that fits no form: the zero time point.
std::chrono::system_clock::time_point integerStart(std::int64_t v) {
  constexpr std::int64_t kMillisFrom = 1'000'000'000'000;
  if (v > kMillisFrom || v < -kMillisFrom) return sinceEpoch<std::chrono::milliseconds>(v);
  return sinceEpoch<std::chrono::seconds>(v);
}

platform::Status readStart(const Statement& s, int column, kxtypes::Turn& turn) {
  using std::chrono::system_clock;
  switch (s.ColumnType(column)) {
    case SQLITE_NULL:
      return {};
    case SQLITE_TEXT:
      // A text that fits no date-time form still says that the turn has started.
      turn.Start = ParseSQLiteTime(s.ColumnText(column)).value_or(system_clock::time_point{});
      return {};
    case SQLITE_INTEGER:
      turn.Start = integerStart(s.ColumnInt64(column));
      return {};
    default:
      return platform::Fail(fmt::format("unsupported value of kind {} in column dt_create",
                                        s.ColumnType(column) == SQLITE_FLOAT ? "real" : "blob"));
  }
}

platform::Status readDocumentNumber(const Statement& s, int column, kxtypes::Turn& turn) {
  switch (s.ColumnType(column)) {
    case SQLITE_NULL:
      return {};
    case SQLITE_INTEGER: {
      std::int64_t v = s.ColumnInt64(column);
      if (v < 0 || v > std::numeric_limits<std::uint16_t>::max()) {
        return platform::Fail(
            fmt::format("fn_turn_number {} out of range for an unsigned 16-bit number", v));
      }
      turn.OpenFNData.DocumentNumber = static_cast<std::uint16_t>(v);
      return {};
    }
    default:
      return platform::Fail(fmt::format("fn_turn_number {} is not an integer",
                                        platform::Quote(s.ColumnText(column))));
  }
}

platform::Error fail(msg::MsgCode code, platform::Error err) {
  platform::log::Error(msg::MakeMsg(code, kTurnTable, err));
  detail::SetFatalDB();
  return err;
}

}  // namespace

platform::Result<kxtypes::Turn> GetLastTurn() {
  CountedOperation counted;
  kxtypes::Turn turn;

  const Connection* c = detail::DocDB();
  if (c == nullptr)
    return std::unexpected(fail(16, platform::Error("document database is not open")));
  auto stmt = c->Prepare(kSelectOpenTurn);
  if (!stmt) return std::unexpected(fail(16, stmt.error().ToError()));
  auto row = stmt->Step();
  if (!row) return std::unexpected(fail(16, row.error().ToError()));

  if (*row) {
    kxtypes::Turn read;
    if (auto st = read.Id.Scan(columnValue(*stmt, 0)); !st) {
      return std::unexpected(fail(17, st.error()));
    }
    if (auto st = readStart(*stmt, 1, read); !st) return std::unexpected(fail(17, st.error()));
    if (auto st = readDocumentNumber(*stmt, 2, read); !st) {
      return std::unexpected(fail(17, st.error()));
    }
    turn = std::move(read);
  }
  turn.Open = true;
  return turn;
}

namespace detail {
std::string_view OpenTurnQuery() { return kSelectOpenTurn; }
}  // namespace detail

}  // namespace db
