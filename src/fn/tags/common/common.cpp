#include "fn/tags/common/common.h"
