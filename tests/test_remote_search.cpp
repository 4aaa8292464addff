/* hintor --search over a real session bus: a running window takes the lookup
 * and no second process stays; with none, the lookup opens a window on its
 * best hit, which takes the next lookups in turn. */
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include "fixture_program.h"
#include "query_bus.h"
#include "support.h"

namespace {

// The symbol's link has an anchor, so the tests can tell that a lookup lands at the right place in
// GtkWidget.html and not just on the page.
const char *const SEARCH_DEVHELP =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<book xmlns=\"http://www.devhelp.net/book\" title=\"GTK 9 Reference Manual\" "
    "link=\"index.html\" name=\"gtk9\" version=\"2\" language=\"c\">\n<functions>\n"
    "<keyword type=\"function\" name=\"gtk_widget_show ()\" "
    "link=\"GtkWidget.html#gtk-widget-show\"/>\n"
    "</functions>\n</book>\n";

// Starts the child and returns without waiting for it, so that two can run at once. It returns
// void because ASSERT_TRUE needs that. A failure leaves this helper only, and the caller carries
// on.
void search_spawn(const std::vector<std::string> &argv, FixtureChild *child) {
  std::string message;
  ASSERT_TRUE(fixture_program_spawn(argv, child, &message)) << message;
}

/* Whether the window's bus name has an owner, as the bus tells it. */
struct SearchOwner {
  guint watch = 0;
  std::string owner; /* its unique name, "" while none */
  explicit SearchOwner(GDBusConnection *bus) {
    g_autofree char *name = query_window_bus_name();
    // The watch keeps a pointer to this object, so the object must stay where it is until the
    // destructor ends the watch. The callbacks come from the main loop, so owner changes only
    // while that loop is turning and tests have to wait for it instead of reading it at once.
    watch = g_bus_watch_name_on_connection(
        bus, name, G_BUS_NAME_WATCHER_FLAGS_NONE,
        +[](GDBusConnection *, const char *, const char *owner, gpointer data) {
          static_cast<SearchOwner *>(data)->owner = owner;
        },
        +[](GDBusConnection *, const char *, gpointer data) {
          static_cast<SearchOwner *>(data)->owner.clear();
        },
        this, nullptr);
  }
  ~SearchOwner() { g_bus_unwatch_name(watch); }
};

class RemoteSearchTest : public testing::Test {
protected:
  // paths_ is built from tree_, which works because tree_ is declared first: members are
  // initialised in the order of declaration, not in the order written here.
  RemoteSearchTest() : paths_(fixture_program_roots(tree_)) {
    tree_.file("books/gtk9/gtk9.devhelp2", SEARCH_DEVHELP);
    tree_.file("books/gtk9/index.html", "<html><body>GTK 9</body></html>");
    tree_.file("books/gtk9/GtkWidget.html", "<html><body>GtkWidget</body></html>");
    tree_.file("man/man3/printf.3", ".TH PRINTF 3\n.SH NAME\nprintf \\- formatted output\n");
    tree_.file("doc/frobnicator/tutorial.html", "<html><body>The tutorial</body></html>");
    program_paths_ = fixture_program_paths(tree_, paths_.roots());
    // Stays null when there is no session bus, since the error is not asked for. Each test
    // therefore asserts on bus_ before using it.
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  }
  ~RemoteSearchTest() override { g_clear_object(&bus_); }

  // Callers append "#anchor" themselves, as g_filename_to_uri would turn the '#' into %23.
  std::string url(const std::string &relative) {
    g_autofree char *uri = g_filename_to_uri(tree_.path(relative).c_str(), nullptr, nullptr);
    return uri;
  }

  std::vector<std::string> search_argv(const std::string &text) {
    return fixture_program_argv(program_paths_, {"--search", text});
  }

  /* Runs the program in this process as main does with args, body called
   * with the window once the main loop runs; the window closes after it. */
  int run_window(const std::vector<std::string> &args, std::function<void(Hintor *)> body) {
    // Carries body and the window through the plain C callbacks, which take a single data pointer.
    // It lives on this stack frame, which stays in place until test_hintor_main returns.
    struct Run {
      std::function<void(Hintor *)> body;
      Hintor *hintor;
    } run{std::move(body), nullptr};
    return test_hintor_main(
        args,
        +[](Hintor *hintor, gpointer data) {
          auto *r = static_cast<Run *>(data);
          r->hintor = hintor;
          // Put off to an idle callback, so that body runs from the main loop and can itself wait
          // for things that the loop delivers.
          g_idle_add(
              +[](gpointer data) -> gboolean {
                auto *r = static_cast<Run *>(data);
                r->body(r->hintor);
                // Reached even when an ASSERT in body fails, since that returns from body alone.
                // Without this close the main loop would go on and the test would hang.
                hintor_on_delete_event(r->hintor);
                // Makes the idle callback run once. Kept alive, it would call body again on a
                // window that is being closed.
                return G_SOURCE_REMOVE;
              },
              r);
        },
        &run);
  }

  // Compares the whole address, anchor included, and returns false if it has not appeared in time.
  bool wait_for_uri(Hintor *hintor, const std::string &uri) {
    return test_run_until([&] { return test_view_uri(hintor->view) == uri; },
                          20000 * TEST_WAIT_SCALE);
  }

  TestTree tree_;
  FixturePaths paths_;
  std::string program_paths_;
  GDBusConnection *bus_ = nullptr;
};

TEST_F(RemoteSearchTest, TheRunningWindowTakesEachLookupAndNoSecondProcessStays) {
  ASSERT_NE(bus_, nullptr) << "the test needs a session bus of its own";
  // Watching starts before the window exists, so both the arrival and the loss of the name are
  // seen.
  SearchOwner owner(bus_);
  struct Case {
    const char *text;
    std::string uri; /* the page the window opens; "" for the Search tab */
  };
  // One row for each outcome: a symbol with an anchor, a manual page, a package page, and a text
  // without a hit, which has to end up in the Search tab.
  const Case cases[] = {
      {"gtk_widget_show", url("books/gtk9/GtkWidget.html") + "#gtk-widget-show"},
      {"printf", "man:printf(3)"},
      {"tutorial", url("doc/frobnicator/tutorial.html")},
      {"zanzibar quokkas", ""},
  };
  EXPECT_EQ(
      run_window({},
                 [&](Hintor *hintor) {
                   // The name is acquired through the main loop, so it is not there yet when body
                   // starts. A client started before this point might find no window and open one
                   // of its own.
                   ASSERT_TRUE(test_run_until([&] { return !owner.owner.empty(); },
                                              10000 * TEST_WAIT_SCALE))
                       << "the window took no name on the bus";
                   // The window runs inside this test process, so the owner has to be this
                   // process's own connection.
                   EXPECT_EQ(owner.owner, g_dbus_connection_get_unique_name(bus_));
                   for (const Case &c : cases) {
                     SCOPED_TRACE(c.text);
                     TestProcess client = test_spawn(search_argv(c.text), 30000 * TEST_WAIT_SCALE);
                     // The client has to end by itself, with status 0 and without printing
                     // anything, while the window stays up. A client that opened its own window
                     // would not come back.
                     EXPECT_EQ(client.status, 0) << client.err;
                     EXPECT_EQ(client.out, "");
                     EXPECT_EQ(client.err, "");
                     if (!c.uri.empty()) {
                       EXPECT_TRUE(wait_for_uri(hintor, c.uri)) << test_view_uri(hintor->view);
                       continue;
                     }
                     // With no hit there is no address to wait for. The sign that the lookup has
                     // arrived is its text in the search entry.
                     EXPECT_TRUE(test_run_until(
                         [&] {
                           return g_strcmp0(gtk_entry_get_text(GTK_ENTRY(hintor->search_entry)),
                                            c.text) == 0;
                         },
                         10000 * TEST_WAIT_SCALE));
                     GtkNotebook *notebook = GTK_NOTEBOOK(hintor->notebook);
                     // The Search tab is the last one, and pages count from 0, so its index is the
                     // number of pages minus one.
                     EXPECT_EQ(gtk_notebook_get_current_page(notebook),
                               gtk_notebook_get_n_pages(notebook) - 1)
                         << "the Search tab is shown";
                   }

                   /* Two lookups at once: both reach the window. */
                   gtk_entry_set_text(GTK_ENTRY(hintor->search_entry), "");
                   // The two texts leave their marks in different places, "printf" in the view and
                   // the text without a hit in the search entry. Both can be checked whichever
                   // arrives first.
                   FixtureChild first, second;
                   search_spawn(search_argv("printf"), &first);
                   search_spawn(search_argv("nothing like it"), &second);
                   // Waits for both children, because their status is read next.
                   EXPECT_TRUE(test_run_until([&] { return first.exited && second.exited; },
                                              30000 * TEST_WAIT_SCALE));
                   EXPECT_EQ(first.status, 0);
                   EXPECT_EQ(second.status, 0);
                   EXPECT_TRUE(wait_for_uri(hintor, "man:printf(3)"));
                   EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(hintor->search_entry)),
                                "nothing like it");
                   /* Only the one window's process holds the name. */
                   EXPECT_EQ(owner.owner, g_dbus_connection_get_unique_name(bus_));
                 }),
      0);
  /* The name goes with the window. */
  EXPECT_TRUE(test_run_until([&] { return owner.owner.empty(); }, 10000 * TEST_WAIT_SCALE));
}

TEST_F(RemoteSearchTest, WithNoWindowTheLookupOpensOneOnTheBestHit) {
  ASSERT_NE(bus_, nullptr) << "the test needs a session bus of its own";
  SearchOwner owner(bus_);
  // Filled in while the window is open and compared after run_window has returned.
  std::string shown;
  EXPECT_EQ(run_window({"--search", "gtk_widget_show"},
                       [&](Hintor *hintor) {
                         // Read without waiting: the best hit must already be the view's address
                         // when body starts.
                         shown = test_view_uri(hintor->view);
                         /* It takes the lookups that follow. */
                         EXPECT_TRUE(test_run_until([&] { return !owner.owner.empty(); },
                                                    10000 * TEST_WAIT_SCALE));
                         EXPECT_EQ(owner.owner, g_dbus_connection_get_unique_name(bus_));
                         TestProcess client = test_spawn(search_argv("printf"));
                         EXPECT_EQ(client.status, 0) << client.err;
                         EXPECT_TRUE(wait_for_uri(hintor, "man:printf(3)"));
                       }),
            0);
  EXPECT_EQ(shown, url("books/gtk9/GtkWidget.html") + "#gtk-widget-show");

  /* As a process of its own: it holds the name until it is ended. */
  ASSERT_TRUE(test_run_until([&] { return owner.owner.empty(); }, 10000 * TEST_WAIT_SCALE));
  FixtureChild window;
  search_spawn(search_argv("printf"), &window);
  // Also ends when the process exits, so a window that dies at once is reported without sitting
  // out the full wait.
  ASSERT_TRUE(test_run_until([&] { return !owner.owner.empty() || window.exited; },
                             30000 * TEST_WAIT_SCALE));
  // The owner must be the child's connection this time. An empty owner would also differ from
  // ours, so the check on exited below belongs with this one.
  EXPECT_NE(owner.owner, g_dbus_connection_get_unique_name(bus_));
  EXPECT_FALSE(window.exited) << "the window ended at once";
  TestProcess client = test_spawn(search_argv("gtk_widget_show"));
  EXPECT_EQ(client.status, 0) << client.err;
  // The window stays open by itself after taking the lookup, so the test has to end it, and then
  // waits until it is gone before the fixture is taken down.
  kill(window.pid, SIGTERM);
  EXPECT_TRUE(test_run_until([&] { return window.exited; }, 10000 * TEST_WAIT_SCALE));
}

TEST_F(RemoteSearchTest, BadLookupsAreRefusedWithAClearError) {
  ASSERT_NE(bus_, nullptr) << "the test needs a session bus of its own";
  struct Case {
    std::vector<std::string> args;
    const char *message;
  };
  // These run while the test has no window open, so the program has to refuse them by itself. The
  // last text has 5000 bytes against a limit of 4096.
  const Case cases[] = {
      {{"--search"}, "option '--search' requires an argument"},
      {{"--search", ""}, "needs a text that is not empty"},
      {{"--search=x", "y"}, "unrecognized argument 'y'"},
      {{"--search", std::string(5000, 'a')}, "longer than 4096 bytes"},
  };
  for (const Case &c : cases) {
    TestProcess run = test_spawn(fixture_program_argv(program_paths_, c.args));
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Usage: hintor --search TEXT"), std::string::npos);
  }

  /* What a caller on the bus sends that is no lookup gets an error, and the
   * window goes on. */
  SearchOwner owner(bus_);
  EXPECT_EQ(
      run_window(
          {},
          [&](Hintor *hintor) {
            ASSERT_TRUE(
                test_run_until([&] { return !owner.owner.empty(); }, 10000 * TEST_WAIT_SCALE));
            g_autofree char *name = query_window_bus_name();
            struct Bad {
              const char *method;
              GVariant *parameters;
            };
            // The first four calls share one signature and fail on their values, the next two have
            // another signature, and the last names another method. Each g_variant_new gives a
            // floating reference that the D-Bus call takes over, so a row can be sent only once.
            const Bad bad[] = {
                {"Lookup", g_variant_new("(ssu)", "http://example.com/", "", 0u)},
                {"Lookup", g_variant_new("(ssu)", "javascript:alert(1)", "x", 0u)},
                {"Lookup", g_variant_new("(ssu)", "", "", 0u)},
                {"Lookup", g_variant_new("(ssu)", "file:///a b", "", 0u)},
                {"Lookup", g_variant_new("(s)", "man:ls(1)")},
                {"Lookup", g_variant_new("(ssi)", "man:ls(1)", "", -1)},
                {"Nothing", g_variant_new("()")},
            };
            for (const Bad &b : bad) {
              // Printed before the call, because the call consumes the floating variant and it may
              // be gone afterwards.
              g_autofree char *printed = g_variant_print(b.parameters, FALSE);
              SCOPED_TRACE(printed);
              /* The window answers on this thread: the call waits in the main loop. */
              struct Answer {
                bool done = false;
                bool failed = false;
              } answer;
              // The callback writes to answer, which is on the stack. The call gives up after
              // 10000 scaled and the wait below lasts 20000, so the callback comes before answer
              // goes out of scope.
              g_dbus_connection_call(
                  bus_, name, QUERY_WINDOW_PATH, QUERY_WINDOW_INTERFACE, b.method, b.parameters,
                  nullptr, G_DBUS_CALL_FLAGS_NONE, 10000 * TEST_WAIT_SCALE, nullptr,
                  +[](GObject *bus, GAsyncResult *result, gpointer data) {
                    auto *a = static_cast<Answer *>(data);
                    g_autoptr(GError) error = nullptr;
                    g_autoptr(GVariant) reply =
                        g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
                    // A timeout does not count as a refusal: the window must actually answer with
                    // an error.
                    a->failed = reply == nullptr && error != nullptr &&
                                !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
                    a->done = true;
                  },
                  &answer);
              EXPECT_TRUE(test_run_until([&] { return answer.done; }, 20000 * TEST_WAIT_SCALE));
              EXPECT_TRUE(answer.failed) << "the window took it";
            }
            // A proper lookup after all the bad ones shows that the window is still working.
            TestProcess client = test_spawn(search_argv("printf"));
            EXPECT_EQ(client.status, 0) << client.err;
            EXPECT_TRUE(wait_for_uri(hintor, "man:printf(3)"));
          }),
      0);
}

} // namespace
