/* A manual's first file and the node look-up across its subfiles. */
#include "info_manual.h"

#include <glib/gi18n-lib.h>

#include "info_address.h"
#include "info_error.h"
#include "info_file.h"

namespace {

/* What one look-up may read of subfiles that the tag table does not point
 * to, so that a table naming one large file many times costs little. */
constexpr gsize MANUAL_MAX_SCAN_BYTES = gsize(128) << 20;

bool manual_same(const std::string &a, const char *b, bool exact) {
  return exact ? a == b : g_ascii_strcasecmp(a.c_str(), b) == 0;
}

const InfoNodeSpan *manual_find_span(const std::vector<InfoNodeSpan> &spans, const char *name) {
  // Two full passes, so that an exact match anywhere beats a case-blind one before it: asked for
  // "Top" among "top" and "Top", the second is returned. The pointer goes into spans, which must
  // outlive it.
  for (bool exact : {true, false})
    for (const InfoNodeSpan &span : spans)
      if (manual_same(span.name, name, exact))
        return &span;
  return nullptr;
}

const InfoTag *manual_find_tag(const InfoTables &tables, const char *name) {
  for (bool exact : {true, false})
    for (const InfoTag &tag : tables.tags)
      if (manual_same(tag.name, name, exact))
        return &tag;
  return nullptr;
}

/* The node that holds an anchor: the last node that starts before it. */
const InfoTag *manual_anchor_node(const InfoTables &tables, const InfoTag &anchor) {
  const InfoTag *best = nullptr;
  // The table need not be sorted, as all of it is searched for the greatest offset not past the
  // anchor: with nodes at 100 and 900, an anchor at 950 belongs to the one at 900. On equal
  // offsets the later entry wins; an anchor before the first node gives null.
  for (const InfoTag &tag : tables.tags)
    if (!tag.anchor && tag.offset <= anchor.offset &&
        (best == nullptr || tag.offset >= best->offset))
      best = &tag;
  return best;
}

// The span's positions count bytes of text, so text must be the very string the span was parsed
// from. node->anchor is left alone, because info_manual_read_node has set it by then.
void manual_fill(const InfoManual *manual, const InfoNodeSpan &span, const std::string &text,
                 InfoNode *node) {
  node->manual = manual->name;
  node->name = span.name;
  node->next = span.next;
  node->prev = span.prev;
  node->up = span.up;
  node->text = text.substr(span.text_begin, span.end - span.text_begin);
  node->index = info_format_is_index(node->name, node->text.data(), node->text.size());
}

bool manual_no_node(const InfoManual *manual, const char *name, GError **error) {
  g_autofree char *shown = g_utf8_make_valid(name, -1);
  g_set_error(error, INFO_ERROR, INFO_ERROR_NO_NODE, _("The Info manual “%s” has no node “%s”."),
              manual->title.c_str(), shown);
  return false;
}

} // namespace

bool info_manual_open(InfoManual *manual, const Roots *roots, const char *name, const char *path,
                      GError **error) {
  std::string raw;
  if (!info_file_read(roots, path, &raw, error))
    return false;
  *manual = InfoManual{};
  manual->roots = roots;
  manual->name = name;
  manual->path = path;
  g_autofree char *dir = g_path_get_dirname(path);
  manual->dir = dir;
  // Read from the raw bytes, since the coding decides how they are decoded. It is stored over
  // whatever the tables hold, because info_manual_file_text decodes the subfiles with it.
  std::string coding = info_format_coding(raw.data(), raw.size());
  manual->first = info_file_decode(raw, coding);
  info_format_tables(manual->first.data(), manual->first.size(), &manual->tables);
  manual->tables.coding = coding;
  /* The title of the one entry for the whole manual, or of the one named
   * after it; several entries for the whole manual name its programs. */
  manual->title = manual->name;
  size_t whole = 0;
  for (const InfoDirEntry &entry : manual->tables.dir)
    if (entry.node.empty() && g_ascii_strcasecmp(entry.manual.c_str(), name) == 0) {
      // Traced for the name "foo": entries "Alpha" and "Foo" end with "Foo"; "Alpha" and "Beta"
      // make whole 2 with a title that is not the name, so the check after the loop falls back to
      // "foo"; "Alpha" alone stays.
      if (whole++ == 0 || g_ascii_strcasecmp(entry.title.c_str(), name) == 0)
        manual->title = entry.title;
      if (g_ascii_strcasecmp(entry.title.c_str(), name) == 0)
        break;
    }
  if (whole > 1 && g_ascii_strcasecmp(manual->title.c_str(), name) != 0)
    manual->title = manual->name;
  // The first file of a split manual may hold only tables, so having no node is an error just when
  // both tables are empty too.
  if (manual->tables.tags.empty() && manual->tables.indirect.empty() &&
      info_format_nodes(manual->first.data(), manual->first.size()).empty()) {
    std::string shown = info_file_display(path);
    g_set_error(error, INFO_ERROR, INFO_ERROR_FORMAT, _("“%s” is no Info file: it has no node."),
                shown.c_str());
    return false;
  }
  return true;
}

bool info_manual_open_by_name(InfoManual *manual, const Roots *roots, const char *const *dirs,
                              const char *name, GError **error) {
  // A name that fails the check never reaches the file search and is reported as not installed.
  g_autofree char *path =
      info_address_manual_ok(name) ? info_file_find(roots, dirs, name) : nullptr;
  if (path == nullptr) {
    g_autofree char *shown = g_utf8_make_valid(name != nullptr ? name : "", -1);
    g_set_error(error, INFO_ERROR, INFO_ERROR_NOT_FOUND, _("No Info manual “%s” is installed."),
                shown);
    return false;
  }
  return info_manual_open(manual, roots, name, path, error);
}

std::vector<std::string> info_manual_node_names(const InfoManual *manual) {
  std::vector<std::string> names;
  if (!manual->tables.tags.empty()) {
    for (const InfoTag &tag : manual->tables.tags)
      if (!tag.anchor)
        names.push_back(tag.name);
  } else {
    for (const InfoNodeSpan &span : info_format_nodes(manual->first.data(), manual->first.size()))
      names.push_back(span.name);
  }
  // Starts at 1, as a top node already in front needs no move; [A, top, B] becomes [top, A, B].
  // The name is copied first because erase shifts the elements.
  for (size_t i = 1; i < names.size(); i++)
    if (names[i] == INFO_ADDRESS_TOP) {
      std::string top = names[i];
      names.erase(names.begin() + std::ptrdiff_t(i));
      names.insert(names.begin(), top);
      break;
    }
  return names;
}

// subfile indexes the indirect table unchecked, so callers keep it below the table's size; for a
// manual in one file it is ignored.
bool info_manual_file_text(const InfoManual *manual, size_t subfile, std::string *text,
                           GError **error) {
  if (manual->tables.indirect.empty()) {
    *text = manual->first;
    return true;
  }
  g_autofree char *path = info_file_subfile(manual->roots, manual->dir.c_str(),
                                            manual->tables.indirect[subfile].name.c_str(), error);
  std::string raw;
  if (path == nullptr || !info_file_read(manual->roots, path, &raw, error))
    return false;
  *text = info_file_decode(raw, manual->tables.coding);
  return true;
}

bool info_manual_read_node(const InfoManual *manual, const char *name, InfoNode *node,
                           GError **error) {
  const InfoTables &tables = manual->tables;
  std::string wanted = name;
  const InfoTag *tag = manual_find_tag(tables, name);
  // An anchor is no node of its own, so the search goes on for the node that holds it. If no node
  // precedes the anchor, tag turns null and the name asked for is searched as it stands.
  if (tag != nullptr && tag->anchor) {
    node->anchor = tag->name;
    tag = manual_anchor_node(tables, *tag);
    if (tag != nullptr)
      wanted = tag->name;
  }
  if (tables.indirect.empty()) {
    std::vector<InfoNodeSpan> spans = info_format_nodes(manual->first.data(), manual->first.size());
    if (const InfoNodeSpan *span = manual_find_span(spans, wanted.c_str())) {
      manual_fill(manual, *span, manual->first, node);
      return true;
    }
    return manual_no_node(manual, name, error);
  }
  /* The subfile the tag table points to, then the others. */
  size_t pointed = tables.indirect.size();
  // Picks the last subfile starting at or before the tag, which relies on ascending offsets: with
  // 300, 50000 and 100000, a tag at 70000 gives index 1. Without a tag or a fit, pointed stays at
  // the table's size, meaning none. Offsets are only compared, not used as positions in the
  // decoded text.
  if (tag != nullptr)
    for (size_t i = 0; i < tables.indirect.size(); i++)
      if (tables.indirect[i].offset <= tag->offset)
        pointed = i;
  gsize scanned = 0;
  g_autoptr(GError) first_failure = nullptr;
  // Round 0 tries the pointed subfile and round r the one at r - 1, skipping the pointed one: with
  // three subfiles and pointed 1, the order is 1, 0, 2.
  for (size_t round = 0; round <= tables.indirect.size(); round++) {
    size_t i = round == 0 ? pointed : round - 1;
    if (i >= tables.indirect.size() || (round > 0 && i == pointed))
      continue;
    // Checked before a read and not during it, so the last file read may go over the limit. The
    // pointed subfile is tried without this check, though its bytes count.
    if (round > 0 && scanned > MANUAL_MAX_SCAN_BYTES)
      break;
    std::string text;
    GError *failure = nullptr;
    if (!info_manual_file_text(manual, i, &text, &failure)) {
      // Only the first failure is kept and later ones are freed; the search goes on, since another
      // subfile may hold the node.
      if (first_failure == nullptr)
        first_failure = failure;
      else
        g_error_free(failure);
      continue;
    }
    scanned += text.size();
    std::vector<InfoNodeSpan> spans = info_format_nodes(text.data(), text.size());
    if (const InfoNodeSpan *span = manual_find_span(spans, wanted.c_str())) {
      manual_fill(manual, *span, text, node);
      return true;
    }
  }
  /* A missing part is the likelier reason than a missing node. */
  if (first_failure != nullptr && tag != nullptr) {
    // The pointer is stolen because g_propagate_error takes ownership, and the autoptr would
    // otherwise free it again.
    g_propagate_error(error, static_cast<GError *>(g_steal_pointer(&first_failure)));
    return false;
  }
  return manual_no_node(manual, name, error);
}
