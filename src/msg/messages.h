#pragma once
// A doubly linked list of entries of any kind, the store of remembered messages.
//
// Thread-safety: every operation takes the list's own lock, so concurrent calls never
// corrupt it. An Element stays valid until it is removed (by Remove or by the bound of
// PushFrontBounded); callers that share Elements across threads arrange who removes them.
// Elements passed in must belong to this list and be live.

#include <any>
#include <cstddef>
#include <list>
#include <mutex>
#include <vector>

namespace msg {

class Messages {
 public:
  using Element = std::list<std::any>::iterator;

  // Front and Back of an empty list are End().
  Element Front();
  Element Back();
  Element End();
  std::size_t Len() const;
  // Empties the list.
  Messages& Init();

  Element PushFront(std::any value);
  Element PushBack(std::any value);
  // Adds copies of the entries of `other` (which may be this list) before the front or
  // after the back, keeping their order.
  void PushFrontList(const Messages& other);
  void PushBackList(const Messages& other);
  Element InsertBefore(std::any value, Element mark);
  Element InsertAfter(std::any value, Element mark);
  void MoveToFront(Element e);
  void MoveToBack(Element e);
  void MoveBefore(Element e, Element mark);
  void MoveAfter(Element e, Element mark);
  // Removes `e` and gives back its value.
  std::any Remove(Element e);

  // PushFront, then drops entries from the back until at most `limit` (at least 1) remain,
  // all under one lock.
  Element PushFrontBounded(std::any value, std::size_t limit);
  // A copy of the entries, front to back.
  std::vector<std::any> Entries() const;

 private:
  mutable std::mutex mu_;
  std::list<std::any> list_;
};

}  // namespace msg
