/* Page locators: package pages, manual pages and API books as file:// URLs. */
#include "hintor.h"

#include <string>
#include <unistd.h>

#include "ghtml/ghtml.h"
#include "paths.h"

extern "C" int hintor_open(Hintor *hintor, const char *url) {
  if (url == nullptr)
    return hintor_open_dialog(hintor);
  ghtml_load_url(hintor->view, url);
  return 0;
}

extern "C" int hintor_open_contents(Hintor *hintor, const char *package, const char *command) {
  if (package == nullptr)
    return -1;
  std::string url = std::string("file://") + paths_get()->doc_root + "/" + package + "/" +
                    (command != nullptr ? command : "index") + ".html";
  ghtml_load_url(hintor->view, url.c_str());
  return 0;
}

extern "C" int hintor_open_manual(Hintor *hintor, const char *section, const char *page,
                                  const char *root) {
  if (section == nullptr || page == nullptr)
    return -1;
  std::string tail = std::string("/html") + section + "/" + page + ".html";
  if (root == nullptr) {
    for (const char *const *probe = paths_get()->manual_probe; *probe != nullptr; probe++)
      if (access((*probe + tail).c_str(), R_OK) == 0) {
        root = *probe;
        break;
      }
    if (root == nullptr)
      return -1;
  }
  ghtml_load_url(hintor->view, ("file://" + (root + tail)).c_str());
  return 0;
}

extern "C" int hintor_open_gtkdoc(Hintor *hintor, const char *root, const char *book) {
  std::string tail = std::string("/") + book + "/index.html";
  if (root == nullptr) {
    for (const char *const *probe = paths_get()->gtkdoc_probe; *probe != nullptr; probe++)
      if (access((*probe + tail).c_str(), R_OK) == 0) {
        root = *probe;
        break;
      }
    if (root == nullptr)
      return -1;
  }
  ghtml_load_url(hintor->view, ("file://" + (root + tail)).c_str());
  return 0;
}
