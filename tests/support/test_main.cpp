/* The tests' entry point: GTK on the test's own display, then every test. */
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <gtk/gtk.h>

#include "support.h"

#if defined(__SANITIZE_ADDRESS__)
#include <cstdint>
#include <cstring>
#include <link.h>
#include <sanitizer/lsan_interface.h>

/* The sanitizer runtime's allocator queries (GCC ships no header for them). */
extern "C" int __sanitizer_get_ownership(const volatile void *p);
extern "C" size_t __sanitizer_get_allocated_size(const volatile void *p);

namespace {

/* GLib's first quark table, made when the library loads, holds 2048 quarks;
 * when it grows GLib drops the old table on purpose (lookups take no lock),
 * and a test that makes one quark too many would report that as our leak.
 * The table is found, while it is still current, as the one block that GLib's
 * data points to which lists the quarks' strings, and is marked as kept. */
constexpr size_t SUPPORT_QUARK_BLOCK = 2048;

int support_find_quark_table(dl_phdr_info *info, size_t, void *found) {
  if (info->dlpi_name == nullptr || strstr(info->dlpi_name, "libglib-2.0.so") == nullptr)
    return 0;
  for (int i = 0; i < info->dlpi_phnum; i++) {
    const ElfW(Phdr) &segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) == 0)
      continue;
    uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
    uintptr_t end = begin + segment.p_memsz;
    begin = (begin + sizeof(void *) - 1) & ~(sizeof(void *) - 1);
    for (uintptr_t word = begin; word + sizeof(void *) <= end; word += sizeof(void *)) {
      void *block = *reinterpret_cast<void *const *>(word);
      if (block == nullptr || !__sanitizer_get_ownership(block) ||
          __sanitizer_get_allocated_size(block) != SUPPORT_QUARK_BLOCK * sizeof(char *))
        continue;
      auto *table = static_cast<const char *const *>(block);
      if (table[1] == g_quark_to_string(1) && table[2] == g_quark_to_string(2)) {
        *static_cast<const void **>(found) = block;
        return 1;
      }
    }
  }
  return 0;
}

void support_keep_quark_table() {
  const void *table = nullptr;
  dl_iterate_phdr(support_find_quark_table, &table);
  if (table != nullptr)
    __lsan_ignore_object(table);
}

} // namespace
#endif

namespace {

/* The program writes under the user's configuration, data and cache directories:
 * a test run gets scratch ones, and every test starts with no configuration,
 * as a first start does. Under tests/with-display.sh they lie in its own
 * scratch directory, which goes once the display and every process on it
 * have; a test run alone makes one of its own and removes it at the end. */
class SupportScratchHome : public testing::EmptyTestEventListener {
public:
  SupportScratchHome() {
    const char *given = g_getenv("HINTOR_TEST_HOME");
    if (given != nullptr && g_file_test(given, G_FILE_TEST_IS_DIR)) {
      root_ = given;
    } else {
      char pattern[] = "/tmp/hintor-home-XXXXXX";
      root_ = owned_ = g_mkdtemp(pattern);
    }
    config_ = root_ + "/config";
    std::string cache = root_ + "/cache";
    /* Libraries below the program (Mesa's shader cache) expect the cache to exist. */
    std::filesystem::create_directories(cache);
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    /* WebKit's storage, GTK's recent files and the program's own data. */
    const std::pair<const char *, const char *> kept[] = {{"XDG_DATA_HOME", "/data"},
                                                          {"XDG_STATE_HOME", "/state"}};
    for (const auto &[variable, place] : kept) {
      std::string dir = root_ + place;
      std::filesystem::create_directories(dir);
      setenv(variable, dir.c_str(), 1);
    }
    setenv("HOME", root_.c_str(), 1);
  }
  ~SupportScratchHome() override {
    if (!owned_.empty())
      remove(owned_);
  }
  void OnTestStart(const testing::TestInfo &) override { remove(config_); }

private:
  static void remove(const std::string &path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string root_, owned_, config_;
};

} // namespace

int main(int argc, char **argv) {
#if defined(__SANITIZE_ADDRESS__)
  support_keep_quark_table();
#endif
  setenv("NO_AT_BRIDGE", "1", 0);
  setenv("GSETTINGS_BACKEND", "memory", 0);
  /* Windows write their caches: into a scratch directory, never the user's. */
  TestTree cache;
  setenv("XDG_CACHE_HOME", cache.path("cache").c_str(), 1);
  auto *home = new SupportScratchHome;
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(home);
  gtk_init(&argc, &argv);
  return RUN_ALL_TESTS();
}
