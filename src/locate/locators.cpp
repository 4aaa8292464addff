/* Page locators: package pages, manual pages and API books, loaded as
 * file:// URLs; where no root is known, the first root of a probe list
 * under which the page is readable. A manual page with no HTML rendering is
 * loaded from its source, as a man: address; where there is neither, the
 * page that says so. */
#include "hintor.h"

#include <cstring>
#include <string>
#include <unistd.h>

#include "corvane.h"
#include "ghtml.h"
#include "info_address.h"
#include "locate/missing_page.h"
#include "locate/shown.h"
#include "locate/urls.h"
#include "man_address.h"
#include "man_find.h"
#include "man_handle.h"
#include "man_locale.h"
#include "man_names.h"
#include "paths.h"
#include "rules.h"

namespace {

constexpr const char *LOCATE_DEFAULT_COMMAND = "index";

/* Loads a URL from urls.h, which it frees: the view copies what it keeps.
 * A file that may not be shown gets the not-found page. */
int locate_load(Hintor *hintor, char *url) {
  g_autofree char *owned = url;
  if (owned == nullptr || missing_page_unloadable(hintor, owned))
    return -1;
  return locate_load_url(hintor, owned);
}

/* The man: address of a source file: the page by section and name, and the
 * handle issued for the file. */
char *locate_manual_address(const char *page, const char *section, const char *source) {
  g_autofree char *handle = man_handle_issue(source);
  return man_address_build(page, section, handle);
}

/* The man: address of a page's source: under root alone, or, with no root,
 * under the manual probe list's roots in turn, each after its localised
 * directories; NULL when there is none. */
char *locate_manual_source(const char *section, const char *page, const char *root) {
  g_auto(GStrv) names = man_locale_names(man_locale_current());
  g_autofree char *source = man_source_find(section, page, root, paths_get()->manual_probe, names);
  return source != nullptr ? locate_manual_address(page, section, source) : nullptr;
}

bool locate_readable(const char *path) {
  return path != nullptr && access(path, R_OK) == 0;
}

} // namespace

extern "C" int hintor_open(Hintor *hintor, const char *url) {
  g_return_val_if_fail(hintor != nullptr, -1);
  if (url == nullptr)
    return hintor_open_dialog(hintor);
  /* Info nodes are read by the program, not loaded by address. */
  if (info_address_is(url))
    return hintor_open_info(hintor, url);
  return locate_load_url(hintor, url);
}

extern "C" int hintor_open_contents(Hintor *hintor, const char *package, const char *command) {
  g_return_val_if_fail(hintor != nullptr, -1);
  if (package == nullptr)
    return -1;
  if (hintor_open_debian(hintor, package, command) == 0)
    return 0;
  if (command == nullptr)
    command = LOCATE_DEFAULT_COMMAND;
  return locate_load(hintor, locate_contents_url(paths_get()->doc_root, package, command));
}

namespace {

/* hintor_open_manual, which tells a page that is not there only when told to. */
int locate_open_manual(Hintor *hintor, const char *section, const char *page, const char *root,
                       bool tell_missing) {
  g_return_val_if_fail(hintor != nullptr, -1);
  if (section == nullptr)
    return -1;
  /* A section without a page names nothing to load, but was asked for. */
  if (page == nullptr) {
    if (tell_missing)
      missing_page_manual(hintor, section, nullptr);
    return -1;
  }
  if (root == nullptr) {
    for (const char *const *probe = paths_get()->manual_probe; *probe != nullptr; probe++) {
      g_autofree char *path = locate_manual_path(*probe, section, page);
      if (access(path, R_OK) == 0) {
        root = *probe;
        break;
      }
    }
    /* No rendering under any root: the first source there is, or the page
     * that says there is none. */
    if (root == nullptr) {
      if (char *source = locate_manual_source(section, page, nullptr))
        return locate_load(hintor, source);
      if (tell_missing)
        missing_page_manual(hintor, section, page);
      return -1;
    }
  } else {
    g_autofree char *path = locate_manual_path(root, section, page);
    /* Without either, the rendering's URL all the same, as for any missing page. */
    if (!locate_readable(path))
      if (char *source = locate_manual_source(section, page, root))
        return locate_load(hintor, source);
  }
  return locate_load(hintor, locate_manual_url(root, section, page));
}

} // namespace

extern "C" int hintor_open_manual(Hintor *hintor, const char *section, const char *page,
                                  const char *root) {
  return locate_open_manual(hintor, section, page, root, true);
}

extern "C" int hintor_open_manual_if_found(Hintor *hintor, const char *section, const char *page) {
  return locate_open_manual(hintor, section, page, nullptr, false);
}

extern "C" int hintor_open_manual_file(Hintor *hintor, const char *section, const char *page,
                                       const char *root, const char *file) {
  g_return_val_if_fail(hintor != nullptr, -1);
  const char *slash = file != nullptr ? strchr(file, '/') : nullptr;
  if (root == nullptr || page == nullptr || slash == nullptr)
    return hintor_open_manual(hintor, section, page, root);
  std::string dir(file, slash);
  g_autofree char *path = g_strconcat(root, "/", file, nullptr);
  if (index_section_key(dir.c_str()) != nullptr)
    return locate_load(hintor, locate_file_url(path));
  /* The source's own extension names the page: Foo::Bar(3pm) in man3. */
  const char *key = man_section_key(dir.c_str());
  ManFileName parsed;
  if (key == nullptr || !man_file_name_parse(slash + 1, key, &parsed))
    return hintor_open_manual(hintor, section, page, root);
  std::string extension(parsed.extension, parsed.extension_length);
  return locate_load(hintor, locate_manual_address(page, extension.c_str(), path));
}

extern "C" int hintor_open_gtkdoc(Hintor *hintor, const char *root, const char *book) {
  g_return_val_if_fail(hintor != nullptr, -1);
  /* A missing book names no page, so nothing is probed either. */
  if (book == nullptr)
    return -1;
  if (root == nullptr) {
    for (const char *const *probe = paths_get()->gtkdoc_probe; *probe != nullptr; probe++) {
      StringOwner path = string_adopt(locate_gtkdoc_path(*probe, book));
      if (path == nullptr)
        return -1;
      /* A book whose page may not be shown is no book of this root. */
      if (access(path.get(), R_OK) == 0 && locate_may_show(path.get())) {
        root = *probe;
        break;
      }
    }
    if (root == nullptr) {
      missing_page_gtkdoc(hintor, book);
      return -1;
    }
  }
  return locate_load(hintor, locate_gtkdoc_url(root, book));
}
