/*
 * Checks how a numbered message is composed from its template and values, and how it is
 * remembered. MakeMsg formats the values in the style of Go's fmt, returns the line and puts the
 * code, line and value texts at the front of a shared, bounded list. The tests read that list back
 * through remembered(), so the fixture empties it around each test. Further tests cover the
 * template table, concurrent calls and the dropping of the oldest messages.
 */
#include "msg/msg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <any>
#include <string>
#include <thread>
#include <vector>

#include "msg/detail.h"
#include "platform/error.h"

namespace {

// A record that prints like a Go struct: "{1 a}" for %v, "{N:1 S:a}" for %+v.
struct Pair {
  int N;
  std::string S;
};

}  // namespace

template <>
struct fmt::formatter<Pair> {
  using go_plus_v = void;
  bool plus = false;
  // Consumes an optional '+' and returns the position after it, where fmt expects the closing
  // brace. The flag is kept in the formatter for the later format() call.
  constexpr auto parse(fmt::format_parse_context& ctx) {
    auto it = ctx.begin();
    if (it != ctx.end() && *it == '+') {
      plus = true;
      ++it;
    }
    return it;
  }
  // Doubled braces print as single ones, so Pair{1, "a"} gives "{N:1 S:a}" with the flag and "{1
  // a}" without it.
  auto format(const Pair& p, fmt::format_context& ctx) const {
    return plus ? fmt::format_to(ctx.out(), "{{N:{} S:{}}}", p.N, p.S)
                : fmt::format_to(ctx.out(), "{{{} {}}}", p.N, p.S);
  }
};

// A value with a plain text form only.
struct Plain {
  int v;
};
template <>
struct fmt::formatter<Plain> : fmt::formatter<int> {
  auto format(Plain p, fmt::format_context& ctx) const {
    return fmt::formatter<int>::format(p.v, ctx);
  }
};

namespace msg {
namespace {

using detail::lastMsg;

// Returns copies of the remembered messages, newest first, so index 0 is the result of the latest
// MakeMsg call.
std::vector<lastMsg> remembered() {
  std::vector<lastMsg> out;
  for (const auto& e : detail::msgsStack().Entries()) out.push_back(std::any_cast<lastMsg>(e));
  return out;
}

// The list is shared by the whole process. Without the reset, messages left by one test would
// change the sizes and positions another test expects.
class MakeMsgTest : public ::testing::Test {
 protected:
  void SetUp() override { detail::msgsStack().Init(); }
  void TearDown() override { detail::msgsStack().Init(); }
};

TEST_F(MakeMsgTest, ComposesTheLineAndRemembersTheValues) {
  std::string line = MakeMsg(58, "Неправильный ИНН пользователя: \"1\"");
  EXPECT_EQ(line,
            "MSGCODE: 58, Ошибка проверки регистрационного параметра: Неправильный ИНН "
            "пользователя: \"1\"");
  auto list = remembered();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].code, 58);
  EXPECT_EQ(list[0].text, line);
  EXPECT_THAT(list[0].args, ::testing::ElementsAre("Неправильный ИНН пользователя: \"1\""));
}

TEST_F(MakeMsgTest, CodeZeroIsNoMessage) {
  MakeMsg(1, "first");
  // Code 0 returns an empty line and stores nothing, whatever values come with it, so the message
  // with code 1 stays the only entry.
  EXPECT_EQ(MakeMsg(0, "ignored", 5), "");
  auto list = remembered();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].code, 1);
}

TEST_F(MakeMsgTest, NewestMessageIsInFront) {
  MakeMsg(11, platform::Error("disk full"));
  MakeMsg(12, platform::Error("no turn"));
  auto list = remembered();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].text, "MSGCODE: 12, Ошибка получения информации об открытой смене: no turn");
  EXPECT_EQ(list[1].text, "MSGCODE: 11, Ошибка создания БД: disk full");
}

TEST_F(MakeMsgTest, ArgsKeepEachValueInItsFieldNamedForm) {
  // The template for 75 takes two values, so the third is reported at the end of the line with its
  // type. It is still remembered as "7", because args holds each value passed and not just those
  // the template used.
  MakeMsg(75, Pair{1, "a"}, platform::Error("boom"), 7u);
  auto list = remembered();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].text,
            "MSGCODE: 75, Ошибка файловой таблицы [{N:1 S:a}]: boom%!(EXTRA uint32=7)");
  EXPECT_THAT(list[0].args, ::testing::ElementsAre("{N:1 S:a}", "boom", "7"));
}

TEST_F(MakeMsgTest, FillsRealTemplates) {
  struct Case {
    std::string got;
    std::string want;
  };
  // Elements of a braced list are evaluated in order, so each MakeMsg call has run and stored its
  // message before the loop starts. That is why the remembered count must equal the number of
  // cases afterwards.
  const Case cases[] = {
      {MakeMsg(17, "turn", platform::Error("no such column")),
       "MSGCODE: 17, Ошибка при получении данных из талицы 'turn': no such column"},
      {MakeMsg(39, 5, "[1:2]", platform::Error("short")),
       "MSGCODE: 39, Ошибка чтения блочного (5) параметра [[1:2]]: short"},
      {MakeMsg(36, "1\n2", platform::Error("bad")),
       "MSGCODE: 36, Ошибка преобразования строки \"1\\n2\" в число: bad"},
      {MakeMsg(56, "stlv"), "MSGCODE: 56, Непредставимый в бинарном протоколе тип тэга: stlv"},
      {MakeMsg(52, 22, 21),
       "MSGCODE: 52, Строка с полями содержит неверное количество полей, должно быть 22, в "
       "наличии 21"},
      {MakeMsg(69), "MSGCODE: 69, Принтер в оффлайне"},
      {MakeMsg(80, Plain{1}, Plain{2}, Plain{3}),
       "MSGCODE: 80, Ошибка округления итого по строке, разница больше 0.01: 1/2/3"},
      // Too few values, and a code without a template.
      {MakeMsg(28, "A"),
       "MSGCODE: 28, Серийный номер ФН (A), с которым осуществлялась регистрация не совпадает "
       "с тем, который установлен в устройстве (%!s(MISSING))"},
      {MakeMsg(38, "x"), "MSGCODE: 38, %!(EXTRA string=x)"},
      // A value of the wrong kind, and a surplus one, as Go's fmt spells them.
      {MakeMsg(61, "x", 5), "MSGCODE: 61, Неверный денежный регистр: %!d(string=x)%!(EXTRA int=5)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(c.got, c.want);
  }
  EXPECT_EQ(remembered().size(), std::size(cases));
}

TEST(TemplateTest, TableHoldsEveryNumberedMessage) {
  for (MsgCode code = 1; code <= 82; ++code) {
    SCOPED_TRACE(code);
    // Codes 38 and 79 are the only ones in the range without a template; MakeMsg still produces a
    // line for such a code, with its values listed as extra.
    bool gap = code == 38 || code == 79;
    EXPECT_EQ(Template(code).empty(), gap);
  }
  EXPECT_EQ(Template(0), "");
  EXPECT_EQ(Template(83), "");
  EXPECT_EQ(Template(1), "Ошибка создания файла с архивом: %+v");
  EXPECT_EQ(Template(58), "Ошибка проверки регистрационного параметра: %+v");
  EXPECT_EQ(Template(82), "Отсутствует необходимое поле '%s'");
}

TEST_F(MakeMsgTest, ConcurrentCallsLoseAndMixNothing) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 100;
  // The list must have room for all 800 messages; otherwise the oldest would be dropped and the
  // count below would fail for a reason unrelated to threads.
  static_assert(kThreads * kPerThread <= kMaxRememberedMessages);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      // The number encodes its origin: 3042 is call 42 of thread 3. This works only while
      // kPerThread stays at or below 1000.
      for (int i = 0; i < kPerThread; ++i) MakeMsg(60, t * 1000 + i);
    });
  }
  for (auto& th : threads) th.join();

  auto list = remembered();
  ASSERT_EQ(list.size(), static_cast<std::size_t>(kThreads * kPerThread));
  // Newest first: within each thread the numbers must run downwards.
  std::vector<int> lastSeen(kThreads, kPerThread);
  // Threads may interleave freely, but each thread's own calls must stay in order. lastSeen starts
  // at 100, so the first number met for a thread must be 99, the next 98, and so on.
  for (const auto& m : list) {
    ASSERT_EQ(m.args.size(), 1u);
    int n = std::stoi(m.args[0]);
    int t = n / 1000;
    int i = n % 1000;
    // The text and the argument must come from the same call; a mix of two calls would show here
    // as two different numbers.
    EXPECT_EQ(m.text, "MSGCODE: 60, Неверный номер шрифта: " + m.args[0]);
    EXPECT_EQ(i, lastSeen[t] - 1) << "thread " << t;
    lastSeen[t] = i;
  }
  // Ending at 0 after steps of exactly one proves that none of a thread's 100 messages was lost or
  // repeated.
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(lastSeen[t], 0) << "thread " << t;
}

TEST_F(MakeMsgTest, OldestMessagesAreDroppedBeyondTheBound) {
  // Five messages more than the list can hold: numbers 0 to 4 are dropped, so the oldest one left
  // is 5.
  const std::size_t total = kMaxRememberedMessages + 5;
  for (std::size_t i = 0; i < total; ++i) MakeMsg(60, i);
  auto list = remembered();
  ASSERT_EQ(list.size(), kMaxRememberedMessages);
  EXPECT_EQ(list.front().args[0], std::to_string(total - 1));
  EXPECT_EQ(list.back().args[0], "5");
}

// Comparing addresses shows that both functions return the same object, not two lists with equal
// content.
TEST(StacksTest, BothNamesShareOneList) { EXPECT_EQ(&detail::msgsStack(), &detail::predStack()); }

}  // namespace
}  // namespace msg
