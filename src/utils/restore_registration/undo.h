#pragma once
// -undo: a copy of the registration cells that a save replaced, written back.

#include <string>

#include "platform/error.h"
#include "utils/restore_registration/console.h"

namespace utils::restore_registration {

// Reads the copy at `path` (see backup.h), shows for each of its cells the value the table
// holds now beside the copy's, asks "Сохранить в БД?" (not with `keep`) and on yes writes the
// copy's values back as one save, which makes a copy of its own; then prints both tables. A
// cell the copy holds no file for gets its file removed, so it reads its legacy or initial
// value again. A copy that cannot be read or is not one is refused before anything is asked
// (the error names the file): anything but a plain file, a file over 1 MB, one that DecodeBackup
// refuses, or one whose value type is not the cell's.
platform::Status RunUndo(const std::string& path, Console& console, bool keep);

}  // namespace utils::restore_registration
