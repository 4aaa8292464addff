/* The window is on screen before its web view is made: pages asked for
 * before that are shown once it is (the last one asked for), what acts on
 * the page does nothing meanwhile, and a window closed before it leaves
 * nothing behind. */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "capture.h"
#include "dialogs.h"
#include "findbar.h"
#include "late_view.h"
#include "ghtml.h"
#include "ghtml_record.h"
#include "locate_fixture.h"
#include "log_watch.h"

namespace {

/* What the window had done when its view was made. */
struct ViewMade {
  // Stays false unless the "add" handler runs; the sizes and counts below mean something only once
  // this is true.
  bool made = false;
  int draws = 0; /* the window's draws before */
  bool viewable = false;
  GtkAllocation window{}, pane{};
};

// The base is built before the members, so its tree is ready when the four pages are written into
// it by the initializers below. Each test makes this before its window, so the pages are there
// when they are asked for.
struct LateRoots : LocateRoots {
  std::string page(const std::string &relative, const std::string &title) const {
    return "file://" + tree.file(relative, "<html><head><title>" + title + "</title></head><body>" +
                                               title + "</body></html>");
  }
  std::string ls = page("usr/share/man/html1/ls.html", "ls page");
  std::string own = page("usr/local/share/man/html1/hintor.html", "hintor page");
  std::string a = page("doc/html/a/a.html", "page A");
  std::string c = page("doc/html/c/c.html", "page C");
};

/* Waits for the view and its page: the address shown and its title. */
std::pair<std::string, std::string> late_shown(Hintor *hintor) {
  WebKitWebView *webview = test_webview(hintor->view);
  if (webview == nullptr)
    return {"", ""};
  // A view that has not begun to load is not loading either, so the title must be there too. The
  // wait's result is not looked at: if it runs out, the address and title reached so far go back
  // and the caller's comparison shows them.
  test_run_until([&] {
    const char *title = webkit_web_view_get_title(webview);
    return !webkit_web_view_is_loading(webview) && title != nullptr && title[0] != '\0';
  });
  // A std::string cannot be made from a null title, so none becomes "".
  const char *title = webkit_web_view_get_title(webview);
  return {test_view_uri(hintor->view), title != nullptr ? title : ""};
}

} // namespace

TEST(LateView, WindowIsPaintedFirstAndTheViewTakesItsPlace) {
  LateRoots roots;
  Hintor *hintor = hintor_new();
  ASSERT_NE(hintor, nullptr);
  EXPECT_FALSE(ghtml_has_view(hintor->view));
  EXPECT_EQ(gtk_bin_get_child(GTK_BIN(hintor->view)), nullptr);
  EXPECT_TRUE(gtk_widget_get_visible(hintor->notebook));

  // Counts paints of the window. The handler returns FALSE so that the window's own drawing still
  // goes on after it.
  int draws = 0;
  g_signal_connect(hintor->window, "draw", G_CALLBACK(+[](GtkWidget *, cairo_t *, int *count) {
                     ++*count;
                     return FALSE;
                   }),
                   &draws);
  ViewMade made;
  struct Seen {
    Hintor *hintor;
    int *draws;
    ViewMade *made;
  } seen{hintor, &draws, &made};
  // The view's arrival in the pane is seen as the container's "add". The state is copied at that
  // moment, because more draws and layouts follow and would hide a view made too early. The
  // handlers point at locals of this test, which outlive the window deleted at its end.
  g_signal_connect_after(hintor->view, "add", G_CALLBACK(+[](GtkContainer *, GtkWidget *, Seen *s) {
                           s->made->made = true;
                           s->made->draws = *s->draws;
                           s->made->viewable =
                               gdk_window_is_viewable(gtk_widget_get_window(s->hintor->window));
                           gtk_widget_get_allocation(s->hintor->window, &s->made->window);
                           gtk_widget_get_allocation(s->hintor->view, &s->made->pane);
                         }),
                         &seen);

  // The view did not exist above; it is expected by the time this returns, so the checks on what
  // the handler stored have to come after it.
  ASSERT_NE(test_webview(hintor->view), nullptr);
  EXPECT_TRUE(made.made);
  // At least one draw was counted before the view came: the window was painted without it.
  EXPECT_GT(made.draws, 0);
  EXPECT_TRUE(made.viewable);
  EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(test_webview(hintor->view))));
  /* The view fills the place kept for it; nothing around it moves. */
  EXPECT_TRUE(test_run_until([&] {
    // A widget not yet laid out reports a width of 1, so anything larger means that it has its
    // allocation.
    return gtk_widget_get_allocated_width(GTK_WIDGET(test_webview(hintor->view))) > 1;
  })) << "awaited: the view allocated";
  // Gives a late resize time to happen before the sizes are compared.
  test_run_for(200);
  GtkAllocation window, pane, webview;
  gtk_widget_get_allocation(hintor->window, &window);
  gtk_widget_get_allocation(hintor->view, &pane);
  gtk_widget_get_allocation(GTK_WIDGET(test_webview(hintor->view)), &webview);
  EXPECT_EQ(window.width, made.window.width);
  EXPECT_EQ(window.height, made.window.height);
  EXPECT_EQ(pane.width, made.pane.width);
  EXPECT_EQ(pane.height, made.pane.height);
  EXPECT_EQ(webview.width, pane.width);
  EXPECT_EQ(webview.height, pane.height);
  hintor_delete(hintor);
}

/* Pages asked for before the view is made, the way each is asked for; the
 * last one wins. */
TEST(LateView, PageAskedForBeforeTheViewIsShown) {
  LateRoots roots;
  struct Case {
    const char *name;
    // Runs before the main loop is turned again, so a case with two requests makes both of them
    // before there is a view.
    std::function<void(Hintor *)> ask;
    std::string uri, title;
  };
  const std::vector<Case> cases = {
      {"F1", [](Hintor *h) { hintor_on_help_contents(h); }, roots.own, "hintor page"},
      {"a manual page", [](Hintor *h) { hintor_open_manual(h, "1", "ls", nullptr); }, roots.ls,
       "ls page"},
      {"a package's page", [](Hintor *h) { hintor_open_contents(h, "a", "a"); }, roots.a, "page A"},
      {"two pages, the second wins",
       [&](Hintor *h) {
         ghtml_load_url(h->view, roots.a.c_str());
         ghtml_load_url(h->view, roots.c.c_str());
       },
       roots.c, "page C"},
      {"a page of the program's own after a page",
       [&](Hintor *h) {
         // The two kinds of request, an address and ready-made HTML, must replace each other; this
         // case and the next try both orders.
         ghtml_load_url(h->view, roots.a.c_str());
         ghtml_load_html(h->view, "<title>own</title>", "about:own");
       },
       "about:own", "own"},
      {"a page after a page of the program's own",
       [&](Hintor *h) {
         ghtml_load_html(h->view, "<title>own</title>", "about:own");
         hintor_open_manual(h, "1", "ls", nullptr);
       },
       roots.ls, "ls page"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Hintor *hintor = hintor_new();
    ASSERT_NE(hintor, nullptr);
    // With a view already there, the request would be an ordinary load and the case would show
    // nothing.
    ASSERT_FALSE(ghtml_has_view(hintor->view));
    c.ask(hintor);
    /* Asked for is where the window is, for everything that asks. */
    EXPECT_EQ(test_view_uri(hintor->view), c.uri);
    EXPECT_EQ(late_shown(hintor), std::make_pair(c.uri, c.title));
    /* Only the last page was loaded. */
    WebKitBackForwardList *history =
        webkit_web_view_get_back_forward_list(test_webview(hintor->view));
    // The list counts the current page: had page A been loaded before page C, it would hold 2.
    EXPECT_EQ(webkit_back_forward_list_get_length(history), 1u);
    hintor_delete(hintor);
  }
}

TEST(LateView, CommandLinePageIsShownOnceTheViewIsMade) {
  LateRoots roots;
  struct Run {
    // Starts as true so that the check at the end fails if the callback never ran.
    bool had_view = true;
    std::pair<std::string, std::string> shown;
  } run;
  EXPECT_EQ(test_hintor_main(
                {"-s", "1", "ls"},
                [](Hintor *hintor, gpointer data) {
                  auto *r = static_cast<Run *>(data);
                  // Read before late_shown(), which runs the main loop and so lets the view be
                  // made.
                  r->had_view = ghtml_has_view(hintor->view);
                  r->shown = late_shown(hintor);
                  // Closes the window from the main loop, once this callback has returned, rather
                  // than from inside it.
                  g_idle_add(
                      [](gpointer h) -> gboolean {
                        hintor_on_delete_event(static_cast<Hintor *>(h));
                        return G_SOURCE_REMOVE;
                      },
                      hintor);
                },
                &run),
            0);
  EXPECT_FALSE(run.had_view);
  EXPECT_EQ(run.shown, std::make_pair(roots.ls, std::string("ls page")));
}

/* Everything that acts on the page, before there is one: nothing happens,
 * nothing is said, and the zoom asked for is the view's once it is made. */
TEST(LateView, ActionsBeforeTheViewDoNothing) {
  LateRoots roots;
  TestLogWatch log;
  TestDialogDriver dialogs(GTK_RESPONSE_CANCEL);
  // The log, the dialogs and stderr are watched from before the window is made, so its start-up
  // must be quiet as well.
  StderrCapture err;
  Hintor *hintor = hintor_new();
  ASSERT_NE(hintor, nullptr);
  ASSERT_FALSE(ghtml_has_view(hintor->view));
  // The zoom is compared with where it began, not with a fixed value: from 1.0, one step in gives
  // 1.1.
  double zoom = ghtml_get_zoom(hintor->view);

  EXPECT_EQ(ghtml_find(hintor->view, "text", 0, 0, 1), 0);
  hintor_find_bar_show(hintor);
  // Gives the find bar something to look for, so that an empty entry is not why no search starts.
  gtk_entry_set_text(GTK_ENTRY(hintor->find_entry), "text");
  hintor_on_find(hintor);
  hintor_on_find_next(hintor);
  EXPECT_FALSE(hintor_find_bar_searching(hintor));
  EXPECT_FALSE(gtk_widget_get_visible(find_bar_status(hintor)));
  hintor_on_find_close(hintor);
  hintor_on_back(hintor);
  hintor_on_forward(hintor);
  EXPECT_EQ(ghtml_go_back(hintor->view), 0);
  EXPECT_EQ(ghtml_can_go_forward(hintor->view), 0);
  hintor_on_copy(hintor);
  hintor_on_select_all(hintor);
  hintor_on_print(hintor);
  tarvel_save_dialog(hintor);
  ghtml_view_source(hintor->view);
  ghtml_reload(hintor->view);
  ghtml_stop(hintor->view);
  // The save is refused at once with -1; that no file appears later either is checked once the
  // view has been made.
  EXPECT_EQ(ghtml_save_uri(hintor->view, roots.a.c_str(), roots.tree.path("saved").c_str()), -1);
  EXPECT_EQ(ghtml_get_title(hintor->view), nullptr);
  EXPECT_EQ(ghtml_get_progress(hintor->view), -1.0);
  hintor_on_zoom_in(hintor);
  EXPECT_DOUBLE_EQ(ghtml_get_zoom(hintor->view), zoom + 0.1);

  WebKitWebView *webview = test_webview(hintor->view);
  ASSERT_NE(webview, nullptr);
  EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(webview), zoom + 0.1);
  // An action that had been put off until the view came, such as a print or save dialog, would
  // show itself in this time.
  test_run_for(300);
  EXPECT_EQ(dialogs.seen(), 0);
  EXPECT_EQ(ghtml_get_location(hintor->view), nullptr);
  EXPECT_FALSE(g_file_test(roots.tree.path("saved").c_str(), G_FILE_TEST_EXISTS));
  // Deleted before stderr and the log are read, so that what closing prints counts too.
  hintor_delete(hintor);
  EXPECT_EQ(err.text(), "");
  for (const auto &message : log.messages())
    ADD_FAILURE() << message.domain << ": " << message.text;
}

/* Closed at each moment before the view is made: nothing runs afterwards
 * (the sanitizer pass finds what is left behind). */
TEST(LateView, ClosedBeforeTheViewIsMade) {
  LateRoots roots;
  struct Case {
    const char *name;
    std::function<bool(Hintor *)> moment;
  };
  const std::vector<Case> cases = {
      {"at once", [](Hintor *) { return true; }},
      {"awaiting the first frame",
       [](Hintor *h) { return late_view_stage(h) == LATE_VIEW_WAITING_FRAME; }},
      {"with the view about to be made",
       [](Hintor *h) { return late_view_stage(h) == LATE_VIEW_ABOUT_TO_MAKE; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Hintor *hintor = hintor_new();
    ASSERT_NE(hintor, nullptr);
    // Leaves a page and a setting waiting for the view, so that closing has something pending to
    // drop.
    hintor_open_manual(hintor, "1", "ls", nullptr);
    ghtml_set_enable_javascript(hintor->view, 1);
    // This reference keeps the widget alive past hintor_delete(), so that its record can still be
    // asked for below.
    GtkWidget *view = GTK_WIDGET(g_object_ref(hintor->view));
    // Turns the main loop one step at a time until the stage is reached; "at once" takes no step.
    // It also stops if the view appears, so a missed stage fails the assertion below instead of
    // waiting on.
    while (!c.moment(hintor) && !ghtml_has_view(view))
      g_main_context_iteration(nullptr, TRUE);
    ASSERT_FALSE(ghtml_has_view(view));
    hintor_delete(hintor);
    // Time for a callback left behind by the closed window to run, if there is one.
    test_run_for(300);
    /* The widget's record went with the window: the view is never made. */
    EXPECT_EQ(ghtml_record(view), nullptr);
    g_object_unref(view);
  }
}
