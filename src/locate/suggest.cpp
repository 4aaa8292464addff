/* Suggestions: every row of the store compared with the terms, its name
 * case-folded, by equality, by prefix and by an edit distance bounded by
 * the term's length. One pass reads each name once, in place. */
#include "locate/suggest.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace {

constexpr const char *SUGGEST_START_PAGE = "index";
/* Closeness of a name that is the start of the other, or has it as start. */
constexpr unsigned SUGGEST_PREFIX = 1;
/* Closeness of a name d letters off is SUGGEST_TYPO + d. */
constexpr unsigned SUGGEST_TYPO = 2;
/* A prefix shorter than this says nothing. */
constexpr size_t SUGGEST_MIN_PREFIX = 2;
/* Letters that may be off: one in every few, and at least one. */
constexpr size_t SUGGEST_LETTERS_PER_TYPO = 4;

/* A name as it compares: case-folded UTF-8, whatever the bytes were. */
std::string suggest_fold(const char *name) {
  std::string folded;
  bool ascii = true;
  for (const char *c = name; *c != '\0'; c++)
    if (static_cast<unsigned char>(*c) >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) {
    folded = name;
    for (char &c : folded)
      c = g_ascii_tolower(c);
    return folded;
  }
  g_autofree char *valid =
      g_utf8_validate(name, -1, nullptr) ? g_strdup(name) : g_utf8_make_valid(name, -1);
  g_autofree char *fold = g_utf8_casefold(valid, -1);
  return fold;
}

/* Edits (insert, delete, change, swap two neighbours) that make a into b, or
 * bound + 1 once more are needed. Bytes, which is close enough for names. */
size_t suggest_distance(const std::string &a, const std::string &b, size_t bound) {
  size_t n = a.size(), m = b.size();
  if ((n > m ? n - m : m - n) > bound)
    return bound + 1;
  /* Three rows of the table, kept from call to call: a search asks for
   * tens of thousands of distances. */
  thread_local std::vector<size_t> before, previous, current;
  before.assign(m + 1, 0);
  previous.resize(m + 1);
  current.resize(m + 1);
  for (size_t j = 0; j <= m; j++)
    previous[j] = j;
  for (size_t i = 1; i <= n; i++) {
    current[0] = i;
    size_t best = current[0];
    for (size_t j = 1; j <= m; j++) {
      size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        current[j] = std::min(current[j], before[j - 2] + 1);
      best = std::min(best, current[j]);
    }
    if (best > bound)
      return bound + 1;
    std::swap(before, previous);
    std::swap(previous, current);
  }
  return previous[m];
}

struct SuggestTerm {
  std::string folded;
  size_t bound;
};

/* How close a name comes to the closest term, or UINT_MAX. */
unsigned suggest_closeness(const std::vector<SuggestTerm> &terms, const char *name) {
  if (name == nullptr || name[0] == '\0')
    return G_MAXUINT;
  std::string folded = suggest_fold(name);
  unsigned best = G_MAXUINT;
  for (const SuggestTerm &term : terms) {
    const std::string &t = term.folded;
    if (folded == t)
      return 0;
    size_t shorter = std::min(folded.size(), t.size());
    if (shorter >= SUGGEST_MIN_PREFIX && folded.compare(0, shorter, t, 0, shorter) == 0) {
      best = std::min(best, SUGGEST_PREFIX);
      continue;
    }
    size_t distance = suggest_distance(folded, t, term.bound);
    if (distance <= term.bound)
      best = std::min(best, unsigned(SUGGEST_TYPO + distance));
  }
  return best;
}

std::string suggest_string_column(IndexStore *store, IndexRowId row, int column) {
  GValue value = G_VALUE_INIT;
  index_store_get_row_value(store, row, column, &value);
  const char *text = g_value_get_string(&value);
  std::string result = text != nullptr ? text : "";
  g_value_unset(&value);
  return result;
}

guint suggest_kind(IndexStore *store, IndexRowId row) {
  GValue value = G_VALUE_INIT;
  index_store_get_row_value(store, row, INDEX_COL_KIND, &value);
  guint kind = g_value_get_uint(&value);
  g_value_unset(&value);
  return kind;
}

/* The page a group opens on: its "index" page, else its first by name. */
bool suggest_start_page(IndexStore *store, guint group, IndexRowId *page) {
  guint pages = index_store_n_pages(store, group);
  if (pages == 0)
    return false;
  IndexRowId first{group, 1};
  for (guint p = 1; p <= pages; p++) {
    IndexRowId row{group, p};
    const char *name = index_store_peek_name(store, row);
    if (g_strcmp0(name, SUGGEST_START_PAGE) == 0) {
      *page = row;
      return true;
    }
    if (strcmp(index_store_name_key(store, row), index_store_name_key(store, first)) < 0)
      first = row;
  }
  *page = first;
  return true;
}

} // namespace

std::vector<LocateSuggestion>
locate_suggest(IndexStore *store, const std::vector<std::string> &terms, guint kind, size_t limit) {
  std::vector<SuggestTerm> folded;
  for (const std::string &term : terms) {
    if (term.empty())
      continue;
    std::string f = suggest_fold(term.c_str());
    folded.push_back({f, std::max<size_t>(1, f.size() / SUGGEST_LETTERS_PER_TYPO)});
  }
  std::unordered_map<guint64, LocateSuggestion> found;
  auto offer = [&](IndexRowId page, bool by_group, unsigned closeness) {
    guint64 key = (guint64(page.group) << 32) | page.page;
    auto it = found.find(key);
    if (it == found.end() || closeness < it->second.closeness)
      found[key] = {page, by_group, closeness};
  };
  if (!folded.empty()) {
    for (guint group = 0; group < index_store_n_groups(store); group++) {
      IndexRowId group_row{group, 0};
      unsigned closeness = suggest_closeness(folded, index_store_peek_name(store, group_row));
      IndexRowId start;
      if (closeness != G_MAXUINT &&
          suggest_string_column(store, group_row, INDEX_COL_SECTION).empty() &&
          suggest_start_page(store, group, &start))
        offer(start, true, closeness);
      for (guint page = 1; page <= index_store_n_pages(store, group); page++) {
        IndexRowId row{group, page};
        closeness = suggest_closeness(folded, index_store_peek_name(store, row));
        if (closeness != G_MAXUINT)
          offer(row, false, closeness);
      }
    }
  }

  std::vector<LocateSuggestion> ordered;
  for (const auto &entry : found)
    ordered.push_back(entry.second);
  auto rank = [&](const LocateSuggestion &a, const LocateSuggestion &b) {
    if (a.closeness != b.closeness)
      return a.closeness < b.closeness;
    bool a_kind = suggest_kind(store, a.page) == kind, b_kind = suggest_kind(store, b.page) == kind;
    if (a_kind != b_kind)
      return a_kind;
    IndexRowId a_named = a.by_group ? IndexRowId{a.page.group, 0} : a.page;
    IndexRowId b_named = b.by_group ? IndexRowId{b.page.group, 0} : b.page;
    int order = strcmp(index_store_name_key(store, a_named), index_store_name_key(store, b_named));
    if (order != 0)
      return order < 0;
    if (a.page.group != b.page.group)
      return a.page.group < b.page.group;
    return a.page.page < b.page.page;
  };
  std::sort(ordered.begin(), ordered.end(), rank);
  if (ordered.size() > limit)
    ordered.resize(limit);
  return ordered;
}
