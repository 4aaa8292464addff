/* The locator of Info nodes: an info: address read off the main loop and
 * shown in the view as the page of that address; a manual or node that is
 * not there gets the not-found page. The view's own loads of the scheme
 * (links in its pages, history) go through the scheme itself. */
#include "hintor.h"

#include <cstring>
#include <string>

#include "ghtml.h"
#include "info_address.h"
#include "info_error.h"
#include "info_page.h"
#include "locate/missing_page.h"
#include "paths.h"

namespace {

/* The window's node on its way, kept on the view: a new request cancels
 * the one before. */
constexpr const char *INFO_OPEN_KEY = "hintor-info-open";

struct InfoOpen {
  Hintor *hintor;
  GCancellable *cancellable;
  std::string address; /* the node's address, as the page is shown at */
  std::string manual, node;
  std::string location; /* what the view showed when it was asked for */
};

void info_open_cancel(gpointer data) {
  g_cancellable_cancel(static_cast<GCancellable *>(data));
  g_object_unref(data);
}

void info_open_on_loaded(GObject *, GAsyncResult *result, gpointer data) {
  auto *open = static_cast<InfoOpen *>(data);
  g_autoptr(GError) error = nullptr;
  g_autoptr(GBytes) document = info_page_load_finish(result, &error);
  bool cancelled = g_cancellable_is_cancelled(open->cancellable);
  g_object_unref(open->cancellable);
  if (cancelled) {
    delete open;
    return;
  }
  Hintor *hintor = open->hintor;
  g_object_set_data(G_OBJECT(hintor->view), INFO_OPEN_KEY, nullptr);
  const char *location = ghtml_get_location(hintor->view);
  /* Another page was asked for meanwhile: it stays. */
  if (open->location != (location != nullptr ? location : "")) {
    delete open;
    return;
  }
  if (document != nullptr) {
    std::string html(static_cast<const char *>(g_bytes_get_data(document, nullptr)),
                     g_bytes_get_size(document));
    ghtml_load_html(hintor->view, html.c_str(), open->address.c_str());
  } else if (g_error_matches(error, INFO_ERROR, INFO_ERROR_NOT_FOUND) ||
             g_error_matches(error, INFO_ERROR, INFO_ERROR_NO_NODE)) {
    missing_page_info(hintor, open->manual.c_str(), open->node.c_str(), open->address.c_str(),
                      error->message);
  } else {
    InfoAddress address{const_cast<char *>(open->manual.c_str()),
                        const_cast<char *>(open->node.c_str())};
    g_autoptr(GBytes) page = info_page_for_error(&address, error);
    std::string html(static_cast<const char *>(g_bytes_get_data(page, nullptr)),
                     g_bytes_get_size(page));
    ghtml_load_html(hintor->view, html.c_str(), open->address.c_str());
  }
  delete open;
}

} // namespace

extern "C" int hintor_open_info(Hintor *hintor, const char *url) {
  g_return_val_if_fail(hintor != nullptr, -1);
  g_autoptr(GError) error = nullptr;
  g_autoptr(InfoAddress) address = info_address_parse(url, &error);
  if (address == nullptr) {
    g_autofree char *shown = g_utf8_make_valid(url != nullptr ? url : "", -1);
    missing_page_info(hintor, shown, nullptr, nullptr, error->message);
    return -1;
  }
  GCancellable *cancellable = g_cancellable_new();
  g_object_set_data_full(G_OBJECT(hintor->view), INFO_OPEN_KEY, g_object_ref(cancellable),
                         info_open_cancel);
  g_autofree char *built = info_address_build(address->manual, address->node);
  /* A line asked for ("#l14") stays with the page. */
  const char *fragment = strchr(url, '#');
  std::string canonical = std::string(built) + (fragment != nullptr ? fragment : "");
  const char *location = ghtml_get_location(hintor->view);
  auto *open = new InfoOpen{hintor,          cancellable,   canonical,
                            address->manual, address->node, location != nullptr ? location : ""};
  info_page_load_async(address, paths_get()->info_roots, cancellable, info_open_on_loaded, open);
  return 0;
}
