/* Web and mail addresses that a manual page writes as plain text are links
 * in the page mandoc formats, and a click on one hands it to the user's
 * browser, as a click on any remote link does. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ghtml_record.h"
#include "man_document.h"
#include "man_fixture.h"
#include "man_render.h"
#include "man_view.h"
#include "window_fixture.h"

namespace {

// Feeds short roff texts to the renderer and compares parts of the resulting HTML, then clicks one
// link in a real window. render_text turns the callback interface into a plain call: it starts the
// render, runs the main loop until the callback has filled a Rendering, and returns the HTML as a
// string. The window test replaces the function that shows an address with browser_record, which
// appends to browser_calls. That list is shared state, so it is emptied before the click, and the
// override is ended afterwards.
struct Rendering {
  bool done = false;
  ManRendered *rendered = nullptr;
  GError *error = nullptr;
  ~Rendering() {
    man_rendered_free(rendered);
    g_clear_error(&error);
  }
};

/* mandoc's HTML of a page, as the man: scheme gets it. */
std::string render_text(const std::string &text) {
  Rendering out;
  g_autoptr(GBytes) bytes = g_bytes_new(text.data(), text.size());
  man_render_async(
      nullptr, bytes, "links.1", nullptr,
      [](GObject *, GAsyncResult *result, gpointer data) {
        auto *r = static_cast<Rendering *>(data);
        // Either the result or the error is stored in the Rendering, whose destructor frees both.
        r->rendered = man_render_finish(result, &r->error);
        r->done = true;
      },
      &out);
  EXPECT_TRUE(test_run_until([&] { return out.done; }, 15000));
  // A failed render comes back as text too, so a case that misses its link prints the reason.
  if (out.rendered == nullptr)
    return std::string("error: ") + (out.error != nullptr ? out.error->message : "?");
  gsize size = 0;
  const char *data = static_cast<const char *>(g_bytes_get_data(out.rendered->html, &size));
  // GBytes have no terminating NUL, so the size is passed, and the copy is made before out frees
  // the bytes.
  return std::string(data, size);
}

// The search resumes one character after each hit, so overlapping hits count: "aa" is found twice
// in "aaa".
size_t count_of(const std::string &text, const std::string &part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    n++;
  return n;
}

} // namespace

TEST(ManLinks, AddressesInTheTextBecomeLinks) {
  struct Case {
    const char *name;
    std::string roff;
    std::vector<std::string> present; /* parts of the HTML */
    std::vector<std::string> absent;
  };
  // The expected parts reach past the link where its end matters. In the first case the link keeps
  // the slash after "tool" and the full stop follows outside it; in the third the closing bracket
  // stays outside. The roff escape for a dash has to arrive as a plain hyphen in the address, and
  // a space in an info node becomes %20.
  const Case cases[] = {
      {"https at the end of a sentence",
       "Home page: https://www.example.org/tool/.",
       {"<a class=\"Lk\" "
        "href=\"https://www.example.org/tool/\">https://www.example.org/tool/</a>."},
       {}},
      {"http with a query",
       "See http://example.org/q?a=1&b=2 for more.",
       {"<a class=\"Lk\" "
        "href=\"http://example.org/q?a=1&amp;b=2\">http://example.org/q?a=1&amp;b=2</a>"
        " for"},
       {}},
      {"ftp in brackets",
       "Mirrors (ftp://ftp.example.org/pub/tool) exist.",
       {"(<a class=\"Lk\" "
        "href=\"ftp://ftp.example.org/pub/tool\">ftp://ftp.example.org/pub/tool</a>)"},
       {}},
      {"mail address",
       "Report bugs to mailto:bugs@example.org, please.",
       {"<a class=\"Lk\" href=\"mailto:bugs@example.org\">mailto:bugs@example.org</a>,"},
       {}},
      {"in bold",
       "\\fBhttps://bold.example.org/\\fR",
       {"<b><a class=\"Lk\" href=\"https://bold.example.org/\">https://bold.example.org/</a></b>"},
       {}},
      {"with an escaped dash",
       "https://example.org/long\\-name/",
       {"href=\"https://example.org/long-name/\""},
       {}},
      {"angle brackets around it",
       "<https://angle.example.org/>",
       {"&lt;<a class=\"Lk\" "
        "href=\"https://angle.example.org/\">https://angle.example.org/</a>&gt;"},
       {}},
      {"not a whole address",
       "The http:// prefix and mailto: alone, xhttps://no.example.",
       {},
       {"class=\"Lk\""}},
      /* Info references as GNU pages write them. */
      {"info reference to a node",
       "or available locally via: info \\(aq(coreutils) ls invocation\\(aq",
       {"<a class=\"Lk\" href=\"info:coreutils/ls%20invocation\">info "
        "'(coreutils) ls invocation'</a>"},
       {}},
      {"info reference by manual and node",
       "See info tar 'Sparse Formats' for more.",
       {"<a class=\"Lk\" href=\"info:tar/Sparse%20Formats\">info tar 'Sparse Formats'</a> for"},
       {}},
      {"plain words after info",
       "Prints more info file by file, and info 'unclosed.",
       {},
       {"class=\"Lk\""}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string html = render_text(man_fixture_page("links", "1", c.roff));
    for (const std::string &part : c.present)
      EXPECT_NE(html.find(part), std::string::npos) << part << "\nin\n" << html;
    for (const std::string &part : c.absent)
      EXPECT_EQ(html.find(part), std::string::npos) << part << "\nin\n" << html;
  }
}

/* A link the page made itself stays one link; a name in an attribute is
 * not touched. */
TEST(ManLinks, ExistingLinksAndTagsAreLeftAlone) {
  std::string html = render_text(
      man_fixture_page("links", "1",
                       ".UR https://ur.example.org/\nthe site\n.UE\nand\n.MT me@example.org\n.ME\n"
                       "then https://plain.example.org/"));
  // The .UR link has its own words, "the site", so its address stands only in the href.
  EXPECT_EQ(count_of(html, "https://ur.example.org/"), 1u) << html;
  // .MT has no words here, so the address is seen twice: in the href and as the link's text. A
  // second link around that text would raise the count.
  EXPECT_EQ(count_of(html, "me@example.org"), 2u) << html;
  // A plain address on the same page is still linked, so the page was not simply skipped.
  EXPECT_NE(html.find("<a class=\"Lk\" href=\"https://plain.example.org/\">"), std::string::npos)
      << html;
}

namespace {

// Global because the override's signature has no user data to carry a list.
std::vector<std::string> browser_calls;

// TRUE reports success to the caller, and no browser is started.
gboolean browser_record(GtkWindow *, const char *uri, guint32, GError **) {
  browser_calls.push_back(uri);
  return TRUE;
}

} // namespace

/* In the real window: the link of a page's text goes to the browser on a
 * click, and the page stays. */
TEST(ManLinks, AClickHandsTheAddressToTheBrowser) {
  g_autofree char *xdotool = g_find_program_in_path("xdotool");
  ASSERT_NE(xdotool, nullptr) << "xdotool is not installed";
  TestTree tree;
  FixturePaths paths{tree, {"gtk"}, {"man"}, "doc", {"man"}, {"gtk"}, "own"};
  std::string source = tree.file(
      "man/man1/links.1", man_fixture_page("links", "1", "Home: https://home.example.org/x ."));
  browser_calls.clear();
  ghtml_show_uri_override(browser_record);
  Hintor *hintor = hintor_new();
  ASSERT_NE(hintor, nullptr);
  // The window must be on screen before its position can be read and a real pointer can hit it.
  ASSERT_TRUE(test_run_until([&] { return gtk_widget_get_mapped(hintor->window); }));
  ASSERT_NE(test_webview(hintor->view), nullptr);
  ManView view(hintor);
  std::string uri = man_fixture_address("links", "1", source);
  ASSERT_TRUE(view.load(uri));
  // The rectangle is relative to the visible part of the page, so scrolling comes first. A link at
  // left 100 and top 40, 51 wide and 18 high, gives "126 49", its centre.
  std::string place = view.script(
      "var a = document.querySelector('a.Lk'); a.scrollIntoView(); var r = "
      "a.getBoundingClientRect(); Math.round(r.left + r.width / 2) + ' ' + Math.round(r.top + "
      "r.height / 2)");
  int x = 0, y = 0;
  ASSERT_EQ(sscanf(place.c_str(), "%d %d", &x, &y), 2) << place;
  GtkWidget *webview = GTK_WIDGET(view.webview());
  gint origin_x = 0, origin_y = 0;
  gdk_window_get_origin(gtk_widget_get_window(webview), &origin_x, &origin_y);
  // A widget without its own GDK window gets the origin of the window it is drawn in, so its place
  // inside that window is added. With an origin of 200,100 and an allocation at 0,40, the point
  // 126,49 becomes 326,189 on the screen.
  if (!gtk_widget_get_has_window(webview)) {
    GtkAllocation allocation;
    gtk_widget_get_allocation(webview, &allocation);
    origin_x += allocation.x;
    origin_y += allocation.y;
  }
  // With --sync, xdotool waits for the pointer to arrive before it presses button 1.
  TestProcess clicked = test_spawn({xdotool, "mousemove", "--sync", std::to_string(origin_x + x),
                                    std::to_string(origin_y + y), "click", "1"});
  ASSERT_EQ(clicked.status, 0) << clicked.err;
  EXPECT_TRUE(test_run_until([&] { return !browser_calls.empty(); }))
      << "the browser was never asked";
  // Comparing the whole list also proves that the click asked for one address, once.
  EXPECT_EQ(browser_calls, std::vector<std::string>{"https://home.example.org/x"});
  EXPECT_EQ(view.uri(), uri);
  hintor_delete(hintor);
  ghtml_show_uri_override(nullptr);
}
