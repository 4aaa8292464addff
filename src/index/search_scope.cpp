/* The Search tab's scope: one reading per text of the entry, the rules
 * that narrow the name rows and the page text to it, and the entry icon that
 * shows it. */
#include "search_scope.h"

#include <cstring>

#include <glib/gi18n-lib.h>

#include "ghtml.h"
#include "index/info_stage.h"
#include "index/search_groups.h"

namespace {

constexpr const char *SEARCH_SCOPE_DATA_KEY = "hintor-search-scope";
constexpr const char *SEARCH_SCOPE_PREFER_KEY = "hintor-search-no-preference";
constexpr const char *SEARCH_SCOPE_ICON = "edit-find-symbolic";

/* The last text read, and the index size it was read at: a book that
 * arrives later may make the same prefix a scope. */
struct ScopeCache {
  std::string text;
  size_t index_size = SIZE_MAX;
  SymbolsScope scope;
  std::string shown; /* the label of the icon on show, "" for none */
};

void scope_cache_free(gpointer data) {
  delete static_cast<ScopeCache *>(data);
}

ScopeCache *scope_cache(Hintor *hintor) {
  auto *cache = static_cast<ScopeCache *>(
      g_object_get_data(G_OBJECT(hintor->search_entry), SEARCH_SCOPE_DATA_KEY));
  if (cache == nullptr) {
    cache = new ScopeCache();
    g_object_set_data_full(G_OBJECT(hintor->search_entry), SEARCH_SCOPE_DATA_KEY, cache,
                           scope_cache_free);
  }
  return cache;
}

bool scope_is_info_file(const char *file) {
  return file != nullptr && index_info_is_row_file(file);
}

/* The text after the scope in the entry, and where it begins (bytes). */
size_t scope_rest_offset(const char *text) {
  const char *colon = strchr(text, ':');
  if (colon == nullptr)
    return 0;
  const char *p = colon + 1;
  while (*p != '\0' && g_ascii_isspace(*p))
    p++;
  return size_t(p - text);
}

/* Takes the prefix out of the entry, keeps its text after the scope, and
 * searches again. */
void scope_drop(Hintor *hintor) {
  const char *text = gtk_entry_get_text(GTK_ENTRY(hintor->search_entry));
  std::string rest = search_scope_of(hintor, text).rest;
  gtk_entry_set_text(GTK_ENTRY(hintor->search_entry), rest.c_str());
  gtk_editable_set_position(GTK_EDITABLE(hintor->search_entry), 0);
  hintor_on_search(hintor);
}

/* Backspace at the start of the text after the scope drops the scope. */
gboolean scope_on_key(GtkWidget *entry, GdkEventKey *event, Hintor *hintor) {
  if (event->keyval != GDK_KEY_BackSpace ||
      (event->state & gtk_accelerator_get_default_mod_mask()) != 0 ||
      gtk_editable_get_selection_bounds(GTK_EDITABLE(entry), nullptr, nullptr))
    return FALSE;
  const char *text = gtk_entry_get_text(GTK_ENTRY(entry));
  if (search_scope_of(hintor, text).kind == SYMBOLS_SCOPE_NONE)
    return FALSE;
  glong cursor = gtk_editable_get_position(GTK_EDITABLE(entry));
  glong start = g_utf8_pointer_to_offset(text, text + scope_rest_offset(text));
  if (cursor != start)
    return FALSE;
  scope_drop(hintor);
  return TRUE;
}

/* The entry's first icon says which scope is in force, its tooltip how to
 * drop it. */
void scope_on_changed(GtkEditable *, Hintor *hintor) {
  GtkEntry *entry = GTK_ENTRY(hintor->search_entry);
  const SymbolsScope &scope = search_scope_of(hintor, gtk_entry_get_text(entry));
  std::string label = search_scope_label(scope);
  ScopeCache *cache = scope_cache(hintor);
  if (label == cache->shown)
    return;
  cache->shown = label;
  if (label.empty()) {
    gtk_entry_set_icon_from_icon_name(entry, GTK_ENTRY_ICON_PRIMARY, nullptr);
    return;
  }
  gtk_entry_set_icon_from_icon_name(entry, GTK_ENTRY_ICON_PRIMARY, SEARCH_SCOPE_ICON);
  /* TRANSLATORS: %s says the scope, as "Only in gtk4". */
  g_autofree char *tip =
      g_strdup_printf(_("%s (Backspace before the text searches everything)"), label.c_str());
  gtk_entry_set_icon_tooltip_text(entry, GTK_ENTRY_ICON_PRIMARY, tip);
}

void scope_on_prefer_toggled(GtkCheckMenuItem *item, Hintor *hintor) {
  g_object_set_data(G_OBJECT(hintor->search_entry), SEARCH_SCOPE_PREFER_KEY,
                    GINT_TO_POINTER(gtk_check_menu_item_get_active(item) ? 0 : 1));
}

/* The entry's context menu offers the preference for the book on show. */
void scope_on_populate_popup(GtkEntry *, GtkWidget *popup, Hintor *hintor) {
  if (!GTK_IS_MENU(popup))
    return;
  GtkWidget *separator = gtk_separator_menu_item_new();
  GtkWidget *item = gtk_check_menu_item_new_with_mnemonic(_("_Prefer the Book on Show"));
  gtk_check_menu_item_set_active(
      GTK_CHECK_MENU_ITEM(item),
      g_object_get_data(G_OBJECT(hintor->search_entry), SEARCH_SCOPE_PREFER_KEY) == nullptr);
  g_signal_connect(item, "toggled", G_CALLBACK(scope_on_prefer_toggled), hintor);
  gtk_menu_shell_append(GTK_MENU_SHELL(popup), separator);
  gtk_menu_shell_append(GTK_MENU_SHELL(popup), item);
  gtk_widget_show(separator);
  gtk_widget_show(item);
}

} // namespace

const SymbolsScope &search_scope_of(Hintor *hintor, const char *text) {
  ScopeCache *cache = scope_cache(hintor);
  SearchGroups *groups = search_groups_of(hintor);
  const SymbolsIndex *index = groups != nullptr ? groups->index : nullptr;
  size_t size = index != nullptr ? symbols_index_size(index) : 0;
  const char *typed = text != nullptr ? text : "";
  if (cache->index_size != size || cache->text != typed) {
    cache->scope = symbols_scope_read(index, typed);
    cache->text = typed;
    cache->index_size = size;
  }
  return cache->scope;
}

bool search_scope_admits(const SymbolsScope &scope, guint kind, const char *group_name,
                         const char *section, const char *file) {
  SymbolsNameKind name;
  switch (kind) {
  case INDEX_KIND_API:
    name = SYMBOLS_NAME_BOOK;
    break;
  case INDEX_KIND_MANUAL:
    name = SYMBOLS_NAME_MANUAL;
    break;
  case INDEX_KIND_CONTENTS:
    name = scope_is_info_file(file) ? SYMBOLS_NAME_INFO : SYMBOLS_NAME_PACKAGE;
    break;
  default:
    /* A row of no kind the store knows is in no scope. */
    return scope.kind == SYMBOLS_SCOPE_NONE;
  }
  return symbols_scope_admits_name(scope, name, group_name, section);
}

bool search_scope_admits_row(const SymbolsScope &scope, GtkTreeModel *model, GtkTreeIter *iter) {
  if (scope.kind == SYMBOLS_SCOPE_NONE)
    return true;
  GtkTreeIter group = *iter, parent, first;
  bool page = gtk_tree_model_iter_parent(model, &parent, iter);
  if (page)
    group = parent;
  guint kind = G_MAXUINT;
  g_autofree char *name = nullptr;
  g_autofree char *section = nullptr;
  g_autofree char *file = nullptr;
  gtk_tree_model_get(model, &group, INDEX_COL_KIND, &kind, INDEX_COL_NAME, &name, INDEX_COL_SECTION,
                     &section, -1);
  /* An Info manual is known by its nodes' addresses. */
  if (page)
    gtk_tree_model_get(model, iter, INDEX_COL_FILE, &file, -1);
  else if (gtk_tree_model_iter_children(model, &first, &group))
    gtk_tree_model_get(model, &first, INDEX_COL_FILE, &file, -1);
  return search_scope_admits(scope, kind, name, section, file);
}

std::string search_scope_label(const SymbolsScope &scope) {
  g_autofree char *label = nullptr;
  switch (scope.kind) {
  case SYMBOLS_SCOPE_NONE:
    return "";
  case SYMBOLS_SCOPE_BOOKS: {
    std::string names;
    for (const std::string &name : scope.book_names)
      names += (names.empty() ? "" : ", ") + name;
    /* TRANSLATORS: %s names one or more API books. */
    label = g_strdup_printf(_("Only in %s"), names.c_str());
    break;
  }
  case SYMBOLS_SCOPE_MANUAL:
    label = scope.section.empty()
                ? g_strdup(_("Only manual pages"))
                /* TRANSLATORS: %s is a manual section key such as "3". */
                : g_strdup_printf(_("Only manual pages of section %s"), scope.section.c_str());
    break;
  case SYMBOLS_SCOPE_INFO:
    label = g_strdup(_("Only GNU Info manuals"));
    break;
  case SYMBOLS_SCOPE_SYMBOLS:
    label = g_strdup(_("Only API symbols"));
    break;
  case SYMBOLS_SCOPE_DESCRIPTIONS:
    label = g_strdup(_("Only manual page descriptions"));
    break;
  case SYMBOLS_SCOPE_TEXT:
    label = g_strdup(_("Only page text"));
    break;
  }
  return label != nullptr ? label : "";
}

void search_scope_indicator_new(Hintor *hintor) {
  /* Only shows: a press on an icon of the entry empties it. */
  gtk_entry_set_icon_activatable(GTK_ENTRY(hintor->search_entry), GTK_ENTRY_ICON_PRIMARY, FALSE);
  g_signal_connect(hintor->search_entry, "changed", G_CALLBACK(scope_on_changed), hintor);
  g_signal_connect(hintor->search_entry, "key-press-event", G_CALLBACK(scope_on_key), hintor);
  g_signal_connect(hintor->search_entry, "populate-popup", G_CALLBACK(scope_on_populate_popup),
                   hintor);
}

const char *search_scope_shown(Hintor *hintor) {
  return scope_cache(hintor)->shown.c_str();
}

char *search_scope_preferred_dir(Hintor *hintor) {
  if (g_object_get_data(G_OBJECT(hintor->search_entry), SEARCH_SCOPE_PREFER_KEY) != nullptr)
    return nullptr;
  const char *location = ghtml_get_location(hintor->view);
  if (location == nullptr || !g_str_has_prefix(location, "file:"))
    return nullptr;
  g_autofree char *path = g_filename_from_uri(location, nullptr, nullptr);
  return path != nullptr ? g_path_get_dirname(path) : nullptr;
}
