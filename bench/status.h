/* The kernel's memory figures of a process, as the benchmarks print them. */
#ifndef HINTOR_BENCH_STATUS_H
#define HINTOR_BENCH_STATUS_H

#include <cstdlib>
#include <fstream>
#include <string>

/* A field of /proc/PROCESS/status ("self" or a process id), such as "VmRSS",
 * in KiB; -1 when the process or the field is not there. */
inline long bench_status_kib(const std::string &process, const char *field) {
  std::ifstream status("/proc/" + process + "/status");
  const std::string prefix = std::string(field) + ":";
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, prefix.size(), prefix) == 0)
      return atol(line.c_str() + prefix.size());
  return -1;
}

#endif
