/* The Search tab's "Bookmarks and history" group: the kept pages, then the
 * pages read, whose title or address holds the query, whatever the case. */
#include <glib/gi18n-lib.h>
#include <set>
#include <string>

#include "index/search_groups.h"
#include "marks.h"

namespace {

/* Rows of the group at most; the Bookmarks menu shows fewer. */
constexpr size_t MARKS_SEARCH_MAX_HITS = 100;

void marks_search_row(GtkTreeStore *store, GtkTreeIter *group, const MarkEntry &entry) {
  g_autofree char *label = marks_label(entry.title.c_str(), entry.address.c_str());
  g_autofree char *text = g_markup_escape_text(label, -1);
  g_autofree char *tip = g_markup_escape_text(entry.address.c_str(), -1);
  GtkTreeIter row;
  gtk_tree_store_append(store, &row, group);
  /* Opened by its address, as a page found by its text is. */
  gtk_tree_store_set(store, &row, SEARCH_GROUPS_COL_TEXT, text, SEARCH_GROUPS_COL_TIP, tip,
                     SEARCH_GROUPS_COL_TYPE, SEARCH_HIT_TEXT, SEARCH_GROUPS_COL_URL,
                     entry.address.c_str(), -1);
}

} // namespace

extern "C" void marks_search_add_group(Hintor *hintor, GtkTreeStore *store, const char *query) {
  MarkStore *lists[] = {marks_bookmarks(hintor), marks_history(hintor)};
  if (query == nullptr || query[0] == '\0' || lists[0] == nullptr)
    return;
  g_autofree char *trimmed = g_strstrip(g_strdup(query));
  std::string folded = marks_fold(trimmed);
  if (folded.empty())
    return;
  std::set<std::string> seen;
  GtkTreeIter group;
  bool any = false;
  for (MarkStore *list : lists)
    for (const MarkEntry &entry : mark_store_list(list)) {
      if (seen.size() == MARKS_SEARCH_MAX_HITS)
        break;
      if (!marks_match(entry, folded) || !seen.insert(entry.address).second)
        continue;
      if (!any) {
        g_autofree char *title = g_markup_escape_text(_("Bookmarks and history"), -1);
        gtk_tree_store_append(store, &group, nullptr);
        gtk_tree_store_set(store, &group, SEARCH_GROUPS_COL_TEXT, title, SEARCH_GROUPS_COL_TYPE,
                           SEARCH_HIT_GROUP, -1);
        any = true;
      }
      marks_search_row(store, &group, entry);
    }
}
