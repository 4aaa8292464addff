/* The process's table of issued source handles. */
#include "man_handle.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace {

/* 128 bits of SHA-256: no two sources of a machine share a handle. */
constexpr size_t HANDLE_HEX_LENGTH = 32;

std::mutex handle_lock;

std::unordered_map<std::string, std::string> &handle_table() {
  static auto *table = new std::unordered_map<std::string, std::string>();
  return *table;
}

} // namespace

extern "C" char *man_handle_issue(const char *source) {
  if (source == nullptr)
    return nullptr;
  g_autofree char *digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, source, -1);
  std::string handle(digest, HANDLE_HEX_LENGTH);
  std::lock_guard<std::mutex> hold(handle_lock);
  handle_table().emplace(handle, source);
  return g_strdup(handle.c_str());
}

extern "C" char *man_handle_lookup(const char *handle) {
  if (handle == nullptr)
    return nullptr;
  std::lock_guard<std::mutex> hold(handle_lock);
  auto found = handle_table().find(handle);
  return found != handle_table().end() ? g_strdup(found->second.c_str()) : nullptr;
}
