#pragma once
// Inside the regparm package (and its tests): the control digits of a registration number.

#include <string_view>

namespace kxtypes::regparm::detail {

// The last 6 characters of `registrationNumber` must be the CRC-16/CCITT-FALSE of its first
// 10 characters, the user's INN left-padded with "0" to 12 characters (a longer INN keeps
// its last 12) and the serial number, written "%06d". Logs the pieces at debug level.
bool checkRegistrationNumber(std::string_view registrationNumber, std::string_view userINN,
                             std::string_view serialNumber);

}  // namespace kxtypes::regparm::detail
