/*
 * Checks a doubly linked list of std::any values: insertion, moves, removal, copying of whole
 * lists and a bounded push. Positions returned by the insert calls are used again in later moves,
 * so they must keep pointing at the same entry while its neighbours change. After each step the
 * full order is compared.
 */
#include "msg/messages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <any>
#include <vector>

namespace msg {
namespace {

// Copies the entries from front to back. std::any_cast throws if an entry holds anything but an
// int, so the tests here push plain ints only.
std::vector<int> values(const Messages& list) {
  std::vector<int> out;
  for (const auto& e : list.Entries()) out.push_back(std::any_cast<int>(e));
  return out;
}

using ::testing::ElementsAre;

TEST(MessagesTest, EmptyListHasNoFrontOrBack) {
  Messages list;
  EXPECT_EQ(list.Len(), 0u);
  EXPECT_EQ(list.Front(), list.End());
  EXPECT_EQ(list.Back(), list.End());
}

TEST(MessagesTest, InsertsAndMovesKeepLinksConsistent) {
  Messages list;
  auto two = list.PushBack(2);
  auto one = list.PushFront(1);
  auto four = list.PushBack(4);
  list.InsertAfter(3, two);
  list.InsertBefore(0, one);
  EXPECT_THAT(values(list), ElementsAre(0, 1, 2, 3, 4));

  list.MoveToFront(four);
  EXPECT_THAT(values(list), ElementsAre(4, 0, 1, 2, 3));
  list.MoveToBack(one);
  EXPECT_THAT(values(list), ElementsAre(4, 0, 2, 3, 1));
  list.MoveBefore(one, two);
  EXPECT_THAT(values(list), ElementsAre(4, 0, 1, 2, 3));
  // Back() is the entry 3 at this point, so 4 moves from the front to the very end.
  list.MoveAfter(four, list.Back());
  EXPECT_THAT(values(list), ElementsAre(0, 1, 2, 3, 4));
  list.MoveAfter(two, two);  // onto itself: nothing changes
  EXPECT_THAT(values(list), ElementsAre(0, 1, 2, 3, 4));

  EXPECT_EQ(std::any_cast<int>(list.Remove(two)), 2);
  EXPECT_THAT(values(list), ElementsAre(0, 1, 3, 4));
  EXPECT_EQ(std::any_cast<int>(*list.Front()), 0);
  EXPECT_EQ(std::any_cast<int>(*list.Back()), 4);
  // Init() empties the list and returns it, so the call can be chained.
  EXPECT_EQ(list.Init().Len(), 0u);
}

TEST(MessagesTest, PushListCopiesInOrderEvenFromItself) {
  Messages a;
  Messages b;
  a.PushBack(1);
  a.PushBack(2);
  b.PushBack(9);
  // The copied block keeps its order in front of 9; pushing its values to the front one by one
  // would give 2, 1, 9.
  b.PushFrontList(a);
  EXPECT_THAT(values(b), ElementsAre(1, 2, 9));
  b.PushBackList(a);
  EXPECT_THAT(values(b), ElementsAre(1, 2, 9, 1, 2));
  // When a list is appended to itself, only the entries present at the start may be copied, or the
  // copying would chase its own new entries without end.
  a.PushBackList(a);
  EXPECT_THAT(values(a), ElementsAre(1, 2, 1, 2));
  a.PushFrontList(a);
  EXPECT_THAT(values(a), ElementsAre(1, 2, 1, 2, 1, 2, 1, 2));
}

TEST(MessagesTest, BoundedPushDropsFromTheBack) {
  Messages list;
  // With a bound of 3, the list is 2, 1, 0 after three pushes; pushing 3 then drops 0, and pushing
  // 4 drops 1.
  for (int i = 0; i < 5; ++i) list.PushFrontBounded(i, 3);
  EXPECT_THAT(values(list), ElementsAre(4, 3, 2));
}

}  // namespace
}  // namespace msg
