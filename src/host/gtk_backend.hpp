#pragma once
// The GTK 3 + WebKitGTK 4.1 backend of the window host.

#include <memory>

#include "host/host.hpp"

namespace orvane::host {

std::unique_ptr<Backend> make_gtk_backend();

}  // namespace orvane::host
