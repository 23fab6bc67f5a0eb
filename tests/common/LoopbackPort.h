// A loopback port where nothing listens: connecting to it is refused at once.
#pragma once

#include <cstdint>

namespace testports {
// A port on 127.0.0.1 that was free a moment ago and has no listener.
uint16_t ClosedLoopbackPort();
} // namespace testports
