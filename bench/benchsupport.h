#pragma once

#include <vector>

// What the benchmark programs share: the process's memory figures and medians.

// A figure of /proc/self/status in kB ("VmRSS:", "VmHWM:"), or 0.
long statusKilobytes(const char *key);

// Starts the peak resident size (VmHWM) again from the present one.
bool resetPeakMemory();

double median(std::vector<double> samples);
