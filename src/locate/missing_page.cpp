/* The page shown where a page is missing. It is plain HTML made here, shown
 * by the web view as a page of the host's own: no script, no file of its
 * own, and links that reach the program, which opens their rows as the tabs
 * do. Names come from the file system, so every one is made valid UTF-8 and
 * escaped before it goes in. */
#include "locate/missing_page.h"

#include <cerrno>
#include <cstring>
#include <glib/gi18n-lib.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "corvane.h"
#include "ghtml.h"
#include "index/loaders.h"
#include "locate/entry.h"
#include "locate/suggest.h"
#include "locate/urls.h"
#include "paths.h"
#include "rules.h"

namespace {

constexpr const char *MISSING_DEFAULT_PAGE = "index";

/* Readable in any theme the view has: the view's own font, a measure that
 * reads well, links that look like links. */
constexpr const char *MISSING_STYLE =
    "body{font-family:sans-serif;line-height:1.5;max-width:46em;margin:2em auto;padding:0 1em;"
    "color:#1e1e1e;background:#fff}"
    "h1{font-size:1.6em;font-weight:normal}h2{font-size:1.15em}"
    "code{font-family:monospace;word-break:break-all}"
    "li{margin:.2em 0}.where{color:#5e5e5e;font-size:.9em}";

} // namespace

/* What was asked for, kept while its page is on show. */
struct _MissingPage {
  Hintor *hintor = nullptr;
  std::string what;               /* the sentence that says what was missing, UTF-8 */
  std::vector<std::string> where; /* the places looked in, as shown */
  std::vector<std::string> terms; /* the names to find close ones to */
  guint kind = G_MAXUINT;         /* the kind asked for */
  std::string uri;                /* the address the page stands at */
  std::vector<std::string> links; /* the offer last shown */
  bool loading = false;           /* shown while the index was still being read */
  bool changed = false;           /* rows came since the offer was made */
  gulong inserted = 0;            /* the watch on the store */
  guint timer = 0;
};

namespace {

/* A translated format filled in. */
template <typename... Args> std::string missing_format(const char *format, Args... args) {
  g_autofree char *text = g_strdup_printf(format, args...);
  return text;
}

std::string missing_escape(const std::string &text) {
  g_autofree char *valid = g_utf8_make_valid(text.c_str(), -1);
  g_autofree char *escaped = g_markup_escape_text(valid, -1);
  return escaped;
}

std::string missing_shown_file(const char *file_name) {
  g_autofree char *shown = g_filename_display_name(file_name);
  return shown;
}

/* One item of the offer: a link to the row, and the file behind it. */
std::string missing_offer_item(Hintor *hintor, const LocateSuggestion &suggestion) {
  GtkTreeIter row;
  index_store_iter_of(hintor->store, suggestion.page, &row);
  LocateEntry entry = locate_entry_read(hintor->store, &row);
  std::string label;
  if (!entry.section.empty())
    label = missing_shown_file(entry.name.c_str()) + "(" + entry.section + ")";
  else if (suggestion.by_group || entry.name == entry.group)
    label = missing_shown_file(entry.group.c_str());
  else
    /* TRANSLATORS: a page, then the package or book it belongs to. */
    label = missing_format(_("%s in %s"), missing_shown_file(entry.name.c_str()).c_str(),
                           missing_shown_file(entry.group.c_str()).c_str());
  g_autofree char *link = hintor_row_link(hintor, &row);
  std::string path = locate_entry_file(entry);
  std::string item =
      "<li><a href=\"" + missing_escape(link) + "\">" + missing_escape(label) + "</a>";
  if (!path.empty())
    item +=
        " <span class=\"where\">" + missing_escape(missing_shown_file(path.c_str())) + "</span>";
  return item + "</li>";
}

std::string missing_html(MissingPage *missing, const std::vector<std::string> &items) {
  std::string html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>";
  html += missing_escape(_("Page not found"));
  html += "</title><style>";
  html += MISSING_STYLE;
  html += "</style></head><body><h1>";
  html += missing_escape(_("Page not found"));
  html += "</h1><p id=\"what\">" + missing_escape(missing->what) + "</p>";
  if (!missing->where.empty()) {
    html += "<p>" + missing_escape(_("Looked for in:")) + "</p><ul id=\"where\">";
    for (const std::string &place : missing->where)
      html += "<li><code>" + missing_escape(place) + "</code></li>";
    html += "</ul>";
  }
  if (!items.empty()) {
    html += "<h2>" + missing_escape(_("Closest names in the index")) + "</h2><ul id=\"offer\">";
    for (const std::string &item : items)
      html += item;
    html += "</ul>";
  } else if (!missing->terms.empty()) {
    html += "<p id=\"offer\">";
    html += missing_escape(missing->loading
                               ? _("The index is still being read: the closest names it holds "
                                   "will show here.")
                               : _("The index holds no name close to this one."));
    html += "</p>";
  }
  return html + "</body></html>";
}

/* Looks up the offer and shows the page, when it is new or its offer
 * changed. */
void missing_render(MissingPage *missing, bool first) {
  Hintor *hintor = missing->hintor;
  bool loading = index_load_running(hintor) != FALSE;
  std::vector<std::string> items;
  for (const LocateSuggestion &suggestion :
       locate_suggest(hintor->store, missing->terms, missing->kind))
    items.push_back(missing_offer_item(hintor, suggestion));
  if (!first && items == missing->links && loading == missing->loading)
    return;
  missing->links = items;
  missing->loading = loading;
  std::string html = missing_html(missing, items);
  ghtml_load_html(hintor->view, html.c_str(),
                  missing->uri.empty() ? nullptr : missing->uri.c_str());
}

gboolean missing_on_settled(gpointer data);

void missing_arm(MissingPage *missing) {
  if (missing->timer == 0)
    missing->timer = g_timeout_add(MISSING_PAGE_SETTLE_MS, missing_on_settled, missing);
}

void missing_on_inserted(GtkTreeModel *, GtkTreePath *, GtkTreeIter *, MissingPage *missing) {
  missing->changed = true;
  missing_arm(missing);
}

/* The offer follows the index while the page stays on show: once rows stop
 * coming for a moment, and once the loaders are done. */
gboolean missing_on_settled(gpointer data) {
  auto *missing = static_cast<MissingPage *>(data);
  Hintor *hintor = missing->hintor;
  const char *location = ghtml_get_location(hintor->view);
  std::string shown = missing->uri.empty() ? "about:blank" : missing->uri;
  if (location == nullptr || shown != location) {
    /* The user went elsewhere: the page is history. */
    missing->timer = 0;
    missing_page_free(hintor->missing);
    hintor->missing = nullptr;
    return G_SOURCE_REMOVE;
  }
  if (missing->changed || missing->loading != (index_load_running(hintor) != FALSE)) {
    missing->changed = false;
    missing_render(missing, false);
  }
  if (index_load_running(hintor))
    return G_SOURCE_CONTINUE;
  missing->timer = 0;
  return G_SOURCE_REMOVE;
}

/* Shows the page for a request, in place of the one before. */
void missing_show(Hintor *hintor, MissingPage *missing) {
  missing_page_free(hintor->missing);
  hintor->missing = missing;
  missing->hintor = hintor;
  missing_render(missing, true);
  missing->inserted =
      g_signal_connect(hintor->store, "row-inserted", G_CALLBACK(missing_on_inserted), missing);
  if (missing->loading)
    missing_arm(missing);
}

/* Each place once, in the order looked at. */
void missing_add_place(MissingPage *missing, const char *path) {
  if (path == nullptr)
    return;
  std::string shown = missing_shown_file(path);
  for (const std::string &place : missing->where)
    if (place == shown)
      return;
  missing->where.push_back(shown);
}

/* The reason a load failed, without the file's name that WebKit's own
 * message repeats ("Error opening file PATH: No such file or directory"):
 * the system's text once, ended as a sentence. */
std::string missing_reason(const char *reason, const char *path) {
  if (reason == nullptr || reason[0] == '\0')
    return "";
  std::string text = reason;
  std::string named = std::string(path) + ": ";
  size_t at = text.find(named);
  if (at != std::string::npos && at + named.size() < text.size())
    text = text.substr(at + named.size());
  if (text.back() != '.')
    text += '.';
  return text;
}

} // namespace

extern "C" void missing_page_free(MissingPage *missing) {
  if (missing == nullptr)
    return;
  if (missing->timer != 0)
    g_source_remove(missing->timer);
  if (missing->inserted != 0)
    g_signal_handler_disconnect(missing->hintor->store, missing->inserted);
  delete missing;
}

extern "C" void missing_page_manual(Hintor *hintor, const char *section, const char *page) {
  auto *missing = new MissingPage;
  missing->kind = INDEX_KIND_MANUAL;
  std::string shown_section = missing_shown_file(section);
  if (page == nullptr) {
    missing->what = missing_format(
        _("No manual page was named for section %s: name one after the section, as in "
          "\"hintor -s %s ls\"."),
        shown_section.c_str(), shown_section.c_str());
  } else {
    missing->what = missing_format(_("There is no manual page \"%s\" in section %s."),
                                   missing_shown_file(page).c_str(), shown_section.c_str());
    missing->terms.push_back(page);
    const char *const *probe = paths_get()->manual_probe;
    for (const char *const *root = probe; *root != nullptr; root++) {
      g_autofree char *path = locate_manual_path(*root, section, page);
      missing_add_place(missing, path);
    }
    /* Then the sources, as the locator looks for them after the
     * renderings: the page under any compression suffix. */
    for (const char *const *root = probe; *root != nullptr; root++) {
      g_autofree char *source = g_strdup_printf("%s/man%s/%s.%s*", *root, section, page, section);
      missing_add_place(missing, source);
    }
    /* The page stands at the address of the name as shown: WebKit shows no
     * page given as text at the address of a missing file whose escaped
     * bytes are not UTF-8, and the view would stay empty. */
    if (probe[0] != nullptr) {
      g_autofree char *url =
          locate_manual_url(probe[0], shown_section.c_str(), missing_shown_file(page).c_str());
      missing->uri = url != nullptr ? url : "";
    }
  }
  missing_show(hintor, missing);
}

extern "C" void missing_page_gtkdoc(Hintor *hintor, const char *book) {
  auto *missing = new MissingPage;
  missing->kind = INDEX_KIND_API;
  missing->what =
      missing_format(_("There is no API reference book \"%s\"."), missing_shown_file(book).c_str());
  missing->terms.push_back(book);
  const char *const *probe = paths_get()->gtkdoc_probe;
  for (const char *const *root = probe; *root != nullptr; root++) {
    StringOwner path = string_adopt(locate_gtkdoc_path(*root, book));
    missing_add_place(missing, path.get());
  }
  if (probe[0] != nullptr) {
    g_autofree char *url = locate_gtkdoc_url(probe[0], missing_shown_file(book).c_str());
    missing->uri = url != nullptr ? url : "";
  }
  missing_show(hintor, missing);
}

extern "C" void missing_page_info(Hintor *hintor, const char *manual, const char *node,
                                  const char *address, const char *message) {
  auto *missing = new MissingPage;
  missing->kind = INDEX_KIND_CONTENTS;
  missing->what = message;
  if (manual != nullptr && manual[0] != '\0')
    missing->terms.push_back(manual);
  if (node != nullptr && g_strcmp0(node, "Top") != 0)
    missing->terms.push_back(node);
  const char *const *roots = paths_get()->info_roots;
  for (const char *const *root = roots; root != nullptr && *root != nullptr; root++)
    missing_add_place(missing, *root);
  missing->uri = address != nullptr ? address : "";
  missing_show(hintor, missing);
}

extern "C" int hintor_show_missing_file(Hintor *hintor, const char *url, const char *reason) {
  g_autofree char *path = url != nullptr ? g_filename_from_uri(url, nullptr, nullptr) : nullptr;
  if (path == nullptr)
    return 0;
  auto *missing = new MissingPage;
  std::string shown = missing_shown_file(path);
  std::string why = missing_reason(reason, path);
  missing->what =
      !why.empty()
          ? missing_format(_("The page %s could not be opened: %s"), shown.c_str(), why.c_str())
          : missing_format(_("The page %s could not be opened."), shown.c_str());
  missing_add_place(missing, path);
  /* The names in the path: the page's own, unless it is a package's start
   * page, and its directory's, unless that is a manual section's. */
  g_autofree char *base = g_path_get_basename(path);
  std::string page = base;
  if (g_str_has_suffix(base, INDEX_PAGE_SUFFIX))
    page.resize(page.size() - strlen(INDEX_PAGE_SUFFIX));
  if (!page.empty() && page != MISSING_DEFAULT_PAGE)
    missing->terms.push_back(page);
  g_autofree char *dir = g_path_get_dirname(path);
  g_autofree char *dir_name = g_path_get_basename(dir);
  if (index_section_key(dir_name) == nullptr && strcmp(dir_name, "/") != 0 &&
      strcmp(dir_name, ".") != 0 && dir_name != page)
    missing->terms.push_back(dir_name);
  /* An address whose bytes are not UTF-8 would leave the view empty (see
   * missing_page_manual): the page stands at the shown name's instead. */
  if (g_utf8_validate(path, -1, nullptr)) {
    missing->uri = url;
  } else {
    g_autofree char *shown_url = locate_file_url(shown.c_str());
    missing->uri = shown_url != nullptr ? shown_url : "";
  }
  missing_show(hintor, missing);
  return 1;
}

extern "C" int missing_page_unloadable(Hintor *hintor, const char *url) {
  if (url == nullptr || !g_str_has_prefix(url, "file:"))
    return 0;
  g_autofree char *path = g_filename_from_uri(url, nullptr, nullptr);
  /* A file that is there opens whatever its name. */
  if (path == nullptr || g_utf8_validate(path, -1, nullptr) || access(path, F_OK) == 0)
    return 0;
  return hintor_show_missing_file(hintor, url, g_strerror(errno));
}
