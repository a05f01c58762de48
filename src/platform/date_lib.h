#pragma once

// Howard Hinnant's date library, for the sources of this package that read and write dates
// with it. It reads the seconds into a long double that it uses only when the read succeeded;
// g++ cannot always see that and warns in the library's own functions, so the warning is
// silenced for the header (clang has no such warning).
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <date/date.h>
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
