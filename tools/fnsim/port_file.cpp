#include "fnsim/port_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "platform/json_object.h"

namespace fnsim {

platform::Result<std::string> MergePortFile(std::string_view existing,
                                            const std::string& slavePath) {
  using nlohmann::json;
  json port = json::object();
  bool blank = std::all_of(existing.begin(), existing.end(),
                           [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
  if (!blank) {
    // A key given twice takes its later value, as the register reads the file.
    auto parsed = platform::ParseJson(existing, platform::JsonRepeatedKeys::LastWins);
    if (!parsed) {
      return platform::Fail(fmt::format("{}: not valid JSON: {}", kPortFileName, parsed.error()));
    }
    port = json(*parsed);
    if (!port.is_object())
      return platform::Fail(fmt::format("{}: not a JSON object", kPortFileName));
  }
  for (auto it = port.begin(); it != port.end();) {
    std::string key = it.key();
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    it = key == "name" ? port.erase(it) : std::next(it);
  }
  port["Name"] = slavePath;
  return port.dump(2) + "\n";
}

}  // namespace fnsim
