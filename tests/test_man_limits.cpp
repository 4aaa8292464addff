/* What a hostile manual tree or page cannot do: show or index a file outside
 * the manual roots (".so" through a link, ".so" spelled by a string, an
 * address naming a root or a file), keep mandoc running or growing after
 * hintor is gone, use unbounded memory, or make an unbounded page. The real
 * window, the real mandoc, files made by the test. */
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <cstdlib>
#include <dirent.h>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

#include "capture.h"
#include "fixture_paths.h"
#include "index/fulltext_stage.h"
#include "locate/man_scheme.h"
#include "man_child.h"
#include "man_document.h"
#include "man_error.h"
#include "man_fixture.h"
#include "man_page.h"
#include "man_render.h"
#include "man_source.h"
#include "man_view.h"
#include "text_searcher.h"

namespace {

/* The word of the file outside the roots: it must never be shown or indexed. */
constexpr const char *SECRET_WORD = "nologinsecret";
constexpr const char *HELPER_TREE_ENV = "HINTOR_TEST_LOOPING_TREE";

std::string limits_page(const std::string &name, const std::string &body) {
  return ".TH " + name + " 1\n.SH NAME\n" + name + " \\- a page of the tests\n.SH DESCRIPTION\n" +
         "Before the include.\n" + body;
}

/* The tree: a secret file outside the manual root, links to it and to
 * /dev/zero inside, and pages that try to include them. */
struct LimitsTree {
  TestTree tree;
  std::string secret = tree.file("outside/secret.txt", std::string(SECRET_WORD) + " root:x:0\n");
  std::string root = tree.dir("man");

  LimitsTree() {
    link(secret, "man1/shadowlink");
    link("/dev/zero", "man1/zerolink");
    tree.file("man/include/inc.1", "Included okincludedword text.\n");
    /* The secret by a path relative to "/", where mandoc runs. */
    std::string from_slash = secret.substr(1);
    page("mixso", ".so man1/shadowlink\n");
    page("mixabs", ".so " + secret + "\n");
    page("mixdots", ".so ../outside/secret.txt\n");
    page("mixzero", ".so man1/zerolink\n");
    page("mixstring", ".ds S so\n.\\*S " + from_slash + "\n");
    page("mixok", ".so include/inc.1\nAfter the include.\n");
  }
  void page(const std::string &name, const std::string &body) const {
    tree.file("man/man1/" + name + ".1", limits_page(name, body));
  }
  void link(const std::string &target, const std::string &relative) const {
    tree.dir("man/man1");
    if (symlink(target.c_str(), (root + "/" + relative).c_str()) != 0)
      ADD_FAILURE() << "symlink " << relative << ": " << g_strerror(errno);
  }
};

class ManLimits : public testing::Test {
protected:
  void SetUp() override {
    man_scheme_register();
    hintor_ = hintor_new();
    ASSERT_NE(hintor_, nullptr);
    view_ = std::make_unique<ManView>(hintor_);
  }
  void TearDown() override {
    view_.reset();
    hintor_delete(hintor_);
  }

  LimitsTree limits_;
  FixturePaths paths_{limits_.tree, {}, {"man"}, "doc", {"man"}, {}, "man"};
  Hintor *hintor_ = nullptr;
  std::unique_ptr<ManView> view_;
};

struct IncludeCase {
  const char *page;
  bool shown; /* the page is shown with its include; else refused, the secret unseen */
};

const IncludeCase INCLUDE_CASES[] = {
    {"mixso", false},   {"mixabs", false},    {"mixdots", false},
    {"mixzero", false}, {"mixstring", false}, {"mixok", true},
};

/* Opened by address or as the command line opens it (hintor -s 1 page). */
TEST_F(ManLimits, IncludesOfFilesOutsideTheRootsAreNotShown) {
  const struct {
    const char *name;
    std::function<void(const char *)> open;
  } ways[] = {
      {"man: address",
       [&](const char *page) {
         ghtml_load_url(hintor_->view, (std::string("man:") + page + "(1)").c_str());
       }},
      {"hintor -s 1", [&](const char *page) { hintor_open_manual(hintor_, "1", page, nullptr); }},
  };
  for (const auto &way : ways)
    for (const IncludeCase &c : INCLUDE_CASES) {
      SCOPED_TRACE(std::string(way.name) + " " + c.page);
      ASSERT_TRUE(view_->until_loaded([&] { way.open(c.page); }));
      std::string shown = view_->text();
      EXPECT_EQ(shown.find(SECRET_WORD), std::string::npos) << shown;
      EXPECT_EQ(shown.find("root:x:0"), std::string::npos) << shown;
      EXPECT_EQ(shown.find("Before the include.") != std::string::npos, c.shown) << shown;
      if (c.shown) {
        EXPECT_NE(shown.find("Included okincludedword text."), std::string::npos) << shown;
        EXPECT_NE(shown.find("After the include."), std::string::npos) << shown;
      }
    }
}

/* An address naming a root or a file, as a page could make one, is refused
 * with one line on standard error and a page that says so. */
TEST_F(ManLimits, AddressesNamingARootOrAFileAreRefused) {
  std::string stub = limits_.tree.file("doc/evil/man1/x.1", ".so " + limits_.secret + "\n");
  g_autofree char *escaped = g_uri_escape_string(stub.c_str(), "/", FALSE);
  const std::string uris[] = {
      "man:x(1)?source=" + std::string(escaped) + "&root=/",
      "man:mixso(1)?root=/",
      "man:x(1)?source=" + std::string(escaped),
      "man:x(1)?id=0&SOURCE=" + std::string(escaped),
  };
  for (const std::string &uri : uris) {
    SCOPED_TRACE(uri);
    StderrCapture capture;
    ASSERT_TRUE(view_->load(uri));
    std::string lines = capture.text();
    std::string shown = view_->text();
    EXPECT_EQ(shown.find(SECRET_WORD), std::string::npos) << shown;
    EXPECT_NE(shown.find("refused"), std::string::npos) << shown;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
    EXPECT_EQ(lines.rfind("hintor: ", 0), 0u) << lines;
    EXPECT_NE(lines.find("refused"), std::string::npos) << lines;
  }
}

/* The page-text index holds the include that is inside the roots and none
 * of the files outside. */
TEST(ManLimitsIndex, IncludesOfFilesOutsideTheRootsAreNotIndexed) {
  std::string cache = std::string(g_get_user_cache_dir()) + "/hintor";
  TestProcess removed = test_spawn({"/bin/rm", "-rf", cache});
  ASSERT_EQ(removed.status, 0);
  LimitsTree limits;
  FixturePaths paths{limits.tree, {}, {"man"}, "doc", {"man"}, {}, "man"};
  Hintor *hintor = hintor_new();
  ASSERT_NE(hintor, nullptr);
  FulltextProgress progress{};
  EXPECT_TRUE(test_run_until(
      [&] {
        return index_fulltext_get_progress(hintor, &progress) == 0 &&
               progress.state == FULLTEXT_STATE_DONE;
      },
      60000))
      << "the page-text index was not done";
  g_autofree char *dir = index_fulltext_dir();
  FulltextSearcher *searcher = fulltext_searcher_new(dir);
  ASSERT_NE(searcher, nullptr);
  for (const auto &[word, hits] : {std::pair{SECRET_WORD, 0u}, std::pair{"okincludedword", 1u}}) {
    SCOPED_TRACE(word);
    FulltextResults *results = fulltext_searcher_search(searcher, word, 10);
    EXPECT_EQ(results->n_hits, hits);
    fulltext_results_free(results);
  }
  fulltext_searcher_free(searcher);
  hintor_delete(hintor);
}

/* Every helper gets the limits; read back by a shell as it runs. */
TEST(ManLimitsChild, HelpersRunWithTheLimits) {
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  const char *argv[] = {"sh", "-c", "ulimit -v; ulimit -t; ulimit -f; ulimit -c; pwd", nullptr};
  ManChild child;
  g_autoptr(GError) error = nullptr;
  ASSERT_TRUE(man_child_spawn("sh", argv, -1, out[1], -1, &child, &error)) << error->message;
  close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, size_t(n));
  close(out[0]);
  int status = man_child_wait(&child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(text, std::to_string(MAN_CHILD_MAX_MEMORY >> 10) + "\n" +
                      std::to_string(MAN_CHILD_MAX_CPU_SECONDS) + "\n0\n0\n/\n");

  ManChild missing;
  g_autoptr(GError) not_found = nullptr;
  const char *none[] = {"hintor-test-no-such-program", nullptr};
  EXPECT_FALSE(man_child_spawn(none[0], none, -1, -1, -1, &missing, &not_found));
  EXPECT_TRUE(g_error_matches(not_found, G_SPAWN_ERROR, G_SPAWN_ERROR_NOENT));
}

struct Loaded {
  bool done = false;
  GBytes *document = nullptr;
  GError *error = nullptr;
  ~Loaded() {
    if (document != nullptr)
      g_bytes_unref(document);
    g_clear_error(&error);
  }
};

void limits_load(const std::string &uri, const char *root, const ManRenderConfig *render,
                 Loaded &out) {
  g_autoptr(ManAddress) address = man_address_parse(uri.c_str(), nullptr);
  ASSERT_NE(address, nullptr);
  const char *roots[] = {root, nullptr};
  man_page_load_async(
      address, roots, nullptr, render, nullptr,
      [](GObject *, GAsyncResult *result, gpointer data) {
        auto *l = static_cast<Loaded *>(data);
        l->document = man_page_load_finish(result, &l->error);
        l->done = true;
      },
      &out);
  EXPECT_TRUE(test_run_until([&] { return out.done; }, 120000)) << "the page did not load";
}

/* mandoc made to read /dev/zero (by a string the reader cannot see) is
 * stopped by its memory limit, long before the time bound, which is set
 * far off here. */
TEST(ManLimitsRender, MandocReadingDevZeroStopsAtItsMemoryLimit) {
  LimitsTree limits;
  limits.page("zerostring", ".ds S so\n.\\*S dev/zero\n");
  ManRenderConfig config = {"mandoc", 600000};
  Loaded l;
  limits_load("man:zerostring(1)", limits.root.c_str(), &config, l);
  ASSERT_NE(l.error, nullptr);
  EXPECT_EQ(l.document, nullptr);
  EXPECT_FALSE(g_error_matches(l.error, MAN_ERROR, MAN_ERROR_TIMEOUT)) << l.error->message;
  EXPECT_TRUE(g_error_matches(l.error, MAN_ERROR, MAN_ERROR_OUTSIDE) ||
              g_error_matches(l.error, MAN_ERROR, MAN_ERROR_MANDOC))
      << l.error->message;
}

/* A few hundred bytes of nested macros that expand to more HTML than is
 * kept: the page is cut, and says so at its start and at its end. */
TEST(ManLimitsRender, MacroBombIsCutAndThePageSaysSo) {
  LimitsTree limits;
  std::string bomb = ".de a\n" + std::string(200, 'w') + "\n.br\n..\n";
  const char *levels[] = {"a", "b", "c", "d"};
  for (int level = 1; level < 4; level++) {
    bomb += std::string(".de ") + levels[level] + "\n";
    for (int i = 0; i < 10; i++)
      bomb += std::string(".") + levels[level - 1] + "\n";
    bomb += "..\n";
  }
  /* 1,000 lines of 200 bytes in each ".d" (mandoc expands no more from one
   * line), 120 of them: about 24 MB of HTML from 700 bytes. */
  for (int i = 0; i < 120; i++)
    bomb += ".d\n";
  limits.page("bomb", bomb);
  ManRenderConfig config = {"mandoc", 600000};
  Loaded l;
  limits_load("man:bomb(1)", limits.root.c_str(), &config, l);
  ASSERT_NE(l.document, nullptr) << l.error->message;
  gsize size = 0;
  const char *data = static_cast<const char *>(g_bytes_get_data(l.document, &size));
  std::string html(data, size);
  EXPECT_LE(size, gsize(MAN_RENDER_MAX_BYTES) + 64 * 1024);
  EXPECT_GE(size, gsize(MAN_RENDER_MAX_BYTES) / 2);
  size_t first = html.find("<p class=\"cut\"");
  ASSERT_NE(first, std::string::npos);
  EXPECT_LT(first, size_t(16 * 1024));
  EXPECT_NE(html.find("This page was cut"), std::string::npos);
  EXPECT_GT(html.rfind("<p class=\"cut\""), size - 4096);
}

/* Waits for a state of other processes, which no event of this one tells:
 * the loop looks again every few milliseconds, within timeout_ms. */
bool limits_poll_until(const std::function<bool()> &done, int timeout_ms) {
  guint tick = g_timeout_add(
      20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool ok = test_run_until(done, timeout_ms);
  g_source_remove(tick);
  return ok;
}

/* The mandoc children of a process. */
std::set<pid_t> limits_mandoc_children(pid_t parent) {
  std::set<pid_t> found;
  g_autoptr(GDir) proc = g_dir_open("/proc", 0, nullptr);
  while (const char *entry = proc != nullptr ? g_dir_read_name(proc) : nullptr) {
    if (!g_ascii_isdigit(entry[0]))
      continue;
    g_autofree char *stat_path = g_strdup_printf("/proc/%s/stat", entry);
    g_autofree char *stat = nullptr;
    if (!g_file_get_contents(stat_path, &stat, nullptr, nullptr))
      continue;
    /* pid (comm) state ppid ... */
    const char *open = strchr(stat, '(');
    const char *close = strrchr(stat, ')');
    if (open == nullptr || close == nullptr)
      continue;
    std::string comm(open + 1, close);
    char state = 0;
    int ppid = 0;
    if (sscanf(close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent && comm == "mandoc" &&
        state != 'Z')
      found.insert(pid_t(atoi(entry)));
  }
  return found;
}

/* Whether a process still runs: neither gone nor a zombie. */
bool limits_running(pid_t pid) {
  g_autofree char *stat_path = g_strdup_printf("/proc/%d/stat", int(pid));
  g_autofree char *stat = nullptr;
  if (!g_file_get_contents(stat_path, &stat, nullptr, nullptr))
    return false;
  const char *close = strrchr(stat, ')');
  return close != nullptr && close[1] == ' ' && close[2] != 'Z' && close[2] != 'X';
}

/* The helper process of the test below: a window indexing a tree of
 * looping pages, until it is killed. */
TEST(ManLimitsHelper, IndexLoopingPages) {
  const char *tree = getenv(HELPER_TREE_ENV);
  if (tree == nullptr)
    GTEST_SKIP() << "run by SigtermWhileIndexingLeavesNoMandoc";
  FixturePaths paths{FixtureRoots{{},
                                  {std::string(tree) + "/man"},
                                  std::string(tree) + "/doc",
                                  {std::string(tree) + "/man"},
                                  {},
                                  std::string(tree) + "/man"}};
  Hintor *hintor = hintor_new();
  ASSERT_NE(hintor, nullptr);
  for (;;)
    g_main_context_iteration(nullptr, TRUE);
}

/* SIGTERM to hintor while its indexer runs mandoc on pages that loop for
 * ever (in little memory, so that only the CPU limit would stop them, in
 * ten seconds of their own time): no mandoc is left running. The kernel
 * sends the children their signal as hintor ends; the bound below is only
 * for them to go. */
TEST(ManLimitsProcess, SigtermWhileIndexingLeavesNoMandoc) {
  TestTree tree;
  for (int i = 0; i < 8; i++)
    tree.file("man/man1/loop" + std::to_string(i) + ".1",
              limits_page("loop" + std::to_string(i), ".while 1 .nr x 1\n"));
  tree.dir("doc");
  g_autofree char *self = g_file_read_link("/proc/self/exe", nullptr);
  ASSERT_NE(self, nullptr);
  std::string filter = "--gtest_filter=ManLimitsHelper.IndexLoopingPages";
  const char *argv[] = {self, filter.c_str(), nullptr};
  g_auto(GStrv) envp = g_get_environ();
  envp = g_environ_setenv(envp, HELPER_TREE_ENV, tree.root().c_str(), TRUE);
  GPid helper = 0;
  g_autoptr(GError) error = nullptr;
  ASSERT_TRUE(g_spawn_async(nullptr, const_cast<char **>(argv), envp,
                            GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL),
                            nullptr, nullptr, &helper, &error))
      << error->message;
  std::set<pid_t> running;
  bool seen = limits_poll_until(
      [&] {
        running = limits_mandoc_children(helper);
        return !running.empty();
      },
      60000);
  kill(helper, SIGTERM);
  int status = 0;
  while (waitpid(helper, &status, 0) < 0 && errno == EINTR) {
  }
  ASSERT_TRUE(seen) << "the helper ran no mandoc";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
  for (pid_t pid : running) {
    SCOPED_TRACE("mandoc " + std::to_string(pid));
    EXPECT_TRUE(limits_poll_until([&] { return !limits_running(pid); }, 5000))
        << "mandoc still runs after hintor died";
  }
}

/* How a run of mandoc on a page that never ends is ended. */
enum class LimitsEnd { KILLED, HUNG, CANCELLED };

struct LimitsEndCase {
  const char *name;
  LimitsEnd end;
  guint timeout_ms; /* the time bound of the run */
  GQuark domain;
  int code;
  const char *message; /* what the page's error says, NULL when nothing is asked */
};

/* The way a page reaches mandoc: shown in the view, or read for the
 * page-text index. */
enum class LimitsWay { PAGE, TEXT };

/* A page of the given tree as the view gets it, started now; done once the
 * page or its error is in. */
void limits_load_async(const std::string &uri, const char *root, const ManRenderConfig *render,
                       GCancellable *cancellable, Loaded &out) {
  g_autoptr(ManAddress) address = man_address_parse(uri.c_str(), nullptr);
  ASSERT_NE(address, nullptr);
  const char *roots[] = {root, nullptr};
  man_page_load_async(
      address, roots, nullptr, render, cancellable,
      [](GObject *, GAsyncResult *result, gpointer data) {
        auto *l = static_cast<Loaded *>(data);
        l->document = man_page_load_finish(result, &l->error);
        l->done = true;
      },
      &out);
}

/* The text of the page at path, as the page-text stage reads it with its
 * copy of render (of a static program name), in a thread of its own, so
 * that the test can act on its mandoc meanwhile. */
class LimitsText {
public:
  LimitsText(const std::string &path, ManRenderConfig render) : state_(std::make_shared<State>()) {
    thread_ = std::thread([state = state_, path, render] {
      g_autoptr(ManSource) source = man_source_read(path.c_str(), nullptr, nullptr);
      gsize length = 0;
      g_autofree char *text =
          source != nullptr ? man_render_text(&render, source->text, 1 << 20, &length) : nullptr;
      state->none = text == nullptr;
      if (text != nullptr)
        state->text.assign(text, length);
      /* Told on the main loop, which the test runs while it waits. */
      g_idle_add_full(
          G_PRIORITY_DEFAULT,
          [](gpointer data) {
            (*static_cast<std::shared_ptr<State> *>(data))->done = true;
            return G_SOURCE_REMOVE;
          },
          new std::shared_ptr<State>(state),
          [](gpointer data) { delete static_cast<std::shared_ptr<State> *>(data); });
    });
  }
  ~LimitsText() { thread_.join(); }
  bool done() const { return state_->done; }
  bool none() const { return state_->none; }
  const std::string &text() const { return state_->text; }

private:
  struct State {
    bool done = false;
    bool none = false;
    std::string text;
  };
  std::shared_ptr<State> state_;
  std::thread thread_;
};

const LimitsEndCase LIMITS_END_CASES[] = {
    {"killed mid-page", LimitsEnd::KILLED, 600000, MAN_ERROR, MAN_ERROR_MANDOC,
     "mandoc was stopped by signal 9."},
    {"hung", LimitsEnd::HUNG, 700, MAN_ERROR, MAN_ERROR_TIMEOUT, "took longer than 700 ms"},
    {"cancelled", LimitsEnd::CANCELLED, 600000, G_IO_ERROR, G_IO_ERROR_CANCELLED, nullptr},
};

/* mandoc killed while it formats a page, a page that keeps it busy past its
 * bound, a load cancelled meanwhile: the page ends with its error (shown as
 * a page), no mandoc is left, and the next page gets a mandoc of its own. */
TEST(ManLimitsRender, AFormatterKilledHungOrCancelledEndsThePageAndTheNextOneLoads) {
  LimitsTree limits;
  limits.page("loop", ".while 1 .nr x 1\n");
  limits.page("fine", "Text of a fine page.\n");
  const pid_t self = getpid();
  for (LimitsWay way : {LimitsWay::PAGE, LimitsWay::TEXT})
    for (const LimitsEndCase &c : LIMITS_END_CASES) {
      if (way == LimitsWay::TEXT && c.end == LimitsEnd::CANCELLED)
        continue;
      SCOPED_TRACE(std::string(way == LimitsWay::PAGE ? "page " : "text ") + c.name);
      ManRenderConfig config = {"mandoc", c.timeout_ms};
      g_autoptr(GCancellable) cancellable = g_cancellable_new();
      Loaded page;
      std::unique_ptr<LimitsText> text;
      if (way == LimitsWay::PAGE)
        limits_load_async("man:loop(1)", limits.root.c_str(), &config, cancellable, page);
      else
        text = std::make_unique<LimitsText>(limits.root + "/man1/loop.1", config);
      auto done = [&] { return way == LimitsWay::PAGE ? page.done : text->done(); };
      if (c.end != LimitsEnd::HUNG) {
        std::set<pid_t> running;
        ASSERT_TRUE(limits_poll_until(
            [&] {
              running = limits_mandoc_children(self);
              return !running.empty() || done();
            },
            60000))
            << "no mandoc ran for the page";
        ASSERT_FALSE(done()) << "the page ended before its mandoc was stopped";
        if (c.end == LimitsEnd::KILLED)
          for (pid_t pid : running)
            kill(pid, SIGKILL);
        else
          g_cancellable_cancel(cancellable);
      }
      ASSERT_TRUE(test_run_until(done, 60000)) << "the page did not end";
      if (way == LimitsWay::PAGE) {
        EXPECT_EQ(page.document, nullptr);
        ASSERT_NE(page.error, nullptr);
        EXPECT_TRUE(g_error_matches(page.error, c.domain, c.code)) << page.error->message;
        if (c.message != nullptr) {
          EXPECT_NE(strstr(page.error->message, c.message), nullptr) << page.error->message;
          g_autoptr(GBytes) shown = man_document_for_error("loop(1)", page.error);
          std::string html(static_cast<const char *>(g_bytes_get_data(shown, nullptr)),
                           g_bytes_get_size(shown));
          EXPECT_NE(html.find(c.message), std::string::npos) << html;
        }
      } else {
        EXPECT_TRUE(text->none()) << text->text();
        text.reset();
      }
      EXPECT_TRUE(limits_poll_until([&] { return limits_mandoc_children(self).empty(); }, 10000))
          << "a mandoc still runs after its page ended";

      if (way == LimitsWay::PAGE) {
        Loaded next;
        limits_load_async("man:fine(1)", limits.root.c_str(), &config, nullptr, next);
        ASSERT_TRUE(test_run_until([&] { return next.done; }, 60000))
            << "the next page did not load";
        ASSERT_NE(next.document, nullptr) << next.error->message;
        std::string html(static_cast<const char *>(g_bytes_get_data(next.document, nullptr)),
                         g_bytes_get_size(next.document));
        EXPECT_NE(html.find("Text of a fine page."), std::string::npos) << html;
      } else {
        LimitsText next(limits.root + "/man1/fine.1", config);
        ASSERT_TRUE(test_run_until([&] { return next.done(); }, 60000))
            << "the next text was not read";
        EXPECT_NE(next.text().find("Text of a fine page."), std::string::npos) << next.text();
      }
    }
}

} // namespace
