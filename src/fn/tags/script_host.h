#pragma once
// What the three parts of the tag scripts share (inside the tags package only):
// - script_box.cpp: host values inside the interpreter (the Boxed userdata: pushing, checking,
//   its fields and methods, its finalizer);
// - script_env.cpp: the environment of a run (helper functions, constants, the run's globals);
// - script.cpp: the run itself (compiled scripts, failure texts, Ank, TitleAnk, AnkCheck,
//   ScriptSession).
// The sandbox that bounds a run is sandbox.h. Everything here is called within a run (`L` of a
// Sandbox); what fails raises a Lua error. Lua reports errors by a long jump, so the host
// functions hold only views, numbers and pointers while they call into Lua (see script.cpp).

#include <cstddef>
#include <cstdint>
#include <lua.hpp>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "fn/tags/sandbox.h"
#include "fn/tags/tags.h"
#include "kxtypes/datetime/datetime.h"
#include "kxtypes/regparm/registration_parameters.h"
#include "platform/decimal.h"
#include "platform/error.h"

namespace fn::tags::detail {

// The success result of a check script.
inline constexpr lua_Integer kNoError = 3735928559;

// --- Host values inside the interpreter (script_box.cpp) --------------------------------------

// A host value a script holds: a tag of the tree, or one of the value types a tag carries or a
// helper returns. Scripts read their fields and call their methods (":String()", ...).
using Boxed =
    std::variant<TagPtr, platform::Decimal, kxtypes::fixed::Money, kxtypes::fixed::Quantity,
                 kxtypes::fixed::DiscountMarkupRate, TimePoint, kxtypes::datetime::DateTime,
                 kxtypes::datetime::Date, kxtypes::datetime::Time>;

// The name of the metatable of host values in the registry.
inline constexpr const char* kBoxMeta = "kx.value";

// What the host holds for a host value beside its block inside the interpreter (the digits of
// a decimal, a tag's shared count): an estimate, held against the run's budget.
inline constexpr std::size_t kBoxHostBytes = 64;

// A host value's record: its link to the run and the value. It lives in host memory the run
// owns; the interpreter's block holds its number (see HostValue). It is destroyed once, by the
// finalizer or at the end of the run.
struct Box : HostValue {
  explicit Box(Boxed v) : value(std::move(v)) {}
  Boxed value;
};

// Destroys the Box whose record `host` is and frees it (its finalizer, or the run's end).
void destroyBox(HostValue* host);

// Pushes a new host value, made by `make` once its block exists and its bytes fit: when the
// interpreter cannot make the block, nothing has been built on the host side yet. The block
// holds the record's number only (see HostValue). `make` must not call into Lua.
template <class Make>
void pushBox(lua_State* L, Make&& make) {
  auto* id = static_cast<std::uint64_t*>(lua_newuserdatauv(L, sizeof(std::uint64_t), 0));
  *id = 0;
  luaL_setmetatable(L, kBoxMeta);
  reserveHost(L, kBoxHostBytes + sizeof(Box));
  auto* box = new Box(make());
  *id = holdHost(L, box, kBoxHostBytes + sizeof(Box), destroyBox);
}

// The metatable of host values: their fields and methods, their text, their finalizer; locked,
// so that a script can neither read nor replace it. Made once in a state.
void registerBoxes(lua_State* L);

// The host value at `idx`, or null for any other value or one already destroyed.
Boxed* toBox(lua_State* L, int idx);
// The host value at `idx`; fails for any other value.
Boxed& checkBox(lua_State* L, int idx);
// The decimal or time held at `idx`; fails for any other value.
const platform::Decimal& checkDecimal(lua_State* L, int idx);
TimePoint checkTime(lua_State* L, int idx);
// A view of a string argument; it stays valid while the argument is on the stack.
std::string_view checkText(lua_State* L, int idx);

void pushText(lua_State* L, std::string_view text);
// A tag as a host value; nil for none.
void pushTag(lua_State* L, const TagPtr& tag);
// A tag's value as scripts see it: numbers as integers, texts and byte lists as strings, a
// container's children as a sequence of tags, the other types as host values.
void pushValue(lua_State* L, const TagValue& value);

// A script value in Go's default text form ("%v").
std::string valueText(lua_State* L, int idx);
// Go's name of the kind of a script value, as "%T" prints it.
std::string valueKind(lua_State* L, int idx);

// --- The environment of a run (script_env.cpp) ------------------------------------------------

// What the environment holds the same for every run: the helper functions and constants, and
// the metatable of host values. Made once in a state, when its libraries are.
void addFixedGlobals(lua_State* L);

// The environment of one run for `tag` (see tags.h) with the registration parameters and the
// printer width in force: the fixed part, then what is the run's own; children of a container
// are rendered on the way. Reading a name it does not define fails the script.
void prepare(lua_State* L, const TagPtr& tag,
             const kxtypes::regparm::RegistrationParameters& params, int width);

// --- The run (script.cpp) ---------------------------------------------------------------------

// What a script's run gave: its last value as valueText and valueKind give it.
struct ScriptResult {
  std::string text;
  std::string kind;
};

// Runs `source`, named `scriptFile` in messages, for `tag` as Ank, TitleAnk and AnkCheck run
// theirs (in the session open on this thread, or in one of its own), with the environment and
// the bounds they have; fails with the interpreter's whole message or the text of the bound the
// run passed. For the tests of the shipped scripts.
[[nodiscard]] platform::Result<ScriptResult> RunScript(const TagPtr& tag,
                                                       std::string_view scriptFile,
                                                       std::string_view source);

}  // namespace fn::tags::detail
