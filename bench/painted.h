/* The start-up benchmark's view of "the page is there": a program prints
 * "painted <ms>" (CLOCK_MONOTONIC) on standard output once its web view's
 * first load finished and the next frame was painted. */
#ifndef HINTOR_BENCH_PAINTED_H
#define HINTOR_BENCH_PAINTED_H

#include <cstdio>
#include <ctime>
#include <webkit2/webkit2.h>

inline void bench_painted_on_after_paint(GdkFrameClock *clock, gpointer) {
  g_signal_handlers_disconnect_by_func(
      clock, reinterpret_cast<gpointer>(bench_painted_on_after_paint), nullptr);
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  printf("painted %.3f\n", ts.tv_sec * 1e3 + ts.tv_nsec / 1e6);
  fflush(stdout);
}

inline void bench_painted_on_load_changed(WebKitWebView *webview, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED)
    return;
  g_signal_handlers_disconnect_by_func(
      webview, reinterpret_cast<gpointer>(bench_painted_on_load_changed), nullptr);
  GdkFrameClock *clock = gtk_widget_get_frame_clock(GTK_WIDGET(webview));
  g_signal_connect(clock, "after-paint", G_CALLBACK(bench_painted_on_after_paint), nullptr);
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
}

/* Reports the first load of the view that finishes. */
inline void bench_painted_watch(GtkWidget *webview) {
  g_signal_connect(webview, "load-changed", G_CALLBACK(bench_painted_on_load_changed), nullptr);
}

#endif
