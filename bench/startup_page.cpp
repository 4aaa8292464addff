/* The program as users start it, with its command line, reporting on
 * standard output "painted <ms>" (CLOCK_MONOTONIC) once its first page is in
 * and the next frame is painted: how bench_startup sees the page arrive.
 * "--manual-root DIR" first has manual pages looked for in DIR before the
 * machine's own roots. */
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "ghtml_record.h"
#include "hintor.h"
#include "paths.h"

namespace {

void page_on_after_paint(GdkFrameClock *clock, gpointer) {
  g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(page_on_after_paint),
                                       nullptr);
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  printf("painted %.3f\n", ts.tv_sec * 1e3 + ts.tv_nsec / 1e6);
  fflush(stdout);
}

void page_on_load_changed(WebKitWebView *webview, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED)
    return;
  g_signal_handlers_disconnect_by_func(webview, reinterpret_cast<gpointer>(page_on_load_changed),
                                       nullptr);
  GdkFrameClock *clock = gtk_widget_get_frame_clock(GTK_WIDGET(webview));
  g_signal_connect(clock, "after-paint", G_CALLBACK(page_on_after_paint), nullptr);
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
}

void page_watch(GtkWidget *webview) {
  g_signal_connect(webview, "load-changed", G_CALLBACK(page_on_load_changed), nullptr);
}

void page_on_view_added(GtkContainer *, GtkWidget *child, gpointer) {
  page_watch(child);
}

/* The web view may come after the window: then it is watched for. */
void page_on_ready(Hintor *hintor, gpointer) {
  GHtml *ghtml = ghtml_record(hintor->view);
  if (ghtml->webview != nullptr)
    page_watch(GTK_WIDGET(ghtml->webview));
  else
    g_signal_connect(hintor->view, "add", G_CALLBACK(page_on_view_added), nullptr);
}

} // namespace

int main(int argc, char **argv) {
  std::vector<char *> args(argv, argv + argc);
  HintorPaths paths = *paths_get();
  const char *probe[2] = {nullptr, nullptr};
  if (args.size() > 2 && strcmp(args[1], "--manual-root") == 0) {
    probe[0] = args[2];
    paths.manual_probe = probe;
    paths_override(&paths);
    args.erase(args.begin() + 1, args.begin() + 3);
  }
  hintor_main_set_ready_hook(page_on_ready, nullptr);
  return hintor_main(static_cast<int>(args.size()), args.data());
}
