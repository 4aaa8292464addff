/* The program's access() calls, seen by interposing the C library's: include
 * in exactly one file of a test executable. */
#ifndef HINTOR_TEST_LOCATE_PROBES_H
#define HINTOR_TEST_LOCATE_PROBES_H

#include <dlfcn.h>
#include <cstring>
#include <mutex>
#include <unistd.h>

#include "locate_fixture.h"

namespace {

std::mutex probes_lock;
std::string probes_marker;
std::vector<LocateProbe> probes_seen;

} // namespace

extern "C" int access(const char *path, int mode) noexcept {
  // Looked up once, on the first call: RTLD_NEXT skips this definition and finds the next access
  // in search order, which does the real work.
  static auto real = reinterpret_cast<int (*)(const char *, int)>(dlsym(RTLD_NEXT, "access"));
  {
    std::lock_guard<std::mutex> hold(probes_lock);
    // An empty marker means not recording; without that test strstr would match every path.
    if (!probes_marker.empty() && strstr(path, probes_marker.c_str()) != nullptr)
      probes_seen.push_back({path, mode});
  }
  return real(path, mode);
}

void locate_probes_watch(const std::string &marker) {
  std::lock_guard<std::mutex> hold(probes_lock);
  probes_marker = marker;
  probes_seen.clear();
}

std::vector<LocateProbe> locate_probes_take() {
  std::lock_guard<std::mutex> hold(probes_lock);
  std::vector<LocateProbe> seen;
  // The swap empties the shared list, and clearing the marker under the same lock stops the
  // recording.
  seen.swap(probes_seen);
  probes_marker.clear();
  return seen;
}

#endif
