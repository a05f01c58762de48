/*
 * Keeps a list of values of any type, with one mutex held for the length of each operation. The
 * positions handed out are list iterators used outside that lock: they survive inserts and moves
 * of elements, but end when their element is removed or Init clears the list.
 */
#include "msg/messages.h"

#include <iterator>

namespace msg {

Messages::Element Messages::Front() {
  std::lock_guard lock(mu_);
  return list_.begin();
}

Messages::Element Messages::Back() {
  std::lock_guard lock(mu_);
  // An empty list has no element before its end, so End() is returned instead.
  return list_.empty() ? list_.end() : std::prev(list_.end());
}

Messages::Element Messages::End() {
  std::lock_guard lock(mu_);
  return list_.end();
}

std::size_t Messages::Len() const {
  std::lock_guard lock(mu_);
  return list_.size();
}

Messages& Messages::Init() {
  std::lock_guard lock(mu_);
  list_.clear();
  return *this;
}

Messages::Element Messages::PushFront(std::any value) {
  std::lock_guard lock(mu_);
  return list_.insert(list_.begin(), std::move(value));
}

Messages::Element Messages::PushBack(std::any value) {
  std::lock_guard lock(mu_);
  return list_.insert(list_.end(), std::move(value));
}

void Messages::PushFrontList(const Messages& other) {
  // Appending a list to itself must lock its single mutex once; the copy is taken first, so [a, b]
  // becomes [a, b, a, b].
  if (&other == this) {
    std::lock_guard lock(mu_);
    std::list<std::any> copy = list_;
    list_.splice(list_.begin(), copy);
    return;
  }
  // Locks both mutexes without deadlock, even when two threads add each other's lists.
  std::scoped_lock lock(mu_, other.mu_);
  list_.insert(list_.begin(), other.list_.begin(), other.list_.end());
}

void Messages::PushBackList(const Messages& other) {
  if (&other == this) {
    std::lock_guard lock(mu_);
    std::list<std::any> copy = list_;
    list_.splice(list_.end(), copy);
    return;
  }
  std::scoped_lock lock(mu_, other.mu_);
  list_.insert(list_.end(), other.list_.begin(), other.list_.end());
}

Messages::Element Messages::InsertBefore(std::any value, Element mark) {
  std::lock_guard lock(mu_);
  return list_.insert(mark, std::move(value));
}

Messages::Element Messages::InsertAfter(std::any value, Element mark) {
  std::lock_guard lock(mu_);
  return list_.insert(std::next(mark), std::move(value));
}

void Messages::MoveToFront(Element e) {
  std::lock_guard lock(mu_);
  // Splicing relinks the node without copying the value, so e stays valid.
  list_.splice(list_.begin(), list_, e);
}

void Messages::MoveToBack(Element e) {
  std::lock_guard lock(mu_);
  list_.splice(list_.end(), list_, e);
}

void Messages::MoveBefore(Element e, Element mark) {
  std::lock_guard lock(mu_);
  if (e == mark) return;
  list_.splice(mark, list_, e);
}

void Messages::MoveAfter(Element e, Element mark) {
  std::lock_guard lock(mu_);
  if (e == mark) return;
  list_.splice(std::next(mark), list_, e);
}

std::any Messages::Remove(Element e) {
  std::lock_guard lock(mu_);
  // The value is moved out first because erase destroys the element.
  std::any value = std::move(*e);
  list_.erase(e);
  return value;
}

Messages::Element Messages::PushFrontBounded(std::any value, std::size_t limit) {
  std::lock_guard lock(mu_);
  // The new element goes in before trimming from the back: limit 2 turns [b, a] plus c into [c,
  // b]. At least one element is kept, so e stays valid even for limit 0.
  auto e = list_.insert(list_.begin(), std::move(value));
  while (list_.size() > limit && list_.size() > 1) list_.pop_back();
  return e;
}

std::vector<std::any> Messages::Entries() const {
  std::lock_guard lock(mu_);
  return std::vector<std::any>(list_.begin(), list_.end());
}

}  // namespace msg
