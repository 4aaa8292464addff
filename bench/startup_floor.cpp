/* The start-up floors: a bare GTK window holding one WebKit view, nothing
 * else; built with STARTUP_FLOOR_GTK_ONLY, a bare GTK window without WebKit.
 * Given an address, the WebKit floor loads it and prints on standard output
 * "painted <ms>" (CLOCK_MONOTONIC) once the page is in and the next frame is
 * painted, as bench_startup_page does for the program. */
#include <gtk/gtk.h>
#ifndef STARTUP_FLOOR_GTK_ONLY
#include "painted.h"
#endif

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
    bench_painted_watch(webview);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(webview), argv[1]);
  }
#endif
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
