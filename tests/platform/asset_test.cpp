/*
 * Checks the unpacking of gzip data and the lookup of embedded files that are stored in that form.
 * Gzip() builds the compressed input with zlib, and the tests then damage or shorten it to reach
 * the different errors. ReadAsset finds a file by name in a table and unpacks it, so its failures
 * are either an unknown name or an unpacking error prefixed with the file's name.
 */
#include "platform/asset.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <string_view>
#include <vector>

namespace platform {
namespace {

using Data = std::vector<unsigned char>;

// One gzip member holding `text`.
Data Gzip(std::string_view text) {
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
  // format.
  z_stream zs{};
  EXPECT_EQ(
      deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY),
      Z_OK);
  // The buffer is sized for the worst case, because a single deflate call has to finish the
  // stream; with too little room it would not return Z_STREAM_END.
  Data out(deflateBound(&zs, static_cast<uLong>(text.size())) + 32);
  // zlib declares next_in without const by default, though deflate only reads from it; hence the
  // cast.
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  // total_out is the number of bytes really written; the unused rest of the buffer would otherwise
  // follow the trailer.
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

Data dataOf(std::string_view s) { return Data(s.begin(), s.end()); }

// Text that compresses poorly enough to need several output chunks.
std::string LargeText() {
  // A fixed seed gives the same text on each run, and unsigned overflow is well defined. The
  // letter comes from the higher bits because the low bits of such a generator repeat after short
  // periods.
  std::string s;
  unsigned x = 12345;
  for (int i = 0; i < 200000; ++i) {
    x = x * 1103515245 + 12345;
    s += static_cast<char>('a' + (x >> 16) % 26);
    if (i % 61 == 0) s += "\nКассир ";
  }
  return s;
}

TEST(GunzipTest, GivesTheContentBack) {
  // An empty text still makes a complete gzip member with header and trailer, unlike the empty
  // input in the next test, which is an error.
  for (const std::string& text : {std::string(), std::string("{\"a\":1}\n"), LargeText()}) {
    SCOPED_TRACE(testing::Message() << text.size() << " bytes");
    auto got = Gunzip(Gzip(text));
    ASSERT_TRUE(got.has_value()) << got.error().Message();
    EXPECT_EQ(*got, text);
  }
}

TEST(GunzipTest, DamagedDataFailsWithZlibsReason) {
  const Data good = Gzip(LargeText());
  // A gzip member ends with eight bytes: four of CRC-32, then four of content length, lowest byte
  // first. Size - 6 therefore falls in the check value, and size - 1 is the highest byte of the
  // length.
  Data badCrc = good;
  badCrc[badCrc.size() - 6] ^= 0x01;  // the CRC-32 of the trailer
  Data badLength = good;
  badLength[badLength.size() - 1] ^= 0x01;  // the length of the trailer
  Data truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  // All the compressed data is still there and only the trailer is gone, yet this must fail, as
  // the content can no longer be verified.
  Data noTrailer(good.begin(), good.end() - 8);
  struct Case {
    const char* what;
    Data data;
    std::string_view message;
  };
  const Case cases[] = {
      {"not gzip at all", dataOf("plain text, not compressed"), "gzip: invalid data"},
      {"wrong check value", badCrc, "gzip: invalid data"},
      {"wrong length", badLength, "gzip: invalid data"},
      {"cut in the middle", truncated, "unexpected EOF"},
      {"trailer missing", noTrailer, "unexpected EOF"},
      {"empty input", Data{}, "unexpected EOF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto got = Gunzip(c.data);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().Message(), c.message);
  }
}

// Known fault: a gzip file may hold several members one after the other (RFC 1952, what
// `cat a.gz b.gz` makes); their contents follow each other. Gunzip stops after the first
// member and drops the rest without an error.
TEST(GunzipTest, ConcatenatedMembersGiveAllTheirContent) {
  Data both = Gzip("first,");
  Data second = Gzip("second");
  both.insert(both.end(), second.begin(), second.end());
  auto got = Gunzip(both);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(*got, "first,second");
}

// Members are initialized in the order of declaration: truncated_ is cut from version_, and files_
// is built from the four above it, so it has to stay last.
class ReadAssetTest : public ::testing::Test {
 protected:
  const Data dictionary_ = Gzip("{\"tags\":[]}");
  const Data version_ = Gzip("{\"version\":\"1.0\"}");
  const Data notGzip_ = dataOf("not gzip");
  // Drops only the four length bytes, so the content and its check value are intact and the data
  // still counts as incomplete.
  const Data truncated_ = Data(version_.begin(), version_.end() - 4);
  const std::vector<EmbeddedFile> files_ = {
      {"tags/v1_05/tags/tags_v1_05.json", dictionary_},
      {"version.json", version_},
      {"broken/not_gzip.bin", notGzip_},
      {"broken/truncated.json", truncated_},
  };
};

// The table stores names with forward slashes; a requested name may use backslashes or mix both
// and still finds the same file.
TEST_F(ReadAssetTest, FindsFilesByNameWithEitherSlash) {
  struct Case {
    std::string_view name;
    std::string_view content;
  };
  const Case cases[] = {
      {"version.json", "{\"version\":\"1.0\"}"},
      {"tags/v1_05/tags/tags_v1_05.json", "{\"tags\":[]}"},
      {"tags\\v1_05\\tags\\tags_v1_05.json", "{\"tags\":[]}"},
      {"tags\\v1_05/tags\\tags_v1_05.json", "{\"tags\":[]}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = ReadAsset(files_, c.name);
    ASSERT_TRUE(got.has_value()) << got.error().Message();
    EXPECT_EQ(*got, c.content);
  }
}

TEST_F(ReadAssetTest, UnknownNameIsNotFound) {
  // Apart from the slashes, names must match exactly: case, a leading slash, a trailing space and
  // a bare directory each make a difference.
  for (std::string_view name :
       {"missing.json", "Version.json", "/version.json", "version.json ", "tags", ""}) {
    SCOPED_TRACE(name);
    auto got = ReadAsset(files_, name);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().Message(), "Asset " + std::string(name) + " not found");
  }
  auto none = ReadAsset(std::span<const EmbeddedFile>(), "version.json");
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().Message(), "Asset version.json not found");
}

TEST_F(ReadAssetTest, DataThatDoesNotDecompressNamesTheFile) {
  struct Case {
    std::string_view name;
    std::string_view message;
  };
  // The last case asks with a backslash, but the message shows the name with a forward slash, as
  // it is stored in the table.
  const Case cases[] = {
      {"broken/not_gzip.bin", "Read \"broken/not_gzip.bin\": gzip: invalid data"},
      {"broken/truncated.json", "Read \"broken/truncated.json\": unexpected EOF"},
      {"broken\\truncated.json", "Read \"broken/truncated.json\": unexpected EOF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = ReadAsset(files_, c.name);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().Message(), c.message);
  }
}

}  // namespace
}  // namespace platform
