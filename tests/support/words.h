#pragma once
// The words of a text, sorted: for comparing what a script lists by walking a table, whose
// order may differ between interpreters.

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace testsupport {

inline std::vector<std::string> SortedWords(const std::string& text) {
  std::vector<std::string> words;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  std::sort(words.begin(), words.end());
  return words;
}

}  // namespace testsupport
