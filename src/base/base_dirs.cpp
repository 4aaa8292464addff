/*
 * Builds paths below the user's cache, data and config directories through one shared helper; no
 * directory is created, so writers must do that first.
 */
#include "base_dirs.h"

namespace {

char *base_path(const char *dir, const char *name) {
  return g_build_filename(dir, BASE_DIR_NAME, name, nullptr);
}

} // namespace

char *base_cache_path(const char *name) {
  return base_path(g_get_user_cache_dir(), name);
}

char *base_data_path(const char *name) {
  return base_path(g_get_user_data_dir(), name);
}

char *base_config_path(const char *name) {
  return base_path(g_get_user_config_dir(), name);
}
