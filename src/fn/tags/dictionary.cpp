// The dictionary: loading and checking it, the built-in format functions, the compiled-in
// files.
#include <fmt/format.h>

#include <array>
#include <cstdlib>
#include <string>
#include <utility>

#include "fn/tags/tags.h"
#include "kxtypes/uint48/uint48.h"
#include "platform/asset.h"
#include "platform/json_decode.h"
#include "platform/log.h"
#include "platform/quote.h"

namespace fn::tags {

// Turns the embedded JSON dictionary into the process-wide TagsDescription map and keeps the
// start-up settings that the accessors at the end return. Init reads the asset and passes its text
// to LoadDictionary, which parses it, fills the function maps and stores the entries that pass
// checkEntry; Lookup then serves them by number. All this state is plain namespace data without
// locking, so Init must finish before other threads read it.
TagDictionary TagsDescription;
std::map<std::int32_t, FormatFunc> formatFunc;
std::map<std::int32_t, FormatFunc> titleFormatFunc;

namespace {

namespace log = platform::log;

constexpr std::string_view kDictionaryFile = "tags/v1_05/tags/tags_v1_05.json";
constexpr std::string_view kScriptDirectory = "tags/v1_05/scripts/";

// What Init keeps.
ScriptInputs inputs;
bool dumpDocs = false;
std::string tag1188Version;
std::uint8_t tag1209Value = 0;
std::uint8_t tag1189Value = 0;

// The number that the register's serial number must contain for each version text, in the
// order they are tried.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kVersionBySerial = {{
    {"00047100", "002"},
    {"00047200", "001"},
    {"00047300", "001"},
    {"00047400", "001"},
    {"00047500", "001"},
}};

// The dictionary cannot be read: nothing in the register can work without it.
[[noreturn]] void stop(const std::string& text) {
  log::Fatal(text);
  // Keeps the [[noreturn]] promise whatever the logger does, so callers may dereference their
  // result right after the failure test.
  std::exit(2);
}

// The checks of one entry, in order; the first that fails is logged and leaves it out.
bool checkEntry(TagEntry& t) {
  const int id = t.TagID;
  if (t.Type == Type::None) {
    log::Errorf("Tag {} has no type", id);
    return false;
  }
  // Logged only: the entry goes on to the remaining checks and can still be kept.
  if (t.Type == Type::STLV && t.TagIDs.empty()) {
    log::Errorf("Tag {} has type 'stlv', but has empty tags list", id);
  }
  if (t.Length == 0 && id != 1000) {
    log::Errorf("Tag {} has zero length", id);
    return false;
  }
  if (t.Format.empty() && !t.NoFormat) {
    log::Errorf("Tag {} has empty format", id);
    return false;
  }
  if (t.Func && t.NoFormat) {
    log::Errorf("Tag {} has format func and noformat attribute", id);
    return false;
  }
  // A "func" entry needs one source for its text: a built-in function under its number or an "ank"
  // script.
  if (t.Func && !formatFunc.contains(id) && t.AnkFile.empty()) {
    log::Errorf("Tag {} has format func, but format func not implemented", id);
    return false;
  }
  const bool hasTitleFunc = titleFormatFunc.contains(id);
  if (t.TitleFunc && !hasTitleFunc) {
    log::Errorf("Tag {} has title format func, but title format func not implemented", id);
    return false;
  }
  if (t.Title.empty() && hasTitleFunc) {
    log::Errorf("Tag {} has no title, bat title format func implemented", id);
    return false;
  }
  struct Script {
    const std::string& file;
    std::string& text;
    const char* what;
  };
  // Each row refers to the entry's own strings, so assigning s.text below fills the entry although
  // the row is const.
  const Script scripts[] = {{t.AnkFile, t.ankScript, "ank"},
                            {t.CheckAnkFile, t.checkAnkScript, "check ank"},
                            {t.TitleAnkFile, t.titleAnkScript, "title ank"}};
  for (const auto& s : scripts) {
    if (s.file.empty()) continue;
    auto text = Asset(std::string(kScriptDirectory) + s.file);
    // One unreadable script drops the whole entry, not just that script.
    if (!text) {
      log::Errorf("Error reading {} file {} for tag {}", s.what, s.file, id);
      return false;
    }
    s.text = std::move(*text);
  }
  if (t.Deprecated) log::Debugf("Tag {} marked as deprecated", id);
  return true;
}

}  // namespace

std::string Source::String() const {
  switch (value) {
    case 0:
      return "ККТ";
    case 1:
      return "ФН";
    case 2:
      return "ПКЗ";
    case 3:
      return "Серв.";
    default:
      return "ОШИБКА";
  }
}

const TagEntry& Lookup(TagID id) {
  static const TagEntry empty;
  // find, unlike operator[], adds nothing for an unknown number; the caller gets the shared empty
  // entry, whose Type is None.
  auto it = TagsDescription.find(id);
  return it == TagsDescription.end() ? empty : it->second;
}

platform::Result<std::string> Asset(std::string_view name) {
  return platform::ReadAsset(detail::EmbeddedFiles(), name);
}

std::string format1162(const Tag& tag) {
  const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&tag.Value);
  static const std::vector<std::uint8_t> none;
  const std::vector<std::uint8_t>& v = bytes ? *bytes : none;
  // Too short to hold a two-byte code, so the bytes are shown in hex: a single 0x0A gives "0A". An
  // empty value, or one that holds no byte vector, gives an empty text.
  if (v.size() < 2) {
    std::string out;
    for (auto b : v) out += fmt::format("{:02X}", b);
    return out;
  }
  // The code is big-endian: bytes 44 4D select case 0x444D.
  const unsigned kind = (unsigned{v[0]} << 8) | v[1];
  const std::span<const std::uint8_t> payload(v.data() + 2, v.size() - 2);
  // Offsets count from the start of the value, code bytes included, and one past the end gives an
  // empty text.
  const auto text = [&v](std::size_t from) {
    return from < v.size() ? std::string(v.begin() + static_cast<std::ptrdiff_t>(from), v.end())
                           : std::string();
  };
  switch (kind) {
    case 0x0000:
      return "";
    case 0x444D: {
      if (payload.size() <= 6) return "НЕ РАСПОЗНАН 3";
      auto n = kxtypes::uint48::NewFromSlice(payload);
      if (!n) return "НЕ РАСПОЗНАН 2";
      return fmt::format("{}-{}", n->UInt64(), text(9));
    }
    case 0x4508:
    case 0x450D:
    case 0x490E: {
      auto n = kxtypes::uint48::NewFromSlice(payload);
      // A format function returns only text, so an unreadable number becomes a marker string
      // instead of an error.
      if (!n) return "НЕ РАСПОЗНАН 1";
      return fmt::format("{}", n->UInt64());
    }
    case 0x5246:
    case 0xC514:
    case 0xC51E:
      // Everything after the code is copied as it stands: C5 14 41 42 gives "AB".
      return text(2);
    default:
      return "НЕ РАСПОЗНАН";
  }
}

std::string titleFormatStub(const Tag&) { return ""; }

void InitFormat() {
  formatFunc = {{1162, format1162}};
  titleFormatFunc.clear();
  // Being listed here matters to checkEntry: these numbers may set "title_func", and they must
  // have a title.
  for (int id : {1134, 1135, 1136, 1138, 1139, 1141, 1142, 1143, 1144, 1147, 1148,
                 1149, 1150, 1151, 1152, 1153, 1154, 1155, 1183, 1184, 1201}) {
    titleFormatFunc.emplace(id, titleFormatStub);
  }
}

void Init(const std::string& versionString, bool aDumpDocs,
          const FFDVersion& /*fnDocumentFormat: only 1.05 is known*/, ScriptInputs aInputs) {
  // Moved first because the tables reader and the serial number below are taken from the kept
  // copy; aInputs is not to be read after this.
  inputs = std::move(aInputs);
  const TablesReader& tables = inputs.tables;
  log::Info("Init tags...");
  dumpDocs = aDumpDocs;

  auto text = Asset(kDictionaryFile);
  if (!text) stop(fmt::format("Asset {} can't read by error: {}", kDictionaryFile, text.error()));
  // Without a tables reader the setting counts as false, and the children lists stay as the file
  // gives them.
  const bool notSend1212 = tables != nullptr && tables->GetBool(kxtypes::tables::NotSendTag1212);
  if (auto st = detail::LoadDictionary(*text, notSend1212); !st) stop(st.error().Message());

  // The caller's version is the fallback; the first needle found anywhere in the serial number
  // replaces it. For example, serial "0004730012" contains "00047300", so the version becomes
  // "001".
  tag1188Version = versionString;
  const std::string& serial = inputs.serialNumber;
  for (const auto& [needle, version] : kVersionBySerial) {
    if (serial.find(needle) != std::string::npos) {
      tag1188Version = version;
      break;
    }
  }
  tag1209Value = 2;
  tag1189Value = 2;
  log::Infof("Версия ФФД ПО 1.05, значения тегов 1209: {}, 1189: {}", tag1209Value, tag1189Value);
}

namespace detail {

platform::Status LoadDictionary(std::string_view text, bool notSendTag1212) {
  auto entries = ReadDictionary(text);
  // A parse failure returns before the function maps or the dictionary are touched.
  if (!entries) return std::unexpected(std::move(entries.error()));
  // Must precede the loop, since checkEntry looks numbers up in both function maps.
  InitFormat();
  TagsDescription.reserve(TagsDescription.size() + entries->size() + 1);
  for (TagEntry& t : *entries) {
    // Tested before checkEntry, so a skipped entry is never logged as faulty.
    if (t.Skip) continue;
    if (!checkEntry(t)) continue;
    detail::CompileRegExp(t);
    // The mark goes on 1212 in each container's child list, not on the entry of 1212 itself, so
    // only its encoding into a parent is turned off.
    if (notSendTag1212) {
      for (auto& child : t.TagIDs) {
        if (child.TagID == 1212) child.NoStore = true;
      }
    }
    // When the file repeats a number, the last entry that passes the checks wins.
    TagsDescription.insert_or_assign(t.TagID, std::move(t));
  }
  // Added after the loop, so it replaces any entry the file gives for number 0. It also bypasses
  // checkEntry, which would reject it for having no type.
  TagEntry errorEntry;
  errorEntry.Value = "ERROR";
  TagsDescription.insert_or_assign(0, std::move(errorEntry));
  return {};
}

}  // namespace detail

bool DumpDocs() { return dumpDocs; }
const std::string& Tag1188Version() { return tag1188Version; }
std::uint8_t Tag1209Value() { return tag1209Value; }
std::uint8_t Tag1189Value() { return tag1189Value; }
const ScriptInputs& Inputs() { return inputs; }

}  // namespace fn::tags
