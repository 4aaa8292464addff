#include "late_view.h"

#include "ghtml.h"
#include "locate/info_scheme.h"
#include "locate/man_scheme.h"
#include "marks.h"

struct _LateView {
  /* The window's frame clock while its first frame is awaited (a
   * reference, or NULL) and its "after-paint" handler. */
  GdkFrameClock *clock = nullptr;
  gulong painted = 0;
  guint idle = 0; /* the idle that makes the view, 0 when none */
};

namespace {

LateView *late_view_get(Hintor *hintor) {
  if (hintor->late == nullptr)
    hintor->late = new LateView{};
  return hintor->late;
}

/* Stops waiting for the first frame. */
void late_view_clock_forget(LateView *late) {
  if (late->clock == nullptr)
    return;
  g_signal_handler_disconnect(late->clock, late->painted);
  late->painted = 0;
  g_clear_object(&late->clock);
}

gboolean late_view_create(gpointer data) {
  auto *hintor = static_cast<Hintor *>(data);
  hintor->late->idle = 0;
  /* The frame just painted goes to the display before WebKit starts. */
  gdk_display_flush(gtk_widget_get_display(hintor->window));
  /* Before the first view, whose web process learns the scheme as it starts. */
  man_scheme_register();
  info_scheme_register();
  ghtml_create_view(hintor->view);
  /* Bookmarks and history are read in the background from now on. */
  marks_window_start(hintor);
  return G_SOURCE_REMOVE;
}

void late_view_make_soon(Hintor *hintor) {
  LateView *late = late_view_get(hintor);
  late_view_clock_forget(late);
  if (late->idle == 0 && !ghtml_has_view(hintor->view))
    late->idle = g_idle_add_full(G_PRIORITY_HIGH, late_view_create, hintor, nullptr);
}

void late_view_on_after_paint(GdkFrameClock *, Hintor *hintor) {
  late_view_make_soon(hintor);
}

/* Starting WebKit takes longer than everything else the window does before
 * it is shown: the view is made once the window has been painted on screen,
 * and takes the place kept for it. Painted means a frame after the window
 * was mapped; a frame is asked for, should the first have gone before. */
gboolean late_view_on_map_event(GtkWidget *window, GdkEvent *, Hintor *hintor) {
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(late_view_on_map_event),
                                       hintor);
  GdkFrameClock *clock = gtk_widget_get_frame_clock(window);
  if (clock == nullptr || ghtml_has_view(hintor->view)) {
    late_view_make_soon(hintor);
    return FALSE;
  }
  LateView *late = late_view_get(hintor);
  late->clock = GDK_FRAME_CLOCK(g_object_ref(clock));
  late->painted =
      g_signal_connect(clock, "after-paint", G_CALLBACK(late_view_on_after_paint), hintor);
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
  return FALSE;
}

} // namespace

void late_view_start(Hintor *hintor) {
  late_view_get(hintor);
  g_signal_connect(hintor->window, "map-event", G_CALLBACK(late_view_on_map_event), hintor);
}

void late_view_free(Hintor *hintor) {
  LateView *late = hintor->late;
  if (late == nullptr)
    return;
  late_view_clock_forget(late);
  if (late->idle != 0)
    g_source_remove(late->idle);
  delete late;
  hintor->late = nullptr;
}

LateViewStage late_view_stage(Hintor *hintor) {
  const LateView *late = hintor->late;
  if (late == nullptr)
    return LATE_VIEW_WAITING_MAP;
  if (late->idle != 0)
    return LATE_VIEW_ABOUT_TO_MAKE;
  return late->clock != nullptr ? LATE_VIEW_WAITING_FRAME : LATE_VIEW_WAITING_MAP;
}
