#pragma once
// How the launcher words an error that the system reported.

#include <string>

namespace orvane::platform {

// The system's description of an error number, as "{text} (os error {n})".
std::string os_error_text(int error_number);

}  // namespace orvane::platform
