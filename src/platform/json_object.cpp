#include "platform/json_object.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <unordered_map>

#include "platform/json_decode.h"

namespace platform {

namespace {

// Each key of every object of `v` once, with its last value at its first place. Recursive:
// the parser bounds the nesting.
void keepLastOfRepeatedKeys(OrderedJson& v) {
  if (v.is_array()) {
    for (auto& e : v) keepLastOfRepeatedKeys(e);
    return;
  }
  if (!v.is_object()) return;
  using Members = OrderedJson::object_t::Container;
  auto& members = static_cast<Members&>(v.get_ref<OrderedJson::object_t&>());
  Members once;
  std::unordered_map<std::string, std::size_t> placeOf;
  for (auto& m : members) {
    auto [place, fresh] = placeOf.try_emplace(m.first, once.size());
    if (fresh) {
      once.push_back(std::move(m));
    } else {
      once[place->second].second = std::move(m.second);
    }
  }
  members = std::move(once);
  for (auto& m : members) keepLastOfRepeatedKeys(m.second);
}

}  // namespace

Result<OrderedJson> ParseJson(std::string_view text, JsonRepeatedKeys repeated) {
  auto v = json_detail::Parse(text, JsonTrailing::Reject);
  if (v && repeated == JsonRepeatedKeys::LastWins) keepLastOfRepeatedKeys(*v);
  return v;
}

Error JsonAt::Fail(std::string_view what) const {
  return Error(fmt::format("{}: {}", path_.empty() ? std::string_view("top level") : path_, what));
}

Result<bool> JsonAt::Bool() const {
  if (!value_->is_boolean()) return std::unexpected(Fail("must be true or false"));
  return value_->get<bool>();
}

Result<std::string> JsonAt::Text(std::string_view mustBe) const {
  if (!value_->is_string()) return std::unexpected(Fail(fmt::format("must be {}", mustBe)));
  return value_->get<std::string>();
}

Result<std::vector<JsonAt>> JsonAt::List(std::string_view mustBe) const {
  if (!value_->is_array()) return std::unexpected(Fail(fmt::format("must be {}", mustBe)));
  std::vector<JsonAt> out;
  out.reserve(value_->size());
  for (std::size_t i = 0; i < value_->size(); ++i) out.push_back(Element(i));
  return out;
}

Result<std::vector<std::pair<std::string, JsonAt>>> JsonAt::Members(std::string_view mustBe) const {
  if (!value_->is_object()) return std::unexpected(Fail(fmt::format("must be {}", mustBe)));
  std::vector<std::pair<std::string, JsonAt>> out;
  std::set<std::string_view> seen;
  for (auto it = value_->begin(); it != value_->end(); ++it) {
    JsonAt at(it.value(), path_.empty() ? it.key() : fmt::format("{}.{}", path_, it.key()));
    if (!seen.insert(it.key()).second) return std::unexpected(at.Fail("given twice"));
    out.emplace_back(it.key(), std::move(at));
  }
  return out;
}

Result<JsonObject> JsonAt::Object(std::initializer_list<JsonKey> keys,
                                  JsonUnknownKeys unknown) const {
  if (!value_->is_object()) return std::unexpected(Fail("must be an object"));
  const auto known = [&](std::string_view key) {
    return std::any_of(keys.begin(), keys.end(), [&](const JsonKey& k) { return k.name == key; });
  };
  std::vector<std::string_view> unknownKeys;
  std::set<std::string_view> seen;
  for (auto it = value_->begin(); it != value_->end(); ++it) {
    const std::string& key = it.key();
    if (!known(key)) {
      if (unknown == JsonUnknownKeys::Refuse) {
        return std::unexpected(Member(key).Fail("unknown key"));
      }
      unknownKeys.push_back(key);
    }
    if (!seen.insert(key).second) return std::unexpected(Member(key).Fail("given twice"));
  }
  for (const JsonKey& k : keys) {
    if (!k.required || seen.contains(k.name)) continue;
    return std::unexpected(Fail(k.missing.empty()
                                    ? fmt::format("missing \"{}\"", k.name)
                                    : fmt::format("missing \"{}\" {}", k.name, k.missing)));
  }
  return JsonObject(*this, std::move(unknownKeys));
}

namespace {
const OrderedJson kAbsent;  // null
}  // namespace

JsonAt JsonAt::Member(std::string_view key) const {
  std::string path = path_.empty() ? std::string(key) : fmt::format("{}.{}", path_, key);
  if (!value_->is_object()) return JsonAt(kAbsent, std::move(path));
  const auto it = value_->find(key);
  return JsonAt(it == value_->end() ? kAbsent : it.value(), std::move(path));
}

JsonAt JsonAt::Element(std::size_t index) const {
  std::string path = fmt::format("{}[{}]", path_, index);
  if (!value_->is_array() || index >= value_->size()) return JsonAt(kAbsent, std::move(path));
  return JsonAt((*value_)[index], std::move(path));
}

bool JsonObject::Has(std::string_view key) const { return at_.Value().contains(key); }

std::optional<JsonAt> JsonObject::Get(std::string_view key) const {
  if (!Has(key)) return std::nullopt;
  return at_.Member(key);
}

std::optional<std::string_view> JsonObject::FirstUnknown() const {
  if (unknown_.empty()) return std::nullopt;
  return unknown_.front();
}

void JsonObject::Fail(Error error) {
  if (!error_) error_ = std::move(error);
}

}  // namespace platform
