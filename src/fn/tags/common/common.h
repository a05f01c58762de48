#pragma once
// What the tag layer's packages share: the name of a fiscal document format.

#include <string>
#include <utility>

namespace fn::tags::common {

// A fiscal document format, such as "v1_05".
class FFDVersion {
 public:
  FFDVersion() = default;
  FFDVersion(std::string text) : text_(std::move(text)) {}  // NOLINT: a text is a version
  FFDVersion(const char* text) : text_(text) {}             // NOLINT

  const std::string& String() const { return text_; }

  friend bool operator==(const FFDVersion&, const FFDVersion&) = default;

 private:
  std::string text_;
};

// The one format this firmware writes and reads.
inline const FFDVersion kV1_05{"v1_05"};

}  // namespace fn::tags::common
