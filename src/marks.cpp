/* The lists the windows of the process share, the page on show in each
 * window, and the commands of the Bookmarks and History menus. */
#include "marks.h"

#include <set>
#include <string>

#include <glib/gi18n-lib.h>

#include "bookmarks.h"
#include "ghtml.h"
#include "history.h"
#include "locate/shown.h"
#include "mark_file.h"
#include "marks_window.h"

namespace {

/* One pair of lists for every window of the process; read when the first
 * window asks, written and freed when the last goes. */
struct MarksShared {
  MarkStore *bookmarks = nullptr;
  MarkStore *history = nullptr;
  int users = 0;
};
MarksShared marks_shared;

constexpr size_t MARKS_OWN_PAGES_MAX = 256;

/* The man: error pages on their way, by address. */
std::set<std::string> &marks_own_pages() {
  static std::set<std::string> pages;
  return pages;
}

void marks_acquire(Hintor *hintor) {
  MarksWindow *marks = hintor->marks;
  if (marks == nullptr || marks->started)
    return;
  marks->started = true;
  if (marks_shared.users++ == 0) {
    g_autofree char *bookmarks = mark_file_path(MARK_BOOKMARKS);
    g_autofree char *history = mark_file_path(MARK_HISTORY);
    marks_shared.bookmarks = mark_store_new(MARK_BOOKMARKS, bookmarks);
    marks_shared.history = mark_store_new(MARK_HISTORY, history);
  }
}

gint64 marks_now() {
  return g_get_real_time() / G_USEC_PER_SEC;
}

} // namespace

extern "C" void marks_window_new(Hintor *hintor) {
  hintor->marks = new MarksWindow{};
  marks_menus_attach(hintor);
}

extern "C" void marks_window_start(Hintor *hintor) {
  marks_acquire(hintor);
}

extern "C" void marks_window_free(Hintor *hintor) {
  MarksWindow *marks = hintor->marks;
  if (marks == nullptr)
    return;
  marks_dialogs_free(hintor);
  if (marks->started && --marks_shared.users == 0) {
    mark_store_free(marks_shared.bookmarks);
    mark_store_free(marks_shared.history);
    marks_shared = MarksShared{};
  }
  delete marks;
  hintor->marks = nullptr;
}

extern "C" MarkStore *marks_bookmarks(Hintor *hintor) {
  if (hintor == nullptr || hintor->marks == nullptr)
    return nullptr;
  marks_acquire(hintor);
  return marks_shared.bookmarks;
}

extern "C" MarkStore *marks_history(Hintor *hintor) {
  if (hintor == nullptr || hintor->marks == nullptr)
    return nullptr;
  marks_acquire(hintor);
  return marks_shared.history;
}

extern "C" void marks_own_page(const char *url, int own) {
  if (url == nullptr)
    return;
  std::set<std::string> &pages = marks_own_pages();
  if (!own) {
    pages.erase(url);
    return;
  }
  /* A few at a time in practice; bounded whatever pages ask for. */
  if (pages.size() >= MARKS_OWN_PAGES_MAX)
    pages.clear();
  pages.insert(url);
}

extern "C" void marks_page_shown(Hintor *hintor, const char *url, const char *title) {
  if (hintor == nullptr || hintor->marks == nullptr)
    return;
  MarksWindow *marks = hintor->marks;
  if (url != nullptr && marks_own_pages().count(url) > 0)
    url = nullptr;
  if (url == nullptr || !history_records(url)) {
    marks->current.clear();
    marks->current_title.clear();
    return;
  }
  marks->current = url;
  marks->current_title = marks_clean_title(title);
  MarkOp op{MARK_OP_VISIT, url, marks->current_title, marks_now(), 0};
  mark_store_apply(marks_history(hintor), op);
}

extern "C" void marks_title_changed(Hintor *hintor, const char *title) {
  if (hintor == nullptr || hintor->marks == nullptr || hintor->marks->current.empty())
    return;
  MarksWindow *marks = hintor->marks;
  /* WebKit may tell the title once the load is over: the page read takes it. */
  const char *location = ghtml_get_location(hintor->view);
  if (g_strcmp0(location, marks->current.c_str()) != 0)
    return;
  std::string clean = marks_clean_title(title);
  if (clean == marks->current_title)
    return;
  marks->current_title = clean;
  /* A bookmark made before the title came takes it. */
  MarkStore *bookmarks = marks_bookmarks(hintor);
  long kept = marks_find(mark_store_list(bookmarks), marks->current);
  if (kept >= 0 && mark_store_list(bookmarks)[size_t(kept)].title.empty())
    mark_store_apply(bookmarks, MarkOp{MARK_OP_RENAME, marks->current, clean, 0, 0});
  mark_store_apply(marks_history(hintor),
                   MarkOp{MARK_OP_VISIT, marks->current, clean, marks_now(), 0});
}

extern "C" const char *marks_current(Hintor *hintor) {
  if (hintor == nullptr || hintor->marks == nullptr || hintor->marks->current.empty())
    return nullptr;
  return hintor->marks->current.c_str();
}

extern "C" char *marks_label(const char *title, const char *address) {
  const char *shown = title != nullptr && title[0] != '\0' ? title : address;
  return g_strdup(shown != nullptr ? shown : "");
}

extern "C" void marks_open(Hintor *hintor, const char *address) {
  if (address == nullptr || address[0] == '\0')
    return;
  if (g_str_has_prefix(address, "file:")) {
    g_autofree char *path = g_filename_from_uri(address, nullptr, nullptr);
    /* Gone since it was kept: what was looked for, and the closest names. */
    if (path != nullptr && !g_file_test(path, G_FILE_TEST_EXISTS)) {
      hintor_show_missing_file(hintor, address, nullptr);
      return;
    }
  }
  locate_load_url(hintor, address);
}

/* The commands of the menus. */

extern "C" void hintor_on_bookmark_add(Hintor *hintor) {
  const char *current = marks_current(hintor);
  MarkStore *store = marks_bookmarks(hintor);
  if (current == nullptr || store == nullptr)
    return;
  MarkOp op{MARK_OP_ADD, current, hintor->marks->current_title, marks_now(), 0};
  mark_store_apply(store, op);
}

extern "C" void hintor_on_bookmark_remove(Hintor *hintor) {
  const char *current = marks_current(hintor);
  MarkStore *store = marks_bookmarks(hintor);
  if (current == nullptr || store == nullptr)
    return;
  mark_store_apply(store, MarkOp{MARK_OP_REMOVE, current, "", 0, 0});
}

extern "C" void hintor_on_bookmarks_edit(Hintor *hintor) {
  marks_bookmarks_dialog_show(hintor);
}

extern "C" void hintor_on_history_show(Hintor *hintor) {
  marks_history_window_show(hintor);
}

extern "C" void hintor_on_history_clear(Hintor *hintor) {
  if (MarkStore *store = marks_history(hintor))
    mark_store_apply(store, MarkOp{MARK_OP_CLEAR, "", "", marks_now(), 0});
}
