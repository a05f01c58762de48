#pragma once
// Inside the kxtypes package: helpers of the JSON forms.

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace kxtypes::detail {

// A missing key leaves the field unchanged; a value of the wrong kind throws.
template <class T>
void ReadKey(const nlohmann::json& j, const char* key, T& field) {
  if (auto it = j.find(key); it != j.end()) it->get_to(field);
}

// A point in time as RFC 3339 text in UTC with the fraction of a second trimmed of trailing
// zeros ("2024-03-07T09:05:30.5Z"); an absent one as null.
nlohmann::json TimeToJSON(const std::optional<std::chrono::system_clock::time_point>& t);
// Reads that form back, also with a numeric offset ("+03:00"); null gives an absent time.
// A text of another form throws nlohmann::json::other_error.
std::optional<std::chrono::system_clock::time_point> TimeFromJSON(const nlohmann::json& j);

}  // namespace kxtypes::detail
