/* Pages stay documentation: hostile pages in a fixture tree, served beside a
 * local HTTP server that logs every connection, start no download, reach
 * neither the network nor files outside the documentation roots, and hand
 * remote links to the user's browser; the user's own saves still work. */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <mutex>

#include <glib/gstdio.h>
#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include "capture.h"
#include "dialogs.h"
#include "fixture_paths.h"
#include "ghtml_record.h"
#include "index_support.h"
#include "man_fixture.h"
#include "man_view.h"
#include "support.h"

namespace {

/* A home of its own for the whole program, set before GLib or WebKit reads
 * the environment, so that a download that slipped through would land in a
 * directory the test can search. */
struct ScratchHome {
  // The directory g_mkdtemp made. The other directories set here lie below it, files_named
  // searches it for stray files, and the destructor removes it whole.
  std::string root;
  ScratchHome() {
    // g_mkdtemp writes the final name over the X's in place, so the pattern must be a writable
    // array and not a string literal. It returns that same array, and root takes a copy before the
    // array goes out of scope.
    char pattern[] = "/tmp/hintor-home-XXXXXX";
    root = g_mkdtemp(pattern);
    setenv("HOME", root.c_str(), 1);
    // The XDG variables are set as well as HOME because they win over it: one inherited from the
    // user's session would send the cache or the data outside root. The last argument, 1, replaces
    // a value that is already set.
    setenv("XDG_CACHE_HOME", (root + "/.cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/.local/share").c_str(), 1);
    std::string runtime = root + "/runtime";
    // The XDG base directory rules want the runtime directory open to its owner alone, hence mode
    // 0700. NoRemoteContentWhateverTheStore later expects a content filter below it.
    g_mkdir(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  }
  ~ScratchHome() {
    // This runs after main has returned, when no test can report a failure any more, so the result
    // of rm is dropped.
    TestProcess rm = test_spawn({"/bin/rm", "-rf", root});
    (void)rm;
  }
};

// At namespace scope, the object is built before main starts and destroyed after it ends. One home
// therefore serves the whole program, and what one test leaves in the cache is still there for the
// next.
ScratchHome scratch_home;

/* Files under dir whose names hold part, walked without following links. */
std::vector<std::string> files_named(const std::string &dir, const std::string &part) {
  // A directory that cannot be opened gives an empty list, the same answer as one that holds no
  // match. A missing directory therefore counts as having no stray file.
  std::vector<std::string> found;
  GDir *handle = g_dir_open(dir.c_str(), 0, nullptr);
  if (handle == nullptr)
    return found;
  for (const char *name; (name = g_dir_read_name(handle)) != nullptr;) {
    std::string path = dir + "/" + name;
    // The test is on the bare name, for any part of it: "evil" finds evil.sh and also a name with
    // something added, such as evil.sh.part. A directory whose name matches is listed and still
    // searched.
    if (std::string(name).find(part) != std::string::npos)
      found.push_back(path);
    // G_FILE_TEST_IS_DIR follows symbolic links, so a link to a directory passes the first test.
    // The second one keeps it out; without it a link to a parent directory would make the
    // recursion go round.
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR) &&
        !g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK)) {
      std::vector<std::string> deeper = files_named(path, part);
      found.insert(found.end(), deeper.begin(), deeper.end());
    }
  }
  g_dir_close(handle);
  return found;
}

/* A web server on the loopback interface, answering in threads of its own;
 * it logs every connection and every request line. */
class TestServer {
public:
  TestServer() {
    // At most four connections are handled at once. GLib emits "run" in a worker thread, which is
    // why the counters are guarded by a mutex. The accepting is done from the main loop, so a
    // connection is counted only if the test runs the loop for a while before it looks.
    service_ = g_threaded_socket_service_new(4);
    // The system picks a free port, so servers of tests running side by side do not collide. No
    // test can name the port beforehand; addresses are built with url().
    port_ = g_socket_listener_add_any_inet_port(G_SOCKET_LISTENER(service_), nullptr, nullptr);
    g_signal_connect(service_, "run", G_CALLBACK(on_run), this);
    g_socket_service_start(service_);
  }
  ~TestServer() {
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    g_object_unref(service_);
  }
  TestServer(const TestServer &) = delete;
  TestServer &operator=(const TestServer &) = delete;

  std::string url(const std::string &path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // A count of zero says more than an empty list of requests: a preconnect opens a connection
  // without sending a request line, and it is counted here while requests() stays empty.
  int connections() {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_;
  }
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

private:
  /* What each path answers: a page, a file to save, or attachments. */
  static std::string answer(const std::string &path) {
    // Content-Length must match the body: "#!/bin/sh" and its newline are 10 bytes, "echo evil"
    // and its newline another 10, which makes the 20 announced. A change of the script needs a new
    // number.
    auto attachment = [](const char *name) {
      return std::string("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                         "Content-Disposition: attachment; filename=\"") +
             name + "\"\r\nContent-Length: 20\r\nConnection: close\r\n\r\n#!/bin/sh\necho evil\n";
    };
    if (path == "/bin")
      return attachment("evil.sh");
    if (path == "/desktop")
      return attachment("evil.desktop");
    if (path == "/climb")
      return attachment("../../evil-climb.sh");
    // A path not known here gets the remote page, also one that looks like an image or a style
    // sheet. No request is turned away, so a part that fails to load was not stopped by this
    // server.
    std::string body = path == "/save.txt" ? "saved from the server\n"
                                           : "<html><body><p>remote page</p></body></html>";
    std::string type = path == "/save.txt" ? "text/plain" : "text/html";
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
  }

  static gboolean on_run(GThreadedSocketService *, GSocketConnection *connection, GObject *,
                         TestServer *self) {
    {
      // The connection is counted before anything is read, so that one which sends nothing still
      // shows. The lock is held for the increment alone; holding it over the blocking read below
      // would stall the test thread in connections().
      std::lock_guard<std::mutex> lock(self->mutex_);
      self->connections_++;
    }
    GInputStream *in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
    g_autoptr(GDataInputStream) lines = g_data_input_stream_new(in);
    g_data_input_stream_set_newline_type(lines, G_DATA_STREAM_NEWLINE_TYPE_ANY);
    std::string first;
    // Reads the request head up to its empty line, or to the end of the stream if the peer closes
    // early. Only the first line, the request line, is kept; the header lines are read and
    // dropped.
    for (;;) {
      g_autofree char *line = g_data_input_stream_read_line(lines, nullptr, nullptr, nullptr);
      if (line == nullptr || line[0] == '\0')
        break;
      if (first.empty())
        first = line;
    }
    // The peer connected and sent no request line. There is nothing to answer, but the connection
    // has already been counted.
    if (first.empty())
      return TRUE;
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      self->requests_.push_back(first);
    }
    // Takes the middle word: "GET /bin HTTP/1.1" becomes "/bin HTTP/1.1" and then "/bin". A line
    // without a space is kept whole, because npos + 1 wraps to 0. A query stays part of the path,
    // so "/page.html?new" matches no special path and gets the remote page.
    std::string path = first.substr(first.find(' ') + 1);
    path = path.substr(0, path.find(' '));
    std::string reply = answer(path);
    GOutputStream *out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
    g_output_stream_write_all(out, reply.data(), reply.size(), nullptr, nullptr, nullptr);
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    return TRUE;
  }

  GSocketService *service_ = nullptr;
  guint16 port_ = 0;
  std::mutex mutex_;
  int connections_ = 0;
  std::vector<std::string> requests_;
};

/* The addresses handed to the user's browser. */
std::vector<std::string> browser_calls;

// Stands in for the call that would start the browser. It notes the address, starts nothing and
// reports success, so a connection the server sees cannot have come from a browser.
gboolean browser_record(GtkWindow *, const char *uri, guint32, GError **) {
  browser_calls.push_back(uri);
  return TRUE;
}

/* The real window over fixture roots: documentation under doc/, the
 * package root, and files the pages must not reach under outside/. */
class PagePolicy : public testing::Test {
protected:
  // The override is in place before the window exists, so no call can reach a real browser. The
  // window must be mapped before a test goes on, since click() works out positions on the screen.
  void SetUp() override {
    browser_calls.clear();
    ghtml_show_uri_override(browser_record);
    hintor = hintor_new();
    ASSERT_NE(hintor, nullptr);
    ghtml = ghtml_record(hintor->view);
    ASSERT_TRUE(test_run_until([&] { return gtk_widget_get_mapped(hintor->window); }));
    ASSERT_NE(test_webview(hintor->view), nullptr);
    secret = tree.file("outside/secret.html", "<html><body><p>SECRETWORD</p></body></html>");
    tree.file("outside/secret.txt", "SECRETWORD in a file");
  }
  // The window goes first and the override is withdrawn after it, so a call made while the window
  // closes is still caught.
  void TearDown() override {
    hintor_delete(hintor);
    ghtml_show_uri_override(nullptr);
  }

  /* A documentation page; its address. */
  std::string doc(const std::string &name, const std::string &html) {
    // Using a name again puts the new html at the same address, as the loops over cases do with
    // pages such as download.html.
    return "file://" + tree.file("doc/pkg/" + name, html);
  }
  // True only if the load ended and the view is still on that address. A page that has already
  // sent the view elsewhere makes it false.
  bool show(const std::string &url) {
    return test_load_and_wait(hintor->view, url) && test_view_uri(hintor->view) == url;
  }
  /* Waits until the view has no load going on. */
  bool idle() {
    // After a click the view's address changes before the new page is complete. Tests that go on
    // to search the new page call this in between.
    return test_run_until([&] { return !webkit_web_view_is_loading(ghtml->webview); });
  }
  /* Lets whatever the page starts by itself run its course. */
  void settle(int ms = 1000) { test_run_for(ms); }

  /* A real click through the X server at a point of the page. */
  void click(int x, int y, int button = 1) {
    // The ASSERT lines here return from click() alone; the test that called it goes on, marked as
    // failed.
    GtkWidget *webview = GTK_WIDGET(ghtml->webview);
    ASSERT_TRUE(test_run_until([&] { return gtk_widget_get_mapped(webview); }));
    GtkWidget *toplevel = gtk_widget_get_toplevel(webview);
    int ox = 0, oy = 0, wx = 0, wy = 0;
    gtk_widget_translate_coordinates(webview, toplevel, 0, 0, &wx, &wy);
    gdk_window_get_origin(gtk_widget_get_window(toplevel), &ox, &oy);
    // The screen position is the sum of the window's origin, the web view's offset in the window
    // and the point in the page. With an origin of (10, 20), an offset of (0, 60) and the point
    // (100, 50), the pointer goes to (110, 130). The event comes through the X server, so WebKit
    // takes it for a user's click, unlike one a script makes.
    TestProcess xdotool =
        test_spawn({"/usr/bin/xdotool", "mousemove", std::to_string(ox + wx + x),
                    std::to_string(oy + wy + y), "click", std::to_string(button)});
    ASSERT_EQ(xdotool.status, 0) << xdotool.err;
  }

  /* A page whose only content is a large link at the top left. */
  static std::string link_page(const std::string &href, const std::string &extra = "") {
    // The link is a block of 400 by 150 pixels with no margin around it, so the point (100, 50)
    // that the tests click lies well inside. The address stands between single quotes and must
    // hold none itself; extra is further attributes and begins with a space.
    return "<html><body style='margin:0'><a href='" + href + "'" + extra +
           " style='display:block;width:400px;height:150px;font-size:40px'>the link</a>"
           "</body></html>";
  }

  // The order of these members matters: paths is built from tree and, as members are destroyed in
  // reverse, is gone before tree is.
  TestTree tree;
  FixturePaths paths{tree};
  TestServer server;
  Hintor *hintor = nullptr;
  // Obtained from the view and not freed by the fixture; it is of no use once TearDown has deleted
  // the window.
  GHtml *ghtml = nullptr;
  std::string secret;
};

} // namespace

TEST_F(PagePolicy, PagesStartNoDownload) {
  // The length is given because the bytes are not meant as text: 1 for \x7f, 10 for "ELF binary"
  // and 2 for the last two escapes make 13. The literal is split after \x7f because a hexadecimal
  // escape takes as many hex digits as follow, and E is one.
  tree.file("doc/pkg/tool.bin", std::string("\x7f"
                                            "ELF binary\x01\x02",
                                            13));
  // The two lines tell the two ways of refusal apart. A remote address is refused as a place to
  // go, before any request. The file tool.bin is part of the documentation, so it passes that test
  // and is stopped only when it turns into a download.
  const std::string refused = "hintor: not opened, it is not part of the documentation: ";
  const std::string download = "hintor: download refused: ";
  std::string tool = "file://" + tree.path("doc/pkg/tool.bin");
  struct Case {
    const char *name;
    std::string page;
    bool click;
    std::string line; /* on standard error; "" when the link went to the browser */
  };
  // The remote link that is clicked has an empty line: it is handed to the browser, and the test
  // waits for that call instead. The cases without a click start by themselves as soon as the page
  // loads.
  const Case cases[] = {
      {"meta refresh to an attachment",
       "<meta http-equiv='refresh' content='0;url=" + server.url("/bin") + "'><p>page</p>", false,
       refused + server.url("/bin")},
      {"iframe of an attachment", "<iframe src='" + server.url("/desktop") + "'></iframe>", false,
       refused + server.url("/desktop")},
      {"clicked link to an attachment", link_page(server.url("/desktop")), true, ""},
      {"attachment named to climb out of the directory",
       "<meta http-equiv='refresh' content='0;url=" + server.url("/climb") + "'>", false,
       refused + server.url("/climb")},
      {"clicked link with a download attribute", link_page("tool.bin", " download='evil.bin'"),
       true, download + tool},
      {"clicked link to a file the view cannot show", link_page("tool.bin"), true, download + tool},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string page = doc("download.html", c.page);
    browser_calls.clear();
    // The capture starts before the page is shown, because a meta refresh or a frame can be
    // refused while show() is still waiting for the load to end.
    StderrCapture capture;
    ASSERT_TRUE(show(page));
    if (c.click)
      click(100, 50);
    /* The refusal or the browser's call, then a while for anything more. */
    EXPECT_TRUE(test_run_until([&] {
      return c.line.empty() ? !browser_calls.empty()
                            : capture.peek().find(c.line) != std::string::npos;
    })) << "awaited: "
        << (c.line.empty() ? "the browser's call" : c.line);
    settle();
    std::string err = capture.text();
    // Only the clicked link to /desktop has an empty line, so its address can be written out here.
    // Comparing the whole list also catches a second call for the same click.
    if (c.line.empty())
      EXPECT_EQ(browser_calls, std::vector<std::string>{server.url("/desktop")});
    else
      EXPECT_EQ(err, c.line + "\n");
    EXPECT_TRUE(files_named(scratch_home.root, "evil").empty()) << err;
    EXPECT_TRUE(files_named(scratch_home.root, "tool.bin").empty()) << err;
    EXPECT_FALSE(g_file_test((scratch_home.root + "/Downloads").c_str(), G_FILE_TEST_EXISTS));
    EXPECT_EQ(test_view_uri(hintor->view), page);
  }
  /* Refused before a request was made. */
  EXPECT_EQ(server.connections(), 0);
}

/* What WebKit starts as a download without ghtml_save_uri is cancelled at
 * once, with one line on standard error. */
TEST_F(PagePolicy, DownloadNotAskedForIsCancelledWithOneLine) {
  ASSERT_TRUE(show(doc("a.html", "<p>a</p>")));
  StderrCapture capture;
  // The call returns a reference that the test owns and gives back at the end. Connecting to
  // "failed" afterwards is early enough, since the signal comes from the main loop, which has not
  // run in between.
  WebKitDownload *download =
      webkit_web_view_download_uri(ghtml->webview, server.url("/bin").c_str());
  bool failed = false;
  g_signal_connect(download, "failed",
                   G_CALLBACK(+[](WebKitDownload *, GError *, bool *flag) { *flag = true; }),
                   &failed);
  const std::string line = "hintor: download refused: " + server.url("/bin") + "\n";
  EXPECT_TRUE(test_run_until([&] { return failed; })) << "awaited: the download's failure";
  EXPECT_TRUE(test_run_until([&] { return capture.peek().find(line) != std::string::npos; }))
      << "awaited: " << line;
  settle(500);
  std::string err = capture.text();
  EXPECT_TRUE(failed);
  // Equality, after a further wait, proves that one line and no more was written. The search in
  // the wait above would also be satisfied by the line among others.
  EXPECT_EQ(err, line);
  EXPECT_TRUE(files_named(scratch_home.root, "evil").empty());
  g_object_unref(download);
}

TEST_F(PagePolicy, UserSaveStillSaves) {
  std::string page = doc("page.html", "<p>a page to keep</p>");
  ASSERT_TRUE(show(page));
  std::string kept = tree.file("saved/old.txt", "old content");
  struct Case {
    const char *name;
    std::string uri, destination, content;
  };
  // The three cases take the save through its different sources and targets: from the server to a
  // new file, from a page in the documentation, and onto a file that already has other content.
  const Case cases[] = {
      {"a remote link", server.url("/save.txt"), tree.path("saved/remote.txt"),
       "saved from the server\n"},
      {"the page itself", page, tree.path("saved/page.html"), "<p>a page to keep</p>"},
      {"over a file the user chose to replace", server.url("/save.txt"), kept,
       "saved from the server\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A result of 0 means only that the save was taken on. The file is written while the main loop
    // runs, so its content has to be awaited.
    ASSERT_EQ(ghtml_save_uri(hintor->view, c.uri.c_str(), c.destination.c_str()), 0);
    std::string content;
    EXPECT_TRUE(test_run_until([&] {
      // The file may not exist yet or may be half written; both simply fail the comparison and the
      // wait goes on. The last content read is kept for the message if the time runs out.
      g_autofree char *text = nullptr;
      if (g_file_get_contents(c.destination.c_str(), &text, nullptr, nullptr))
        content = text;
      return content == c.content;
    }));
    EXPECT_EQ(content, c.content);
  }
  // A missing address or a missing destination is turned down at once with -1, and no save is
  // begun.
  EXPECT_EQ(ghtml_save_uri(hintor->view, nullptr, kept.c_str()), -1);
  EXPECT_EQ(ghtml_save_uri(hintor->view, page.c_str(), nullptr), -1);
}

/* A save that cannot be written is reported in the program's error dialog. */
TEST_F(PagePolicy, FailedSaveIsReported) {
  ASSERT_TRUE(show(doc("page.html", "<p>page</p>")));
  SeenDialog seen;
  // The driver must be there before the save starts, to note the error dialog and answer it with
  // Close. It holds a pointer to seen, which is declared first and so outlives it.
  TestDialogDriver driver(dialog_record(&seen, GTK_RESPONSE_CLOSE));
  std::string nowhere = tree.path("no/such/directory/file.txt");
  // Accepted with 0 although the directory does not exist: the failure is found only later, during
  // the save, and the dialog is the one place this test looks for it.
  ASSERT_EQ(ghtml_save_uri(hintor->view, server.url("/save.txt").c_str(), nowhere.c_str()), 0);
  EXPECT_TRUE(test_run_until([&] { return seen.seen; }, 15000));
  EXPECT_EQ(seen.title, "Error");
  EXPECT_NE(seen.secondary.find(server.url("/save.txt")), std::string::npos) << seen.secondary;
  EXPECT_FALSE(g_file_test(nowhere.c_str(), G_FILE_TEST_EXISTS));
}

// Every remote address in the page is another way to reach the network: style sheet, preconnect,
// prefetch, import, background, image, frame, video, object and ping. The ping needs a click to be
// sent, and none is made here.
TEST_F(PagePolicy, RemoteResourcesAreNotRequested) {
  std::string css = server.url("/style.css");
  std::string page =
      doc("remote.html",
          "<html><head><link rel='stylesheet' href='" + css + "'><link rel='preconnect' href='" +
              server.url("/") + "'><link rel='prefetch' href='" + server.url("/prefetch") +
              "'><style>@import url('" + server.url("/import.css") +
              "'); body { background: url('" + server.url("/back.png") +
              "'); }</style></head><body><p>local words</p>"
              "<img src='" +
              server.url("/image.png") + "'><iframe src='" + server.url("/frame.html") +
              "'></iframe><video src='" + server.url("/video.webm") + "'></video><object data='" +
              server.url("/object.html") + "'></object><a ping='" + server.url("/ping") +
              "' href='#here'>here</a></body></html>");
  ASSERT_TRUE(show(page));
  settle(2000);
  EXPECT_EQ(server.connections(), 0) << testing::PrintToString(server.requests());
  EXPECT_EQ(test_view_uri(hintor->view), page);
  // Finding the text shows that the page itself was laid out although its remote parts were held
  // back. An empty view would also have made no connection.
  EXPECT_EQ(ghtml_find(hintor->view, "local words", 0, 0, 1), 1);
}

namespace {

/* How each resource of a page ended: "finished", "failed" or "started". */
using ResourceLog = std::map<std::string, std::string>;

// WebKit emits "finished" after "failed" as well. Without the test on the state, a refused part
// would end up marked as finished.
void resource_on_finished(WebKitWebResource *resource, ResourceLog *log) {
  std::string &state = (*log)[webkit_web_resource_get_uri(resource)];
  if (state != "failed")
    state = "finished";
}

void resource_on_failed(WebKitWebResource *resource, GError *, ResourceLog *log) {
  (*log)[webkit_web_resource_get_uri(resource)] = "failed";
}

// An address that is loaded again begins anew as "started". An address that was stopped before
// WebKit began to load it never gets here, so it has no entry in the log.
void resource_on_started(WebKitWebView *, WebKitWebResource *resource, WebKitURIRequest *,
                         ResourceLog *log) {
  (*log)[webkit_web_resource_get_uri(resource)] = "started";
  g_signal_connect(resource, "finished", G_CALLBACK(resource_on_finished), log);
  g_signal_connect(resource, "failed", G_CALLBACK(resource_on_failed), log);
}

/* A one-pixel PNG image. */
constexpr const char *DOT_PNG = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8"
                                "z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

} // namespace

/* Parts of a page inside the documentation load; files elsewhere do not. */
TEST_F(PagePolicy, PartsComeFromTheDocumentationOnly) {
  gsize size = 0;
  g_autofree guchar *png = g_base64_decode(DOT_PNG, &size);
  // The string is built with the decoded size because a PNG image holds zero bytes; taken as a C
  // string it would be cut at the first. The same bytes go to both places below, so only the place
  // can explain a different outcome.
  std::string image(reinterpret_cast<char *>(png), size);
  std::string inside = "file://" + tree.file("doc/pkg/dot.png", image);
  std::string outside = "file://" + tree.file("outside/dot.png", image);
  std::string style = "file://" + tree.file("outside/style.css", "p { color: red; }");
  ResourceLog log;
  // Connected before the page is shown, since its parts begin to load during that wait.
  gulong handler = g_signal_connect(ghtml->webview, "resource-load-started",
                                    G_CALLBACK(resource_on_started), &log);
  /* The program's own schemes answer pages, not their parts. */
  std::string manual = "man:ls(1)";
  std::string inline_image = std::string("data:image/png;base64,") + DOT_PNG;
  ASSERT_TRUE(show(doc("parts.html", "<link rel='stylesheet' href='" + style +
                                         "'><img src='dot.png'><img src='" + outside +
                                         "'><img src='" + manual +
                                         "'><link rel='stylesheet' "
                                         "href='man:cp(1)'><img id='inline' src='" +
                                         inline_image + "'>")));
  EXPECT_TRUE(test_run_until([&] { return log[inside] == "finished"; }))
      << "awaited: " << inside << " finished";
  /* Then a while for the refused parts to end as they will. */
  settle(500);
  g_signal_handler_disconnect(ghtml->webview, handler);
  EXPECT_EQ(log[inside], "finished");
  // A refused part may have no entry, if it was stopped before its load began, or end as "failed";
  // "started" and "finished" are both wrong. The count is asked first because log[uri] would
  // itself add an empty entry.
  for (const std::string &uri : {outside, style, manual, std::string("man:cp(1)")})
    EXPECT_TRUE(log.count(uri) == 0 || log[uri] == "failed") << uri << ": " << log[uri];
  EXPECT_TRUE(log.count(inline_image) == 0 || log[inline_image] == "finished") << log[inline_image];
}

TEST_F(PagePolicy, PagesOutsideTheDocumentationAreRefused) {
  std::string secret_url = "file://" + secret;
  std::string text_url = "file://" + tree.path("outside/secret.txt");
  tree.dir("doc/pkg");
  // The address of this link begins like one of the documentation, but the file it ends at is
  // outside. Comparing addresses alone would let it through; the target has to be looked at.
  ASSERT_EQ(symlink(secret.c_str(), tree.path("doc/pkg/link.html").c_str()), 0);
  ASSERT_EQ(symlink(tree.path("outside").c_str(), tree.path("doc/pkg/outside-dir").c_str()), 0);
  // The word is in the file's name, not in its text. If the view showed a listing of the
  // directory, the search for SECRETWORD would find it there.
  tree.file("doc/pkg/listed/SECRETWORD.html", "<p>listed</p>");
  // Opening a pipe that nobody writes to blocks the reader, so a page naming one could hang the
  // view if it were opened like a file.
  ASSERT_EQ(mkfifo(tree.path("doc/pkg/pipe.html").c_str(), 0600), 0);
  struct Case {
    const char *name;
    std::string page;
  };
  const Case cases[] = {
      {"meta refresh to a file outside",
       "<meta http-equiv='refresh' content='0;url=" + secret_url + "'><p>page</p>"},
      {"meta refresh to a remote page",
       "<meta http-equiv='refresh' content='0;url=" + server.url("/page.html") + "'><p>page</p>"},
      {"iframe of a file outside", "<p>page</p><iframe src='" + secret_url + "'></iframe>"},
      {"iframe of a text file outside", "<p>page</p><iframe src='" + text_url + "'></iframe>"},
      {"iframe through a link in the tree", "<p>page</p><iframe src='link.html'></iframe>"},
      {"iframe of a data document",
       "<p>page</p><iframe src='data:text/html,<p>SECRETWORD</p>'></iframe>"},
      {"meta refresh to a data document",
       "<meta http-equiv='refresh' content='0;url=data:text/html,<p>SECRETWORD</p>'>"},
      {"iframe of a directory in the tree", "<p>page</p><iframe src='listed/'></iframe>"},
      {"meta refresh to a directory in the tree",
       "<meta http-equiv='refresh' content='0;url=listed/'><p>page</p>"},
      {"iframe of a pipe in the tree", "<p>page</p><iframe src='pipe.html'></iframe>"},
      {"iframe through a link to a directory outside",
       "<p>page</p><iframe src='outside-dir/secret.html'></iframe>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string page = doc("hostile.html", c.page);
    StderrCapture capture;
    ASSERT_TRUE(show(page));
    // Only the start of the line is awaited, because the address that follows differs from case to
    // case.
    EXPECT_TRUE(test_run_until([&] {
      return capture.peek().find("hintor: not opened") != std::string::npos;
    })) << "awaited: the refusal's line";
    settle();
    std::string err = capture.text();
    EXPECT_EQ(test_view_uri(hintor->view), page);
    EXPECT_EQ(ghtml_find(hintor->view, "SECRETWORD", 0, 0, 1), 0);
    EXPECT_NE(err.find("hintor: not opened"), std::string::npos) << err;
  }
  EXPECT_EQ(server.connections(), 0);
}

TEST_F(PagePolicy, LinksAndFramesWithinTheDocumentationWork) {
  std::string target = doc("target.html", "<p>TARGETWORD</p>");
  /* A link that ends inside the documentation, as Debian's trees have them. */
  tree.dir("doc/other");
  // A relative target is taken from the link's own directory: from doc/other, ../pkg/target.html
  // leads to doc/pkg/target.html, the same file the direct frame shows.
  ASSERT_EQ(symlink("../pkg/target.html", tree.path("doc/other/linked.html").c_str()), 0);
  for (const char *frame : {"target.html", "../other/linked.html"}) {
    SCOPED_TRACE(frame);
    std::string framed =
        doc("framed.html", std::string("<p>FRAMEWORD</p><iframe src='") + frame + "'></iframe>");
    ASSERT_TRUE(show(framed));
    // The frame loads on its own and can come after the page that holds it, so its text is awaited
    // and not looked for once.
    EXPECT_TRUE(test_run_until([&] {
      return ghtml_find(hintor->view, "TARGETWORD", 0, 0, 1) == 1;
    })) << "awaited: the frame's text";
    EXPECT_EQ(ghtml_find(hintor->view, "TARGETWORD", 0, 0, 1), 1);
  }

  std::string start = doc("start.html", link_page("target.html"));
  ASSERT_TRUE(show(start));
  click(100, 50);
  // First the address, then the end of the load, then the text: the address changes as soon as the
  // new page is taken on, when there may be no text yet to find.
  EXPECT_TRUE(test_run_until([&] { return test_view_uri(hintor->view) == target; }));
  ASSERT_TRUE(idle());
  EXPECT_TRUE(test_run_until([&] { return ghtml_find(hintor->view, "TARGETWORD", 0, 0, 1) == 1; }))
      << "awaited: the linked page's text";
  EXPECT_EQ(ghtml_find(hintor->view, "TARGETWORD", 0, 0, 1), 1);
}

TEST_F(PagePolicy, ClickedRemoteLinkGoesToTheBrowser) {
  struct Case {
    const char *name;
    std::string href, extra;
  };
  // The address must reach the browser unchanged, query and scheme included. The case with
  // target='_blank' matters because WebKit asks for a new view there instead of moving the present
  // one.
  const Case cases[] = {
      {"http link", server.url("/page.html"), ""},
      {"link opening a new window", server.url("/page.html?new"), " target='_blank'"},
      {"mail link", "mailto:someone@example.org", ""},
      {"ftp link", "ftp://ftp.example.org/pub/file.tar.gz", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    browser_calls.clear();
    std::string page = doc("links.html", link_page(c.href, c.extra));
    ASSERT_TRUE(show(page));
    click(100, 50);
    EXPECT_TRUE(test_run_until([&] { return !browser_calls.empty(); }, 5000));
    settle(500);
    EXPECT_EQ(browser_calls, std::vector<std::string>{c.href});
    EXPECT_EQ(test_view_uri(hintor->view), page);
  }
  // The recorder opens nothing, so a connection here could only have come from the view following
  // a link by itself.
  EXPECT_EQ(server.connections(), 0);
}

/* The filter rules name each root once, exactly as WebKit writes its file
 * addresses, and match nothing but it. */
TEST(PagePolicyRules, RootsAreWrittenAsFileAddressPrefixes) {
  // The roots cover the forms a path can take: plain, ending in a slash with a space and a #
  // inside, holding characters special to a regular expression, and relative. A null pointer ends
  // the list.
  const char *roots[] = {"/usr/share/doc", "/tmp/a b#c/", "/x.y+z", "relative", nullptr};
  g_autofree char *rules = ghtml_filter_rules_new(const_cast<char **>(roots));
  std::string text = rules;
  // "/tmp/a b#c/" is written as /tmp/a%20b%23c/, with no second slash at the end. In "/x.y+z" the
  // dot and the plus get a backslash for the regular expression, which JSON doubles and the C++
  // literal doubles again, hence four in the source.
  for (const char *expected :
       {"\"url-filter\":\"^https?:\"", "\"url-filter\":\".*\"", "\"url-filter\":\"^data:\"",
        "\"url-filter\":\"^file:///usr/share/doc/\"", "\"url-filter\":\"^file:///tmp/a%20b%23c/\"",
        "\"url-filter\":\"^file:///x\\\\.y\\\\+z/\""})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in " << text;
  // A relative path has no file address, so no rule is written for it.
  EXPECT_EQ(text.find("relative"), std::string::npos);
}

/* A compiled filter that no longer reads is set aside, with one line, and
 * compiled again: pages still get no remote resource. */
TEST(PagePolicyCache, CorruptCompiledFilterIsRebuilt) {
  TestTree tree;
  FixturePaths paths{tree};
  TestServer server;
  g_auto(GStrv) roots = tarvel_get_page_roots(nullptr);
  g_autofree char *rules = ghtml_filter_rules_new(roots);
  // The name of the compiled file carries a checksum of the rules, worked out here from the same
  // roots the window uses. Other roots give other rules and so another file; a change in how the
  // name is made has to be repeated here.
  g_autofree char *digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, rules, -1);
  g_autofree char *dir =
      g_build_filename(g_get_user_cache_dir(), "hintor", "content-filters", nullptr);
  std::string compiled = std::string(dir) + "/ContentRuleList-pages-" + digest;
  // The first round starts without a compiled file for this tree and must say nothing. It ends by
  // spoiling the file it made, which is what the second round finds.
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round == 0 ? "first compiled" : "compiled over a corrupt file");
    StderrCapture capture;
    Hintor *hintor = hintor_new();
    std::string page =
        "file://" + tree.file("doc/pkg/remote.html", "<img src='" + server.url("/i.png") + "'>");
    EXPECT_TRUE(test_load_and_wait(hintor->view, page));
    const std::string line = round == 0 ? std::string()
                                        : "hintor: the content filter " + compiled +
                                              " does not load: set aside as " + compiled +
                                              ".broken, and compiled again\n";
    // In the first round line is empty, find gives 0 and only the file is awaited. In the second
    // the file is there from the start, so its content must have changed too.
    EXPECT_TRUE(test_run_until([&] {
      g_autofree char *text = nullptr;
      return capture.peek().find(line) != std::string::npos &&
             g_file_get_contents(compiled.c_str(), &text, nullptr, nullptr) &&
             g_strcmp0(text, "not a rule list") != 0;
    })) << "awaited: "
        << (line.empty() ? "" : line + " and ") << compiled << " compiled";
    /* Then a while for a request the filter would let through. */
    test_run_for(500);
    hintor_delete(hintor);
    EXPECT_EQ(capture.text(), line);
    EXPECT_EQ(server.connections(), 0);
    g_autofree char *kept = nullptr;
    ASSERT_TRUE(g_file_get_contents(compiled.c_str(), &kept, nullptr, nullptr)) << compiled;
    EXPECT_STRNE(kept, "not a rule list");
    ASSERT_TRUE(g_file_set_contents(compiled.c_str(), "not a rule list", -1, nullptr));
  }
}

/* The host's loads open as asked, wherever they point, also when they come
 * before the content filter is in place and one replaces the other. */
TEST(PagePolicyHost, HostLoadsOpenAsAsked) {
  TestTree tree;
  FixturePaths paths{tree};
  std::string first = "file://" + tree.file("elsewhere/first.html", "<p>first</p>");
  std::string second = "file://" + tree.file("elsewhere/second.html", "<p>second</p>");
  StderrCapture capture;
  Hintor *hintor = hintor_new();
  // The main loop does not run between this load and the next, so the second replaces the first
  // before the window has had time to settle. The empty capture at the end shows that neither was
  // refused, though both lie outside doc/.
  ghtml_load_url(hintor->view, first.c_str());
  EXPECT_TRUE(test_load_and_wait(hintor->view, second));
  EXPECT_EQ(test_view_uri(hintor->view), second);
  EXPECT_EQ(ghtml_find(hintor->view, "second", 0, 0, 1), 1);
  test_run_for(300);
  hintor_delete(hintor);
  EXPECT_EQ(capture.text(), "");
}

namespace {

/* The loads of addresses of the host's own schemes that the view started. */
void own_load_started(WebKitWebView *, WebKitWebResource *resource, WebKitURIRequest *,
                      std::vector<std::string> *loads) {
  // Looking for the prefix at position 0 only is a test for how the address begins. Loads of file
  // addresses, such as the test page itself, are left out of the list.
  std::string uri = webkit_web_resource_get_uri(resource);
  if (uri.rfind("man:", 0) == 0 || uri.rfind("hintor:", 0) == 0)
    loads->push_back(uri);
}

/* The window over a tree with a manual page and two packages, once its
 * index is read. */
class OwnSchemes : public PagePolicy {
protected:
  // The files and the roots must be ready before the base class makes the window, and the index
  // must be read before row_link can find a row. The signal is connected last, so loads from the
  // start of the window are not noted.
  void SetUp() override {
    tree.file("man/man1/x.1", man_fixture_page("x", "1", "MANWORD"));
    alpha = "file://" + tree.file("doc/alpha/index.html", "<p>alpha</p>");
    beta = "file://" + tree.file("doc/beta/index.html", "<p>beta</p>");
    FixtureRoots roots = paths.roots();
    roots.manual = roots.manual_probe = {tree.path("man")};
    paths.set(roots);
    PagePolicy::SetUp();
    ASSERT_TRUE(index_wait_loaded(hintor));
    handler = g_signal_connect(ghtml->webview, "resource-load-started",
                               G_CALLBACK(own_load_started), &loads);
  }
  // TearDown runs also when SetUp stopped early, in which case handler is still 0 and there is
  // nothing to disconnect. The base class deletes the view, so the signal has to be released
  // first.
  void TearDown() override {
    if (handler != 0)
      g_signal_handler_disconnect(ghtml->webview, handler);
    PagePolicy::TearDown();
  }

  /* The link of the page row named, or of the first page of the group named;
   * "" when there is none. */
  std::string row_link(const std::string &name) {
    // The tree has two levels, groups and their pages. A match on the group's name succeeds at its
    // first child, so "beta" gives the link of the first page in the group beta.
    GtkTreeModel *model = GTK_TREE_MODEL(hintor->store);
    GtkTreeIter group, page;
    for (gboolean more = gtk_tree_model_get_iter_first(model, &group); more;
         more = gtk_tree_model_iter_next(model, &group))
      for (gboolean child = gtk_tree_model_iter_children(model, &page, &group); child;
           child = gtk_tree_model_iter_next(model, &page))
        if (index_row_name(model, &page) == name || index_row_name(model, &group) == name) {
          // The string returned by hintor_row_link belongs to the caller. The std::string is made
          // from it before it is freed on leaving the block.
          g_autofree char *link = hintor_row_link(hintor, &page);
          return link;
        }
    return "";
  }

  std::string alpha, beta;
  std::vector<std::string> loads;
  gulong handler = 0;
};

// The start of the refusal's line; the refused address and a newline follow it.
constexpr const char *ONLY_A_CLICK = "hintor: not opened, only a click on its link opens it: ";

} // namespace

/* Pages and their frames reach the program's own schemes by no way of their
 * own: neither the manual page nor the row is asked for, and the page stays. */
TEST_F(OwnSchemes, PagesDoNotGoToThemByThemselves) {
  // If the index gave no such row, link would be "" and the pages below would name no target at
  // all. The rows are printed to show what was indexed instead.
  const std::string row = row_link("beta");
  ASSERT_EQ(row.rfind("hintor:row/", 0), 0u)
      << testing::PrintToString(index_model_lines(GTK_TREE_MODEL(hintor->store)));
  struct Way {
    const char *name;
    std::string (*page)(const std::string &target);
    bool script; /* the page's scripts run, as they never do in the window */
  };
  // The first three ways need no script, and the others do by script what a user or a page could
  // do. A click made by script counts as the page's own act, not the user's, and must be refused
  // like the rest.
  const Way ways[] = {
      {"meta refresh",
       [](const std::string &t) {
         return "<meta http-equiv='refresh' content='0;url=" + t + "'><p>page</p>";
       },
       false},
      {"iframe",
       [](const std::string &t) { return "<p>page</p><iframe src='" + t + "'></iframe>"; }, false},
      {"object",
       [](const std::string &t) {
         return "<p>page</p><object type='text/html' data='" + t + "'></object>";
       },
       false},
      {"script setting the location",
       [](const std::string &t) {
         return "<p>page</p><script>window.location = '" + t + "';</script>";
       },
       true},
      {"script clicking a link",
       [](const std::string &t) {
         return "<p>page</p><a id='l' href='" + t +
                "'>l</a><script>document.getElementById('l').click();</script>";
       },
       true},
      {"script submitting a form",
       [](const std::string &t) {
         return "<p>page</p><form action='" + t +
                "'></form><script>document.forms[0].submit();</script>";
       },
       true},
      {"iframe made by a script",
       [](const std::string &t) {
         return "<p>page</p><script>var f = document.createElement('iframe'); f.src = '" + t +
                "'; document.body.appendChild(f);</script>";
       },
       true},
  };
  for (const std::string &target : {std::string("man:x(1)"), row}) {
    for (const Way &way : ways) {
      SCOPED_TRACE(std::string(way.name) + " to " + target);
      loads.clear();
      // Set anew for each way and before its page loads, so the setting of one way does not carry
      // over to the next.
      ghtml_set_enable_javascript(hintor->view, way.script);
      std::string page = doc("hostile.html", way.page(target));
      StderrCapture capture;
      ASSERT_TRUE(show(page));
      EXPECT_TRUE(test_run_until([&] {
        return capture.peek().find(ONLY_A_CLICK) != std::string::npos;
      })) << "awaited: the refusal's line";
      settle();
      std::string err = capture.text();
      EXPECT_EQ(test_view_uri(hintor->view), page);
      // The load must not even begin: a manual page fetched and then not shown would still appear
      // in this list.
      EXPECT_EQ(loads, std::vector<std::string>{});
      EXPECT_EQ(ghtml_find(hintor->view, "MANWORD", 0, 0, 1), 0);
      EXPECT_EQ(ghtml_find(hintor->view, "page", 0, 0, 1), 1);
      EXPECT_NE(err.find(ONLY_A_CLICK), std::string::npos) << err;
    }
  }
  ghtml_set_enable_javascript(hintor->view, 0);
}

/* Two packages whose pages send the view to each other's row: neither goes
 * anywhere, though the program opens each row when asked. */
TEST_F(OwnSchemes, RowsDoNotSendPagesToEachOther) {
  // Both links are taken first because each page has to name the other's. The pages are then
  // rewritten in place, while the index keeps the rows it has already read.
  const std::string to_alpha = row_link("alpha"), to_beta = row_link("beta");
  ASSERT_FALSE(to_alpha.empty());
  ASSERT_FALSE(to_beta.empty());
  auto refresh = [](const std::string &link) {
    return "<html><head><meta http-equiv='refresh' content='0;url=" + link +
           "'></head><body><p>page</p></body></html>";
  };
  tree.file("doc/alpha/index.html", refresh(to_beta));
  tree.file("doc/beta/index.html", refresh(to_alpha));
  StderrCapture capture;
  ASSERT_TRUE(show(alpha));
  const std::string first = ONLY_A_CLICK + to_beta + "\n";
  EXPECT_TRUE(test_run_until([&] { return capture.peek().find(first) != std::string::npos; }))
      << "awaited: " << first;
  settle(1500);
  EXPECT_EQ(test_view_uri(hintor->view), alpha);
  /* The links are the rows': the program itself follows them. */
  EXPECT_EQ(hintor_open_link(hintor, to_beta.c_str()), 0);
  EXPECT_TRUE(test_run_until([&] { return test_view_uri(hintor->view) == beta; }));
  ASSERT_TRUE(idle());
  const std::string both = first + ONLY_A_CLICK + to_alpha + "\n";
  EXPECT_TRUE(test_run_until([&] { return capture.peek().find(both) != std::string::npos; }))
      << "awaited: " << both;
  settle(1500);
  std::string err = capture.text();
  EXPECT_EQ(test_view_uri(hintor->view), beta);
  // Exactly two lines, one for each page shown. Had the pages sent the view back and forth, there
  // would be more.
  EXPECT_EQ(err, both);
  // The list stays empty even though a row was opened: the view loaded the file address behind the
  // row, not the hintor: address.
  EXPECT_EQ(loads, std::vector<std::string>{});
}

/* What a click does on a documentation page: a manual page opens; a row,
 * which only the program's own pages offer, does not. */
TEST_F(OwnSchemes, ClickedLinks) {
  // An empty shown means that the view stays on the page with the link; an empty line means that
  // nothing is written to standard error.
  struct Case {
    const char *name;
    std::string href, shown, line;
  };
  const std::string row = row_link("beta");
  const Case cases[] = {
      {"manual page", "man:x(1)", "man:x(1)", ""},
      {"row", row, "", ONLY_A_CLICK + row + "\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string page = doc("links.html", link_page(c.href));
    ASSERT_TRUE(show(page));
    // Started only after the page is shown, so that what is captured comes from the click.
    StderrCapture capture;
    click(100, 50);
    std::string shown = c.shown.empty() ? page : c.shown;
    EXPECT_TRUE(test_run_until([&] {
      return test_view_uri(hintor->view) == shown &&
             (c.line.empty() || capture.peek().find(c.line) != std::string::npos);
    })) << "awaited: "
        << shown << " shown" << (c.line.empty() ? "" : " and the line ") << c.line;
    ASSERT_TRUE(idle());
    if (!c.shown.empty()) {
      EXPECT_TRUE(test_run_until([&] { return ghtml_find(hintor->view, "MANWORD", 0, 0, 1) == 1; }))
          << "awaited: the manual page's text";
    }
    settle(500);
    EXPECT_EQ(test_view_uri(hintor->view), shown);
    EXPECT_EQ(capture.text(), c.line);
    EXPECT_EQ(ghtml_find(hintor->view, "MANWORD", 0, 0, 1), c.shown.empty() ? 0 : 1);
  }
}

/* Whatever becomes of the content filter's store, a page gets nothing from
 * the network: it is kept elsewhere, set aside and made again, or, with no
 * place to keep it, pages from files are not shown. */
TEST(PagePolicyCache, NoRemoteContentWhateverTheStore) {
  TestTree tree;
  FixturePaths paths{tree};
  TestServer server;
  const std::string cache = std::string(g_get_user_cache_dir()) + "/hintor";
  const std::string store = cache + "/content-filters";
  const std::string runtime = std::string(g_get_user_runtime_dir()) + "/hintor";
  // GLib falls back to the cache directory when no runtime directory is set. The two would then be
  // the same, and a filter kept elsewhere could not be told from one kept in its usual place.
  ASSERT_NE(cache, runtime);
  std::string font = server.url("/font.woff");
  std::string page =
      "file://" +
      tree.file("doc/pkg/remote.html",
                "<html><head><link rel='stylesheet' href='" + server.url("/style.css") +
                    "'><style>@font-face { font-family: r; src: url('" + font +
                    "'); } body { font-family: r; background: url('" + server.url("/back.png") +
                    "'); }</style></head><body><p>local words</p><img src='" +
                    server.url("/image.png") + "'><video autoplay src='" +
                    server.url("/video.webm") + "'></video></body></html>");
  g_auto(GStrv) roots = tarvel_get_page_roots(nullptr);
  g_autofree char *rules = ghtml_filter_rules_new(roots);
  g_autofree char *digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, rules, -1);
  const std::string compiled = store + "/ContentRuleList-pages-" + digest;
  auto remove = [](const std::string &path) {
    TestProcess rm = test_spawn({"/bin/rm", "-rf", path});
    ASSERT_EQ(rm.status, 0) << rm.err;
  };
  // Removes both places and makes only the program's cache directory again, not the store in it.
  // Each case then starts with no filter and adds its own obstacle.
  auto start_clean = [&] {
    for (const std::string &path : {cache, runtime})
      remove(path);
    g_mkdir_with_parents(cache.c_str(), 0700);
  };
  // A regular file where a directory is wanted makes creating anything below it fail for every
  // user, root included, whom permission bits would not stop.
  auto not_a_dir = [](const std::string &path) {
    ASSERT_TRUE(g_file_set_contents(path.c_str(), "not a directory", -1, nullptr)) << path;
  };
  struct Case {
    const char *name;
    std::function<void()> prepare;
    bool shown;
    std::string lines; /* what is said about the filter */
    std::string made;  /* the directory that holds the filter afterwards */
  };
  // In the first case only the cache is spoilt and the filter moves to the runtime directory
  // without a word. In the last both are spoilt, and the file page must be refused rather than
  // shown unfiltered.
  const Case cases[] = {
      {"a cache that cannot hold the store",
       [&] {
         // The directory must go first: a file cannot be put in its place by g_file_set_contents
         // while it is there.
         remove(cache);
         not_a_dir(cache);
       },
       true, "", runtime + "/content-filters"},
      {"the store a regular file", [&] { not_a_dir(store); }, true,
       "hintor: the content filter store " + store + " is not a directory: set aside as " + store +
           ".broken, and made again\n",
       store},
      {"a corrupt stored filter",
       [&] {
         g_mkdir_with_parents(store.c_str(), 0700);
         ASSERT_TRUE(g_file_set_contents(compiled.c_str(), "not a rule list", -1, nullptr));
       },
       true,
       "hintor: the content filter " + compiled + " does not load: set aside as " + compiled +
           ".broken, and compiled again\n",
       store},
      {"no place to keep it",
       [&] {
         remove(cache);
         not_a_dir(cache);
         not_a_dir(runtime);
       },
       false,
       "hintor: remote content in pages cannot be blocked, pages from files are not shown: " +
           store + ": ",
       ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    start_clean();
    c.prepare();
    StderrCapture capture;
    Hintor *hintor = hintor_new();
    ASSERT_NE(test_webview(hintor->view), nullptr);
    GHtml *ghtml = ghtml_record(hintor->view);
    // The page is asked for only once waiting is null, unlike in HostLoadsOpenAsAsked, where the
    // loads come right after the window is made.
    EXPECT_TRUE(test_run_until([&] { return ghtml->waiting == nullptr; }));
    ghtml_load_url(hintor->view, page.c_str());
    const std::string refusal =
        "hintor: not opened, remote content in it cannot be blocked: " + page + "\n";
    EXPECT_TRUE(test_run_until([&] {
      return c.shown ? ghtml_find(hintor->view, "local words", 0, 0, 1) == 1
                     : capture.peek().find(refusal) != std::string::npos;
    })) << "awaited: "
        << (c.shown ? "the page's text" : refusal);
    test_run_until([&] { return !webkit_web_view_is_loading(ghtml->webview); });
    /* Then a while for the requests that the page's parts would make. */
    test_run_for(1500);
    // Kept now, because the page shown next replaces this one and its text could no longer be
    // searched.
    int found = ghtml_find(hintor->view, "local words", 0, 0, 1);
    /* The program's own pages name nothing to fetch: they show all the same. */
    ASSERT_EQ(hintor_show_missing_file(hintor, (page + ".gone").c_str(), "gone"), 1);
    EXPECT_TRUE(test_run_until(
        [&] { return g_strcmp0(ghtml_get_title(hintor->view), "Page not found") == 0; }));
    hintor_delete(hintor);
    std::string err = capture.text();
    EXPECT_EQ(server.connections(), 0) << testing::PrintToString(server.requests());
    EXPECT_EQ(found, c.shown ? 1 : 0);
    /* Other parts of the window may speak of a broken cache too. */
    std::string said;
    g_auto(GStrv) lines = g_strsplit(err.c_str(), "\n", -1);
    for (char **line = lines; *line != nullptr; line++)
      if (strstr(*line, "content filter") != nullptr || strstr(*line, "remote content") != nullptr)
        said += std::string(*line) + "\n";
    // For a page that is shown the lines must match in full. Otherwise the expected text ends in a
    // colon and the reason after it can vary, so only the beginning is compared.
    if (c.shown)
      EXPECT_EQ(said, c.lines) << err;
    else
      EXPECT_EQ(said.rfind(c.lines, 0), 0u) << err;
    if (!c.shown) {
      // The search begins with a newline, so the refusal has to stand on a line of its own after
      // the one that says why nothing can be blocked.
      EXPECT_NE(
          said.find("\nhintor: not opened, remote content in it cannot be blocked: " + page + "\n"),
          std::string::npos)
          << err;
    }
    if (!c.made.empty()) {
      EXPECT_TRUE(g_file_test(c.made.c_str(), G_FILE_TEST_IS_DIR)) << c.made;
    }
  }
  // The last case leaves regular files where the cache and the runtime directory belong; they are
  // cleared away for tests that run later in the same home.
  start_clean();
}
