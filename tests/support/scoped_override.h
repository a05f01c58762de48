#pragma once
// A global (or any object that outlives the test) changed for the length of a scope: the
// value it had is kept when the override is made and put back when the override goes, also
// when a fatal assertion leaves the test early.
//
//   testsupport::ScopedOverride limits(detail::scriptLimits(), untimed());
//   testsupport::ScopedOverride entry(TagsDescription.at(1048));  // then change it freely

#include <utility>

namespace testsupport {

template <class T>
class ScopedOverride {
 public:
  // Keeps a copy of `target`; the test may then change `target` as it likes.
  explicit ScopedOverride(T& target) : target_(target), saved_(target) {}
  // Sets `target` to `value`.
  ScopedOverride(T& target, T value)
      : target_(target), saved_(std::exchange(target, std::move(value))) {}
  ~ScopedOverride() { target_ = std::move(saved_); }
  ScopedOverride(const ScopedOverride&) = delete;
  ScopedOverride& operator=(const ScopedOverride&) = delete;

 private:
  T& target_;
  T saved_;
};

}  // namespace testsupport
