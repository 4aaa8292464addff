/* Index entries of the Info manuals: a worker (worker.h) reads the index
 * nodes of every manual and hands the whole list to the main loop once. */
#include "index/info_entries.h"

#include <glib/gi18n-lib.h>
#include <memory>
#include <string>
#include <vector>

#include "index/search_groups.h"
#include "info_address.h"
#include "info_manual.h"
#include "paths.h"
#include "roots.h"
#include "worker.h"

namespace {

// Searches the index entries of Info manuals by a case-insensitive substring and adds the hits to
// a tree store. The state hangs on the window as object data under this key, so it goes when the
// window does. Starting copies the directories into a job for a low-priority worker, which builds
// the full list apart and sends it over in one piece. Until that arrives the list is empty and a
// search adds nothing.
constexpr const char *ENTRIES_DATA_KEY = "hintor-info-entries";

struct InfoEntry {
  std::string term, folded, manual, title, node;
  unsigned line = 0;
};

struct Entries {
  // Set when the worker's list has arrived, or at once when there are no Info directories; an
  // empty list alone doesn't tell the two states apart.
  bool ready = false;
  std::vector<InfoEntry> list;
  Worker *reader = nullptr;
};

/* What the reader reads: the Info directories and the manuals listed. */
struct EntriesJob {
  // Copies, so that the thread doesn't read the paths table.
  std::vector<std::string> dirs;
  // Each pair is a manual's name and the path of its file, in the order info_manual_open takes
  // them.
  std::vector<std::pair<std::string, std::string>> manuals;
};

void entries_free(gpointer data) {
  auto *entries = static_cast<Entries *>(data);
  // The worker goes first: its on_item callback writes to these entries through user_data.
  worker_free(entries->reader);
  delete entries;
}

std::string entries_fold(const std::string &text) {
  g_autofree char *folded = g_utf8_casefold(text.c_str(), gssize(text.size()));
  return folded;
}

void entries_on_found(gpointer item, gpointer data) {
  // Takes ownership of the item, so the emptied vector is freed on return.
  std::unique_ptr<std::vector<InfoEntry>> found(static_cast<std::vector<InfoEntry> *>(item));
  auto *entries = static_cast<Entries *>(data);
  entries->list = std::move(*found);
  entries->ready = true;
}

void entries_found_free(gpointer item) {
  delete static_cast<std::vector<InfoEntry> *>(item);
}

void entries_job_free(gpointer data) {
  delete static_cast<EntriesJob *>(data);
}

/* The worker: every index node of every manual, its entries. A manual
 * that cannot be read was told of by the listing. */
void entries_read(Worker *worker, gpointer data) {
  auto *job = static_cast<EntriesJob *>(data);
  std::vector<const char *> table;
  // The table only borrows the strings of job->dirs, which must stay unchanged while it is in use.
  for (const std::string &dir : job->dirs)
    table.push_back(dir.c_str());
  table.push_back(nullptr);
  g_autoptr(Roots) roots = roots_new(table.data());
  auto found = std::make_unique<std::vector<InfoEntry>>();
  for (const auto &listed : job->manuals) {
    // Returning here sends nothing: the partial list is freed and ready stays false.
    if (worker_cancelled(worker))
      return;
    InfoManual manual;
    if (!info_manual_open(&manual, roots, listed.first.c_str(), listed.second.c_str(), nullptr))
      continue;
    info_manual_each_node(
        &manual,
        [&](const InfoNodeSpan &span, const std::string &text) {
          const char *body = text.data() + span.text_begin;
          // The node's text as a byte range of the manual's text: begin 120 and end 500 give 380
          // bytes.
          size_t length = span.end - span.text_begin;
          if (worker_cancelled(worker))
            return false;
          if (!info_format_is_index(span.name, body, length))
            return true;
          for (const InfoIndexEntry &entry : info_format_index_entries(body, length)) {
            InfoEntry kept;
            kept.term = entry.term;
            kept.folded = entries_fold(entry.term);
            // An entry that names no manual points into its own, so that name is filled in; the
            // search later builds an address from the entry alone.
            kept.manual = entry.target.manual.empty() ? manual.name : entry.target.manual;
            kept.title = manual.title;
            kept.node = entry.target.node;
            kept.line = entry.line;
            found->push_back(std::move(kept));
          }
          return true;
        },
        [](const GError *) {});
  }
  worker_send(worker, found.release());
}

Entries *entries_of(Hintor *hintor) {
  return hintor->window != nullptr
             ? static_cast<Entries *>(g_object_get_data(G_OBJECT(hintor->window), ENTRIES_DATA_KEY))
             : nullptr;
}

} // namespace

void index_info_entries_start(Hintor *hintor,
                              std::vector<std::pair<std::string, std::string>> manuals) {
  if (hintor->window == nullptr || entries_of(hintor) != nullptr)
    return;
  auto *entries = new Entries;
  // Attached before the worker starts, so the window owns the entries on each path below, and a
  // second call finds them and returns.
  g_object_set_data_full(G_OBJECT(hintor->window), ENTRIES_DATA_KEY, entries, entries_free);
  auto job = std::make_unique<EntriesJob>();
  for (const char *const *dir = paths_get()->info_roots; dir != nullptr && *dir != nullptr; dir++)
    job->dirs.emplace_back(*dir);
  if (job->dirs.empty()) {
    entries->ready = true;
    return;
  }
  job->manuals = std::move(manuals);
  WorkerSetup setup{};
  setup.name = "hintor-info-entries";
  setup.run = entries_read;
  setup.data = job.release();
  setup.data_free = entries_job_free;
  setup.on_item = entries_on_found;
  setup.item_free = entries_found_free;
  setup.user_data = entries;
  setup.priority = G_PRIORITY_LOW;
  entries->reader = worker_start(&setup);
}

extern "C" gboolean index_info_entries_ready(Hintor *hintor) {
  Entries *entries = entries_of(hintor);
  return entries != nullptr && entries->ready;
}

extern "C" void index_info_entries_add_group(Hintor *hintor, GtkTreeStore *store,
                                             const char *query) {
  Entries *entries = entries_of(hintor);
  if (entries == nullptr || query == nullptr || query[0] == '\0')
    return;
  std::string wanted = entries_fold(query);
  std::vector<const InfoEntry *> first, later;
  for (const InfoEntry &entry : entries->list) {
    // Both sides are case-folded. For the query "Open", "opening" matches at 0 and goes first,
    // while "fopen" matches at 1 and goes later.
    size_t at = entry.folded.find(wanted);
    if (at == 0)
      first.push_back(&entry);
    else if (at != std::string::npos && later.size() < INDEX_INFO_ENTRIES_MAX_HITS)
      later.push_back(&entry);
  }
  first.insert(first.end(), later.begin(), later.end());
  // Only the later list was capped while collecting, so the joined list may exceed the limit; the
  // cut drops mid-word matches before leading ones.
  if (first.size() > INDEX_INFO_ENTRIES_MAX_HITS)
    first.resize(INDEX_INFO_ENTRIES_MAX_HITS);
  if (first.empty())
    return;
  GtkTreeIter group;
  g_autofree char *title = g_markup_escape_text(_("Manual index entries"), -1);
  gtk_tree_store_append(store, &group, nullptr);
  gtk_tree_store_set(store, &group, SEARCH_GROUPS_COL_TEXT, title, SEARCH_GROUPS_COL_TYPE,
                     SEARCH_HIT_GROUP, -1);
  for (const InfoEntry *entry : first) {
    g_autofree char *address = info_address_build(entry->manual.c_str(), entry->node.c_str());
    std::string url = address != nullptr ? address : "";
    if (entry->line > 0)
      url += "#l" + std::to_string(entry->line);
    // Arguments are escaped, so a term such as "<" shows literally; the term column below gets it
    // unescaped.
    g_autofree char *markup =
        g_markup_printf_escaped("%s  <span alpha=\"60%%\">%s · %s</span>", entry->term.c_str(),
                                entry->node.c_str(), entry->title.c_str());
    GtkTreeIter row;
    gtk_tree_store_append(store, &row, &group);
    gtk_tree_store_set(store, &row, SEARCH_GROUPS_COL_TEXT, markup, SEARCH_GROUPS_COL_TYPE,
                       SEARCH_HIT_TEXT, SEARCH_GROUPS_COL_URL, url.c_str(), SEARCH_GROUPS_COL_TERM,
                       entry->term.c_str(), -1);
  }
}
