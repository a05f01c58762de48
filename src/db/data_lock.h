#pragma once
// One program at a time on a data directory. A program that saves settings cells takes the
// lock before it opens the databases and holds it until it ends; a second one finds it taken
// and stops instead of mixing its save with the first one's.
//
// The lock is an advisory lock (flock) on the file ".lock" in the data folder ("data/.lock"); the
// holder's process id is written into it for the message of whoever finds it taken. The
// kernel drops the lock when the holder ends, however it ends, so a killed run leaves no
// stale lock behind (the file itself stays and is reused).

#include <string>
#include <string_view>

#include "db/cell_store.h"

#include "platform/error.h"
#include "platform/file.h"

namespace db {

inline constexpr std::string_view kLockFileName = ".lock";

class DataLock {
 public:
  DataLock() = default;
  explicit DataLock(platform::File f) : file_(std::move(f)) {}
  bool Held() const { return file_.fd() >= 0; }

 private:
  platform::File file_;
};

// Takes the lock of the data folder `dataDir` (made, mode 0755, when missing) without waiting.
// Errors: "данные в каталоге data заняты другим запуском (pid 1234)" when another process
// holds it ("(pid неизвестен)" when the file names no live process), or the failing call's text
// ("open data/.lock: permission denied"). Lock files that are links are refused (not followed).
platform::Result<DataLock> LockDataDirectory(std::string_view dataDir = kCellDirectory);

}  // namespace db
