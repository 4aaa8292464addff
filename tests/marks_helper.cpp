/* A process of its own over the bookmarks layer, for the tests of two
 * processes at once, a crash before the rename and a full disk:
 *
 *   marks_helper FILE add PREFIX COUNT    adds PREFIX-0 ... one write each
 *   marks_helper FILE visit PREFIX COUNT  the same, as pages read
 *   marks_helper FILE remove ADDRESS
 *   marks_helper FILE hold ADDRESS        adds it, and with the new file
 *                                         written (the lock held) says
 *                                         "held" and waits for a line
 *   marks_helper FILE crash ADDRESS       adds it and dies before the rename
 *   marks_helper FILE fill                adds until the disk is full, then
 *                                         checks that what was committed is
 *                                         there, and tries once more through
 *                                         a store, which tells it in a line
 *   marks_helper FILE list                prints the addresses, in order
 *
 * FILE ending in "history" is the history, any other the bookmarks. */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "mark_file.h"
#include "mark_store.h"

namespace {

MarkKind helper_kind(const char *path) {
  return g_str_has_suffix(path, "history") ? MARK_HISTORY : MARK_BOOKMARKS;
}

int helper_add(const char *path, MarkOpType type, const std::string &address,
               void (*before_rename)(const char *) = nullptr) {
  MarkList list;
  std::string error;
  MarkOp op{type, address, "Title of " + address, g_get_real_time() / G_USEC_PER_SEC, 0};
  MarkFileSettings settings{before_rename};
  if (mark_file_update(path, helper_kind(path), {op}, &list, &error, &settings) != 0) {
    fprintf(stderr, "failed: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

void helper_hold(const char *) {
  fputs("held\n", stdout);
  fflush(stdout);
  char line[16];
  if (fgets(line, sizeof line, stdin) == nullptr)
    _exit(4);
}

void helper_crash(const char *) {
  _exit(3);
}

int helper_fill(const char *path) {
  std::string padding(200, 'x');
  int committed = 0;
  std::string error;
  for (;; committed++) {
    MarkList list;
    std::string address = "file:///fill/" + std::to_string(committed) + "/" + padding;
    MarkOp op{MARK_OP_ADD, address, "Fill", 0, 0};
    if (mark_file_update(path, MARK_BOOKMARKS, {op}, &list, &error) != 0)
      break;
    if (committed > 100000)
      return 5;
  }
  printf("committed %d\nerror %s\n", committed, error.c_str());
  MarkList list;
  std::string ignored;
  mark_file_update(path, MARK_BOOKMARKS, {}, &list, &ignored);
  if (list.size() != size_t(committed)) {
    printf("on disk %zu\n", list.size());
    return 6;
  }
  for (int i = 0; i < committed; i++)
    if (list[size_t(i)].address != "file:///fill/" + std::to_string(i) + "/" + padding)
      return 7;
  /* The store tells the failure once, on one line, and keeps the list. */
  MarkStore *store = mark_store_new(MARK_BOOKMARKS, path);
  mark_store_flush(store);
  mark_store_apply(store, MarkOp{MARK_OP_ADD, "file:///one/more/" + padding, "One more", 0, 0});
  mark_store_flush(store);
  printf("in memory %zu\n", mark_store_list(store).size());
  mark_store_free(store);
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 3)
    return 2;
  const char *path = argv[1];
  std::string command = argv[2];
  if ((command == "add" || command == "visit") && argc == 5) {
    MarkOpType type = command == "add" ? MARK_OP_ADD : MARK_OP_VISIT;
    for (int i = 0; i < atoi(argv[4]); i++)
      if (helper_add(path, type, std::string(argv[3]) + "-" + std::to_string(i)) != 0)
        return 1;
    return 0;
  }
  if (command == "remove" && argc == 4)
    return helper_add(path, MARK_OP_REMOVE, argv[3]);
  if (command == "hold" && argc == 4) {
    return helper_add(path, MARK_OP_ADD, argv[3], helper_hold);
  }
  if (command == "crash" && argc == 4) {
    return helper_add(path, MARK_OP_ADD, argv[3], helper_crash);
  }
  if (command == "fill")
    return helper_fill(path);
  if (command == "list") {
    MarkList list;
    std::string error;
    mark_file_update(path, helper_kind(path), {}, &list, &error);
    for (const MarkEntry &entry : list)
      printf("%s\n", entry.address.c_str());
    return 0;
  }
  return 2;
}
