// Memory figures of the running benchmark, read from /proc/self/status.
#pragma once

// The figure under Key ("VmRSS:", "VmHWM:") in KiB; -1 when it cannot be read.
long StatusKb(const char* Key);
