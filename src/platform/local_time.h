#pragma once
// The device's local clock: conversions between instants and local clock readings by the C
// library's zone rules (TZ), right for every date the fiscal drive can write (its 4-byte unsigned
// seconds reach February 2106) also where time_t has 32 bits and ends on 19 January 2038, as on
// the register's ARM board.
//
// Where time_t has 32 bits, a date of a year after 2037 (or before 1902) is converted on the same
// month and day of a stand-in year that time_t holds: the latest year before 2038 that is a leap
// year exactly when the real one is and starts on the same weekday. Every date then falls on
// the same weekday as in the real year, so a zone's yearly rules ("summer time from the last
// Sunday of March") give the same offsets, and the latest such year carries the rules in force
// today. Where time_t has 64 bits the C library converts every date itself.
//
// Both read the zone rules as localtime_r and mktime do; safe from any thread that does not
// change TZ at the same time.

#include <chrono>

namespace platform {

// The local zone's offset east of UTC at instant `t` (summer time included); 0 when the C
// library cannot tell.
std::chrono::seconds LocalOffset(std::chrono::sys_seconds t);

// The instant of a local clock reading, as mktime with tm_isdst -1 finds it. Parts out of range
// roll over as in mktime: month 13 is January of the next year, day 0 the last day of the month
// before, hour 24 midnight of the next day.
std::chrono::sys_seconds LocalToInstant(int year, int month, int day, int hour, int minute,
                                        int second);

}  // namespace platform
