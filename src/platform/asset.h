#pragma once
// Files compiled into the program, stored gzip-compressed (see kx_embed in cmake/), and
// decompressed on each read.

#include <span>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform {

struct EmbeddedFile {
  std::string_view name;
  std::span<const unsigned char> gzipped;
};

// Decompresses gzip data. Errors carry zlib's reason.
Result<std::string> Gunzip(std::span<const unsigned char> data);

// The content of the embedded file `name` from `files`; back-slashes in the name count as
// slashes. Errors: "Asset <name> not found", or "Read \"<name>\": <cause>" when the stored
// data does not decompress.
Result<std::string> ReadAsset(std::span<const EmbeddedFile> files, std::string_view name);

}  // namespace platform
