/* Saving what a page offers, as the user asks from its context menu: a
 * file chooser for where, then the web view's download into that file,
 * which tells in an error dialog when it could not be written. */
#include "hintor.h"

#include <glib/gi18n-lib.h>
#include <string>

#include "ghtml.h"

namespace {

/* The name a saved file gets unless the user changes it. */
constexpr const char *SAVE_DEFAULT_NAME = "index.html";

/* The last part of the address's path, as a file name. */
std::string save_suggested_name(const char *url) {
  g_autoptr(GFile) file = g_file_new_for_uri(url);
  g_autofree char *base = g_file_get_basename(file);
  if (base == nullptr || base[0] == '\0' || g_strcmp0(base, "/") == 0)
    return SAVE_DEFAULT_NAME;
  return base;
}

/* Asks where to save; NULL when the user cancelled. A new string in the
 * file-name encoding; g_free. */
char *save_ask(Hintor *hintor, const char *title, const char *url) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkWidget *dialog = gtk_file_chooser_dialog_new(
      title, GTK_WINDOW(hintor->window), GTK_FILE_CHOOSER_ACTION_SAVE, "gtk-cancel",
      GTK_RESPONSE_CANCEL, "gtk-save", GTK_RESPONSE_ACCEPT, nullptr);
  G_GNUC_END_IGNORE_DEPRECATIONS
  GtkFileChooser *chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  /* The user's download folder, else the home folder; never the directory
   * the program happened to be started in. */
  const char *downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  gtk_file_chooser_set_current_folder(chooser, downloads != nullptr &&
                                                       g_file_test(downloads, G_FILE_TEST_IS_DIR)
                                                   ? downloads
                                                   : g_get_home_dir());
  std::string name = save_suggested_name(url);
  g_autofree char *shown = g_filename_display_name(name.c_str());
  gtk_file_chooser_set_current_name(chooser, shown);
  char *path = nullptr;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT)
    path = gtk_file_chooser_get_filename(chooser);
  gtk_widget_destroy(dialog);
  return path;
}

int save_as(Hintor *hintor, const char *title, const char *url) {
  if (hintor == nullptr || hintor->view == nullptr || url == nullptr)
    return -1;
  g_autofree char *path = save_ask(hintor, title, url);
  if (path == nullptr)
    return -1;
  /* The view tells a failure on the way in an error dialog of its own. */
  return ghtml_save_uri(hintor->view, url, path);
}

} // namespace

extern "C" int tarvel_download(Hintor *hintor, const char *url, const char *filename) {
  if (filename != nullptr) {
    if (hintor == nullptr || hintor->view == nullptr || url == nullptr)
      return -1;
    return ghtml_save_uri(hintor->view, url, filename);
  }
  return save_as(hintor, _("Save as"), url);
}

extern "C" void tarvel_save_dialog(Hintor *hintor) {
  /* No page is on show before the view is made. */
  if (hintor == nullptr || hintor->view == nullptr || !ghtml_has_view(hintor->view))
    return;
  save_as(hintor, _("Save page as"), ghtml_get_location(hintor->view));
}
