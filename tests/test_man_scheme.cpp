/* The man: scheme in the real help window's web view: pages of a fixture
 * tree loaded by address and read back from the view, the locale's pages,
 * the pages that say why a page cannot be shown, a cross-reference followed
 * by a real click, and the content policy that keeps pages from fetching. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <webkit2/webkit2.h>

#include "fixture_paths.h"
#include "ghtml_record.h"
#include "locate/man_scheme.h"
#include "man_address.h"
#include "man_fixture.h"
#include "support.h"

namespace {

class ManSchemeTest : public testing::Test {
protected:
  void SetUp() override {
    man_scheme_register();
    hintor_ = hintor_new();
    ASSERT_NE(hintor_, nullptr);
    webview_ = ghtml_record(hintor_->view)->webview;
    /* The tests read pages back through scripts of their own; the pages'
     * own scripts stay off, as in the help window. */
    g_object_set(webkit_web_view_get_settings(webview_), "enable-javascript", TRUE,
                 "enable-javascript-markup", FALSE, nullptr);
    const char *lang = getenv("LANG");
    lang_ = lang != nullptr ? lang : "";
  }
  void TearDown() override {
    hintor_delete(hintor_);
    unsetenv("LC_ALL");
    setenv("LANG", lang_.c_str(), 1);
  }

  /* Loads an address straight into WebKit and waits for the load to end. */
  bool load(const std::string &uri) {
    bool finished = false;
    gulong handler = g_signal_connect(
        webview_, "load-changed", G_CALLBACK(+[](WebKitWebView *, WebKitLoadEvent event, bool *f) {
          if (event == WEBKIT_LOAD_FINISHED)
            *f = true;
        }),
        &finished);
    webkit_web_view_load_uri(webview_, uri.c_str());
    bool ok = test_run_until([&] { return finished; }, 20000);
    g_signal_handler_disconnect(webview_, handler);
    return ok;
  }

  /* Runs a script in the page, as the tests' reader, and answers its value. */
  std::string script(const std::string &code) {
    struct Result {
      bool done = false;
      std::string text;
    } result;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    webkit_web_view_run_javascript(
        webview_, code.c_str(), nullptr,
        [](GObject *view, GAsyncResult *res, gpointer data) {
          auto *r = static_cast<Result *>(data);
          g_autoptr(GError) error = nullptr;
          WebKitJavascriptResult *js =
              webkit_web_view_run_javascript_finish(WEBKIT_WEB_VIEW(view), res, &error);
          if (js != nullptr) {
            g_autofree char *text = jsc_value_to_string(webkit_javascript_result_get_js_value(js));
            r->text = text;
            webkit_javascript_result_unref(js);
          } else {
            r->text = std::string("script failed: ") + error->message;
          }
          r->done = true;
        },
        &result);
    G_GNUC_END_IGNORE_DEPRECATIONS
    test_run_until([&] { return result.done; }, 10000);
    return result.text;
  }

  /* Runs an async function body in the page and answers what it resolves to. */
  std::string async_script(const std::string &body) {
    struct Result {
      bool done = false;
      std::string text;
    } result;
    webkit_web_view_call_async_javascript_function(
        webview_, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject *view, GAsyncResult *res, gpointer data) {
          auto *r = static_cast<Result *>(data);
          g_autoptr(GError) error = nullptr;
          JSCValue *value = webkit_web_view_call_async_javascript_function_finish(
              WEBKIT_WEB_VIEW(view), res, &error);
          if (value != nullptr) {
            g_autofree char *text = jsc_value_to_string(value);
            r->text = text;
            g_object_unref(value);
          } else {
            r->text = std::string("script failed: ") + error->message;
          }
          r->done = true;
        },
        &result);
    test_run_until([&] { return result.done; }, 10000);
    return result.text;
  }

  std::string text() { return script("document.body.innerText"); }
  /* The view's title, once WebKit has reported the loaded page's one. */
  std::string title(const std::string &expected) {
    auto current = [&] {
      const char *t = webkit_web_view_get_title(webview_);
      return std::string(t != nullptr ? t : "");
    };
    test_run_until([&] { return current() == expected; }, 3000);
    return current();
  }
  std::string uri() {
    const char *u = webkit_web_view_get_uri(webview_);
    return u != nullptr ? u : "";
  }

  TestTree tree_;
  ManFixture man_{tree_};
  FixturePaths paths_{tree_, {}, {}, "doc", {"man", "absent", "usr-man"}, {}, "man"};
  Hintor *hintor_ = nullptr;
  WebKitWebView *webview_ = nullptr;
  std::string lang_;
};

struct ShownCase {
  const char *name;
  const char *uri;
  const char *title;
  const char *text; /* a part of the text the view shows */
};

const ShownCase SHOWN_CASES[] = {
    {"plain page", "man:plain(1)", "plain(1)", "Plain page text."},
    {"dotted form", "man:plain.1", "plain(1)", "Plain page text."},
    {"gzip", "man:gzipped(1)", "gzipped(1)", "Gzipped page text."},
    {"bzip2", "man:bzipped(1)", "bzipped(1)", "Bzipped page text."},
    {"xz", "man:xzipped(1)", "xzipped(1)", "Xzipped page text."},
    {"zstd", "man:zstded(1)", "zstded(1)", "Zstded page text."},
    {"stub", "man:stub(1)", "stub(1)", "Gzipped page text."},
    {"symbolic link", "man:linked(1)", "linked(1)", "Gzipped page text."},
    {"longer extension", "man:SSL_read(3)", "SSL_read(3)", "OpenSSL page text."},
    {"perl page", "man:Foo::Bar(3pm)", "Foo::Bar(3pm)", "Perl page."},
    {"spaces and #", "man:a%20b%23c(1)", "a b#c(1)", "Spaced and hashed page text."},
    {"percent", "man:50%25(1)", "50%(1)", "Percent page text."},
    {"later probe root", "man:later(1)", "later(1)", "Later root text."},
    {"given root", "man:plain(1)?root=ROOT/usr-man", "plain(1)", "Second root plain."},
    {"given source", "man:plain(1)?source=ROOT/usr-man/man1/plain.1", "plain(1)",
     "Second root plain."},
    {"missing page", "man:missing(1)", "missing(1)", "No manual page “missing(1)” is installed."},
    {"not gzip", "man:notgzip(1)", "notgzip(1)", "not valid gzip data"},
    {"truncated xz", "man:truncated(1)", "truncated(1)", "the xz data ends early"},
    {".so loop", "man:loop-a(1)", "loop-a(1)", "may form a loop"},
    {"FIFO", "man:fifo(1)", "fifo(1)", "is not a regular file"},
    {"directory", "man:dir(1)", "dir(1)", "is a directory"},
    {"50 MB page", "man:huge(1)", "huge(1)", "larger than 16 MiB"},
    {"link out of the tree", "man:outside(1)", "outside(1)", "lies outside the manual pages"},
    {"bad address", "man:..%2Fx(1)", "man:..%2Fx(1)", "is not the address of a manual page"},
};

TEST_F(ManSchemeTest, PagesAndErrorsShownInTheView) {
  for (const ShownCase &c : SHOWN_CASES) {
    SCOPED_TRACE(c.name);
    std::string address = c.uri;
    size_t root = address.find("ROOT");
    if (root != std::string::npos) {
      g_autofree char *escaped = g_uri_escape_string(tree_.root().c_str(), "/", FALSE);
      address.replace(root, 4, escaped);
    }
    ASSERT_TRUE(load(address));
    std::string shown = text();
    EXPECT_NE(shown.find(c.text), std::string::npos) << shown;
    EXPECT_EQ(title(c.title), c.title);
  }
}

/* The page of the user's locale replaces the English one; C gives English. */
TEST_F(ManSchemeTest, LocaleChoosesThePage) {
  struct {
    const char *all, *lang, *text;
  } cases[] = {
      {"fr_FR.UTF-8", "C", "Texte de la page en français."},
      {nullptr, "fr_FR.UTF-8", "Texte de la page en français."},
      {nullptr, "C", "Plain page text."},
      {nullptr, "de_DE.UTF-8", "Plain page text."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string("LC_ALL ") + (c.all != nullptr ? c.all : "unset") + ", LANG " +
                 c.lang);
    if (c.all != nullptr)
      setenv("LC_ALL", c.all, 1);
    else
      unsetenv("LC_ALL");
    setenv("LANG", c.lang, 1);
    ASSERT_TRUE(load("man:plain(1)"));
    EXPECT_NE(text().find(c.text), std::string::npos);
  }
}

/* A click on a SEE ALSO reference, through the X server, opens that page. */
TEST_F(ManSchemeTest, ClickOnACrossReferenceOpensThePage) {
  g_autofree char *xdotool = g_find_program_in_path("xdotool");
  ASSERT_NE(xdotool, nullptr) << "xdotool is not installed";
  ASSERT_TRUE(load("man:plain(1)"));
  ASSERT_TRUE(test_run_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(webview_)); }));
  std::string link = script("var a = document.querySelector('a.Xr[href=\"man:gzipped(1)\"]');"
                            "a.scrollIntoView(); var r = a.getBoundingClientRect();"
                            "Math.round(r.left + r.width / 2) + ' ' + Math.round(r.top + "
                            "r.height / 2)");
  int x = 0, y = 0;
  ASSERT_EQ(sscanf(link.c_str(), "%d %d", &x, &y), 2) << link;
  gint origin_x = 0, origin_y = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(webview_)), &origin_x, &origin_y);
  GtkAllocation allocation;
  gtk_widget_get_allocation(GTK_WIDGET(webview_), &allocation);
  if (!gtk_widget_get_has_window(GTK_WIDGET(webview_))) {
    origin_x += allocation.x;
    origin_y += allocation.y;
  }

  bool finished = false;
  gulong handler = g_signal_connect(
      webview_, "load-changed", G_CALLBACK(+[](WebKitWebView *, WebKitLoadEvent event, bool *f) {
        if (event == WEBKIT_LOAD_FINISHED)
          *f = true;
      }),
      &finished);
  TestProcess click = test_spawn({xdotool, "mousemove", "--sync", std::to_string(origin_x + x),
                                  std::to_string(origin_y + y), "click", "1"});
  EXPECT_EQ(click.status, 0) << click.err;
  EXPECT_TRUE(test_run_until([&] { return finished; }, 20000));
  g_signal_handler_disconnect(webview_, handler);
  EXPECT_EQ(uri(), "man:gzipped(1)");
  EXPECT_EQ(title("gzipped(1)"), "gzipped(1)");
  EXPECT_NE(text().find("Gzipped page text."), std::string::npos);
}

/* mdoc references, whatever their names, lead to their pages, and a page
 * that is not installed says so. */
TEST_F(ManSchemeTest, ReferencesOfAnMdocPageLeadToTheirPages) {
  ASSERT_TRUE(load("man:refs(3)"));
  std::string hrefs = script("Array.from(document.querySelectorAll('a.Xr'), a => "
                             "a.getAttribute('href')).join(' ')");
  EXPECT_NE(hrefs.find("man:a%20b%23c(1)"), std::string::npos) << hrefs;
  struct {
    const char *href, *text;
  } cases[] = {
      {"man:a%20b%23c(1)", "Spaced and hashed page text."},
      {"man:plain(1)", "Plain page text."},
      {"man:missing(7)", "No manual page “missing(7)” is installed."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.href);
    ASSERT_TRUE(load("man:refs(3)"));
    std::string href =
        script(std::string("document.querySelector('a.Xr[href=\"") + c.href + "\"]').href");
    ASSERT_TRUE(load(href)) << href;
    EXPECT_NE(text().find(c.text), std::string::npos);
  }
}

/* The page's own table of contents jumps within the page. */
TEST_F(ManSchemeTest, TableOfContentsStaysOnThePage) {
  man_.page("man1/many.1", ".TH MANY 1\n.SH NAME\nmany \\- sections\n.SH SYNOPSIS\nmany\n"
                           ".SH DESCRIPTION\nText.\n.SH BUGS\nNone.\n");
  ASSERT_TRUE(load("man:many(1)"));
  std::string targets = script("Array.from(document.querySelectorAll('nav.toc a'), a => "
                               "a.href).join(' ')");
  EXPECT_NE(targets.find("man:many(1)#DESCRIPTION"), std::string::npos) << targets;
}

/* A man: page fetches nothing, not even a file that a file: page may show. */
TEST_F(ManSchemeTest, PagesFetchNothing) {
  std::string image = tree_.path("dot.svg");
  tree_.file("dot.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>");
  std::string probe = "return new Promise(done => { var i = new Image(); i.onload = () => "
                      "done('loaded'); i.onerror = () => done('blocked'); i.src = 'file://" +
                      image + "'; });";
  tree_.file("page.html", "<html><body>file page</body></html>");
  ASSERT_TRUE(load("file://" + tree_.path("page.html")));
  EXPECT_EQ(async_script(probe), "loaded");
  ASSERT_TRUE(load("man:plain(1)"));
  EXPECT_EQ(async_script(probe), "blocked");
  std::string fetch = "return fetch('man:gzipped(1)').then(() => 'fetched', () => 'blocked');";
  EXPECT_EQ(async_script(fetch), "blocked");
}

} // namespace
