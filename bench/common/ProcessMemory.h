// Memory and disk figures of the running benchmark, read from /proc/self.
#pragma once

// The figure under Key ("VmRSS:", "VmHWM:") in KiB; -1 when it cannot be read.
long StatusKb(const char* Key);

// Write calls the process has made so far ("syscw" of /proc/self/io); -1 when unknown. With
// forced writes on, each page the engine writes is one, and a synchronous one.
long long WriteCalls();

// Processor time of the whole process (a simulator's threads included) in seconds.
double CpuSeconds();
