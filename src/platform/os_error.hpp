#pragma once
// How the launcher words an error that the system reported. Implemented for
// POSIX systems, whose error numbers are errno values, in os_error_posix.cpp.

#include <string>

namespace orvane::platform {

// The system's description of an error number, as "{text} (os error {n})".
std::string os_error_text(int error_number);

}  // namespace orvane::platform
