/* The symbol and description search at scale: a generated tree of 300 books
 * holding 200,000 keywords and 25,000 manual pages, loaded by the real loader
 * on a main loop, then queries typed letter by letter against the index and
 * against a plain case-insensitive scan of every name, in the same run; the
 * same on the machine's own books and pages. Prints figures; asserts nothing. */
#include "median.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <glib/gstdio.h>

#include "loader.h"
#include "notation.h"
#include "search.h"

namespace {

// A book's share is 200,000 / 300 = 666 keywords, and the remainder of 200 goes one each to books
// 0 to 199, which get 667. bench_tree does this split. These three figures shape the tree on disk,
// so a change to one of them calls for a new SYMBOLS_BENCH_TREE name; otherwise a finished tree of
// the old size is used again.
constexpr int SYMBOLS_BENCH_BOOKS = 300;
constexpr int SYMBOLS_BENCH_KEYWORDS = 200000;
constexpr int SYMBOLS_BENCH_PAGES = 25000;
/* A new layout of the generated tree takes a new name. */
constexpr const char *SYMBOLS_BENCH_TREE = "hintor-bench-symbols-1";
/* What the Search tab asks for each keystroke: each group's best hits and the
 * completion popup's ten. */
constexpr size_t SYMBOLS_BENCH_GROUP = 100;
// Must not exceed SYMBOLS_BENCH_GROUP: the popup's hits go into the same buffers as the groups',
// which are sized by the group.
constexpr size_t SYMBOLS_BENCH_POPUP = 10;
/* Rows the Search tab completes a walk by, a slice each idle call. */
constexpr size_t BENCH_COMPLETE_SLICE = 16384;

// The words go into XML, HTML, file names and identifiers without escaping, so a new word must be
// plain lower-case ASCII with no markup characters. bench_camel and bench_upper derive the other
// spellings from these.
const char *const BENCH_WORDS[] = {
    "widget",    "window",    "button",   "label",     "text",     "buffer",   "view",
    "tree",      "list",      "store",    "model",     "path",     "file",     "stream",
    "input",     "output",    "socket",   "address",   "context",  "layout",   "font",
    "attr",      "color",     "image",    "cursor",    "display",  "screen",   "device",
    "event",     "object",    "type",     "value",     "param",    "closure",  "hash",
    "table",     "array",     "string",   "variant",   "settings", "action",   "menu",
    "item",      "box",       "grid",     "entry",     "combo",    "scale",    "range",
    "scroll",    "bar",       "header",   "dialog",    "message",  "notebook", "page",
    "tab",       "icon",      "theme",    "style",     "provider", "node",     "paint",
    "render",    "surface",   "region",   "rect",      "point",    "size",     "child",
    "parent",    "container", "frame",    "paned",     "stack",    "popover",  "tooltip",
    "clipboard", "selection", "drag",     "target",    "source",   "loop",     "thread",
    "mutex",     "queue",     "task",     "error",     "timer",    "date",     "zone",
    "uri",       "regex",     "match",    "key",       "bookmark", "checksum", "markup",
    "parser",    "option",    "group",    "spawn",     "channel",  "idle",     "timeout",
    "glyph",     "metrics",   "language", "script",    "gravity",  "matrix",   "engine",
    "pixbuf",    "format",    "loader",   "animation", "frame",    "tile",     "atlas",
    "mesh",
};
const char *const BENCH_VERBS[] = {
    "new",    "free",    "get",     "set",   "add",     "remove", "insert",   "append",
    "lookup", "find",    "show",    "hide",  "destroy", "ref",    "unref",    "copy",
    "equal",  "compare", "connect", "emit",  "notify",  "load",   "save",     "read",
    "write",  "open",    "close",   "flush", "query",   "begin",  "end",      "start",
    "stop",   "push",    "pop",     "clear", "reset",   "init",   "activate", "toggle",
};
// The first fourteen books take these prefixes as they stand, in this order; later books join a
// random one to a word. "gtk" has to stay first because main scopes its queries with "gtk-0: ",
// the name of book 0.
const char *const BENCH_PREFIXES[] = {"gtk",     "gdk",    "g",      "pango", "atk",
                                      "soup",    "json",   "xml",    "cairo", "gst",
                                      "clutter", "webkit", "secret", "notify"};
const char *const BENCH_PROSE[] = {
    "list",     "directory",  "contents", "copy",        "files",   "and",      "directories",
    "remove",   "print",      "the",      "of",          "a",       "to",       "manage",
    "network",  "interfaces", "display",  "information", "about",   "system",   "configuration",
    "control",  "service",    "user",     "account",     "archive", "compress", "search",
    "for",      "pattern",    "in",       "text",        "convert", "format",   "tool",
    "library",  "function",   "change",   "file",        "mode",    "bits",     "owner",
    "group",    "report",     "disk",     "space",       "usage",   "process",  "status",
    "terminal", "session",    "package",  "install",     "query",   "database"};

// N comes from the array's type, so a list can grow without a count to keep in step. The generator
// is passed by reference because each pick must advance the one shared sequence; a copy would give
// the caller the same word again and again.
template <size_t N> const char *bench_pick(std::mt19937 &random, const char *const (&words)[N]) {
  return words[random() % N];
}

// Expects a word with at least one character. The ASCII conversion keeps the result the same under
// any locale: "gtk" gives "Gtk".
std::string bench_camel(const std::string &word) {
  std::string out = word;
  out[0] = char(g_ascii_toupper(out[0]));
  return out;
}

std::string bench_upper(const std::string &word) {
  std::string out = word;
  for (char &c : out)
    c = g_ascii_toupper(c);
  return out;
}

// Makes a link anchor from a name by turning underscores, colons and dots into hyphens:
// "gtk_widget_show" gives "gtk-widget-show". A suffix that must keep its colon, such as ":CAPS",
// is added by the caller after this call.
std::string bench_anchor(const std::string &name) {
  std::string out = name;
  for (char &c : out)
    if (c == '_' || c == ':' || c == '.')
      c = '-';
  return out;
}

// Returns false when the file cannot be opened, written or closed, and bench_tree then gives up
// without marking the tree complete. The parent directory must exist already.
bool bench_write(const std::string &path, const std::string &text, bool gzip) {
  if (!gzip)
    return g_file_set_contents(path.c_str(), text.data(), gssize(text.size()), nullptr);
  g_autoptr(GFile) file = g_file_new_for_path(path.c_str());
  g_autoptr(GFileOutputStream) raw =
      g_file_replace(file, nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, nullptr);
  if (raw == nullptr)
    return false;
  g_autoptr(GZlibCompressor) zip = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, 6);
  g_autoptr(GOutputStream) out =
      g_converter_output_stream_new(G_OUTPUT_STREAM(raw), G_CONVERTER(zip));
  // The close is part of the result: the compressor holds back data and the gzip trailer until the
  // stream is closed, so an error at that point means a truncated file even though the write
  // itself succeeded.
  return g_output_stream_write_all(out, text.data(), text.size(), nullptr, nullptr, nullptr) &&
         g_output_stream_close(out, nullptr, nullptr);
}

/* One book of the generated tree: types of its prefix, each with functions,
 * properties, signals, class members, an enumeration with its values and a
 * macro, until it holds its share of the keywords. */
std::string bench_book(std::mt19937 &random, const std::string &name, const std::string &prefix,
                       int keywords) {
  // The strings below are joined as they are, with no XML escaping, which holds because names and
  // prefixes are built from the word lists, hyphens and digits.
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                    "<book xmlns=\"http://www.devhelp.net/book\" title=\"" +
                    name + " Reference Manual\" link=\"index.html\" name=\"" + name +
                    "\" version=\"2\" language=\"c\">\n<chapters/>\n<functions>\n";
  std::string upper_prefix = bench_upper(prefix), camel_prefix = bench_camel(prefix);
  int made = 0;
  // Names already used in this book. Random picks repeat, and a repeated name is dropped rather
  // than written twice.
  std::set<std::string> names;
  auto keyword = [&](const char *type, const std::string &shown, const std::string &page,
                     const std::string &anchor) {
    // A duplicate returns before made is raised and before further random numbers are drawn, so a
    // book's count stands for distinct names and the loops below simply try again.
    if (!names.insert(shown).second)
      return;
    // About one keyword in twenty carries the deprecated attribute. It is written with an empty
    // value, so its presence is the mark.
    bool deprecated = random() % 20 == 0;
    xml += "  <keyword type=\"" + std::string(type) + "\" name=\"" + shown + "\" link=\"" + page +
           "#" + anchor + "\"" + (deprecated ? " deprecated=\"\"" : "") + " since=\"2." +
           std::to_string(random() % 40) + "\"/>\n";
    made++;
  };
  // One round makes one type with at most 1 + 14 + 4 + 2 + 2 + 1 + 1 + 3 = 28 keywords, so a share
  // of 667 takes at least 24 rounds. The struct, macro and enum are added without a check of the
  // count, so a book can end up to two keywords above its share.
  while (made < keywords) {
    std::string a = bench_pick(random, BENCH_WORDS), b = bench_pick(random, BENCH_WORDS);
    // With prefix "gtk" and the words "widget" and "button" this gives the type "GtkWidgetButton",
    // the function stem "gtk_widget_button" and the page "GtkWidgetButton.html". The macro further
    // down uses the same two words, as "GTK_WIDGET_BUTTON".
    std::string type = camel_prefix + bench_camel(a) + bench_camel(b);
    std::string snake = prefix + "_" + a + "_" + b;
    std::string page = type + ".html";
    keyword("struct", "struct " + type, page, type + "-struct");
    // The count is tested here as well as in the outer loop, so that a book stops near its share
    // instead of running on to the end of the type.
    for (int f = 0; f < 14 && made < keywords; f++) {
      std::string fn = snake + "_" + bench_pick(random, BENCH_VERBS);
      // Half of the functions end in a verb and half in a verb and a word, as in
      // "gtk_widget_button_get" and "gtk_widget_button_get_size". This gives names of different
      // lengths and more distinct ones per type.
      if (random() % 2 == 0)
        fn += std::string("_") + bench_pick(random, BENCH_WORDS);
      keyword("function", fn + " ()", page, bench_anchor(fn));
    }
    for (int p = 0; p < 4 && made < keywords; p++) {
      std::string prop =
          std::string(bench_pick(random, BENCH_WORDS)) + "-" + bench_pick(random, BENCH_WORDS);
      // The escapes are the UTF-8 bytes of curly quotation marks, so the shown name is a phrase
      // with the bare property name inside it. The anchor has two hyphens for a property and one
      // for a signal, which keeps the two apart when they share a name.
      keyword("property", "The \xe2\x80\x9c" + prop + "\xe2\x80\x9d property", page,
              type + "--" + prop);
    }
    for (int s = 0; s < 2 && made < keywords; s++) {
      std::string signal =
          std::string(bench_pick(random, BENCH_VERBS)) + "-" + bench_pick(random, BENCH_WORDS);
      keyword("signal", "The \xe2\x80\x9c" + signal + "\xe2\x80\x9d signal", page,
              type + "-" + signal);
    }
    for (int m = 0; m < 2 && made < keywords; m++) {
      std::string member = type + "Class." + bench_pick(random, BENCH_VERBS);
      keyword("member", member, page, bench_anchor(member));
    }
    std::string macro = upper_prefix + "_" + bench_upper(a) + "_" + bench_upper(b);
    // The shown name has "()" but the anchor is made from the bare macro name, and ":CAPS" is
    // joined after bench_anchor so that its colon is not turned into a hyphen.
    keyword("macro", macro + "()", page, bench_anchor(macro) + ":CAPS");
    keyword("enum", "enum " + type + "Flags", page, type + "Flags");
    for (int v = 0; v < 3 && made < keywords; v++) {
      std::string value = macro + "_" + bench_upper(bench_pick(random, BENCH_WORDS));
      keyword("constant", value, page, bench_anchor(value) + ":CAPS");
    }
  }
  return xml + "</functions>\n</book>\n";
}

/* A page's NAME line, made of prose words. */
std::string bench_description(std::mt19937 &random) {
  std::string text;
  // Two to seven words: the remainder by 6 is 0 to 5.
  int words = 2 + int(random() % 6);
  for (int w = 0; w < words; w++)
    text += (w == 0 ? "" : " ") + std::string(bench_pick(random, BENCH_PROSE));
  return text;
}

/* Makes the tree under root unless a complete one is there: book roots
 * "books/<name>/<name>.devhelp2" (a third gzip), manual root "man" with
 * 20,000 HTML renderings (mandoc's layout) and 5,000 gzip roff sources. */
bool bench_tree(const std::string &root) {
  // The marker is written last, after the other files have succeeded, so a run that was
  // interrupted leaves no marker and the next run writes the tree again over the partial one. Its
  // existence alone counts; it has no content.
  std::string done = root + "/complete";
  if (g_file_test(done.c_str(), G_FILE_TEST_EXISTS))
    return true;
  fprintf(stderr, "making the tree under %s...\n", root.c_str());
  // The seed is fixed and this one generator serves the books and then the pages in order, so the
  // same program makes the same tree again. One more or one fewer draw anywhere changes what is
  // generated after it.
  std::mt19937 random(20261);
  g_mkdir_with_parents((root + "/man/html1").c_str(), 0755);
  g_mkdir_with_parents((root + "/man/man8").c_str(), 0755);
  for (int b = 0; b < SYMBOLS_BENCH_BOOKS; b++) {
    std::string prefix =
        b < int(G_N_ELEMENTS(BENCH_PREFIXES))
            ? BENCH_PREFIXES[b]
            : std::string(bench_pick(random, BENCH_PREFIXES)) + bench_pick(random, BENCH_WORDS);
    // The book's number keeps the name unique even when two books draw the same prefix: book 0 is
    // "gtk-0", book 2 is "g-2".
    std::string name = prefix + "-" + std::to_string(b);
    std::string dir = root + "/books/" + name;
    g_mkdir_with_parents(dir.c_str(), 0755);
    // 200,000 / 300 leaves 200 over, so books 0 to 199 hold 667 and books 200 to 299 hold 666:
    // 133,400 + 66,600 = 200,000.
    int share = SYMBOLS_BENCH_KEYWORDS / SYMBOLS_BENCH_BOOKS +
                (b < SYMBOLS_BENCH_KEYWORDS % SYMBOLS_BENCH_BOOKS ? 1 : 0);
    // Books 0, 3, 6 and so on to 297 are compressed, 100 of the 300, so that a load goes through
    // both forms of book file.
    bool gzip = b % 3 == 0;
    std::string file = dir + "/" + name + ".devhelp2" + (gzip ? ".gz" : "");
    if (!bench_write(file, bench_book(random, name, prefix, share), gzip))
      return false;
  }
  for (int p = 0; p < SYMBOLS_BENCH_PAGES; p++) {
    // The running number makes the page name unique, since the word before it comes from a short
    // list: page 17 may be "copy17".
    std::string page = std::string(bench_pick(random, BENCH_PROSE)) + std::to_string(p);
    std::string line = bench_description(random);
    // Pages 0 to 19,999 become section 1 in HTML and the remaining 5,000 become section 8 in roff.
    // The directory, the file suffix and the section written in the text must agree for each kind.
    bool html = p < 20000;
    std::string text =
        html ? "<!DOCTYPE html>\n<html>\n<head><meta charset=\"utf-8\"/><title>" + page +
                   "(1)</title></head>\n<body>\n<table class=\"head\"><tr><td>" + page +
                   "(1)</td></tr></table>\n<div class=\"manual-text\">\n<section class=\"Sh\">\n"
                   "<h1 class=\"Sh\" id=\"NAME\"><a class=\"permalink\" href=\"#NAME\">NAME</a>"
                   "</h1>\n<p class=\"Pp\"><code class=\"Nm\">" +
                   page + "</code> &#x2014; <span class=\"Nd\">" + line +
                   "</span></p>\n</section>\n<section class=\"Sh\">\n<h1 class=\"Sh\" "
                   "id=\"SYNOPSIS\">SYNOPSIS</h1>\n<p>" +
                   page + " [options]</p>\n</section>\n</div>\n</body>\n</html>\n"
             : ".TH " + bench_upper(page) + " 8\n.SH NAME\n" + page + " \\- " + line +
                   "\n.SH SYNOPSIS\n.B " + page + "\n[options]\n";
    std::string path =
        html ? root + "/man/html1/" + page + ".html" : root + "/man/man8/" + page + ".8.gz";
    // The HTML pages are written plain and the roff sources compressed, to match the ".8.gz" in
    // their path.
    if (!bench_write(path, text, !html))
      return false;
  }
  return g_file_set_contents(done.c_str(), "", 0, nullptr);
}

// Reads one figure of this process from Linux's /proc, in KiB: for "VmRSS" it finds the line
// "VmRSS:   12345 kB" and returns 12345. Returns -1 when the file or the field is not there.
long bench_vm_kib(const char *field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  size_t n = strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, n, field) == 0 && line[n] == ':')
      return atol(line.c_str() + n + 1);
  // Also reached when the file cannot be opened, since the read loop then ends before its first
  // line.
  return -1;
}

// The result of one load. Nothing here frees the index: it passes to the caller of bench_load, who
// calls symbols_index_free when done with it.
struct BenchLoad {
  SymbolsIndex *index = nullptr;
  double seconds = 0;
  SymbolsLoaderStats stats{};
  // In microseconds, unlike the seconds above it; bench_print_load divides by 1e3 to show
  // milliseconds.
  gint64 longest_iteration = 0;
};

/* Watches every main-loop iteration through the poll function: the time from
 * one poll's return to the next poll's start is a stall of the loop. */
gint64 bench_poll_return = 0;
// The longest stall so far, in microseconds. bench_load sets it to zero before a load and reads it
// after the loop has ended.
gint64 bench_longest = 0;
// The poll function that was in place before bench_load put its own there; bench_poll hands the
// real waiting to it.
GPollFunc bench_default_poll = nullptr;

// Time spent inside the real poll is idle waiting and is left out; the gap between two polls is
// the loop's own work, in which a user interface could not respond. A return time of zero means
// that no poll has ended yet in this load, so the first call measures nothing.
gint bench_poll(GPollFD *fds, guint n, gint timeout) {
  gint64 now = g_get_monotonic_time();
  if (bench_poll_return != 0)
    bench_longest = std::max(bench_longest, now - bench_poll_return);
  gint result = bench_default_poll(fds, n, timeout);
  bench_poll_return = g_get_monotonic_time();
  return result;
}

// Calls with done at zero are progress and leave the loop running; the final one ends
// g_main_loop_run in bench_load, which passes its loop as data.
void bench_on_loaded(SymbolsIndex *, int done, void *data) {
  if (done)
    g_main_loop_quit(static_cast<GMainLoop *>(data));
}

// Runs one load from start to finish on the default main context and returns its figures with the
// filled index. An empty cache path means that no description cache is used. It works through
// file-level variables and the context's poll function, so two loads cannot overlap.
BenchLoad bench_load(const std::vector<std::string> &books, const std::vector<std::string> &man,
                     const std::string &cache) {
  // These lists point into the caller's strings, which outlive the loader because it is freed
  // before this function returns. Each list ends with a null pointer, pushed after the loops.
  std::vector<const char *> book_list, man_list;
  for (const std::string &b : books)
    book_list.push_back(b.c_str());
  for (const std::string &m : man)
    man_list.push_back(m.c_str());
  book_list.push_back(nullptr);
  man_list.push_back(nullptr);
  SymbolsSources sources = {book_list.data(), man_list.data(),
                            cache.empty() ? nullptr : cache.c_str(), 0};
  BenchLoad load;
  load.index = symbols_index_new();
  GMainLoop *loop = g_main_loop_new(nullptr, FALSE);
  // The current poll function is saved before it is replaced and put back after the run. Without
  // that, the next load would save bench_poll as the default and bench_poll would call itself
  // without end.
  bench_default_poll = g_main_context_get_poll_func(nullptr);
  g_main_context_set_poll_func(nullptr, bench_poll);
  bench_poll_return = 0;
  bench_longest = 0;
  // The clock starts before the loader does, so work done inside symbols_loader_start counts
  // towards the load time.
  gint64 start = g_get_monotonic_time();
  SymbolsLoader *loader = symbols_loader_start(load.index, &sources, bench_on_loaded, loop);
  g_main_loop_run(loop);
  load.seconds = double(g_get_monotonic_time() - start) / 1e6;
  load.longest_iteration = bench_longest;
  g_main_context_set_poll_func(nullptr, bench_default_poll);
  // The figures are read while the loader still exists. It is then freed before the loop, which
  // was given to it as callback data.
  symbols_loader_stats(loader, &load.stats);
  symbols_loader_free(loader);
  g_main_loop_unref(loop);
  return load;
}

void bench_print_load(const char *label, const BenchLoad &load) {
  printf("  %-44s %9.1f ms  (%zu entries; %zu books, %zu pages, %zu read from pages, "
         "cache held %zu%s)\n",
         label, load.seconds * 1e3, symbols_index_size(load.index), load.stats.books,
         load.stats.pages, load.stats.pages_read, load.stats.cache_pages,
         load.stats.cache_written ? ", written" : "");
  // The two figures come in different units: the iteration is in microseconds and is divided, the
  // append is in seconds and is multiplied, and both print as milliseconds.
  printf("  %-44s %9.2f ms  (longest append %.2f ms)\n", "  longest main-loop iteration",
         load.longest_iteration / 1e3, load.stats.longest_append * 1e3);
}

// Milliseconds since a time taken from g_get_monotonic_time, which counts microseconds and is not
// moved by changes to the wall clock.
double bench_ms_since(gint64 start) {
  return double(g_get_monotonic_time() - start) / 1e3;
}

/* The peers' way: every name compared with strcasestr, every match kept. */
size_t bench_plain_scan(const std::vector<const char *> &names, const char *query,
                        std::vector<uint32_t> &found) {
  found.clear();
  for (size_t i = 0; i < names.size(); i++)
    if (strcasestr(names[i], query) != nullptr)
      found.push_back(uint32_t(i));
  return found.size();
}

/* One keystroke's figures: each the median over the rounds, so that another
 * process taking the processor for a moment does not count as our worst. */
struct BenchKeystroke {
  // The text in the box after this key: the query up to and including the letter just typed, with
  // the scope prefix before it if there is one.
  std::string typed;
  // One figure per round, in milliseconds. The meaning of ours depends on who fills it: in
  // bench_keystroke it covers both groups and the popup, in bench_scopes the two groups alone,
  // with the sum kept in whole. The plain scan is timed in bench_keystroke only.
  std::vector<double> ours, popup, plain;
  std::vector<double> whole; /* the popup and the groups of one key, with a scope */
};

/* The search states of the two group searches and the popup, as the Search
 * tab keeps them while the user types. */
struct BenchStates {
  // Each of the three searches has a state of its own, so that one kind of search does not disturb
  // what another keeps between keys. The destructor frees them, so a copy of this struct would
  // free them twice; hold it in place or through a pointer.
  SymbolsSearch *api = symbols_search_new();
  SymbolsSearch *manual = symbols_search_new();
  SymbolsSearch *popup = symbols_search_new();
  ~BenchStates() {
    symbols_search_free(api);
    symbols_search_free(manual);
    symbols_search_free(popup);
  }
};

void bench_keystroke(const SymbolsIndex *index, const std::vector<const char *> &names,
                     BenchStates &states, BenchKeystroke &keystroke) {
  // The hits are overwritten by each search and not looked at, since the time alone is wanted
  // here.
  static SymbolsHit hits[SYMBOLS_BENCH_GROUP];
  std::vector<uint32_t> found;
  const char *typed = keystroke.typed.c_str();
  gint64 start = g_get_monotonic_time();
  symbols_search_run(states.api, index, typed, SYMBOLS_CLASS_API, nullptr, hits,
                     SYMBOLS_BENCH_GROUP);
  symbols_search_run(states.manual, index, typed, SYMBOLS_CLASS_MANUAL, nullptr, hits,
                     SYMBOLS_BENCH_GROUP);
  // The popup's clock starts inside the span of the first one, so its time is counted in both
  // popup and ours.
  gint64 popup = g_get_monotonic_time();
  symbols_search_run(states.popup, index, typed, SYMBOLS_CLASS_ALL, nullptr, hits,
                     SYMBOLS_BENCH_POPUP);
  keystroke.popup.push_back(bench_ms_since(popup));
  keystroke.ours.push_back(bench_ms_since(start));
  // The scan is timed apart, straight after the index on the same text, so that both meet much the
  // same load on the machine.
  start = g_get_monotonic_time();
  bench_plain_scan(names, typed, found);
  keystroke.plain.push_back(bench_ms_since(start));
}

// The field picks which series of the keystrokes to report. Each keystroke is first reduced to its
// median over the rounds, and the printed median, 90% and worst are then taken over those. Needs
// at least one keystroke, and at least one round in the chosen series.
void bench_print_figure(const char *label, const std::vector<BenchKeystroke> &keystrokes,
                        std::vector<double> BenchKeystroke::*field) {
  std::vector<double> medians;
  // Below any real time, so the first keystroke always replaces it and the worst has a text even
  // when the figures are zero.
  double worst = -1;
  std::string worst_typed;
  for (const BenchKeystroke &k : keystrokes) {
    double m = bench_median(k.*field);
    medians.push_back(m);
    if (m > worst) {
      worst = m;
      worst_typed = k.typed;
    }
  }
  std::vector<double> sorted = medians;
  std::sort(sorted.begin(), sorted.end());
  // The 90% figure is the element at nine tenths of the sorted list: with 20 keystrokes it is
  // index 18, the second largest.
  printf("  %-44s median %7.3f ms, 90%% %7.3f ms, worst %7.3f ms (\"%s\")\n", label,
         bench_median(medians), sorted[sorted.size() * 9 / 10], worst, worst_typed.c_str());
}

void bench_queries(const SymbolsIndex *index, const std::vector<std::string> &queries, int rounds) {
  // Gathered before any timing, so that the scan pays for its comparisons and not for fetching
  // entries. The names are pointers taken from the index, not copies, so the index must stay alive
  // while they are used.
  std::vector<const char *> names;
  for (uint32_t id = 0; id < symbols_index_size(index); id++) {
    SymbolsEntry entry;
    symbols_index_entry(index, id, &entry);
    names.push_back(entry.name);
  }
  std::vector<BenchKeystroke> keystrokes;
  for (const std::string &query : queries)
    for (const char *p = query.c_str(); *p != '\0';) {
      // Steps by a whole UTF-8 character, so that a query is never cut inside one. "draw" gives
      // the four keystrokes "d", "dr", "dra" and "draw".
      p = g_utf8_next_char(p);
      keystrokes.push_back({query.substr(0, size_t(p - query.c_str())), {}, {}, {}});
    }
  for (int round = 0; round < rounds; round++) {
    // New search states for each round, so that a round does not start with what the one before
    // left in them. Within a round the keystrokes run in typing order, because the states carry
    // over from key to key.
    BenchStates states;
    for (BenchKeystroke &keystroke : keystrokes)
      bench_keystroke(index, names, states, keystroke);
  }
  printf("  %zu keystrokes (%zu queries typed letter by letter), %d rounds, %zu entries\n",
         keystrokes.size(), queries.size(), rounds, names.size());
  bench_print_figure("index: both groups (100 each) + popup (10)", keystrokes,
                     &BenchKeystroke::ours);
  bench_print_figure("index: the popup's ten alone", keystrokes, &BenchKeystroke::popup);
  bench_print_figure("plain strcasestr scan of every name", keystrokes, &BenchKeystroke::plain);
  // Any value of the variable turns this on, even an empty one. The sort changes the order of the
  // keystrokes, so it comes after the figures above have been printed.
  if (getenv("HINTOR_BENCH_SLOWEST") != nullptr) {
    std::sort(keystrokes.begin(), keystrokes.end(), [](const auto &a, const auto &b) {
      return bench_median(a.ours) > bench_median(b.ours);
    });
    for (size_t i = 0; i < keystrokes.size() && i < 12; i++)
      printf("    slow: %-24s %7.3f ms (popup %7.3f ms)\n", keystrokes[i].typed.c_str(),
             bench_median(keystrokes[i].ours), bench_median(keystrokes[i].popup));
  }

  /* Queries that must answer at once whatever they hold. */
  std::string long_query;
  // The repeated piece has 13 characters, so the loop stops at 770 copies, which is 10,010
  // characters.
  while (long_query.size() < 10000)
    long_query += "gtk_widget e ";
  std::string long_words;
  // The loop is bounded by the length of the text; i only walks the word list and wraps round at
  // its end.
  for (int i = 0; long_words.size() < 10000; i++)
    long_words += std::string(BENCH_WORDS[i % G_N_ELEMENTS(BENCH_WORDS)]) + " ";
  const struct {
    const char *label;
    std::string text;
  } hostile[] = {
      {"10,000 characters, one word", std::string(10000, 'g')},
      {"10,000 characters, mixed", long_query},
      {"10,000 characters of words", long_words},
      {"\"*\"", "*"},
      {"\"%s\"", "%s"},
      {"right-to-left text", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd8\xb3\xd9\x84\xd8\xa7\xd9\x85"},
  };
  for (const auto &h : hostile) {
    // A single timed call for each of these, through the search that takes no state from an
    // earlier key, so the figure is one sample and not a median. At most 100 hits are reported,
    // the size of the buffer.
    SymbolsHit hits[SYMBOLS_BENCH_GROUP];
    gint64 start = g_get_monotonic_time();
    size_t n = symbols_index_search(index, h.text.c_str(), SYMBOLS_CLASS_ALL, nullptr, hits,
                                    SYMBOLS_BENCH_GROUP);
    printf("  %-44s %9.3f ms (%zu hits)\n", h.label, bench_ms_since(start), n);
  }
}

/* The name of the API book with the most entries: a book scope that this
 * machine has ("gtk3" where GTK 3's book is installed). */
std::string bench_largest_book(const SymbolsIndex *index) {
  std::map<std::string, size_t> sizes;
  for (uint32_t id = 0; id < symbols_index_size(index); id++) {
    SymbolsEntry entry;
    // Manual pages are left out so that their count cannot win over that of a real API book. An
    // entry that cannot be read is skipped.
    if (symbols_index_entry(index, id, &entry) == 0 && entry.kind != SYMBOLS_KIND_MANUAL)
      sizes[entry.book_name]++;
  }
  // Stays as the answer when the index has no API entries at all, so that the caller still has a
  // scope to type.
  std::string largest = "gtk3";
  size_t most = 0;
  // The map runs in name order and the comparison is strict, so of two books of equal size the one
  // first by name is taken.
  for (const auto &[name, size] : sizes)
    if (size > most) {
      largest = name;
      most = size;
    }
  return largest;
}

/* One figure of a set of keystrokes: the median over the keystrokes of each
 * one's median, and the worst with its text. */
struct BenchSpread {
  // Both stay at zero for an empty set, and the text stays empty, so bench_print_against can print
  // a spread without checking for keystrokes first.
  double median = 0, worst = 0;
  std::string worst_typed;
};

BenchSpread bench_spread(const std::vector<BenchKeystroke> &keystrokes,
                         std::vector<double> BenchKeystroke::*field) {
  BenchSpread spread;
  std::vector<double> medians;
  for (const BenchKeystroke &k : keystrokes) {
    double m = bench_median(k.*field);
    medians.push_back(m);
    if (m > spread.worst) {
      spread.worst = m;
      spread.worst_typed = k.typed;
    }
  }
  spread.median = medians.empty() ? 0 : bench_median(medians);
  return spread;
}

/* A keystroke is dearer with its scope when it took longer than the same
 * text without it by more than the noise of a loaded machine: more than
 * this and more than a tenth. */
constexpr double BENCH_DEARER_MS = 0.05;
// Both limits must be passed; they meet at 0.5 ms unscoped. From 0.20 to 0.26 ms counts, being
// 0.06 more against limits of 0.05 and 0.02. From 1.00 to 1.08 ms does not, since 0.08 is less
// than a tenth of 1.00.
constexpr double BENCH_DEARER_SHARE = 0.1;
// Limits the lines printed per comparison; the count printed above them covers the whole set.
constexpr size_t BENCH_DEARER_SHOWN = 6;

/* The scoped keystrokes against the same texts unscoped, side by side, and
 * the keystrokes that the scope made dearer. */
void bench_print_against(const char *what, const std::vector<BenchKeystroke> &scoped,
                         const std::vector<BenchKeystroke> &unscoped,
                         std::vector<double> BenchKeystroke::*field) {
  BenchSpread with = bench_spread(scoped, field), without = bench_spread(unscoped, field);
  printf("    %-7s scoped median %6.3f worst %6.3f ms (\"%s\") | unscoped median %6.3f worst "
         "%6.3f ms (\"%s\")\n",
         what, with.median, with.worst, with.worst_typed.c_str(), without.median, without.worst,
         without.worst_typed.c_str());
  struct Dearer {
    double more, scoped, unscoped;
    std::string typed;
  };
  std::vector<Dearer> dearer;
  // The two sets are paired by position: index i is the same query text in both, with and without
  // the prefix. bench_scopes builds them in one order for that reason, and they must not be sorted
  // before this.
  for (size_t i = 0; i < scoped.size() && i < unscoped.size(); i++) {
    double a = bench_median(scoped[i].*field), b = bench_median(unscoped[i].*field);
    if (a - b > BENCH_DEARER_MS && a - b > BENCH_DEARER_SHARE * b)
      dearer.push_back({a - b, a, b, scoped[i].typed});
  }
  // Largest difference in milliseconds first, so that the few lines shown below are the ones that
  // lost most.
  std::sort(dearer.begin(), dearer.end(),
            [](const Dearer &a, const Dearer &b) { return a.more > b.more; });
  printf("            dearer scoped (by over %.2f ms and %.0f%%): %zu of %zu keystrokes\n",
         BENCH_DEARER_MS, BENCH_DEARER_SHARE * 100, dearer.size(), scoped.size());
  for (size_t i = 0; i < dearer.size() && i < BENCH_DEARER_SHOWN; i++)
    printf("              %-28s %6.3f ms against %6.3f ms unscoped (+%.3f)\n",
           ("\"" + dearer[i].typed + "\"").c_str(), dearer[i].scoped, dearer[i].unscoped,
           dearer[i].more);
}

/* The queries typed after each prefix, as the Search tab runs them
 * (symbols_query_run, which reads the scope): the popup's ten of all kinds,
 * and the two groups of a hundred. The prefix is typed whole, then the
 * query a letter at a time. The first prefix is "", the same texts
 * unscoped. Each prefix has search states of its own, and each key is
 * typed after every prefix in turn before the next key, so that a change
 * in the machine's load falls on a key's scoped and unscoped figures
 * alike. */
void bench_scopes(const SymbolsIndex *index, const std::vector<std::string> &queries,
                  const std::vector<std::string> &prefixes, int rounds) {
  // The list of prefixes must not be empty and its first one must be "", since keystrokes[0]
  // serves below as the unscoped side of each comparison.
  printf("  per keystroke through the query reading, with and without a scope:\n");
  // One list of keystrokes and one of pauses per prefix, under the same index as in prefixes.
  std::vector<std::vector<BenchKeystroke>> keystrokes(prefixes.size());
  std::vector<std::vector<double>> pauses(prefixes.size());
  for (size_t s = 0; s < prefixes.size(); s++)
    for (const std::string &query : queries)
      for (const char *p = query.c_str(); *p != '\0';) {
        p = g_utf8_next_char(p);
        // The prefix stands whole before even the first letter: for "man: " and "draw" the
        // keystrokes are "man: d", "man: dr" and so on.
        keystrokes[s].push_back(
            {prefixes[s] + query.substr(0, size_t(p - query.c_str())), {}, {}, {}});
      }
  static SymbolsHit hits[SYMBOLS_BENCH_GROUP];
  for (int round = 0; round < rounds; round++) {
    // Held through pointers because BenchStates frees its searches when destroyed: a vector that
    // grew would copy the structs themselves and free the same searches twice.
    std::vector<std::unique_ptr<BenchStates>> typing;
    for (size_t s = 0; s < prefixes.size(); s++)
      typing.push_back(std::make_unique<BenchStates>());
    // The key is the outer loop and the prefix the inner one, so the figures that are compared are
    // taken moments apart. Swapping the two loops would let a slow spell of the machine fall on
    // one scope alone.
    for (size_t i = 0; i < keystrokes[0].size(); i++)
      for (size_t s = 0; s < prefixes.size(); s++) {
        BenchStates &states = *typing[s];
        BenchKeystroke &k = keystrokes[s][i];
        const char *typed = k.typed.c_str();
        gint64 start = g_get_monotonic_time();
        symbols_query_run(states.popup, index, typed, SYMBOLS_CLASS_ALL, nullptr, hits,
                          SYMBOLS_BENCH_POPUP);
        k.popup.push_back(bench_ms_since(start));
        /* The pause before the next key, as the Search tab spends it: the
         * walk the popup cut short is completed, a slice at a time. */
        start = g_get_monotonic_time();
        // A result above zero means that rows remain, so the empty body repeats the call until the
        // walk is done. The time goes into pauses and not into the keystroke, yet the work must
        // happen here, because the popup's next key runs on the state it leaves.
        while (symbols_search_complete(states.popup, index, BENCH_COMPLETE_SLICE) > 0) {
        }
        pauses[s].push_back(bench_ms_since(start));
        start = g_get_monotonic_time();
        symbols_query_run(states.api, index, typed, SYMBOLS_CLASS_API, nullptr, hits,
                          SYMBOLS_BENCH_GROUP);
        symbols_query_run(states.manual, index, typed, SYMBOLS_CLASS_MANUAL, nullptr, hits,
                          SYMBOLS_BENCH_GROUP);
        // The clock was started again after the pause, so this holds the two groups without the
        // popup, unlike the figure of the same name in bench_keystroke.
        k.ours.push_back(bench_ms_since(start));
        // Adds the two figures just pushed for this round, so it has to come after both. The pause
        // between them is not included.
        k.whole.push_back(k.popup.back() + k.ours.back());
      }
  }
  for (size_t s = 0; s < prefixes.size(); s++) {
    const std::string &prefix = prefixes[s];
    std::string label = prefix.empty() ? "no scope" : "scope \"" + prefix + "\"";
    // A prefix that the index does not know as a scope is searched as ordinary text; the label
    // says so, because the figures then do not show the cost of a scope.
    if (!prefix.empty() && symbols_scope_read(index, prefix.c_str()).kind == SYMBOLS_SCOPE_NONE)
      label += " (names nothing here: text)";
    bench_print_figure((label + ": popup (10)").c_str(), keystrokes[s], &BenchKeystroke::popup);
    bench_print_figure((label + ": groups (100 each)").c_str(), keystrokes[s],
                       &BenchKeystroke::ours);
    // Sorted so that the last element is the worst. The pauses of all keys and rounds are pooled
    // here, whereas the keystroke figures are medians over the rounds first.
    std::sort(pauses[s].begin(), pauses[s].end());
    printf("    completing the popup's walk after a key (untimed above): median %.3f ms, worst "
           "%.3f ms\n",
           bench_median(pauses[s]), pauses[s].back());
    // The unscoped set has nothing to be compared with but itself.
    if (prefix.empty())
      continue;
    /* Each keystroke against the same text typed without the scope. */
    bench_print_against("popup", keystrokes[s], keystrokes[0], &BenchKeystroke::popup);
    bench_print_against("groups", keystrokes[s], keystrokes[0], &BenchKeystroke::ours);
    bench_print_against("both", keystrokes[s], keystrokes[0], &BenchKeystroke::whole);
  }
}

// Partly names that the generator's words can form, such as "GtkWidgetButton:color", partly prose
// as in the page descriptions, and partly texts with no literal match in the tree, such as "zzqx",
// so that hits and misses are both timed.
const std::vector<std::string> BENCH_SYNTHETIC_QUERIES = {
    "gtk_widget_show",
    "g_hash_table_insert",
    "PangoLayout",
    "wshow",
    "list directory",
    "GtkWidgetButton:color",
    "draw",
    "new",
    "pango_font_get",
    "set_text",
    "copy files",
    "zzqx",
    "GDK_WINDOW",
    "cairo surface",
    "xml_parser_read",
    "network interfaces",
    "popover",
    "json node",
    "gst_stream_push",
    "text buffer insert",
};

// Much the same list for the installed books, where queries made for the generated words give way
// to names that real libraries have, such as "g_signal_connect" and "printf".
const std::vector<std::string> BENCH_REAL_QUERIES = {
    "gtk_widget_show",
    "g_hash_table_insert",
    "PangoLayout",
    "wshow",
    "list directory",
    "GtkWidget:visible",
    "draw",
    "new",
    "pango_font_get",
    "set_text",
    "copy files",
    "zzqx",
    "GDK_WINDOW",
    "g_file_read",
    "gdk_pixbuf_new",
    "network interfaces",
    "popover",
    "g_signal_connect",
    "printf",
    "text buffer insert",
};

} // namespace

int main(int argc, char **argv) {
  int rounds = 5;
  std::string tree = std::string(g_get_tmp_dir()) + "/" + SYMBOLS_BENCH_TREE;
  // Options come in pairs of name and value. A last option without its value is ignored, and so is
  // a pair whose name is not known.
  for (int i = 1; i + 1 < argc; i += 2) {
    // At least one round is run, because the medians need a figure to work on. A value that is not
    // a number reads as 0 and so becomes 1.
    if (strcmp(argv[i], "--runs") == 0)
      rounds = std::max(1, atoi(argv[i + 1]));
    else if (strcmp(argv[i], "--tree") == 0)
      tree = argv[i + 1];
  }
  if (!bench_tree(tree)) {
    fprintf(stderr, "bench_symbols: cannot make the tree under %s\n", tree.c_str());
    return 1;
  }
  // A new directory for each run, so that the first load of each pair below finds no cache file
  // and really is a cold one.
  g_autofree char *scratch = g_dir_make_tmp("hintor-bench-symbols-XXXXXX", nullptr);
  std::string cache = std::string(scratch) + "/manual-descriptions.cache";

  printf("symbols and descriptions, generated tree (%d books, %d keywords, %d pages)\n",
         SYMBOLS_BENCH_BOOKS, SYMBOLS_BENCH_KEYWORDS, SYMBOLS_BENCH_PAGES);
  // Taken before the first load, while the process has not yet held an index. After a larger load,
  // memory kept by the allocator could be used again and the growth would look too small.
  long rss = bench_vm_kib("VmRSS");
  BenchLoad keywords = bench_load({tree + "/books"}, {}, "");
  // Read while the index is still alive. It covers whatever the process has gained, including what
  // the loader left behind, so it can differ from the index's own count.
  long rss_keywords = bench_vm_kib("VmRSS") - rss;
  bench_print_load("load of the keywords alone", keywords);
  printf("  %-44s %9.1f MiB (index's own count; %.1f MiB resident growth)\n",
         "memory of the index of the keywords", symbols_index_memory(keywords.index) / 1048576.0,
         rss_keywords / 1024.0);
  symbols_index_free(keywords.index);

  // The order of these two loads matters: this one runs without a cache file and is given the path
  // to write one, and the next is given the same path and can read it. The index is freed in
  // between, so that two whole indexes are not held at once.
  BenchLoad cold = bench_load({tree + "/books"}, {tree + "/man"}, cache);
  bench_print_load("load, no description cache", cold);
  symbols_index_free(cold.index);
  BenchLoad warm = bench_load({tree + "/books"}, {tree + "/man"}, cache);
  bench_print_load("load again, with the description cache", warm);
  printf("  %-44s %9.1f MiB (%zu KiB)\n", "memory of the whole index",
         symbols_index_memory(warm.index) / 1048576.0, symbols_index_memory(warm.index) / 1024);
  // The queries run on the index of the second load, which is why that one is kept until the
  // scopes are done.
  bench_queries(warm.index, BENCH_SYNTHETIC_QUERIES, rounds);
  // "gtk-0" is the name of the generated tree's first book, and "man1" is the section of its HTML
  // pages. The empty prefix comes first, as bench_scopes requires.
  bench_scopes(warm.index, BENCH_SYNTHETIC_QUERIES,
               {"", "gtk-0: ", "man: ", "man1: ", "sym: ", "desc: "}, rounds);
  symbols_index_free(warm.index);

  printf("symbols and descriptions of this machine\n");
  std::vector<std::string> books = {"/usr/local/share/gtk-doc/html",
                                    "/usr/local/share/devhelp/books", "/usr/share/gtk-doc/html",
                                    "/usr/share/devhelp/books"};
  std::vector<std::string> man = {"/usr/local/share/man", "/usr/share/man"};
  // A file of its own, so that descriptions of the generated pages do not mix with those of the
  // machine's pages.
  std::string real_cache = std::string(scratch) + "/real.cache";
  BenchLoad real_cold = bench_load(books, man, real_cache);
  bench_print_load("load, no description cache", real_cold);
  symbols_index_free(real_cold.index);
  BenchLoad real = bench_load(books, man, real_cache);
  bench_print_load("load again, with the description cache", real);
  printf("  %-44s %9.1f MiB (%zu KiB)\n", "memory of the index",
         symbols_index_memory(real.index) / 1048576.0, symbols_index_memory(real.index) / 1024);
  bench_queries(real.index, BENCH_REAL_QUERIES, rounds);
  // The book scope is looked up in the index instead of being fixed, since the installed books
  // differ from machine to machine.
  bench_scopes(real.index, BENCH_REAL_QUERIES,
               {"", bench_largest_book(real.index) + ": ", "man3: "}, rounds);
  symbols_index_free(real.index);

  // The cache files go first because g_rmdir removes only an empty directory. The generated tree
  // is left where it is, so that the next run finds it complete and need not make it again.
  g_unlink(cache.c_str());
  g_unlink(real_cache.c_str());
  g_rmdir(scratch);
  return 0;
}
