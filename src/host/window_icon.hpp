#pragma once
// The launcher's default window icon, embedded at build time from
// icons/icon-32.rgba.

#include "host/host.hpp"

namespace orvane::host {

// 32 by 32 pixels, 4,096 bytes of RGBA.
Icon default_window_icon();

}  // namespace orvane::host
