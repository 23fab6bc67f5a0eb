// Memory and disk figures of the running benchmark, read from /proc/self.
#pragma once

// The figure under Key ("VmRSS:", "VmHWM:") in KiB; -1 when it cannot be read.
long StatusKb(const char* Key);

// The bytes this process has had written to the disk so far ("write_bytes" of /proc/self/io);
// -1 when it cannot be read.
long long WrittenBytes();
