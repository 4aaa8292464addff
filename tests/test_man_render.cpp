/* Manual pages formatted by the real mandoc: the document around its output
 * (title, style, content policy, contents, cross-references as links), its
 * error text, the time bound, a missing program, and the whole way from an
 * address to a document. */
#include <gtest/gtest.h>

#include <string>

#include "man_address.h"
#include "man_document.h"
#include "man_error.h"
#include "man_handle.h"
#include "man_fixture.h"
#include "man_page.h"
#include "man_render.h"
#include "man_source.h"

namespace {

// Formats pages with mandoc, or with a small shell script in its place, and checks the HTML, the
// messages or the error that comes back. render and load make blocking calls of asynchronous ones:
// they start the work and run the main loop until the callback sets done in a Rendering or a
// Loaded. Those objects are locals of the tests and have to outlive the callback. Tests of one
// text go through render and then build, which wraps the HTML in a document; tests of the whole
// way start from an address and go through load, which also reports the file that was read.
std::string bytes_text(GBytes *bytes) {
  gsize size = 0;
  const char *data = static_cast<const char *>(g_bytes_get_data(bytes, &size));
  return std::string(data, size);
}

bool contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

// The destructor frees the results on each way out of a test, including the early return of a
// failed ASSERT.
struct Rendering {
  bool done = false;
  ManRendered *rendered = nullptr;
  GError *error = nullptr;
  ~Rendering() {
    man_rendered_free(rendered);
    g_clear_error(&error);
  }
};

/* Formats text with mandoc (run as config says; NULL: the program's own
 * way) and waits for the answer. */
void render(const std::string &text, Rendering &out, const ManRenderConfig *config = nullptr,
            int timeout_ms = 15000) {
  g_autoptr(GBytes) bytes = g_bytes_new(text.data(), text.size());
  // The name "test.1" is what mandoc's messages are expected to show for the page, and later tests
  // look for it.
  man_render_async(
      config, bytes, "test.1", nullptr,
      [](GObject *, GAsyncResult *result, gpointer data) {
        auto *r = static_cast<Rendering *>(data);
        r->rendered = man_render_finish(result, &r->error);
        r->done = true;
      },
      &out);
  // EXPECT records a timeout but does not stop the calling test, which then checks the empty
  // result itself.
  EXPECT_TRUE(test_run_until([&] { return out.done; }, timeout_ms));
}

// Reads r.rendered without a check, so callers assert first that it is set.
std::string build(const Rendering &r, const char *title) {
  g_autoptr(GBytes) document =
      man_document_build(r.rendered->html, title, r.rendered->messages, r.rendered->cut);
  return bytes_text(document);
}

// An mdoc page with subsections and sections of its own, for which mandoc writes its own table of
// contents.
const std::string MDOC_WITH_SUBSECTIONS =
    ".Dd today\n.Dt SUBS 1\n.Os\n.Sh NAME\n.Nm subs\n.Nd subsections\n.Sh DESCRIPTION\n"
    "Text.\n.Ss First part\nOne.\n.Ss Second part\nTwo.\n.Sh FIRST TOPIC\nNone.\n"
    ".Sh SECOND TOPIC\nNone.\n";

class ManRenderTest : public testing::Test {
protected:
  // gtest makes a new fixture object for each test, so scripts and pages do not carry over from
  // one test to the next.
  TestTree tree_;
};

TEST_F(ManRenderTest, PageTextAndSeeAlsoLink) {
  Rendering r;
  render(man_fixture_page("plain", "1", "Plain page text.", "gzipped(1)"), r);
  ASSERT_NE(r.rendered, nullptr) << r.error->message;
  // When mandoc has nothing to report, messages is NULL and not an empty string.
  EXPECT_EQ(r.rendered->messages, nullptr);
  std::string html = build(r, "plain(1)");
  EXPECT_TRUE(contains(html, "Plain page text.")) << html;
  EXPECT_TRUE(contains(html, "<title>plain(1)</title>"));
  EXPECT_TRUE(contains(html, "<a class=\"Xr\" href=\"man:gzipped(1)\"><b>gzipped</b>(1)</a>"))
      << html;
  EXPECT_TRUE(contains(html, "Content-Security-Policy\" content=\"default-src 'none'"));
  EXPECT_TRUE(contains(html, MAN_DOCUMENT_STYLE));
}

TEST_F(ManRenderTest, MdocReferencesReachEveryName) {
  Rendering r;
  // The quoted name holds a space and a "#", which would start a fragment if it stood in the
  // address unescaped. The .Lk address ends like a page reference, to show that it is not taken
  // for one.
  render(
      ".Dd today\n.Dt REFS 3\n.Os\n.Sh NAME\n.Nm refs\n.Nd references\n.Sh SEE ALSO\n"
      ".Xr plain 1 ,\n.Xr \"a b#c\" 1 ,\n.Xr Foo::Bar 3pm ,\n.Lk https://example.org/x(1) site\n",
      r);
  ASSERT_NE(r.rendered, nullptr) << r.error->message;
  std::string html = build(r, "refs(3)");
  EXPECT_TRUE(contains(html, "href=\"man:plain(1)\"")) << html;
  EXPECT_TRUE(contains(html, "href=\"man:a%20b%23c(1)\"")) << html;
  EXPECT_TRUE(contains(html, "href=\"man:Foo::Bar(3pm)\"")) << html;
  /* URLs stay plain links, whatever they hold. */
  EXPECT_TRUE(contains(html, "href=\"https://example.org/x(1)\"")) << html;
}

struct LinkCase {
  const char *name;
  const char *html;
  const char *linked;
};

// References become links in plain, bold or italic text, but not inside a tag, an existing link or
// the page's heading table. "exit(0)", "f(n)" and "3(1)" stay text. Links that mandoc made are
// kept and only their address is rewritten: a line break with its indent becomes one %20, and the
// entity for an ampersand is decoded before it is written as %26.
const LinkCase LINK_CASES[] = {
    {"bold reference", "<b>ls</b>(1)", "<a class=\"Xr\" href=\"man:ls(1)\"><b>ls</b>(1)</a>"},
    {"italic reference", "<i>tcl</i>(n)", "<a class=\"Xr\" href=\"man:tcl(n)\"><i>tcl</i>(n)</a>"},
    {"plain reference", "see ls(1).", "see <a class=\"Xr\" href=\"man:ls(1)\">ls(1)</a>."},
    {"long section", "SSL_read(3ssl)",
     "<a class=\"Xr\" href=\"man:SSL_read(3ssl)\">SSL_read(3ssl)</a>"},
    {"dotted name", "systemd.unit(5)",
     "<a class=\"Xr\" href=\"man:systemd.unit(5)\">systemd.unit(5)</a>"},
    {"existing link", "<a href=\"http://x/ls(1)\">ls(1)</a>",
     "<a href=\"http://x/ls(1)\">ls(1)</a>"},
    {"inside a tag", "<span title=\"ls(1)\">x</span>", "<span title=\"ls(1)\">x</span>"},
    {"call with zero", "exit(0)", "exit(0)"},
    {"math", "f(n) and g(x)", "f(n) and g(x)"},
    {"number", "3(1)", "3(1)"},
    {"mandoc link re-encoded", "<a class=\"Xr\" href=\"man:a b#c(1)\">a b#c(1)</a>",
     "<a class=\"Xr\" href=\"man:a%20b%23c(1)\">a b#c(1)</a>"},
    {"mandoc link folded", "<a class=\"Xr\" href=\"man:a\n  b(1)\">a\n  b(1)</a>",
     "<a class=\"Xr\" href=\"man:a%20b(1)\">a\n  b(1)</a>"},
    {"own heading", "<table class=\"head\"><td>LS(1)</td></table>ls(1)",
     "<table class=\"head\"><td>LS(1)</td></table><a class=\"Xr\" href=\"man:ls(1)\">ls(1)</a>"},
    {"mandoc link with entity", "<a class=\"Xr\" href=\"man:a&amp;b(1)\">a&amp;b(1)</a>",
     "<a class=\"Xr\" href=\"man:a%26b(1)\">a&amp;b(1)</a>"},
};

TEST(ManDocumentLinks, Table) {
  for (const LinkCase &c : LINK_CASES) {
    SCOPED_TRACE(c.name);
    // The length -1 goes with a NUL-terminated string, as in GLib's own functions.
    g_autofree char *linked = man_document_link_references(c.html, -1);
    EXPECT_STREQ(linked, c.linked);
  }
}

TEST_F(ManRenderTest, TableOfContentsForPagesWithSections) {
  Rendering man_page;
  render(".TH MANY 1\n.SH NAME\nmany \\- sections\n.SH SYNOPSIS\nmany\n.SH DESCRIPTION\nText.\n"
         ".SS Details\nMore.\n.SH \"SEE ALSO\"\nnothing\n",
         man_page);
  ASSERT_NE(man_page.rendered, nullptr);
  std::string html = build(man_page, "many(1)");
  size_t nav = html.find("<nav class=\"toc\">");
  ASSERT_NE(nav, std::string::npos) << html;
  // Only the text between the opening and the end of the contents is searched, so a link to a
  // section elsewhere in the page does not count. With nav at 500 and the closing tag at 700,
  // substr takes 200 characters.
  for (const char *target : {"#SYNOPSIS", "#DESCRIPTION", "#Details", "#SEE_ALSO"})
    EXPECT_TRUE(contains(html.substr(nav, html.find("</nav>") - nav), target)) << target;
  /* After the NAME section, as mandoc places its own. */
  EXPECT_LT(html.find("id=\"NAME\""), nav);

  Rendering few;
  // A page with few sections gets no contents at all.
  render(man_fixture_page("few", "1", "Two sections only."), few);
  ASSERT_NE(few.rendered, nullptr);
  EXPECT_FALSE(contains(build(few, "few(1)"), "<nav class=\"toc\">"));

  /* mandoc's own contents are kept, and not doubled. */
  Rendering mdoc;
  // Here the contents come from mandoc, so its heading must be there and the added block must not.
  render(MDOC_WITH_SUBSECTIONS, mdoc);
  ASSERT_NE(mdoc.rendered, nullptr);
  std::string mdoc_html = build(mdoc, "subs(1)");
  EXPECT_TRUE(contains(mdoc_html, "TABLE OF CONTENTS")) << mdoc_html;
  EXPECT_FALSE(contains(mdoc_html, "<nav class=\"toc\">"));
}

TEST_F(ManRenderTest, TitleIsEscaped) {
  Rendering r;
  render(man_fixture_page("x", "1", "Text."), r);
  ASSERT_NE(r.rendered, nullptr);
  // The title is plain text given by the caller, so characters that mean something in HTML must be
  // escaped on the way in.
  EXPECT_TRUE(contains(build(r, "<a&b>(1)"), "<title>&lt;a&amp;b&gt;(1)</title>"));
}

/* mandoc formats what it can and says what it could not; both are shown. */
TEST_F(ManRenderTest, MandocMessagesAreShownWithThePage) {
  Rendering r;
  // The table that .TS opens is never closed, which makes mandoc complain and still format the
  // text before it.
  render(man_fixture_page("broken", "1", "Broken text.\n.TS\nfoo\n"), r);
  ASSERT_NE(r.rendered, nullptr) << r.error->message;
  ASSERT_NE(r.rendered->messages, nullptr);
  EXPECT_TRUE(contains(r.rendered->messages, "test.1:")) << r.rendered->messages;
  EXPECT_TRUE(contains(r.rendered->messages, "ERROR")) << r.rendered->messages;
  std::string html = build(r, "broken(1)");
  EXPECT_TRUE(contains(html, "Broken text."));
  EXPECT_TRUE(contains(html, "<aside class=\"messages\">"));
}

TEST_F(ManRenderTest, BinaryInputGivesAFewLinesOfMandocText) {
  // Two literals, because a hex escape takes in all hex digits that follow: written as one, the E
  // would become part of the number.
  std::string garbage = "\x7f"
                        "ELF";
  // 37 and 256 have no common factor, so the bytes run through all 256 values, starting 0, 37, 74,
  // before they repeat. NUL bytes are among them, and the string's length carries them along.
  for (int i = 0; i < 4000; i++)
    garbage += char(i * 37 % 256);
  Rendering r;
  render(garbage, r);
  // mandoc may format the bytes with complaints or fail, and either is accepted; the text to check
  // is taken from whichever came back.
  ASSERT_TRUE(r.rendered != nullptr || r.error != nullptr);
  const char *text = r.rendered != nullptr ? r.rendered->messages : r.error->message;
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(contains(text, "mandoc: test.1:")) << text;
  // Input like this can draw a great many complaints, so the text must be cut to at most 41 line
  // breaks.
  EXPECT_LE(std::count(text, text + strlen(text), '\n'), 41);
}

TEST_F(ManRenderTest, EmptyPageIsAnError) {
  Rendering r;
  render("", r);
  EXPECT_EQ(r.rendered, nullptr);
  // An empty page is reported as a formatting error and not shown as an empty document.
  EXPECT_TRUE(g_error_matches(r.error, MAN_ERROR, MAN_ERROR_MANDOC));
}

TEST_F(ManRenderTest, MissingMandocGivesOneClearMessage) {
  // The first name has no slash and is looked up in PATH, the second is a path that does not
  // exist; both must end in the same error.
  for (const char *program : {"hintor-test-no-such-mandoc", "/nonexistent/mandoc"}) {
    SCOPED_TRACE(program);
    ManRenderConfig config = {program, 0};
    Rendering r;
    render(man_fixture_page("x", "1", "Text."), r, &config);
    EXPECT_EQ(r.rendered, nullptr);
    ASSERT_TRUE(g_error_matches(r.error, MAN_ERROR, MAN_ERROR_NO_MANDOC));
    // The message speaks of mandoc, not of the program name set in the config.
    EXPECT_TRUE(contains(r.error->message, "“mandoc” is not installed")) << r.error->message;
  }
}

/* A formatter that never ends is cut off at the bound. */
TEST_F(ManRenderTest, SlowFormatterIsStoppedAtTheBound) {
  // exec puts sleep in the shell's place, so the process that was started is the one that sleeps,
  // and stopping it leaves no child behind.
  std::string program = tree_.file("slow-mandoc", "#!/bin/sh\nexec sleep 30\n");
  chmod(program.c_str(), 0755);
  // The second field is the bound in milliseconds.
  ManRenderConfig config = {program.c_str(), 300};
  gint64 started = g_get_monotonic_time();
  Rendering r;
  render(man_fixture_page("x", "1", "Text."), r, &config);
  gint64 took = g_get_monotonic_time() - started;
  EXPECT_EQ(r.rendered, nullptr);
  ASSERT_TRUE(g_error_matches(r.error, MAN_ERROR, MAN_ERROR_TIMEOUT));
  EXPECT_TRUE(contains(r.error->message, "300 ms")) << r.error->message;
  // The monotonic clock counts microseconds, so 300 ms is 300 * 1000. The upper limit of 5 seconds
  // is far below the script's 30, so waiting for the script to end cannot pass.
  EXPECT_GE(took, 300 * 1000);
  EXPECT_LT(took, 5 * G_USEC_PER_SEC);
}

/* A formatter that fails outright: its own words are the message. */
TEST_F(ManRenderTest, FailingFormatterTextIsTheMessage) {
  // The script reads all its input before it fails, so the writer does not meet a closed pipe. It
  // writes "<stdin>" as mandoc does for piped input.
  std::string program = tree_.file(
      "bad-mandoc", "#!/bin/sh\ncat >/dev/null\necho 'mandoc: <stdin>: out of memory' >&2\n"
                    "exit 6\n");
  chmod(program.c_str(), 0755);
  ManRenderConfig config = {program.c_str(), 0};
  Rendering r;
  render(man_fixture_page("x", "1", "Text."), r, &config);
  ASSERT_TRUE(g_error_matches(r.error, MAN_ERROR, MAN_ERROR_MANDOC));
  // The whole text is compared: "<stdin>" has been replaced by the page's name, and the line break
  // that echo adds is gone.
  EXPECT_STREQ(r.error->message, "mandoc: test.1: out of memory");
  g_autoptr(GBytes) page = man_document_for_error("x(1)", r.error);
  std::string html = bytes_text(page);
  EXPECT_TRUE(contains(html, "<pre>mandoc: test.1: out of memory</pre>")) << html;
  EXPECT_TRUE(contains(html, "mandoc could not format this page"));
}

TEST_F(ManRenderTest, CallerCancelStopsTheFormatter) {
  std::string program = tree_.file("slow-mandoc", "#!/bin/sh\nexec sleep 30\n");
  chmod(program.c_str(), 0755);
  // The bound of 20 seconds and the sleep of 30 both lie beyond the 5 seconds waited below, so
  // only the cancel can end the render in time.
  ManRenderConfig config = {program.c_str(), 20000};
  g_autoptr(GCancellable) cancellable = g_cancellable_new();
  g_autoptr(GBytes) bytes = g_bytes_new_static("x", 1);
  Rendering r;
  // Started directly, as render passes no cancellable.
  man_render_async(
      &config, bytes, "x", cancellable,
      [](GObject *, GAsyncResult *result, gpointer data) {
        auto *out = static_cast<Rendering *>(data);
        out->rendered = man_render_finish(result, &out->error);
        out->done = true;
      },
      &r);
  // The cancel comes from the same main loop that test_run_until drives, 100 ms after the render
  // was started.
  g_timeout_add(
      100,
      [](gpointer c) {
        g_cancellable_cancel(G_CANCELLABLE(c));
        return G_SOURCE_REMOVE;
      },
      cancellable);
  ASSERT_TRUE(test_run_until([&] { return r.done; }, 5000));
  // A cancel by the caller is GIO's own error and not one of MAN_ERROR, which keeps it apart from
  // a timeout.
  EXPECT_TRUE(g_error_matches(r.error, G_IO_ERROR, G_IO_ERROR_CANCELLED));
}

struct Loaded {
  bool done = false;
  GBytes *document = nullptr;
  GError *error = nullptr;
  std::string source;
  ~Loaded() {
    if (document != nullptr)
      g_bytes_unref(document);
    g_clear_error(&error);
  }
};

void load(const char *uri, const char *const *roots, Loaded &out,
          const char *const *allowed = nullptr) {
  g_autoptr(ManAddress) address = man_address_parse(uri, nullptr);
  // ASSERT returns from load only; the caller goes on with an empty Loaded and its own checks
  // fail.
  ASSERT_NE(address, nullptr) << uri;
  man_page_load_async(
      address, roots, allowed, nullptr, nullptr,
      [](GObject *, GAsyncResult *result, gpointer data) {
        auto *l = static_cast<Loaded *>(data);
        l->document = man_page_load_finish(result, &l->error);
        // Copied inside the callback, as the result is certain to be alive only that long. The
        // source can be NULL, and the string then stays empty.
        if (const char *source = man_page_load_source(result))
          l->source = source;
        l->done = true;
      },
      &out);
  EXPECT_TRUE(test_run_until([&] { return out.done; }, 15000));
}

struct PageCase {
  const char *uri;
  const char *text;   /* in the document; nullptr: an error */
  const char *source; /* relative to the tree */
  int code;
};

// The source column names the file whose text is shown, which need not bear the name asked for:
// "stub" leads to gzipped.1.gz, and section 3 finds SSL_read.3ssl.gz. "later" comes from the
// second root. The error rows each expect their own code.
const PageCase PAGE_CASES[] = {
    {"man:plain(1)", "Plain page text.", "man/man1/plain.1", 0},
    {"man:stub(1)", "Gzipped page text.", "man/man1/gzipped.1.gz", 0},
    {"man:bzipped.1", "Bzipped page text.", "man/man1/bzipped.1.bz2", 0},
    {"man:SSL_read(3)", "OpenSSL page text.", "man/man3/SSL_read.3ssl.gz", 0},
    {"man:a%20b%23c(1)", "Spaced and hashed page text.", "man/man1/a b#c.1", 0},
    {"man:50%25(1)", "Percent page text.", "man/man1/50%.1", 0},
    {"man:later(1)", "Later root text.", "usr-man/man1/later.1", 0},
    {"man:missing(1)", nullptr, nullptr, MAN_ERROR_NOT_FOUND},
    {"man:notgzip(1)", nullptr, nullptr, MAN_ERROR_CORRUPT},
    {"man:loop-a(1)", nullptr, nullptr, MAN_ERROR_LOOP},
    {"man:fifo(1)", nullptr, nullptr, MAN_ERROR_NOT_REGULAR},
};

TEST_F(ManRenderTest, PagesFromAddressToDocument) {
  ManFixture man(tree_);
  // NULL ends the list. "plain" exists under both roots, and its row expects the file of the first
  // one.
  const char *roots[] = {man.root.c_str(), man.second_root.c_str(), nullptr};
  for (const PageCase &c : PAGE_CASES) {
    SCOPED_TRACE(c.uri);
    Loaded l;
    load(c.uri, roots, l);
    if (c.text == nullptr) {
      EXPECT_EQ(l.document, nullptr);
      EXPECT_TRUE(g_error_matches(l.error, MAN_ERROR, c.code))
          << (l.error != nullptr ? l.error->message : "no error");
      continue;
    }
    ASSERT_NE(l.document, nullptr) << l.error->message;
    EXPECT_TRUE(contains(bytes_text(l.document), c.text));
    // Checks the path as well as the text, so a page taken from the wrong root is noticed.
    EXPECT_EQ(l.source, tree_.path(c.source));
  }
}

/* The row's own file opens, whatever else has the same name. */
TEST_F(ManRenderTest, SourceOfTheHandleIsTheFileRead) {
  ManFixture man(tree_);
  const char *roots[] = {man.root.c_str(), nullptr};
  // The second root is allowed but not searched, so only the handle can lead to its file; a lookup
  // by name would give the "plain" of the first root.
  const char *allowed[] = {man.root.c_str(), man.second_root.c_str(), nullptr};
  g_autofree char *handle = man_handle_issue(tree_.path("usr-man/man1/plain.1").c_str());
  g_autofree char *uri = man_address_build("plain", "1", handle);
  Loaded l;
  load(uri, roots, l, allowed);
  ASSERT_NE(l.document, nullptr) << l.error->message;
  EXPECT_TRUE(contains(bytes_text(l.document), "Second root plain."));
  /* A handle this process never issued names the page by its name. */
  Loaded unknown;
  // The id is well formed but unknown, so the load falls back to the name and finds the page in
  // the searched root.
  load("man:plain(1)?id=0123456789abcdef0123456789abcdef", roots, unknown, allowed);
  ASSERT_NE(unknown.document, nullptr) << unknown.error->message;
  EXPECT_TRUE(contains(bytes_text(unknown.document), "Plain page text."));
}

/* Not even the program's own handle makes the view show any file as a page. */
TEST_F(ManRenderTest, SourceThatIsNoPageFileIsRefused) {
  ManFixture man(tree_);
  const char *roots[] = {man.root.c_str(), nullptr};
  // The handle is a real one, but outside.txt lies in no section directory and has no section
  // extension, so its path is not that of a page.
  g_autofree char *handle = man_handle_issue(tree_.path("outside.txt").c_str());
  g_autofree char *uri = man_address_build("x", "1", handle);
  Loaded l;
  load(uri, roots, l);
  EXPECT_EQ(l.document, nullptr);
  EXPECT_TRUE(g_error_matches(l.error, MAN_ERROR, MAN_ERROR_BAD_ADDRESS));
}

TEST_F(ManRenderTest, NotFoundPageNamesThePage) {
  ManFixture man(tree_);
  const char *roots[] = {man.root.c_str(), nullptr};
  Loaded l;
  load("man:missing(7)", roots, l);
  ASSERT_NE(l.error, nullptr);
  // The heading text is passed in separately, since the error holds only a message; the same name
  // has to appear in both the title and the message.
  g_autoptr(GBytes) page = man_document_for_error("missing(7)", l.error);
  std::string html = bytes_text(page);
  EXPECT_TRUE(contains(html, "<title>missing(7)</title>"));
  EXPECT_TRUE(contains(html, "Page not found"));
  EXPECT_TRUE(contains(html, "No manual page “missing(7)” is installed.")) << html;
}

} // namespace
