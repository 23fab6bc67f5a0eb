// The priority of the threads that store in the background what the register sent.
#pragma once

// Lowers the calling thread's priority (its nice value) below that of the thread exchanging
// packets with the register. Each answer of the register wakes that thread, and on a busy
// processor a storing thread of the same priority would hold the processor for the rest of its
// time slice first, delaying every exchange; at a lower priority the exchange goes first, and the
// storing still runs whenever the exchanges wait and is never shut out. A storing thread that
// falls behind holds the exchanges back through its full queue.
void LowerThreadPriorityForStoring();
