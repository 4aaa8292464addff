/* A web process that dies: the view shows the program's own page, which
 * brings the page back, and the view works as before; a process killed for
 * its memory is replaced once by itself. */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sys/types.h>
#include <unistd.h>

#include <webkit2/webkit2.h>

#include "fixture_paths.h"
#include "ghtml_record.h"
#include "support.h"

namespace {

/* WebKit's web processes that this process started (their command name is
 * cut to 15 characters by the kernel). */
std::vector<pid_t> web_processes() {
  std::vector<pid_t> found;
  GDir *proc = g_dir_open("/proc", 0, nullptr);
  if (proc == nullptr)
    return found;
  for (const char *name; (name = g_dir_read_name(proc)) != nullptr;) {
    if (!g_ascii_isdigit(name[0]))
      continue;
    std::ifstream stat(std::string("/proc/") + name + "/stat");
    std::string line;
    std::getline(stat, line);
    size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos)
      continue;
    std::string command = line.substr(open + 1, close - open - 1);
    /* After the command: the state, then the parent's id. */
    long parent = atol(line.c_str() + close + 4);
    if (command == "WebKitWebProces" && parent == getpid())
      found.push_back(atoi(name));
  }
  g_dir_close(proc);
  return found;
}

class StoppedPage : public testing::Test {
protected:
  void SetUp() override {
    hintor = hintor_new();
    ASSERT_NE(hintor, nullptr);
    ghtml = ghtml_record(hintor->view);
    ASSERT_TRUE(test_run_until([&] { return gtk_widget_get_mapped(hintor->window); }));
    ASSERT_NE(test_webview(hintor->view), nullptr);
    other = "file://" + tree.file("doc/pkg/other.html", "<title>Other</title><p>OTHERWORD</p>");
    page =
        "file://" + tree.file("doc/pkg/page.html",
                              "<html><head><title>The page</title></head><body style='margin:0'>"
                              "<a href='other.html' style='display:block;width:400px;height:150px;"
                              "font-size:40px'>other page</a><p>PAGEWORD</p></body></html>");
    ASSERT_TRUE(test_load_and_wait(hintor->view, page));
  }
  void TearDown() override { hintor_delete(hintor); }

  std::string title() {
    const char *text = ghtml_get_title(hintor->view);
    return text != nullptr ? text : "";
  }
  bool title_becomes(const std::string &wanted) {
    return test_run_until([&] { return title() == wanted; });
  }
  /* Input through the X server, at a point of the view. */
  void xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/xdotool");
    TestProcess run = test_spawn(args);
    ASSERT_EQ(run.status, 0) << run.err;
  }
  void click(int x, int y, const char *button = "1") {
    GtkWidget *webview = GTK_WIDGET(ghtml->webview);
    GtkWidget *toplevel = gtk_widget_get_toplevel(webview);
    int ox = 0, oy = 0, wx = 0, wy = 0;
    gtk_widget_translate_coordinates(webview, toplevel, 0, 0, &wx, &wy);
    gdk_window_get_origin(gtk_widget_get_window(toplevel), &ox, &oy);
    xdotool(
        {"mousemove", std::to_string(ox + wx + x), std::to_string(oy + wy + y), "click", button});
  }
  /* Whether a menu is on screen: the widget's own context menu. */
  static bool menu_shown() {
    bool shown = false;
    GList *toplevels = gtk_window_list_toplevels();
    for (GList *l = toplevels; l != nullptr; l = l->next) {
      GtkWidget *child = gtk_bin_get_child(GTK_BIN(l->data));
      shown = shown || (child != nullptr && GTK_IS_MENU(child) && gtk_widget_get_mapped(child));
    }
    g_list_free(toplevels);
    return shown;
  }
  bool kill_web_processes() {
    std::vector<pid_t> pids = web_processes();
    for (pid_t pid : pids)
      kill(pid, SIGKILL);
    return !pids.empty();
  }
  /* The page works as before: find, a link, the context menu. */
  void expect_working_page() {
    EXPECT_EQ(title(), "The page");
    EXPECT_EQ(ghtml_find(hintor->view, "PAGEWORD", 0, 0, 1), 1);
    click(100, 300, "3");
    EXPECT_TRUE(test_run_until([&] { return menu_shown(); }, 5000));
    xdotool({"key", "Escape"});
    EXPECT_TRUE(test_run_until([&] { return !menu_shown(); }, 5000));
    click(100, 50);
    EXPECT_TRUE(title_becomes("Other"));
    EXPECT_EQ(test_view_uri(hintor->view), other);
  }

  TestTree tree;
  FixturePaths paths{tree};
  Hintor *hintor = nullptr;
  GHtml *ghtml = nullptr;
  std::string page, other;
};

} // namespace

TEST_F(StoppedPage, KilledProcessShowsTheProgramsPageWhoseLinkReloads) {
  ASSERT_TRUE(kill_web_processes());
  ASSERT_TRUE(title_becomes("Page stopped"));
  /* The page stands in for the one that stopped, under its address. */
  EXPECT_EQ(test_view_uri(hintor->view), page);
  EXPECT_EQ(ghtml_find(hintor->view, "stopped unexpectedly", 0, 0, 1), 1);
  /* The reload link is the page's first: the keyboard reaches it. The
   * view that comes back to this page takes the first Tab as a stop of its
   * own, as WebKit does for a page it was left from. */
  click(5, 300);
  xdotool({"key", "--delay", "200", "Tab", "Tab", "Return"});
  ASSERT_TRUE(title_becomes("The page"));
  EXPECT_EQ(test_view_uri(hintor->view), page);
  expect_working_page();
}

/* The host's own page may lie outside the documentation roots (the command
 * line names any page): its reload link brings it back all the same. */
TEST_F(StoppedPage, HostsPageOutsideTheRootsComesBackToo) {
  std::string outside = "file://" + tree.file("elsewhere/page.html", "<title>Elsewhere</title>");
  ASSERT_TRUE(test_load_and_wait(hintor->view, outside));
  ASSERT_TRUE(kill_web_processes());
  ASSERT_TRUE(title_becomes("Page stopped"));
  click(5, 300);
  xdotool({"key", "--delay", "200", "Tab", "Tab", "Return"});
  EXPECT_TRUE(title_becomes("Elsewhere"));
  EXPECT_EQ(test_view_uri(hintor->view), outside);
}

TEST_F(StoppedPage, ViewsOwnReloadBringsThePageBack) {
  ASSERT_TRUE(kill_web_processes());
  ASSERT_TRUE(title_becomes("Page stopped"));
  ghtml_refresh(hintor->view);
  ASSERT_TRUE(title_becomes("The page"));
  expect_working_page();
}

TEST_F(StoppedPage, ProcessKilledForItsMemoryIsReplacedOnce) {
  struct Seen {
    int started = 0, finished = 0;
    std::vector<std::string> titles;
  } seen;
  g_signal_connect(ghtml->webview, "load-changed",
                   G_CALLBACK(+[](WebKitWebView *, WebKitLoadEvent event, Seen *s) {
                     if (event == WEBKIT_LOAD_STARTED)
                       s->started++;
                     if (event == WEBKIT_LOAD_FINISHED)
                       s->finished++;
                   }),
                   &seen);
  g_signal_connect(ghtml->webview, "notify::title",
                   G_CALLBACK(+[](WebKitWebView *view, GParamSpec *, Seen *s) {
                     const char *text = webkit_web_view_get_title(view);
                     s->titles.push_back(text != nullptr ? text : "");
                   }),
                   &seen);
  g_signal_emit_by_name(ghtml->webview, "web-process-terminated",
                        WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT);
  /* Loaded again by itself, not the stopped page. */
  ASSERT_TRUE(test_run_until([&] { return seen.finished > 0; }));
  EXPECT_EQ(seen.started, 1);
  EXPECT_TRUE(title_becomes("The page"));
  EXPECT_EQ(std::count(seen.titles.begin(), seen.titles.end(), "Page stopped"), 0);
  EXPECT_EQ(test_view_uri(hintor->view), page);

  /* The same page a second time: the program's page says why. */
  g_signal_emit_by_name(ghtml->webview, "web-process-terminated",
                        WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT);
  ASSERT_TRUE(title_becomes("Page stopped"));
  EXPECT_EQ(ghtml_find(hintor->view, "ran out of memory", 0, 0, 1), 1);
  ghtml_refresh(hintor->view);
  ASSERT_TRUE(title_becomes("The page"));
}

TEST(StoppedPageText, AddressAndTextsAreEscaped) {
  g_autofree char *html =
      ghtml_stopped_page_new("file:///a\"b<c>&d.html", WEBKIT_WEB_PROCESS_CRASHED);
  std::string text = html;
  EXPECT_NE(text.find("<a href=\"file:///a&quot;b&lt;c&gt;&amp;d.html\">Reload the page</a>"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<title>Page stopped</title>"), std::string::npos) << text;
  g_autofree char *none = ghtml_stopped_page_new(nullptr, WEBKIT_WEB_PROCESS_CRASHED);
  EXPECT_EQ(std::string(none).find("<a "), std::string::npos) << none;
}
