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
struct UndoSettings {
  bool keep = false;   // no question: the copy is written back (and refused where -keep refuses)
  std::string serial;  // this register's serial number
};

// The copy's values are checked as the dialog checks typed answers: a text cell (field 2 and 10
// too) with a control character, a character a code page lacks or more characters than its
// tag takes is refused, naming the cell. A copy whose serial number (200/1/2) is another
// register's is warned about before the question, and refused with `keep`. Needs the tag
// dictionary loaded (fn::tags::Init) for the tags' lengths.
platform::Status RunUndo(const std::string& path, Console& console, const UndoSettings& settings);

}  // namespace utils::restore_registration
