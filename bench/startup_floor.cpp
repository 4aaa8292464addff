/* The start-up floors: a bare GTK window holding one WebKit view, nothing
 * else; built with STARTUP_FLOOR_GTK_ONLY, a bare GTK window without WebKit.
 * Given an address, the WebKit floor loads it and prints on standard output
 * "painted <ms>" (CLOCK_MONOTONIC) once the page is in and the next frame is
 * painted, as bench_startup_page does for the program. */
#include <cstdio>
#include <ctime>
#include <gtk/gtk.h>
#ifndef STARTUP_FLOOR_GTK_ONLY
#include <webkit2/webkit2.h>
#endif

namespace {

#ifndef STARTUP_FLOOR_GTK_ONLY
void floor_on_after_paint(GdkFrameClock *clock, gpointer) {
  g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(floor_on_after_paint),
                                       nullptr);
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  printf("painted %.3f\n", ts.tv_sec * 1e3 + ts.tv_nsec / 1e6);
  fflush(stdout);
}

void floor_on_load_changed(WebKitWebView *webview, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED)
    return;
  GdkFrameClock *clock = gtk_widget_get_frame_clock(GTK_WIDGET(webview));
  g_signal_connect(clock, "after-paint", G_CALLBACK(floor_on_after_paint), nullptr);
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
}
#endif

} // namespace

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
#ifdef STARTUP_FLOOR_GTK_ONLY
  gtk_container_add(GTK_CONTAINER(window), gtk_label_new("floor"));
#else
  GtkWidget *webview = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), webview);
  if (argc > 1) {
    g_signal_connect(webview, "load-changed", G_CALLBACK(floor_on_load_changed), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(webview), argv[1]);
  }
#endif
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
