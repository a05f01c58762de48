/*
 * Unpacks files embedded in the program: ReadAsset finds an entry by name and Gunzip inflates it
 * in memory, so each read does the work again.
 */
#include "platform/asset.h"

#include <zlib.h>

#include <algorithm>

#include "platform/quote.h"

namespace platform {

Result<std::string> Gunzip(std::span<const unsigned char> data) {
  z_stream zs{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer and check the
  // trailer's checksum.
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return Fail("gzip: cannot initialise");
  zs.next_in = const_cast<unsigned char*>(data.data());
  zs.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char chunk[16384];
  int rc = Z_OK;
  for (;;) {
    zs.next_out = reinterpret_cast<unsigned char*>(chunk);
    zs.avail_out = sizeof chunk;
    rc = inflate(&zs, Z_NO_FLUSH);
    // Appends only what this round produced: the chunk size less the space left over.
    out.append(chunk, sizeof chunk - zs.avail_out);
    if (rc == Z_STREAM_END) {
      // Concatenated gzip members make one stream, as gzip itself reads them.
      if (zs.avail_in == 0) break;
      if (inflateReset(&zs) != Z_OK) break;
      continue;
    }
    if (rc != Z_OK) break;
  }
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) {
    // Z_BUF_ERROR means that no progress was possible, so the input ran out before the stream
    // ended; empty input ends here too.
    return Fail(rc == Z_BUF_ERROR ? "unexpected EOF" : "gzip: invalid data");
  }
  return out;
}

Result<std::string> ReadAsset(std::span<const EmbeddedFile> files, std::string_view name) {
  std::string key(name);
  std::replace(key.begin(), key.end(), '\\', '/');
  for (const auto& f : files) {
    if (f.name == key) {
      auto content = Gunzip(f.gzipped);
      if (!content) return Fail(fmt::format("Read {}: {}", Quote(key), content.error()));
      return content;
    }
  }
  return Fail(fmt::format("Asset {} not found", key));
}

}  // namespace platform
