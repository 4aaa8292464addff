/* Finding text in the page through WebKit's find controller, which nothing
 * else drives: a repeated search walks the matches in document order from the
 * current one, a new text starts at the top, and every answer, which WebKit
 * gives later through signals, reaches the search that asked for it without
 * blocking. A term can also be highlighted once the page asked for is in. */
#include "ghtml_record.h"

#include <cstring>
#include <glib/gi18n-lib.h>

namespace {

/* How long ghtml_find waits for WebKit's answer before it gives up. */
constexpr guint GHTML_FIND_TIMEOUT_MS = 3000;
guint ghtml_find_timeout_ms = GHTML_FIND_TIMEOUT_MS;
constexpr const char *GHTML_FIND_KEY = "ghtml-find";
/* On the widget: the term to highlight while the web view is not made yet. */
constexpr const char *GHTML_HIGHLIGHT_KEY = "ghtml-find-highlight";

struct GhtmlFindState;

/* One search sent to WebKit, which answers every search once, in the order
 * they were sent. */
struct GhtmlFindRequest {
  GhtmlFindState *state;
  GTask *task; /* NULL once the caller has been answered (on cancellation) */
  GCancellable *cancellable;
  gulong cancelled_id;
  char *text;
  gboolean sensitive, backwards, wrap;
  /* Went on from the current match rather than from the top or bottom. */
  gboolean continued;
  /* Puts the selection back on the match the failed search started from. */
  gboolean restore;
  /* Highlights a term for no caller: its answer is only taken off the queue. */
  gboolean highlight;
  /* The answer held until the main loop's turn ends (see GhtmlFindState). */
  int answer;
};

/* Hangs on the web view for its life. */
struct GhtmlFindState {
  WebKitWebView *webview;
  GtkWidget *widget;                /* weak: the ghtml widget, NULL once finalized */
  WebKitFindController *controller; /* weak: NULL once finalized */
  GQueue requests;                  /* of GhtmlFindRequest, oldest first */
  /* The text and case of the last search that found a match, and whether the
   * page's selection is still on that match. */
  char *text;
  gboolean sensitive;
  gboolean at_match;
  /* Answers held to the end of the main loop's turn, a miss and whatever
   * comes after it: when the web process dies, WebKit fails its searches
   * before it says the process is gone. */
  GQueue settling;
  guint settling_source;
  /* The term to highlight once the page asked for is in, or NULL; and the
   * term whose matches are being counted on a page opened at an anchor. */
  char *highlight;
  char *counting;
};

void ghtml_find_request_answer(GhtmlFindRequest *request, int found) {
  if (request->task == nullptr)
    return;
  g_task_return_int(request->task, found);
  g_clear_object(&request->task);
}

void ghtml_find_request_free(GhtmlFindRequest *request) {
  if (request->cancelled_id != 0)
    g_cancellable_disconnect(request->cancellable, request->cancelled_id);
  g_clear_object(&request->cancellable);
  g_clear_object(&request->task);
  g_free(request->text);
  g_free(request);
}

/* Every waiting caller is told the search ended, and nothing is waited for:
 * WebKit will not answer (its web process is gone, or the view is). A miss
 * not yet passed on was WebKit's word for the same end. */
void ghtml_find_abandon(GhtmlFindState *state, GQuark domain, int code, const char *message) {
  while (auto *request = static_cast<GhtmlFindRequest *>(g_queue_pop_head(&state->settling))) {
    if (request->answer == 1)
      ghtml_find_request_answer(request, 1);
    else if (request->task != nullptr)
      g_task_return_new_error(request->task, domain, code, "%s", message);
    ghtml_find_request_free(request);
  }
  while (auto *request = static_cast<GhtmlFindRequest *>(g_queue_pop_head(&state->requests))) {
    if (request->task != nullptr)
      g_task_return_new_error(request->task, domain, code, "%s", message);
    ghtml_find_request_free(request);
  }
  if (state->settling_source != 0) {
    g_source_remove(state->settling_source);
    state->settling_source = 0;
  }
  state->at_match = FALSE;
}

gboolean ghtml_find_on_settled(gpointer data) {
  auto *state = static_cast<GhtmlFindState *>(data);
  state->settling_source = 0;
  while (auto *request = static_cast<GhtmlFindRequest *>(g_queue_pop_head(&state->settling))) {
    ghtml_find_request_answer(request, request->answer);
    ghtml_find_request_free(request);
  }
  return G_SOURCE_REMOVE;
}

/* A miss waits for the turn to end, and so does every answer after it, to
 * keep their order. */
void ghtml_find_settle(GhtmlFindState *state, GhtmlFindRequest *request, int answer) {
  if (answer == 1 && g_queue_is_empty(&state->settling)) {
    ghtml_find_request_answer(request, 1);
    ghtml_find_request_free(request);
    return;
  }
  request->answer = answer;
  g_queue_push_tail(&state->settling, request);
  if (state->settling_source == 0)
    state->settling_source = g_idle_add(ghtml_find_on_settled, state);
}

void ghtml_find_state_free(gpointer data) {
  auto *state = static_cast<GhtmlFindState *>(data);
  ghtml_find_abandon(state, G_IO_ERROR, G_IO_ERROR_CLOSED,
                     _("The page was closed before the search ended"));
  if (state->controller != nullptr) {
    g_signal_handlers_disconnect_by_data(state->controller, state);
    g_object_remove_weak_pointer(G_OBJECT(state->controller),
                                 reinterpret_cast<gpointer *>(&state->controller));
  }
  if (state->widget != nullptr)
    g_object_remove_weak_pointer(G_OBJECT(state->widget),
                                 reinterpret_cast<gpointer *>(&state->widget));
  g_free(state->highlight);
  g_free(state->counting);
  g_free(state->text);
  g_free(state);
}

/* WebKit starts a search from the page's selection, which is not always
 * seen: when another widget takes the primary selection, the match is
 * collapsed to a caret, which "Unselect" leaves in place, and a click in
 * the page leaves one too. A match found first makes the selection a range,
 * which "Unselect" then clears, so the search after it starts at the top
 * (the bottom, backwards). A page without a match leaves the caret, and the
 * search misses from wherever it starts. */
void ghtml_find_from_edge(GhtmlFindState *state, const char *text) {
  webkit_web_view_execute_editing_command_with_argument(state->webview, "FindString", text);
  webkit_web_view_execute_editing_command(state->webview, "Unselect");
}

void ghtml_find_send(GhtmlFindState *state, GhtmlFindRequest *request) {
  guint32 options = WEBKIT_FIND_OPTIONS_NONE;
  if (!request->sensitive)
    options |= WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE;
  if (request->backwards)
    options |= WEBKIT_FIND_OPTIONS_BACKWARDS;
  if (request->wrap)
    options |= WEBKIT_FIND_OPTIONS_WRAP_AROUND;
  g_queue_push_tail(&state->requests, request);
  webkit_find_controller_search(state->controller, request->text, options, G_MAXUINT);
}

void ghtml_find_on_answer(GhtmlFindState *state, gboolean found) {
  auto *request = static_cast<GhtmlFindRequest *>(g_queue_pop_head(&state->requests));
  if (request == nullptr)
    return;
  if (request->highlight) {
    /* The matches stay highlighted until the next search. */
    ghtml_find_request_free(request);
    return;
  }
  if (request->task == nullptr) {
    /* Cancelled: its answer is dropped, and the highlighting with it when
     * nothing newer is on its way. */
    if (g_queue_is_empty(&state->requests))
      webkit_find_controller_search_finish(state->controller);
    ghtml_find_request_free(request);
    return;
  }

  if (request->restore) {
    state->at_match = found;
    ghtml_find_settle(state, request, 0);
  } else if (found) {
    g_free(state->text);
    state->text = g_strdup(request->text);
    state->sensitive = request->sensitive;
    state->at_match = TRUE;
    ghtml_find_settle(state, request, 1);
  } else if (request->continued && !request->wrap) {
    /* There is no further match, so the search started from the last one in
     * its direction; WebKit clears the selection on a miss, which would send
     * the next search back to the start. Searching the other way from the
     * end finds that match again, and the caller hears of the miss then. */
    request->restore = TRUE;
    request->backwards = !request->backwards;
    ghtml_find_send(state, request);
  } else {
    state->at_match = FALSE;
    ghtml_find_settle(state, request, 0);
  }
}

void ghtml_find_on_found(WebKitFindController *, guint, GhtmlFindState *state) {
  ghtml_find_on_answer(state, TRUE);
}

void ghtml_find_on_failed(WebKitFindController *, GhtmlFindState *state) {
  ghtml_find_on_answer(state, FALSE);
}

/* A new document holds no current match. */
void ghtml_find_on_load_changed(WebKitWebView *, WebKitLoadEvent event, GhtmlFindState *state) {
  if (event == WEBKIT_LOAD_COMMITTED)
    state->at_match = FALSE;
}

/* The waiting term is highlighted once no page is on its way: WebKit has
 * ended its load (also one within the page, which sends no load events) and
 * the widget keeps none back. */
void ghtml_find_highlight_send(GhtmlFindState *state, char *term) {
  auto *request = g_new0(GhtmlFindRequest, 1);
  request->state = state;
  request->text = term;
  request->wrap = TRUE;
  request->highlight = TRUE;
  /* The selection goes to the term's first match. */
  state->at_match = FALSE;
  ghtml_find_from_edge(state, request->text);
  ghtml_find_send(state, request);
}

void ghtml_find_highlight_try(GhtmlFindState *state) {
  if (state->highlight == nullptr || webkit_web_view_is_loading(state->webview))
    return;
  GHtml *ghtml = state->widget != nullptr ? ghtml_record(state->widget) : nullptr;
  if (ghtml == nullptr || ghtml->webview != state->webview || state->controller == nullptr) {
    g_clear_pointer(&state->highlight, g_free);
    return;
  }
  if (ghtml_page_waits(ghtml))
    return;
  /* The find moves the view to the term's first match from the top: a page
   * opened at an anchor (a symbol's section, below a summary that names
   * every symbol) keeps its place unless that match is the only one. */
  const char *uri = webkit_web_view_get_uri(state->webview);
  if (uri != nullptr && strchr(uri, '#') != nullptr) {
    g_free(state->counting);
    state->counting = g_steal_pointer(&state->highlight);
    webkit_find_controller_count_matches(state->controller, state->counting,
                                         WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE, 2);
    return;
  }
  ghtml_find_highlight_send(state, static_cast<char *>(g_steal_pointer(&state->highlight)));
}

void ghtml_find_on_counted(WebKitFindController *, guint count, GhtmlFindState *state) {
  g_autofree char *term = static_cast<char *>(g_steal_pointer(&state->counting));
  if (term != nullptr && count == 1)
    ghtml_find_highlight_send(state, static_cast<char *>(g_steal_pointer(&term)));
}

void ghtml_find_on_loading(WebKitWebView *, GParamSpec *, GhtmlFindState *state) {
  ghtml_find_highlight_try(state);
}

void ghtml_find_on_web_process_terminated(WebKitWebView *, WebKitWebProcessTerminationReason,
                                          GhtmlFindState *state) {
  ghtml_find_abandon(state, G_IO_ERROR, G_IO_ERROR_FAILED,
                     _("The page stopped before the search ended"));
}

GhtmlFindState *ghtml_find_state(GtkWidget *widget, WebKitWebView *webview) {
  auto *state = static_cast<GhtmlFindState *>(g_object_get_data(G_OBJECT(webview), GHTML_FIND_KEY));
  if (state != nullptr)
    return state;
  state = g_new0(GhtmlFindState, 1);
  state->webview = webview;
  state->widget = widget;
  g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer *>(&state->widget));
  state->controller = webkit_web_view_get_find_controller(webview);
  g_object_add_weak_pointer(G_OBJECT(state->controller),
                            reinterpret_cast<gpointer *>(&state->controller));
  g_queue_init(&state->requests);
  g_queue_init(&state->settling);
  g_signal_connect(state->controller, "found-text", G_CALLBACK(ghtml_find_on_found), state);
  g_signal_connect(state->controller, "failed-to-find-text", G_CALLBACK(ghtml_find_on_failed),
                   state);
  g_signal_connect(state->controller, "counted-matches", G_CALLBACK(ghtml_find_on_counted), state);
  g_signal_connect(webview, "load-changed", G_CALLBACK(ghtml_find_on_load_changed), state);
  g_signal_connect(webview, "notify::is-loading", G_CALLBACK(ghtml_find_on_loading), state);
  g_signal_connect(webview, "web-process-terminated",
                   G_CALLBACK(ghtml_find_on_web_process_terminated), state);
  g_object_set_data_full(G_OBJECT(webview), GHTML_FIND_KEY, state, ghtml_find_state_free);
  return state;
}

/* Runs where the caller cancels; the task completes from the main loop. */
void ghtml_find_on_cancelled(GCancellable *, GhtmlFindRequest *request) {
  if (request->task == nullptr)
    return;
  GhtmlFindState *state = request->state;
  /* Where WebKit leaves the selection is no longer known. */
  state->at_match = FALSE;
  g_task_return_new_error(request->task, G_IO_ERROR, G_IO_ERROR_CANCELLED, "Search cancelled");
  g_clear_object(&request->task);
}

} // namespace

extern "C" void ghtml_find_async(GtkWidget *widget, const char *text, int sensitive, int backwards,
                                 int wrap, GCancellable *cancellable, GAsyncReadyCallback callback,
                                 gpointer data) {
  WebKitWebView *webview = ghtml_record(widget)->webview;
  if (webview == nullptr) {
    /* No view yet, so no page to find anything in. */
    g_autoptr(GTask) task = g_task_new(widget, cancellable, callback, data);
    g_task_set_source_tag(task, reinterpret_cast<gpointer>(ghtml_find_async));
    g_task_return_int(task, 0);
    return;
  }
  GhtmlFindState *state = ghtml_find_state(widget, webview);

  auto *request = g_new0(GhtmlFindRequest, 1);
  request->state = state;
  request->task = g_task_new(widget, cancellable, callback, data);
  g_task_set_source_tag(request->task, reinterpret_cast<gpointer>(ghtml_find_async));
  request->text = g_strdup(text);
  request->sensitive = sensitive != 0;
  request->backwards = backwards != 0;
  request->wrap = wrap != 0;
  request->continued = state->at_match && state->sensitive == request->sensitive &&
                       g_strcmp0(state->text, text) == 0;
  /* A new text is looked for from the top (or the bottom, backwards). */
  if (!request->continued)
    ghtml_find_from_edge(state, text);
  ghtml_find_send(state, request);

  if (cancellable != nullptr) {
    request->cancellable = G_CANCELLABLE(g_object_ref(cancellable));
    request->cancelled_id =
        g_cancellable_connect(cancellable, G_CALLBACK(ghtml_find_on_cancelled), request, nullptr);
  }
}

namespace {

/* The view is made: the term kept for it waits there for its page. */
void ghtml_find_on_view_added(GtkWidget *widget, GtkWidget *, gpointer) {
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(ghtml_find_on_view_added),
                                       nullptr);
  GHtml *ghtml = ghtml_record(widget);
  auto *term = static_cast<char *>(g_object_steal_data(G_OBJECT(widget), GHTML_HIGHLIGHT_KEY));
  if (ghtml == nullptr || ghtml->webview == nullptr || term == nullptr) {
    g_free(term);
    return;
  }
  GhtmlFindState *state = ghtml_find_state(widget, ghtml->webview);
  g_free(state->highlight);
  g_clear_pointer(&state->counting, g_free);
  state->highlight = term;
  ghtml_find_highlight_try(state);
}

} // namespace

extern "C" void ghtml_find_highlight(GtkWidget *widget, const char *term) {
  GHtml *ghtml = ghtml_record(widget);
  if (ghtml == nullptr)
    return;
  const char *kept = term != nullptr && term[0] != '\0' ? term : nullptr;
  if (ghtml->webview == nullptr) {
    g_signal_handlers_disconnect_by_func(
        widget, reinterpret_cast<gpointer>(ghtml_find_on_view_added), nullptr);
    g_object_set_data_full(G_OBJECT(widget), GHTML_HIGHLIGHT_KEY, g_strdup(kept), g_free);
    if (kept != nullptr)
      g_signal_connect(widget, "add", G_CALLBACK(ghtml_find_on_view_added), nullptr);
    return;
  }
  GhtmlFindState *state = ghtml_find_state(widget, ghtml->webview);
  g_free(state->highlight);
  g_clear_pointer(&state->counting, g_free);
  state->highlight = g_strdup(kept);
  ghtml_find_highlight_try(state);
}

extern "C" int ghtml_find_finish(GtkWidget *widget, GAsyncResult *result, GError **error) {
  g_return_val_if_fail(g_task_is_valid(result, widget), -1);
  GError *failure = nullptr;
  gssize found = g_task_propagate_int(G_TASK(result), &failure);
  if (failure != nullptr) {
    g_propagate_error(error, failure);
    return -1;
  }
  return static_cast<int>(found);
}

namespace {

struct GhtmlFindWait {
  GMainLoop *loop;
  guint timeout; /* 0 once the bound has passed */
  int found;
  bool answered;
};

void ghtml_find_on_waited(GObject *widget, GAsyncResult *result, gpointer data) {
  auto *wait = static_cast<GhtmlFindWait *>(data);
  wait->found = ghtml_find_finish(GTK_WIDGET(widget), result, nullptr);
  wait->answered = true;
  g_main_loop_quit(wait->loop);
}

gboolean ghtml_find_on_timeout(gpointer data) {
  auto *wait = static_cast<GhtmlFindWait *>(data);
  wait->timeout = 0;
  g_main_loop_quit(wait->loop);
  return G_SOURCE_REMOVE;
}

} // namespace

extern "C" void ghtml_find_set_timeout(guint ms) {
  ghtml_find_timeout_ms = ms != 0 ? ms : GHTML_FIND_TIMEOUT_MS;
}

extern "C" int ghtml_find(GtkWidget *widget, const char *text, int sensitive, int backwards,
                          int wrap) {
  g_autoptr(GCancellable) cancellable = g_cancellable_new();
  GhtmlFindWait wait = {g_main_loop_new(nullptr, FALSE), 0, -1, false};
  ghtml_find_async(widget, text, sensitive, backwards, wrap, cancellable, ghtml_find_on_waited,
                   &wait);
  if (!wait.answered) {
    wait.timeout = g_timeout_add(ghtml_find_timeout_ms, ghtml_find_on_timeout, &wait);
    g_main_loop_run(wait.loop);
  }
  if (wait.timeout != 0)
    g_source_remove(wait.timeout);
  if (!wait.answered) {
    /* The bound passed: the search is abandoned, which its callback hears
     * from the main loop, and the caller is told it timed out. */
    g_cancellable_cancel(cancellable);
    while (!wait.answered)
      g_main_context_iteration(nullptr, TRUE);
    wait.found = -1;
  }
  g_main_loop_unref(wait.loop);
  return wait.found;
}
