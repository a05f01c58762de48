// The tag scripts: small Lua 5.4 programs named by dictionary entries that compute a tag's
// value text ("ank"), its title argument ("title_ank") or a check ("check_ank").
//
// Each run gets fresh globals that are the run's environment (script_env.cpp): the tag, its
// relatives and its value, the registration parameters, the printer width, helper functions
// and constants; tags and the values they carry reach a script as host values
// (script_box.cpp). The script's last value is its result. The runs of a session
// (ScriptSession) share a sandboxed interpreter for each level of runs inside runs, with the
// scripts compiled into it once; outside a session a run opens one of its own. This file is
// the run itself: the compiled scripts, the failure texts, Ank, TitleAnk and AnkCheck.
//
// A script is outside input to the register as far as safety goes: it runs in the sandbox of
// sandbox.h (an allow-list of library functions, one memory budget, an instruction bound and a
// deadline, no metatables of its own). A script that passes a bound fails its own tag with an
// error text; the register goes on.
//
// Lua reports errors by a long jump through the host's functions. So that a jump skips no
// destructor that owns anything, the host functions hold only views, numbers and
// pointers while they call into Lua: a host value is built inside the block the interpreter
// has already made for it, a text is handed over through the run (pushHostText), and what a
// helper builds on the way is gone before it calls into Lua again.

#include <fmt/format.h>
#include <algorithm>

#include <cstddef>
#include <lua.hpp>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fn/tags/sandbox.h"
#include "fn/tags/script_host.h"
#include "fn/tags/tags.h"
#include "platform/printf.h"
#include "platform/utf8.h"

namespace fn::tags {

namespace detail {

ScriptLimits& scriptLimits() {
  static ScriptLimits limits;
  return limits;
}

// The sandboxes of a session: one for each level of runs inside runs (a script that renders a
// tag runs that tag's scripts one level deeper while its own run goes on), kMaxNesting levels
// at most.
class ScriptStates {
 public:
  // The sandbox of the next level; null past the last level.
  Sandbox* Enter() {
    if (depth_ == static_cast<std::size_t>(kMaxNesting)) return nullptr;
    if (depth_ == levels_.size()) levels_.push_back(std::make_unique<Sandbox>());
    return levels_[depth_++].get();
  }
  // The sandbox of the run going on, if any.
  Sandbox* Current() const { return depth_ >= 1 ? levels_[depth_ - 1].get() : nullptr; }
  void Leave() { --depth_; }

 private:
  std::vector<std::unique_ptr<Sandbox>> levels_;
  std::size_t depth_ = 0;
};

}  // namespace detail

namespace {

// The session open on this thread, if any.
detail::ScriptStates*& openStates() {
  thread_local detail::ScriptStates* open = nullptr;
  return open;
}

using detail::kNoError;
using detail::prepare;
using detail::valueKind;
using detail::valueText;

// How a run failed: the interpreter's message split into its position (when it carries one)
// and the message proper.
struct Failure {
  std::string message;  // the whole message, position included
  std::string text;     // the message without the position
  std::optional<int> line;
  int column = 0;
};

// The column, counted in characters from 1, of the failure on `line` of `source`: where the
// undefined name stands for an undefined symbol, otherwise the line's first character that is
// not blank. Lua itself reports lines only.
int columnOf(std::string_view source, int line, std::string_view text) {
  std::size_t start = 0;
  for (int i = 1; i < line; ++i) {
    start = source.find('\n', start);
    if (start == std::string_view::npos) return 1;
    ++start;
  }
  const auto end = source.find('\n', start);
  const std::string_view lineText =
      source.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  std::size_t at = lineText.find_first_not_of(" \t");
  constexpr std::string_view kUndefined = "undefined symbol '";
  if (text.starts_with(kUndefined) && text.ends_with('\'')) {
    const std::string_view name =
        text.substr(kUndefined.size(), text.size() - kUndefined.size() - 1);
    const auto isNameChar = [](char c) {
      return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    // The first whole word of the line that is the name: each word is looked at once, so the
    // search is linear in the line however long the name and however often it repeats. (A
    // name is a word; one that is not is found nowhere, and the column is the line's first.)
    const bool word = !name.empty() && std::all_of(name.begin(), name.end(), isNameChar);
    for (std::size_t pos = 0; word && pos < lineText.size();) {
      if (!isNameChar(lineText[pos])) {
        ++pos;
        continue;
      }
      std::size_t end = pos;
      while (end < lineText.size() && isNameChar(lineText[end])) ++end;
      if (end - pos == name.size() && lineText.compare(pos, name.size(), name) == 0) {
        at = pos;
        break;
      }
      pos = end;
    }
  }
  if (at == std::string_view::npos) return 1;
  return static_cast<int>(platform::utf8::Count(lineText.substr(0, at))) + 1;
}

[[nodiscard]] Failure failureOf(lua_State* L, std::string_view scriptFile,
                                std::string_view source) {
  Failure f;
  f.message = valueText(L, -1);
  f.text = f.message;
  // "<file>:<line>: <message>"
  const std::string prefix = std::string(scriptFile) + ":";
  if (f.message.starts_with(prefix)) {
    std::size_t i = prefix.size();
    int line = 0;
    const std::size_t digits = i;
    while (i < f.message.size() && f.message[i] >= '0' && f.message[i] <= '9' && line < 10000000) {
      line = line * 10 + (f.message[i] - '0');
      ++i;
    }
    if (i > digits && f.message.compare(i, 2, ": ") == 0) {
      f.line = line;
      f.text = f.message.substr(i + 2);
      f.column = columnOf(source, line, f.text);
    }
  }
  return f;
}

// Compiled scripts by name and text: a script is parsed once per process; a state that has
// not run it yet loads its compiled form (with its line information), which costs a fraction
// of parsing. Only forms compiled here are ever loaded as binary chunks.
class CompiledScripts {
 public:
  std::optional<std::string> Find(const std::string& chunkName, std::string_view source) {
    std::lock_guard lock(mutex_);
    auto it = compiled_.find(chunkName);
    if (it == compiled_.end() || it->second.source != source) return std::nullopt;
    return it->second.binary;
  }
  void Keep(const std::string& chunkName, std::string_view source, std::string binary) {
    std::lock_guard lock(mutex_);
    compiled_.insert_or_assign(chunkName, Entry{std::string(source), std::move(binary)});
  }

 private:
  struct Entry {
    std::string source;
    std::string binary;
  };
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> compiled_;
};

CompiledScripts& compiledScripts() {
  static CompiledScripts scripts;
  return scripts;
}

int appendChunk(lua_State* /*L*/, const void* p, std::size_t size, void* ud) {
  static_cast<std::string*>(ud)->append(static_cast<const char*>(p), size);
  return 0;
}

// Loads the script as a function on the stack; false with the error on the stack otherwise.
// Nothing here raises a Lua error.
[[nodiscard]] bool loadScript(lua_State* L, const std::string& chunkName, std::string_view source) {
  if (auto binary = compiledScripts().Find(chunkName, source)) {
    return luaL_loadbufferx(L, binary->data(), binary->size(), chunkName.c_str(), "b") == LUA_OK;
  }
  if (luaL_loadbufferx(L, source.data(), source.size(), chunkName.c_str(), "t") != LUA_OK) {
    return false;
  }
  std::string binary;
  if (lua_dump(L, appendChunk, &binary, /*strip=*/0) == 0) {
    compiledScripts().Keep(chunkName, source, std::move(binary));
  }
  return true;
}

// The registry's table of the scripts a state has loaded: by chunk name, the pair {function,
// text}. A script is loaded into a state once; each run gives the function the run's globals.
constexpr const char* kLoaded = "kx.scripts";

struct ScriptRequest {
  const std::string* chunkName;
  std::string_view source;
};

// Pushes the function of the script a ScriptRequest (argument 1) names, its environment the
// run's globals; fails with the interpreter's error when the text does not compile.
int pushScript(lua_State* L) {
  const auto& request = *static_cast<const ScriptRequest*>(lua_touserdata(L, 1));
  const char* name = request.chunkName->c_str();
  if (lua_getfield(L, LUA_REGISTRYINDEX, kLoaded) != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kLoaded);
  }
  const int loaded = lua_gettop(L);
  bool found = false;
  if (lua_getfield(L, loaded, name) == LUA_TTABLE) {
    lua_rawgeti(L, -1, 2);
    std::size_t n = 0;
    const char* text = lua_tolstring(L, -1, &n);
    if (text != nullptr && std::string_view(text, n) == request.source) {
      lua_rawgeti(L, -2, 1);
      found = true;
    }
  }
  if (!found) {
    lua_settop(L, loaded);
    if (!loadScript(L, *request.chunkName, request.source)) return lua_error(L);
    lua_createtable(L, 2, 0);
    lua_pushvalue(L, -2);
    lua_rawseti(L, -2, 1);
    lua_pushlstring(L, request.source.data(), request.source.size());
    lua_rawseti(L, -2, 2);
    lua_setfield(L, loaded, name);
  }
  // Its constants are the run's to compare, however long: none is longer than its text.
  detail::reachLongText(L, request.source.size());
  lua_pushglobaltable(L);
  lua_setupvalue(L, -2, 1);  // _ENV, a main chunk's only upvalue
  return 1;
}

// How a run failed when no interpreter could be made for it.
constexpr std::string_view kNoInterpreter = "the script interpreter could not start";
constexpr std::string_view kNotEnoughMemory = "not enough memory";

// The sandbox of one run, at the level of runs inside runs it takes place at, in the session
// open on this thread.
// Null past the last level: the run around it is stopped then (see Sandbox::StopNesting).
class Level {
 public:
  Level() : states_(*openStates()), around_(states_.Current()), sandbox_(states_.Enter()) {
    if (sandbox_ == nullptr && around_ != nullptr) around_->StopNesting();
  }
  ~Level() {
    if (sandbox_ != nullptr) states_.Leave();
  }
  Level(const Level&) = delete;
  Level& operator=(const Level&) = delete;
  detail::Sandbox* sandbox() { return sandbox_; }
  detail::Sandbox* around() { return around_; }

 private:
  detail::ScriptStates& states_;
  detail::Sandbox* around_;
  detail::Sandbox* sandbox_;
};

// How a run fails that would go deeper than the last level.
[[nodiscard]] std::string nestedTooDeep() {
  return "script stopped: scripts nested deeper than " + std::to_string(detail::kMaxNesting);
}

// Runs `source` (the text of `scriptFile`) for `tag` in a session's sandbox; on success calls
// `onResult` with the script's last value on top of the stack, before the run ends, and gives
// none, otherwise the failure.
// A run that passed a bound fails with the bound's text, whatever the interpreter said on the
// way out (past the deadline even the text of the error may not find the memory it needs).
template <class OnResult>
[[nodiscard]] std::optional<Failure> run(const TagPtr& tag, std::string_view scriptFile,
                                         std::string_view source, OnResult&& onResult) {
  // What the run renders (a container's children) prints once, as in the rendering around it.
  const RenderPass pass;
  Level level;
  if (level.sandbox() == nullptr) {
    const std::string text = nestedTooDeep();
    return Failure{text, text, std::nullopt, 0};
  }
  detail::Sandbox& sandbox = *level.sandbox();
  // The run ends however this function is left; as a failure unless it says otherwise.
  struct Ending {
    detail::Sandbox& sandbox;
    bool failed = true;
    ~Ending() { sandbox.End(failed); }
  } ending{sandbox};
  lua_State* L = sandbox.Begin(detail::scriptLimits(), level.around());
  if (L == nullptr) {
    // Inside another run, what is left of its budget may not hold a state.
    const std::string text(sandbox.Refused() ? kNotEnoughMemory : kNoInterpreter);
    return Failure{text, text, std::nullopt, 0};
  }
  const auto failed = [&]() -> std::optional<Failure> {
    if (auto stopped = sandbox.Stopped()) return Failure{*stopped, *stopped, std::nullopt, 0};
    return failureOf(L, scriptFile, source);
  };
  struct Input {
    const TagPtr* tag;
    kxtypes::regparm::RegistrationParameters params;
    int width;
  } input{&tag, {}, kNarrowPaperWidth};
  const ScriptInputs& inputs = Inputs();
  if (inputs.registration) input.params = inputs.registration();
  if (inputs.printerWidth) input.width = inputs.printerWidth();
  const std::string chunkName = "=" + std::string(scriptFile);
  const ScriptRequest request{&chunkName, source};
  auto outcome = [&]() -> std::optional<Failure> {
    // prepare runs protected too: building the environment may exhaust the memory budget.
    lua_pushcfunction(L, [](lua_State* S) -> int {
      const auto* in = static_cast<const Input*>(lua_touserdata(S, 1));
      prepare(S, *in->tag, in->params, in->width);
      return 0;
    });
    lua_pushlightuserdata(L, &input);
    if (lua_pcall(L, 1, 0, 0) != LUA_OK) return failed();
    lua_pushcfunction(L, pushScript);
    lua_pushlightuserdata(L, const_cast<ScriptRequest*>(&request));
    if (lua_pcall(L, 1, 1, 0) != LUA_OK) return failed();
    const int script = lua_gettop(L);
    lua_pushvalue(L, script);
    if (lua_pcall(L, 0, 1, 0) != LUA_OK) return failed();
    if (sandbox.Stopped()) return failed();
    onResult(L);
    // The function keeps no environment between runs.
    lua_pushnil(L);
    lua_setupvalue(L, script, 1);
    return std::nullopt;
  }();
  ending.failed = outcome.has_value();
  return outcome;
}

// A tag reference to `t`: the tree's own when it is held by one, else a copy.
TagPtr selfRef(Tag& t) {
  if (auto self = t.weak_from_this().lock()) return self;
  return std::make_shared<Tag>(t);
}

}  // namespace

platform::Result<detail::ScriptResult> detail::RunScript(const TagPtr& tag,
                                                         std::string_view scriptFile,
                                                         std::string_view source) {
  const ScriptSession session;
  ScriptResult result;
  if (auto failure = run(tag, scriptFile, source, [&result](lua_State* L) {
        result = {valueText(L, -1), valueKind(L, -1)};
      })) {
    return platform::Fail(std::move(failure->message));
  }
  return result;
}

ScriptSession::ScriptSession() {
  if (openStates() != nullptr) return;
  own_ = std::make_unique<detail::ScriptStates>();
  openStates() = own_.get();
}

ScriptSession::~ScriptSession() {
  if (own_) openStates() = nullptr;
}

std::string Tag::Ank() {
  const ScriptSession session;
  std::string text;
  if (auto failure = run(selfRef(*this), Entry().AnkFile, Entry().ankScript,
                         [&text](lua_State* L) { text = valueText(L, -1); })) {
    if (failure->line) {
      return platform::Sprintf(
          "Tag %d (%s) %s at line %d, column %d",
          {int{TagID()}, Entry().AnkFile, failure->text, *failure->line, failure->column});
    }
    return platform::Sprintf("Tag %d (%s) %+v", {int{TagID()}, Entry().AnkFile, failure->message});
  }
  return text;
}

std::string Tag::TitleAnk() {
  const ScriptSession session;
  std::string text;
  if (auto failure = run(selfRef(*this), Entry().TitleAnkFile, Entry().titleAnkScript,
                         [&text](lua_State* L) { text = valueText(L, -1); })) {
    return platform::Sprintf("Tag %d (%s) %+v",
                             {int{TagID()}, Entry().TitleAnkFile, failure->message});
  }
  return text;
}

platform::Status Tag::AnkCheck() {
  if (Entry().CheckAnkFile.empty()) return {};
  const ScriptSession session;
  platform::Status verdict;
  if (auto failure = run(
          selfRef(*this), Entry().CheckAnkFile, Entry().checkAnkScript, [&verdict](lua_State* L) {
            if (lua_isinteger(L, -1) != 0 && lua_tointeger(L, -1) == kNoError) return;
            verdict = platform::Fail(
                fmt::format("Bad error type value [{}]: {}", valueKind(L, -1), valueText(L, -1)));
          })) {
    return platform::Fail(std::move(failure->message));
  }
  return verdict;
}

}  // namespace fn::tags
