#include "kxtypes/state/getter_setter.h"

namespace kxtypes::state {

// Out of line, so the interface's type information lives in this package.
GetterSetter::~GetterSetter() = default;

}  // namespace kxtypes::state
