/* Page locators: package pages, manual pages and API books, loaded as
 * file:// URLs; where no root is known, the first root of a probe list
 * under which the page is readable, and where none is, the page that says
 * so. */
#include "hintor.h"

#include <unistd.h>

#include "corvane.h"
#include "ghtml.h"
#include "locate/missing_page.h"
#include "locate/urls.h"
#include "paths.h"

namespace {

constexpr const char *LOCATE_DEFAULT_COMMAND = "index";

/* Loads a URL from urls.h, which it frees: the view copies what it keeps. */
int locate_load(Hintor *hintor, char *url) {
  g_autofree char *owned = url;
  if (owned == nullptr)
    return -1;
  ghtml_load_url(hintor->view, owned);
  return 0;
}

} // namespace

extern "C" int hintor_open(Hintor *hintor, const char *url) {
  g_return_val_if_fail(hintor != nullptr, -1);
  if (url == nullptr)
    return hintor_open_dialog(hintor);
  ghtml_load_url(hintor->view, url);
  return 0;
}

extern "C" int hintor_open_contents(Hintor *hintor, const char *package, const char *command) {
  g_return_val_if_fail(hintor != nullptr, -1);
  if (package == nullptr)
    return -1;
  if (command == nullptr)
    command = LOCATE_DEFAULT_COMMAND;
  return locate_load(hintor, locate_contents_url(paths_get()->doc_root, package, command));
}

extern "C" int hintor_open_manual(Hintor *hintor, const char *section, const char *page,
                                  const char *root) {
  g_return_val_if_fail(hintor != nullptr, -1);
  if (section == nullptr)
    return -1;
  /* A section without a page names nothing to load, but was asked for. */
  if (page == nullptr) {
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
    if (root == nullptr) {
      missing_page_manual(hintor, section, page);
      return -1;
    }
  }
  return locate_load(hintor, locate_manual_url(root, section, page));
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
      if (access(path.get(), R_OK) == 0) {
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
