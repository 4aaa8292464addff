/* The page shown where a page is missing: from the command line, from the
 * Open page dialog and for a page that fails to load, with what was looked
 * for, where, and the closest names of the index as links that open their
 * rows; and the suggestions themselves over a store. */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>
#include <webkit2/webkit2.h>

#include "dialogs.h"
#include "ghtml.h"
#include "ghtml_record.h"
#include "locate/suggest.h"
#include "locate_fixture.h"
#include "man_view.h"

namespace {

/* The HTML the view shows: what the page was made of. */
std::string page_html(GtkWidget *view) {
  return test_view_data(view);
}

/* What the page says, read back from its HTML. */
struct Shown {
  std::string uri;
  std::string title;
  std::string what;
  std::vector<std::string> where;
  std::vector<std::pair<std::string, std::string>> offer; /* label, link */
  std::string no_offer;                                   /* the sentence in its place */
};

std::string unescape(std::string text) {
  // "&amp;" has to come last. Text that showed "&lt;" literally is stored as "&amp;lt;"; undoing
  // the ampersand first would make "&lt;" of it and then "<".
  const std::pair<const char *, const char *> entities[] = {{"&quot;", "\""}, {"&#39;", "'"},
                                                            {"&apos;", "'"},  {"&lt;", "<"},
                                                            {"&gt;", ">"},    {"&amp;", "&"}};
  for (const auto &[entity, plain] : entities)
    for (size_t at; (at = text.find(entity)) != std::string::npos;)
      text.replace(at, strlen(entity), plain);
  return text;
}

/* Each match of pattern in text, as its groups (0 the whole match), at most
 * limit of them. GLib's engine reads the page's bytes as they are. */
std::vector<std::vector<std::string>> shown_matches(const std::string &text, const char *pattern,
                                                    size_t limit = SIZE_MAX) {
  using Regex = std::unique_ptr<GRegex, decltype(&g_regex_unref)>;
  static std::map<std::string, Regex> compiled;
  auto it = compiled.find(pattern);
  if (it == compiled.end()) {
    GRegex *regex = g_regex_new(pattern, G_REGEX_RAW, GRegexMatchFlags(0), nullptr);
    it = compiled.emplace(pattern, Regex(regex, g_regex_unref)).first;
  }
  std::vector<std::vector<std::string>> found;
  GMatchInfo *info = nullptr;
  g_regex_match_full(it->second.get(), text.c_str(), gssize(text.size()), 0, GRegexMatchFlags(0),
                     &info, nullptr);
  for (; g_match_info_matches(info) && found.size() < limit; g_match_info_next(info, nullptr)) {
    std::vector<std::string> groups;
    for (int group = 0; group < g_match_info_get_match_count(info); group++) {
      int begin = -1, end = -1;
      g_match_info_fetch_pos(info, group, &begin, &end);
      groups.push_back(begin < 0 ? std::string() : text.substr(begin, end - begin));
    }
    found.push_back(groups);
  }
  g_match_info_free(info);
  return found;
}

/* The first group of the first match, or "" with no match. */
std::string shown_first(const std::string &text, const char *pattern) {
  auto found = shown_matches(text, pattern, 1);
  return found.empty() ? std::string() : found[0][1];
}

Shown shown_of(GtkWidget *view) {
  Shown shown;
  shown.uri = test_view_uri(view);
  std::string html = page_html(view);
  shown.title = unescape(shown_first(html, "<title>([^<]*)</title>"));
  shown.what = unescape(shown_first(html, "<p id=\"what\">([^<]*)</p>"));
  std::string where = shown_first(html, "<ul id=\"where\">(.*?)</ul>");
  for (const auto &item : shown_matches(where, "<code>([^<]*)</code>"))
    shown.where.push_back(unescape(item[1]));
  std::string offer = shown_first(html, "<ul id=\"offer\">(.*?)</ul>");
  for (const auto &item : shown_matches(offer, "<a href=\"([^\"]*)\">([^<]*)</a>"))
    shown.offer.push_back({unescape(item[2]), unescape(item[1])});
  shown.no_offer = unescape(shown_first(html, "<p id=\"offer\">([^<]*)</p>"));
  return shown;
}

const char *NO_OFFER = "The index holds no name close to this one.";

/* A tree whose loaders and probes agree, as on a real machine. */
struct MissingRoots {
  // The members depend on this order: the directories are made in tree, and paths is built from
  // their names.
  TestTree tree;
  std::string doc = tree.dir("doc");
  std::string man_local = tree.dir("local/man");
  std::string man_share = tree.dir("share/man");
  std::string books = tree.dir("gtk-doc");
  FixturePaths paths{FixtureRoots{
      {books}, {man_local, man_share}, doc, {man_local, man_share, man_local}, {books}, man_share}};

  MissingRoots() {
    // Holds near misses on purpose: "LS" and "pango" differ from ls and Pango in case alone, groff
    // has neither index.html nor groff.html, and the page of foo links to a file that is not
    // there.
    for (const char *page : {"ls", "lsblk", "cp"})
      tree.file(std::string("share/man/html1/") + page + ".html", "<p>page</p>");
    tree.file("local/man/html1/grep.html", "<p>grep</p>");
    tree.file("gtk-doc/Pango/Pango.devhelp2", "<book/>");
    tree.file("gtk-doc/Pango/index.html", "<p>Pango</p>");
    for (const char *page : {"pic-1", "groff-manual", "pic-10"})
      tree.file(std::string("doc/groff/") + page + ".html", "<p>groff</p>");
    tree.file("doc/foo/index.html", "<p><a id=gone href=\"gone.html\">gone</a></p>");
  }

  // The path is absolute, so its own leading slash makes the usual three. Nothing is escaped,
  // which suits the plain names used here.
  std::string url(const std::string &path) const { return "file://" + path; }
};

/* Waits until the view shows the missing page with its final offer. */
bool wait_final(Hintor *hintor, Shown *answer = nullptr, int timeout_ms = 15000) {
  /* Once seen, the final page is the answer: reading it runs the main loop,
   * and the page may be shown again (the same) meanwhile, so that a second
   * read can find it half made. */
  bool final = false;
  test_run_until(
      [&] {
        /* The page is read only once its title says it is the one. */
        if (final || hintor->source != 0 ||
            g_strcmp0(ghtml_get_title(hintor->view), "Page not found") != 0)
          return final;
        Shown shown = shown_of(hintor->view);
        final = shown.title == "Page not found" &&
                shown.no_offer.find("still being read") == std::string::npos;
        if (final && answer != nullptr)
          *answer = shown;
        return final;
      },
      timeout_ms);
  return final;
}

struct MainRun {
  bool ready = false;
  Shown shown;
  int status = -1;
};

/* The program as main runs it: the page it shows once the index is read. */
MainRun run_main(const std::vector<std::string> &args) {
  MainRun run;
  run.status = test_hintor_main(
      args,
      [](Hintor *hintor, gpointer data) {
        auto *r = static_cast<MainRun *>(data);
        r->ready = true;
        EXPECT_TRUE(wait_final(hintor, &r->shown));
        g_idle_add(
            [](gpointer record) -> gboolean {
              hintor_on_delete_event(static_cast<Hintor *>(record));
              return G_SOURCE_REMOVE;
            },
            hintor);
      },
      &run);
  return run;
}

} // namespace

TEST(MissingPage, CommandLineShowsWhatWasLookedForAndTheClosestNames) {
  MissingRoots roots;
  const std::string &l = roots.man_local, &s = roots.man_share;
  const std::string ls = "hintor:row/";
  struct Case {
    std::vector<std::string> args;
    std::string uri, what;
    std::vector<std::string> where;
    std::vector<std::string> labels; /* of the offer, in order */
    bool none;                       /* "no close name" in place of the offer */
  };
  const Case cases[] = {
      {{"-s", "1", "nosuchpage"},
       roots.url(l + "/html1/nosuchpage.html"),
       "There is no manual page \"nosuchpage\" in section 1.",
       {l + "/html1/nosuchpage.html", s + "/html1/nosuchpage.html", l + "/man1/nosuchpage.1*",
        s + "/man1/nosuchpage.1*"},
       {},
       true},
      {{"-s", "9", "ls"},
       roots.url(l + "/html9/ls.html"),
       "There is no manual page \"ls\" in section 9.",
       {l + "/html9/ls.html", s + "/html9/ls.html", l + "/man9/ls.9*", s + "/man9/ls.9*"},
       {"ls(1)", "lsblk(1)"},
       false},
      /* Bytes that are no UTF-8: the name is shown mended, and the page
       * stands at the mended name's address. */
      {{"-s", "1", "q\xffq"},
       roots.url(l + "/html1/q%EF%BF%BDq.html"),
       "There is no manual page \"q\xef\xbf\xbdq\" in section 1.",
       {l + "/html1/q\xef\xbf\xbdq.html", s + "/html1/q\xef\xbf\xbdq.html",
        l + "/man1/q\xef\xbf\xbdq.1*", s + "/man1/q\xef\xbf\xbdq.1*"},
       {},
       true},
      {{"-s", "1", "LS"},
       roots.url(l + "/html1/LS.html"),
       "There is no manual page \"LS\" in section 1.",
       {l + "/html1/LS.html", s + "/html1/LS.html", l + "/man1/LS.1*", s + "/man1/LS.1*"},
       {"ls(1)", "lsblk(1)"},
       false},
      {{"-s", "1"},
       "about:blank",
       "No manual page was named for section 1: name one after the section, as in \"hintor -s 1 "
       "ls\".",
       {},
       {},
       false},
      {{"-d", "nosuchbook"},
       roots.url(roots.books + "/nosuchbook/index.html"),
       "There is no API reference book \"nosuchbook\".",
       {roots.books + "/nosuchbook/index.html"},
       {},
       true},
      {{"-d", "pango"},
       roots.url(roots.books + "/pango/index.html"),
       "There is no API reference book \"pango\".",
       {roots.books + "/pango/index.html"},
       {"Pango"},
       false},
      {{"-d", "no\xfe"
              "book"},
       roots.url(roots.books + "/no%EF%BF%BDbook/index.html"),
       "There is no API reference book \"no\xef\xbf\xbd"
       "book\".",
       {roots.books + "/no\xef\xbf\xbd"
                      "book/index.html"},
       {},
       true},
      {{"no\xff"
        "cmd"},
       roots.url(roots.doc + "/no%EF%BF%BDcmd/no%EF%BF%BDcmd.html"),
       "",
       {roots.doc + "/no\xef\xbf\xbd"
                    "cmd/no\xef\xbf\xbd"
                    "cmd.html"},
       {},
       true},
      {{"nosuchcmd"},
       roots.url(roots.doc + "/nosuchcmd/nosuchcmd.html"),
       "",
       {roots.doc + "/nosuchcmd/nosuchcmd.html"},
       {},
       true},
      {{"groff"},
       roots.url(roots.doc + "/groff/groff.html"),
       "",
       {roots.doc + "/groff/groff.html"},
       {"groff"},
       false},
  };
  for (const Case &c : cases) {
    std::string trace;
    for (const std::string &arg : c.args)
      trace += " " + arg;
    SCOPED_TRACE("hintor" + trace);
    MainRun run = run_main(c.args);
    EXPECT_EQ(run.status, 0);
    ASSERT_TRUE(run.ready);
    const Shown &shown = run.shown;
    EXPECT_EQ(shown.title, "Page not found");
    EXPECT_EQ(shown.uri, c.uri);
    if (!c.what.empty()) {
      EXPECT_EQ(shown.what, c.what);
    } else {
      /* A file that failed to load: WebKit's reason after its name. */
      const std::string start = "The page " + c.where[0] + " could not be opened: ";
      EXPECT_EQ(shown.what.substr(0, start.size()), start) << shown.what;
    }
    EXPECT_EQ(shown.where, c.where);
    std::vector<std::string> labels;
    for (const auto &[label, link] : shown.offer) {
      labels.push_back(label);
      EXPECT_EQ(link.rfind(ls, 0), 0u) << link;
    }
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(shown.no_offer, c.none ? NO_OFFER : "");
  }
}

namespace {

class MissingWindow : public testing::Test {
protected:
  // Waits until the index has been read, so that the tests start with every row of the tree in the
  // store and an offer does not depend on timing.
  void SetUp() override {
    hintor = hintor_new();
    ASSERT_NE(hintor, nullptr);
    ASSERT_TRUE(test_run_until([&] { return hintor->source == 0; }));
  }
  void TearDown() override { hintor_delete(hintor); }

  // Made before SetUp runs and destroyed after TearDown, so the files are there for as long as the
  // window is.
  MissingRoots roots;
  Hintor *hintor = nullptr;
};

} // namespace

TEST_F(MissingWindow, LinksOpenTheRowsTheyName) {
  EXPECT_EQ(hintor_open_manual(hintor, "1", "LS", nullptr), -1);
  Shown shown;
  ASSERT_TRUE(wait_final(hintor, &shown));
  ASSERT_FALSE(shown.offer.empty());
  EXPECT_EQ(shown.offer[0].first, "ls(1)");
  /* Followed where the user clicks it: WebKit asks, the program opens. A
   * load of the link that no click started opens nothing. */
  WebKitWebView *webview = test_webview(hintor->view);
  const std::string missing = test_view_uri(hintor->view);
  webkit_web_view_load_uri(webview, shown.offer[0].second.c_str());
  ASSERT_TRUE(test_web_round_trip(hintor->view)) << "awaited: the web process's answer";
  test_run_for(300);
  EXPECT_EQ(test_view_uri(hintor->view), missing);
  const std::string target = roots.url(roots.man_share + "/html1/ls.html");
  ManView man_view(hintor);
  /* The click waits for the load it starts. */
  EXPECT_EQ(man_view.click("#offer a"), "");
  EXPECT_TRUE(test_run_until([&] { return test_view_uri(hintor->view) == target; }));
  EXPECT_EQ(page_html(hintor->view), "<p>page</p>");
}

/* A link menu closed with no choice forgets its link: "Inspect this page"
 * chosen afterwards opens the inspector and nothing else, and the host's
 * tarvel_open has no effect on the program's own links. */
TEST_F(MissingWindow, InspectAfterALinkMenuOpensNoRow) {
  EXPECT_EQ(hintor_open_manual(hintor, "1", "LS", nullptr), -1);
  Shown shown;
  ASSERT_TRUE(wait_final(hintor, &shown));
  ASSERT_FALSE(shown.offer.empty());
  const std::string link = shown.offer[0].second, missing = test_view_uri(hintor->view);
  GHtml *ghtml = ghtml_record(hintor->view);
  WebKitWebView *webview = test_webview(hintor->view);
  ASSERT_TRUE(test_run_until([&] { return gtk_widget_get_mapped(hintor->window); }));

  auto *hit = WEBKIT_HIT_TEST_RESULT(
      g_object_new(WEBKIT_TYPE_HIT_TEST_RESULT, "context",
                   WEBKIT_HIT_TEST_RESULT_CONTEXT_DOCUMENT | WEBKIT_HIT_TEST_RESULT_CONTEXT_LINK,
                   "link-uri", link.c_str(), nullptr));
  ghtml_on_context_menu(webview, nullptr, nullptr, hit, hintor->view);
  g_object_unref(hit);
  ASSERT_STREQ(ghtml->link_uri, link.c_str());
  std::vector<GtkWidget *> menus = test_mapped_menus();
  ASSERT_EQ(menus.size(), 1u);
  gtk_menu_shell_deactivate(GTK_MENU_SHELL(menus[0]));
  EXPECT_TRUE(test_run_until([&] { return ghtml->link_uri == nullptr; }))
      << "the closed menu's link, still held";

  hit = WEBKIT_HIT_TEST_RESULT(g_object_new(WEBKIT_TYPE_HIT_TEST_RESULT, "context",
                                            WEBKIT_HIT_TEST_RESULT_CONTEXT_DOCUMENT, nullptr));
  GtkWidget *page_menu = GTK_WIDGET(g_object_ref_sink(ghtml_context_menu_build(ghtml, hit)));
  g_object_unref(hit);
  GtkWidget *inspect = nullptr;
  for (GtkWidget *item : test_children(page_menu))
    if (g_strcmp0(gtk_menu_item_get_label(GTK_MENU_ITEM(item)), "_Inspect this page") == 0)
      inspect = item;
  ASSERT_NE(inspect, nullptr);
  gtk_menu_item_activate(GTK_MENU_ITEM(inspect));
  EXPECT_TRUE(test_run_until([&] { return ghtml->inspector_window != nullptr; }));
  /* Even handed a row link, the host's open does nothing. */
  tarvel_open(hintor, link.c_str());
  ASSERT_TRUE(test_web_round_trip(hintor->view)) << "awaited: the web process's answer";
  test_run_for(300);
  EXPECT_EQ(test_view_uri(hintor->view), missing);
  gtk_widget_destroy(page_menu);
  g_object_unref(page_menu);
}

/* The user's way: Tab to the first name offered, Enter. */
TEST_F(MissingWindow, KeyboardFollowsTheFirstLink) {
  EXPECT_EQ(hintor_open_gtkdoc(hintor, nullptr, "pango"), -1);
  Shown shown;
  ASSERT_TRUE(wait_final(hintor, &shown));
  ASSERT_EQ(shown.offer.size(), 1u);
  ASSERT_TRUE(test_run_until([&] { return gtk_widget_get_mapped(hintor->window); }));
  GtkWidget *webview = GTK_WIDGET(test_webview(hintor->view));
  gtk_widget_grab_focus(webview);
  test_run_for(200);
  ASSERT_TRUE(test_send_key(webview, GDK_KEY_Tab));
  test_run_for(200);
  ASSERT_TRUE(test_send_key(webview, GDK_KEY_Return));
  const std::string target = roots.url(roots.books + "/Pango/index.html");
  EXPECT_TRUE(test_run_until([&] { return test_view_uri(hintor->view) == target; }));
}

TEST_F(MissingWindow, BrokenLinkOfAPageShowsWhatWasMissingThere) {
  ASSERT_TRUE(test_load_and_wait(hintor->view, roots.url(roots.doc + "/foo/index.html")));
  webkit_web_view_load_uri(test_webview(hintor->view),
                           roots.url(roots.doc + "/foo/gone.html").c_str());
  Shown shown;
  ASSERT_TRUE(wait_final(hintor, &shown));
  EXPECT_EQ(shown.uri, roots.url(roots.doc + "/foo/gone.html"));
  EXPECT_EQ(shown.where, std::vector<std::string>{roots.doc + "/foo/gone.html"});
  ASSERT_EQ(shown.offer.size(), 1u);
  EXPECT_EQ(shown.offer[0].first, "foo");
  /* Back is the page with the broken link, as after any page. */
  EXPECT_TRUE(ghtml_go_back(hintor->view));
  EXPECT_TRUE(test_run_until(
      [&] { return test_view_uri(hintor->view) == roots.url(roots.doc + "/foo/index.html"); }));
}

TEST_F(MissingWindow, OpenPageDialogWithOnlyAPackage) {
  TestDialogDriver driver([](GtkDialog *dialog) {
    GtkWidget *content = gtk_dialog_get_content_area(dialog);
    for (GtkWidget *row : test_children(content))
      for (GtkWidget *field : test_children(row))
        if (GTK_IS_COMBO_BOX(field))
          gtk_entry_set_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(field))), "groff");
    gtk_dialog_response(dialog, GTK_RESPONSE_OK);
  });
  EXPECT_EQ(hintor_open_dialog(hintor), 0);
  Shown shown;
  ASSERT_TRUE(wait_final(hintor, &shown));
  EXPECT_EQ(shown.uri, roots.url(roots.doc + "/groff/index.html"));
  std::vector<std::string> labels;
  for (const auto &item : shown.offer)
    labels.push_back(item.first);
  /* The start page is asked for: the package's name is the one to match. */
  EXPECT_EQ(labels, (std::vector<std::string>{"groff"}));
}

/* The page is text made from file names: they cannot make it do anything. */
TEST_F(MissingWindow, NamesAreShownAsTextOnly) {
  const char *page = "<b onmouseover=x>\"&'";
  EXPECT_EQ(hintor_open_manual(hintor, "1", page, nullptr), -1);
  Shown shown;
  ASSERT_TRUE(wait_final(hintor, &shown));
  std::string html = page_html(hintor->view);
  EXPECT_EQ(html.find("<b "), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(shown.what, std::string("There is no manual page \"") + page + "\" in section 1.");
  WebKitSettings *settings = webkit_web_view_get_settings(test_webview(hintor->view));
  EXPECT_FALSE(webkit_settings_get_enable_javascript(settings));
}

TEST_F(MissingWindow, OfferFollowsTheIndexAsItGrows) {
  /* Shown before the index holds the name, as at start-up. */
  EXPECT_EQ(hintor_open_manual(hintor, "1", "zzfind", nullptr), -1);
  Shown shown;
  ASSERT_TRUE(wait_final(hintor, &shown));
  EXPECT_EQ(shown.no_offer, NO_OFFER);
  GtkTreeIter section;
  index_store_append(hintor->store, &section, nullptr, INDEX_KIND_MANUAL, nullptr, "Late", nullptr,
                     "1", nullptr);
  index_store_append(hintor->store, nullptr, &section, INDEX_KIND_MANUAL, nullptr, "zzfind",
                     nullptr, "1", roots.man_share.c_str());
  EXPECT_TRUE(test_run_until([&] {
    shown = shown_of(hintor->view);
    return !shown.offer.empty();
  }));
  ASSERT_FALSE(shown.offer.empty());
  EXPECT_EQ(shown.offer[0].first, "zzfind(1)");
}

/* A page asked for in the same turn of the main loop as the missing page
 * once lost to it: WebKit showed the missing page over it. */
TEST_F(MissingWindow, PageAskedForRightAfterTheMissingPageWins) {
  const std::string pages[] = {roots.url(roots.doc + "/foo/index.html"),
                               roots.url(roots.doc + "/groff/pic-1.html")};
  const std::string texts[] = {"id=gone", "groff"};
  for (int round = 0; round < 4; round++) {
    SCOPED_TRACE(round);
    const std::string &page = pages[round % 2];
    ASSERT_EQ(hintor_show_missing_file(hintor, roots.url(roots.doc + "/foo/gone.html").c_str(),
                                       "No such file or directory"),
              1);
    ghtml_load_url(hintor->view, page.c_str());
    /* The address changes as soon as a load is asked for, before WebKit says
     * it is loading: the page's own text tells that it is in. */
    auto shown = [&] {
      return !webkit_web_view_is_loading(test_webview(hintor->view)) &&
             test_view_uri(hintor->view) == page &&
             page_html(hintor->view).find(texts[round % 2]) != std::string::npos;
    };
    EXPECT_TRUE(test_run_until(shown)) << "awaited: " << page << " shown";
    test_run_for(300);
    EXPECT_EQ(test_view_uri(hintor->view), page);
    EXPECT_NE(page_html(hintor->view).find(texts[round % 2]), std::string::npos);
  }
}

TEST_F(MissingWindow, LinksToNoPageRowOpenNothing) {
  ASSERT_TRUE(test_load_and_wait(hintor->view, roots.url(roots.doc + "/foo/index.html")));
  const std::string before = test_view_uri(hintor->view);
  for (const char *link : {"hintor:row/0", "hintor:row/99:0", "hintor:row/", "hintor:row/1:x",
                           "hintor:elsewhere", "hintor:row/0:0:0"}) {
    SCOPED_TRACE(link);
    EXPECT_EQ(hintor_open_link(hintor, link), -1);
  }
  webkit_web_view_load_uri(test_webview(hintor->view), "hintor:row/99:0");
  ASSERT_TRUE(test_web_round_trip(hintor->view)) << "awaited: the web process's answer";
  test_run_for(300);
  EXPECT_EQ(test_view_uri(hintor->view), before);
}

TEST(Suggest, ClosestNamesOfEveryKind) {
  g_autoptr(IndexStore) store = index_store_new();
  // Adds a group row and its pages. The root goes into a different column for each kind: manual
  // pages carry it in the last one, books in the one after the name, and packages have none.
  auto group = [&](guint kind, const char *name, const char *section,
                   std::vector<std::pair<const char *, const char *>> pages) {
    GtkTreeIter row;
    index_store_append(store, &row, nullptr, kind, nullptr, name, nullptr, section, nullptr);
    for (const auto &[page, root] : pages)
      index_store_append(store, nullptr, &row, kind, nullptr, page,
                         kind == INDEX_KIND_API ? root : nullptr, section,
                         kind == INDEX_KIND_MANUAL ? root : nullptr);
  };
  group(INDEX_KIND_MANUAL, "General commands", "1",
        {{"ls", "/m"}, {"lsblk", "/m"}, {"grep", "/m"}, {"general", "/m"}});
  group(INDEX_KIND_API, "Pango", nullptr, {{"Pango", "/b"}});
  group(INDEX_KIND_CONTENTS, "groff", nullptr, {{"pic-10", nullptr}, {"pic-2", nullptr}});
  group(INDEX_KIND_CONTENTS, "ls", nullptr, {{"index", nullptr}, {"intro", nullptr}});
  group(INDEX_KIND_CONTENTS, "empty", nullptr, {});
  // A kind that the program does not know. "grepper" is close to "grpe", but the case for that
  // term expects grep alone.
  group(11, "future", nullptr, {{"grepper", nullptr}});

  auto names = [&](const std::vector<std::string> &terms, guint kind, size_t limit = 8) {
    std::vector<std::string> out;
    for (const LocateSuggestion &s : locate_suggest(store, terms, kind, limit)) {
      // Page 0 stands for the group's own row, and pages count from 1. A match on the group's name
      // is printed with that name but with the page it would open, so "groff@2:2/0" is the package
      // groff opening on pic-2.
      IndexRowId named = s.by_group ? IndexRowId{s.page.group, 0} : s.page;
      out.push_back(std::string(index_store_peek_name(store, named)) + "@" +
                    std::to_string(s.page.group) + ":" + std::to_string(s.page.page) + "/" +
                    std::to_string(s.closeness));
    }
    return out;
  };
  struct Case {
    const char *name;
    std::vector<std::string> terms;
    guint kind;
    std::vector<std::string> expected; /* name@group:page/closeness */
  };
  // A lower closeness is a better match: 0 for names that differ in case only, 1 for lsblk against
  // "LS", 3 for grep against "grpe". Between equal ones the kind asked for goes first, which is
  // why the two rows named ls change places. pic-2 is chosen over pic-10, though it was added
  // later, because the numbers are compared as numbers.
  const Case cases[] = {
      {"case differs: manual first for a manual request",
       {"LS"},
       INDEX_KIND_MANUAL,
       {"ls@0:1/0", "ls@3:1/0", "lsblk@0:2/1"}},
      {"case differs: the package first for a package request",
       {"LS"},
       INDEX_KIND_CONTENTS,
       {"ls@3:1/0", "ls@0:1/0", "lsblk@0:2/1"}},
      {"a book by its name", {"pango"}, INDEX_KIND_API, {"Pango@1:1/0"}},
      {"a package opens on its first page by name", {"groff"}, G_MAXUINT, {"groff@2:2/0"}},
      {"letters swapped", {"grpe"}, G_MAXUINT, {"grep@0:3/3"}},
      {"no section title, but a page of that name", {"general"}, G_MAXUINT, {"general@0:4/0"}},
      {"nothing close", {"qqqq"}, G_MAXUINT, {}},
      {"no term", {}, G_MAXUINT, {}},
      {"one letter off a short name", {"l"}, INDEX_KIND_CONTENTS, {"ls@3:1/3", "ls@0:1/3"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(names(c.terms, c.kind), c.expected);
  }
  // The limit cuts the list after it has been put in order, so the one name left is the best.
  EXPECT_EQ(names({"LS"}, INDEX_KIND_MANUAL, 1), std::vector<std::string>{"ls@0:1/0"});
}

/* A package page that is not there: what was looked for and the closest
 * names, the system's reason said once, with no second copy of the path. */
TEST(MissingPage, PackagePageNamesTheReasonOnceAndTheClosestNames) {
  MissingRoots roots;
  struct Case {
    std::vector<std::string> args;
    std::string path;
  };
  const Case cases[] = {
      {{"ls"}, roots.doc + "/ls/ls.html"},
      {{"-p", "coreutils", "ls"}, roots.doc + "/coreutils/ls.html"},
      {{"-c", "-p", "coreutils", "lsblk"}, roots.doc + "/coreutils/lsblk.html"},
  };
  for (const Case &c : cases) {
    std::string trace;
    for (const std::string &arg : c.args)
      trace += " " + arg;
    SCOPED_TRACE("hintor" + trace);
    MainRun run = run_main(c.args);
    ASSERT_TRUE(run.ready);
    EXPECT_EQ(run.shown.uri, roots.url(c.path));
    EXPECT_EQ(run.shown.what,
              "The page " + c.path + " could not be opened: " + g_strerror(ENOENT) + ".");
    EXPECT_EQ(run.shown.where, std::vector<std::string>{c.path});
    ASSERT_FALSE(run.shown.offer.empty());
    EXPECT_EQ(run.shown.offer[0].first, c.args.back() + "(1)");
  }
}
