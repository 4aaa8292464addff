/* The desktop shell's search provider, the real service over a fixture tree,
 * driven over a session bus of the test's own: result sets, metas, garbage,
 * and activation into the running window. */
#include <gtest/gtest.h>

#include <csignal>
#include <set>

#include "fixture_program.h"
#include "provider.h"
#include "query_bus.h"
#include "support.h"

namespace {

// Gives each test a fresh tree of books and manual pages, a separate provider process started over
// that tree, and a session bus connection. A D-Bus call is sent asynchronously and then waited for
// while the main loop runs, and the helpers turn its answer into plain identifier lists. Tests
// wait for the provider's name before calling, since a call does not start the service. The last
// test also runs the window in this process, so its calls must leave the loop free to serve that
// window.
const char *const PROVIDER_DEVHELP =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<book xmlns=\"http://www.devhelp.net/book\" title=\"GTK 9 Reference Manual\" "
    "link=\"index.html\" name=\"gtk9\" version=\"2\" language=\"c\">\n<functions>\n"
    "<keyword type=\"function\" name=\"gtk_widget_show ()\" "
    "link=\"GtkWidget.html#gtk-widget-show\"/>\n"
    "<keyword type=\"function\" name=\"gtk_widget_show_all ()\" "
    "link=\"GtkWidget.html#gtk-widget-show-all\"/>\n"
    "</functions>\n</book>\n";

/* One call's answer, awaited in the main loop (the window of this process
 * answers on this thread). */
struct ProviderReply {
  // Owns whatever the call leaves behind: a value on success, an error on failure. It must outlive
  // the call, whose callback writes through a pointer to it.
  bool done = false;
  GVariant *value = nullptr;
  GError *error = nullptr;
  ~ProviderReply() {
    if (value != nullptr)
      g_variant_unref(value);
    g_clear_error(&error);
  }
};

// The members are public because the activation test reaches them from captureless lambdas through
// a plain SearchProviderTest pointer, where protected access would not compile.
class SearchProviderTest : public testing::Test {
public:
  // The fixture files are written before the provider is spawned, so its indexes cannot miss one
  // of them.
  SearchProviderTest() : paths_(fixture_program_roots(tree_)) {
    tree_.file("books/gtk9/gtk9.devhelp2", PROVIDER_DEVHELP);
    tree_.file("books/gtk9/index.html", "<html><body>GTK 9</body></html>");
    tree_.file("books/gtk9/GtkWidget.html", "<html><body>GtkWidget</body></html>");
    tree_.file("man/man3/printf.3", ".TH PRINTF 3\n.SH NAME\nprintf \\- formatted output\n");
    tree_.file("man/html1/ls.html", "<html><body><h1>NAME</h1><p>ls - list directory "
                                    "contents</p></body></html>");
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    /* Started as the bus would start it, and asked at once: calls before
     * the indexes are read wait for them. */
    fixture_program_spawn(
        fixture_program_argv(fixture_program_paths(tree_, paths_.roots()), {"--search-provider"}),
        &provider_);
  }
  /* The next test's provider finds the name free. */
  ~SearchProviderTest() override {
    // A pid of 0 means that nothing was started; kill() with 0 would signal the test's own process
    // group. The wait ends before the members are destroyed, so the tree outlives its reader.
    if (provider_.pid != 0) {
      kill(provider_.pid, SIGTERM);
      EXPECT_TRUE(test_run_until([&] { return provider_.exited; }, 10000 * TEST_WAIT_SCALE));
    }
    g_clear_object(&bus_);
  }

  // Sends one method call and returns once reply is filled. A floating parameters variant is
  // consumed by the call, so the caller does not free it. NO_AUTO_START makes the bus answer with
  // an error when nobody owns the name, instead of launching an installed service.
  void call(const char *method, GVariant *parameters, ProviderReply *reply) {
    g_dbus_connection_call(
        bus_, QUERY_PROVIDER_BUS_NAME, QUERY_PROVIDER_PATH, QUERY_PROVIDER_INTERFACE, method,
        parameters, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 20000 * TEST_WAIT_SCALE, nullptr,
        +[](GObject *bus, GAsyncResult *result, gpointer data) {
          auto *r = static_cast<ProviderReply *>(data);
          r->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &r->error);
          r->done = true;
        },
        reply);
    // This wait is longer than the call's own timeout, 30000 against 20000 before scaling, so a
    // silent provider ends as a D-Bus error in reply while reply still exists.
    EXPECT_TRUE(test_run_until([&] { return reply->done; }, 30000 * TEST_WAIT_SCALE))
        << method << " got no answer";
  }

  /* Waits for the provider's name, which it takes before it reads anything. */
  bool wait_for_provider() {
    bool owned = false;
    // The watch also reports a name that is already owned, so it does not matter whether the
    // provider was quicker than this line.
    guint watch = g_bus_watch_name_on_connection(
        bus_, QUERY_PROVIDER_BUS_NAME, G_BUS_NAME_WATCHER_FLAGS_NONE,
        +[](GDBusConnection *, const char *, const char *, gpointer data) {
          *static_cast<bool *>(data) = true;
        },
        nullptr, &owned, nullptr);
    bool done = test_run_until([&] { return owned; }, 20000 * TEST_WAIT_SCALE);
    // The watch holds a pointer to the local flag and has to go before the function returns.
    g_bus_unwatch_name(watch);
    return done;
  }

  // The temporary vector behind data() lives until the whole call() expression ends, and
  // g_variant_new has copied the strings by then.
  std::vector<std::string> results(const std::vector<std::string> &terms) {
    ProviderReply reply;
    call("GetInitialResultSet", g_variant_new("(^as)", terms_strv(terms).data()), &reply);
    return strings(reply);
  }

  // The pointers borrow from terms, which must outlive the result. The closing null is what the
  // ^as format reads up to, so no terms at all give an array holding just that null.
  static std::vector<const char *> terms_strv(const std::vector<std::string> &terms) {
    std::vector<const char *> strv;
    for (const std::string &term : terms)
      strv.push_back(term.c_str());
    strv.push_back(nullptr);
    return strv;
  }

  // A failed call gives an empty list, the same as a search without hits.
  static std::vector<std::string> strings(const ProviderReply &reply) {
    std::vector<std::string> out;
    if (reply.value == nullptr)
      return out;
    // With ^a&s only the array is allocated; the strings stay inside reply.value, hence the copies
    // into out.
    g_autofree const char **strv = nullptr;
    g_variant_get(reply.value, "(^a&s)", &strv);
    for (const char **s = strv; s != nullptr && *s != nullptr; s++)
      out.emplace_back(*s);
    return out;
  }

  std::string url(const std::string &relative) {
    g_autofree char *uri = g_filename_to_uri(tree_.path(relative).c_str(), nullptr, nullptr);
    return uri;
  }

  // Declared ahead of paths_, whose initializer uses the tree; members are built in this order and
  // destroyed in reverse.
  TestTree tree_;
  FixturePaths paths_;
  GDBusConnection *bus_ = nullptr;
  FixtureChild provider_;
};

TEST_F(SearchProviderTest, ResultSetsAndMetas) {
  ASSERT_NE(bus_, nullptr) << "the test needs a session bus of its own";
  ASSERT_NE(provider_.pid, 0);
  ASSERT_TRUE(wait_for_provider()) << "the provider took no name";
  struct Case {
    std::vector<std::string> terms;
    std::string first; /* the first result's identifier */
    const char *name;  /* its meta's name */
  };
  // The same page can be named differently by query: "printf" finds man:printf(3) under the name
  // "printf", while "formatted output" matches its description and shows "printf - formatted
  // output".
  const Case cases[] = {
      {{"gtk_widget_show"},
       url("books/gtk9/GtkWidget.html") + "#gtk-widget-show",
       "gtk_widget_show"},
      {{"printf"}, "man:printf(3)", "printf"},
      {{"ls"}, url("man/html1/ls.html"), "ls"},
      {{"formatted", "output"}, "man:printf(3)", "printf - formatted output"},
      {{"gtk9"}, url("books/gtk9/index.html"), "gtk9"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.terms[0]);
    std::vector<std::string> ids = results(c.terms);
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids[0], c.first);
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size())
        << "every result once";
    ProviderReply metas;
    // Two identifiers go in, the real one and "bogus", and one meta has to come back.
    call("GetResultMetas", g_variant_new("(^as)", terms_strv({ids[0], "bogus"}).data()), &metas);
    ASSERT_NE(metas.value, nullptr) << metas.error->message;
    g_autoptr(GVariant) list = g_variant_get_child_value(metas.value, 0);
    ASSERT_EQ(g_variant_n_children(list), 1u) << "an identifier never handed out has no meta";
    g_autoptr(GVariant) meta = g_variant_get_child_value(list, 0);
    // The &s lookups borrow from meta, so these pointers are valid only within this round of the
    // loop.
    const char *id = nullptr, *name = nullptr, *description = nullptr;
    EXPECT_TRUE(g_variant_lookup(meta, "id", "&s", &id));
    EXPECT_TRUE(g_variant_lookup(meta, "name", "&s", &name));
    EXPECT_TRUE(g_variant_lookup(meta, "description", "&s", &description));
    EXPECT_STREQ(id, c.first.c_str());
    EXPECT_STREQ(name, c.name);
  }

  /* A subsearch narrows with the new terms. */
  ProviderReply sub;
  // "gtk" gives the earlier set; "gtk_widget_show_a" is a prefix of gtk_widget_show_all but not of
  // gtk_widget_show, which leaves one result.
  call("GetSubsearchResultSet",
       g_variant_new("(^as^as)", terms_strv(results({"gtk"})).data(),
                     terms_strv({"gtk_widget_show_a"}).data()),
       &sub);
  std::vector<std::string> narrowed = strings(sub);
  ASSERT_EQ(narrowed.size(), 1u);
  EXPECT_EQ(narrowed[0], url("books/gtk9/GtkWidget.html") + "#gtk-widget-show-all");

  EXPECT_TRUE(results({"no-such-thing-anywhere"}).empty());
  EXPECT_TRUE(results({}).empty());
  EXPECT_TRUE(results({std::string(1 << 20, 'a')}).empty()) << "a megabyte of terms";
  EXPECT_LE(results({"s"}).size(), QUERY_PROVIDER_MAX_RESULTS);
}

TEST_F(SearchProviderTest, GarbageGetsErrorsAndTheServiceGoesOn) {
  ASSERT_NE(bus_, nullptr) << "the test needs a session bus of its own";
  ASSERT_TRUE(wait_for_provider());
  struct Bad {
    const char *method;
    GVariant *parameters;
  };
  // Wrong argument types, identifiers that name no result, missing arguments and an unknown
  // method. A null for "as" builds an empty array, so those ActivateResult calls are well typed
  // and fail on their identifier. The variants are floating, and each is consumed by its one call.
  const Bad bad[] = {
      {"GetInitialResultSet", g_variant_new("(s)", "printf")},
      {"GetInitialResultSet", g_variant_new("(u)", 42u)},
      {"GetResultMetas", g_variant_new("(i)", 7)},
      {"ActivateResult", g_variant_new("(sasu)", "http://example.com/", nullptr, 0u)},
      {"ActivateResult", g_variant_new("(sasu)", "", nullptr, 0u)},
      {"ActivateResult", g_variant_new("(s)", "man:printf(3)")},
      {"LaunchSearch", g_variant_new("(asu)", nullptr, 0u)},
      {"Quit", g_variant_new("()")},
  };
  for (const Bad &b : bad) {
    SCOPED_TRACE(b.method);
    ProviderReply reply;
    call(b.method, b.parameters, &reply);
    EXPECT_EQ(reply.value, nullptr);
    EXPECT_NE(reply.error, nullptr);
  }
  // A good query after all the bad ones shows that the same process still answers; at(0) throws on
  // an empty list instead of reading past it.
  EXPECT_EQ(results({"printf"}).at(0), "man:printf(3)");
}

TEST_F(SearchProviderTest, ActivationOpensTheResultInTheRunningWindow) {
  ASSERT_NE(bus_, nullptr) << "the test needs a session bus of its own";
  ASSERT_TRUE(wait_for_provider());
  struct Run {
    SearchProviderTest *test;
    Hintor *hintor = nullptr;
  } run{this};
  EXPECT_EQ(
      test_hintor_main(
          {},
          +[](Hintor *hintor, gpointer data) {
            static_cast<Run *>(data)->hintor = hintor;
            // The work is put off to an idle callback so that it runs from the main loop, which
            // the waits inside it then keep turning.
            g_idle_add(
                +[](gpointer data) -> gboolean {
                  auto *r = static_cast<Run *>(data);
                  SearchProviderTest *t = r->test;
                  g_autofree char *name = query_window_bus_name();
                  bool owned = false;
                  guint watch = g_bus_watch_name_on_connection(
                      t->bus_, name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                      +[](GDBusConnection *, const char *, const char *, gpointer data) {
                        *static_cast<bool *>(data) = true;
                      },
                      nullptr, &owned, nullptr);
                  // The window's bus name must be owned before ActivateResult, so that the
                  // provider finds this running window.
                  EXPECT_TRUE(test_run_until([&] { return owned; }, 10000 * TEST_WAIT_SCALE));
                  g_bus_unwatch_name(watch);

                  std::string id = t->results({"printf"}).at(0);
                  ProviderReply activated;
                  t->call(
                      "ActivateResult",
                      g_variant_new("(s^asu)", id.c_str(), t->terms_strv({"printf"}).data(), 0u),
                      &activated);
                  EXPECT_NE(activated.value, nullptr);
                  // The reply does not prove that the page is already on show, so the view's
                  // address is polled separately.
                  EXPECT_TRUE(test_run_until(
                      [&] { return test_view_uri(r->hintor->view) == "man:printf(3)"; },
                      20000 * TEST_WAIT_SCALE));

                  ProviderReply launched;
                  t->call(
                      "LaunchSearch",
                      g_variant_new("(^asu)", t->terms_strv({"formatted", "output"}).data(), 0u),
                      &launched);
                  EXPECT_NE(launched.value, nullptr);
                  EXPECT_TRUE(test_run_until(
                      [&] {
                        // The two terms arrive in the entry joined by one space.
                        return g_strcmp0(gtk_entry_get_text(GTK_ENTRY(r->hintor->search_entry)),
                                         "formatted output") == 0;
                      },
                      20000 * TEST_WAIT_SCALE));
                  // Comes last, as the checks above read this window's view and entry.
                  hintor_on_delete_event(r->hintor);
                  return G_SOURCE_REMOVE;
                },
                data);
          },
          &run),
      0);
}

} // namespace
