// The listening side both simulators share: a TCP socket on 127.0.0.1 and the loop that takes its
// connections one at a time until the simulator stops.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace regsim {

// A listening socket on Port of 127.0.0.1 (0: a free port); -1 when it cannot be had. Bound is
// set to the port it listens on.
int ListenOnLoopback(uint16_t Port, uint16_t& Bound);

// Accepts the connections of ListenFd one after the other and hands each to Serve, which owns
// it, until Stopping is set; a write to WakeFd wakes the loop to look.
void AcceptLoop(int ListenFd, int WakeFd, const std::atomic<bool>& Stopping, const std::function<void(int)>& Serve);

} // namespace regsim
