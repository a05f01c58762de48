// The archive reader and the document-data sender on whatever the drive might answer. The
// input is a header and then the drive's answers:
//   byte 0      mode: bit 0 fiscal document (else registration report), bit 1 document data
//   bytes 1..4  the document number, little-endian
//   the rest    answers separated by the byte 0xA5; an empty answer is a failed exchange, else
//               its first byte says how the rest is handed out: bit 0 set as the whole
//               response (length field included, perhaps too short), clear as a message that
//               gets its length field.
// When the answers run out, every exchange fails.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "../fuzz_check.h"
#include "fiscal_store/archive.h"
#include "fiscal_store/transport/transport.h"
#include "platform/log.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class FuzzTransport final : public fiscal_store::transport::FNTransport {
 public:
  std::deque<std::optional<Bytes>> answers;  // nullopt: a failed exchange
  std::vector<Bytes> requests;
  std::vector<std::optional<Bytes>> given;  // what each request got

  platform::Result<Bytes> Exchange(std::span<const std::uint8_t> request,
                                   std::chrono::nanoseconds) override {
    requests.emplace_back(request.begin(), request.end());
    std::optional<Bytes> a;
    if (!answers.empty()) {
      a = std::move(answers.front());
      answers.pop_front();
    }
    given.push_back(a);
    if (!a) return platform::Fail("Timeout");
    return *a;
  }
};

std::optional<Bytes> answerOf(const Bytes& chunk) {
  if (chunk.empty()) return std::nullopt;
  Bytes body(chunk.begin() + 1, chunk.end());
  if (chunk[0] & 1) return body;
  Bytes r{static_cast<std::uint8_t>(body.size()), static_cast<std::uint8_t>(body.size() >> 8)};
  r.insert(r.end(), body.begin(), body.end());
  return r;
}

void checkRead(const FuzzTransport& t, std::uint32_t number, bool report,
               const fiscal_store::Answer<std::optional<fiscal_store::ArchiveDocument>>& r) {
  using fiscal_store::GetFromArchiveError;
  using fiscal_store::NoError;
  FUZZ_CHECK(!t.requests.empty());
  const Bytes& open = t.requests[0];
  if (report) {
    FUZZ_CHECK((open == Bytes{0x44, static_cast<std::uint8_t>(number), 0xFF, 0xFF}));
  } else {
    FUZZ_CHECK(open.size() == 5 && open[0] == 0x45);
    FUZZ_CHECK((open[1] | (open[2] << 8) | (open[3] << 16) |
                (static_cast<std::uint32_t>(open[4]) << 24)) == number);
  }
  const std::uint8_t read = report ? 0x47 : 0x46;
  for (std::size_t i = 1; i < t.requests.size(); ++i) FUZZ_CHECK(t.requests[i] == Bytes{read});

  FUZZ_CHECK((r.code == NoError) == r.value.has_value());
  if (r.code != NoError && r.code != GetFromArchiveError) {
    // The drive's refusal of the opening request, passed on as it came.
    FUZZ_CHECK(t.requests.size() == 1);
    FUZZ_CHECK(t.given[0] && t.given[0]->size() >= 3 && (*t.given[0])[2] == r.code.Byte());
  }
  if (!r.value) return;
  const auto& doc = *r.value;
  if (report) {
    FUZZ_CHECK(doc.DocType == 1);
    // The type a drive marks its report with: the data of the opening answer, 1 or 2 bytes.
    const Bytes& opened = *t.given[0];
    if (opened.size() <= 3) {
      FUZZ_CHECK(doc.MarkedType == 0);
    } else {
      FUZZ_CHECK(doc.MarkedType == (opened.size() == 4 ? opened[3] : opened[3] | (opened[4] << 8)));
    }
  }
  // One value per read answer, the last read being the end of the document.
  FUZZ_CHECK(doc.Tlvs.size() + 2 == t.requests.size());
  FUZZ_CHECK(doc.Tlvs.size() <= fiscal_store::kMaxArchiveValues);
  for (std::size_t i = 0; i < doc.Tlvs.size(); ++i) {
    const Bytes& a = *t.given[i + 1];
    const auto& v = doc.Tlvs[i];
    FUZZ_CHECK(a.size() >= 7 && a[2] == 0);
    FUZZ_CHECK(v.Tag == (a[3] | (a[4] << 8)) && v.Len == (a[5] | (a[6] << 8)));
    FUZZ_CHECK(v.Data == Bytes(a.begin() + 7, a.end()));
  }
  const auto& end = t.given.back();
  FUZZ_CHECK(end && end->size() >= 3 && (*end)[2] != 0);
}

void checkData(const FuzzTransport& t, const fiscal_store::STLV& doc,
               const platform::Result<fiscal_store::FDError>& r) {
  FUZZ_CHECK(!t.requests.empty() && t.requests.size() <= doc.Tlvs.size());
  for (std::size_t i = 0; i < t.requests.size(); ++i) {
    Bytes expected{fiscal_store::kCmdDocumentData};
    auto wire = doc.Tlvs[i]->ToByteArray();
    expected.insert(expected.end(), wire.begin(), wire.end());
    FUZZ_CHECK(t.requests[i] == expected);
  }
  // Every member but the last one sent was accepted.
  for (std::size_t i = 0; i + 1 < t.requests.size(); ++i) {
    FUZZ_CHECK(t.given[i] && t.given[i]->size() >= 3 && (*t.given[i])[2] == 0);
  }
  const auto& last = t.given.back();
  if (!r) {
    FUZZ_CHECK(!last || last->size() < 3);
    return;
  }
  FUZZ_CHECK(last && last->size() >= 3 && (*last)[2] == r->Byte());
  if (*r == fiscal_store::NoError) FUZZ_CHECK(t.requests.size() == doc.Tlvs.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    platform::log::SetLevel(platform::log::Level::Panic);
    return true;
  }();
  (void)quiet;
  if (size < 5) return 0;
  const std::uint8_t mode = data[0];
  const std::uint32_t number =
      data[1] | (data[2] << 8) | (data[3] << 16) | (static_cast<std::uint32_t>(data[4]) << 24);

  auto t = std::make_shared<FuzzTransport>();
  Bytes chunk;
  for (std::size_t i = 5; i < size; ++i) {
    if (data[i] == 0xA5) {
      t->answers.push_back(answerOf(chunk));
      chunk.clear();
    } else {
      chunk.push_back(data[i]);
    }
  }
  t->answers.push_back(answerOf(chunk));

  if (mode & 2) {
    fiscal_store::STLV doc(1);
    doc.Append(fiscal_store::TLVByte(1056, 1), fiscal_store::TLVString(1048, "Ромашка", 256),
               fiscal_store::TLVUint32(1040, number));
    auto r = fiscal_store::DocumentDataSTLV(*t, doc);
    checkData(*t, doc, r);
  } else {
    const bool report = (mode & 1) == 0;
    auto r = fiscal_store::GetDocumentFromArchive(*t, number, report);
    checkRead(*t, number, report, r);
  }
  return 0;
}
