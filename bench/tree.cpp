/* Making and walking the benchmark's documentation tree. */
#include "tree.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gio/gio.h>

namespace {

/* Written last, so that a tree without it is not taken for a complete one. */
constexpr const char *TREE_STAMP = ".bench-tree-complete";

/* Syllables without q, j, x or z, so that a pattern of those matches nothing. */
const char *const TREE_SYLLABLES[] = {"ba", "ce", "di", "fo", "gu", "ha", "ke", "li", "mo",
                                      "nu", "pe", "ra", "si", "to", "vu", "we", "ly", "n",
                                      "r",  "s",  "t",  "ga", "co", "mi", "bu", "ti"};

struct TreeSection {
  int root; /* index into roots.manual */
  const char *key;
  bool big;
};

/* Nine sections over both roots; the big one lives where Debian keeps it. */
const TreeSection TREE_SECTIONS[] = {
    {1, "1", true},  {1, "2", false}, {1, "3", false}, {1, "5", false}, {1, "8", false},
    {0, "4", false}, {0, "6", false}, {0, "7", false}, {0, "9", false},
};

int tree_pages(const BenchTree &tree, const TreeSection &section) {
  return section.big ? tree.big_section : tree.section_pages;
}

/* The page sources, all in the second manual root (/usr/share/man), where
 * Debian keeps them: BENCH_SOURCES in all, spread as on a desktop machine. */
struct TreeSourceDir {
  const char *dir;
  const char *extension; /* the file names' extension, less ".gz" */
  int share;             /* parts of 40 */
  const char *prefix;    /* before each name: Perl's module pages */
};

const TreeSourceDir TREE_SOURCES[] = {
    {"man1", "1", 24, ""},   {"man3", "3", 6, ""}, {"man3", "3pm", 1, "Bench::"},
    {"man3", "3ssl", 1, ""}, {"man5", "5", 3, ""}, {"man8", "8", 5, ""},
};

/* Past every number of an HTML page: a source shares a name only on purpose. */
constexpr long TREE_SOURCE_NUMBERS = 1000000;

int tree_source_count(const BenchTree &tree, const TreeSourceDir &dir) {
  return tree.sources * dir.share / 40;
}

/* text, gzip-compressed as Debian compresses its manual pages. */
std::string tree_gzip(const std::string &text) {
  g_autoptr(GZlibCompressor) gzip = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, 9);
  g_autoptr(GInputStream) in =
      g_memory_input_stream_new_from_data(text.data(), gssize(text.size()), nullptr);
  g_autoptr(GInputStream) zipped = g_converter_input_stream_new(in, G_CONVERTER(gzip));
  g_autoptr(GOutputStream) out = g_memory_output_stream_new_resizable();
  if (g_output_stream_splice(out, zipped, G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET, nullptr, nullptr) <
      0)
    return "";
  auto *memory = G_MEMORY_OUTPUT_STREAM(out);
  return std::string(static_cast<const char *>(g_memory_output_stream_get_data(memory)),
                     g_memory_output_stream_get_data_size(memory));
}

/* Sentences for the bodies of pages, keywords' summaries and the like. */
const char *const TREE_SENTENCES[] = {
    "The file is read once and its lines are kept in the order given.",
    "When no operand is given, the standard input is read instead.",
    "A value of zero turns the limit off.",
    "Errors are reported on the standard error and the exit status is set.",
    "The option may be given more than once; the last one counts.",
    "Names are compared without regard to case.",
};
constexpr size_t TREE_N_SENTENCES = sizeof TREE_SENTENCES / sizeof *TREE_SENTENCES;

/* A man(7) page of its own name: a few screens, or as long as bash(1). */
std::string tree_man_page(const std::string &name, const char *section, bool big) {
  std::string upper = name;
  for (char &c : upper)
    c = g_ascii_toupper(c);
  std::string page = ".TH " + upper + " " + section +
                     " \"2024-01-01\" \"bench 1.0\" \"Benchmark Manual\"\n.SH NAME\n" + name +
                     " \\- " + TREE_SENTENCES[name.size() % TREE_N_SENTENCES] +
                     "\n.SH SYNOPSIS\n.B " + name + "\n[\\fIoptions\\fR] \\fIfile\\fR...\n" +
                     ".SH DESCRIPTION\n.B " + name + "\nreads its files.\n";
  int paragraphs = big ? 2400 : 6 + int(name.size() % 10);
  for (int i = 0; i < paragraphs; i++) {
    if (i % 40 == 39)
      page += ".SH SECTION " + std::to_string(i / 40) + "\n";
    page += i % 3 == 0 ? ".PP\n" : ".TP\n.B \\-" + std::string(1, char('a' + i % 26)) + "\n";
    for (size_t j = 0; j < 3; j++)
      page += std::string(TREE_SENTENCES[(i + j) % TREE_N_SENTENCES]) + "\n";
  }
  return page + ".SH SEE ALSO\n.BR ls (1)\n";
}

/* A word-like name, unique through its number; one name in 2000 of each kind
 * (counted by serial) holds the rare word. */
std::string tree_name(unsigned seed, int number, long serial) {
  unsigned x = seed * 2654435761u + static_cast<unsigned>(number) * 40503u + 1;
  std::string name;
  int syllables = 2 + static_cast<int>(x % 4);
  for (int i = 0; i < syllables; i++) {
    x = x * 1103515245u + 12345u;
    name += TREE_SYLLABLES[(x >> 16) % (sizeof TREE_SYLLABLES / sizeof *TREE_SYLLABLES)];
    if (i == 0 && (x >> 8) % 5 == 0)
      name += '-';
  }
  if (serial % 2000 == 7)
    name += BENCH_RARE_WORD;
  return name + std::to_string(number);
}

bool tree_dir(const std::string &path) {
  std::string partial;
  for (size_t i = 1; i <= path.size(); i++) {
    if (i == path.size() || path[i] == '/') {
      partial = path.substr(0, i);
      if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
        return false;
    }
  }
  return true;
}

bool tree_file(const std::string &path, const std::string &content = "") {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0)
    return false;
  bool written = write(fd, content.data(), content.size()) == ssize_t(content.size());
  return close(fd) == 0 && written;
}

/* The sources; the first tree.shared names of man1 are those of html1's first
 * pages in the same root. */
bool tree_fill_sources(const BenchTree &tree) {
  long serial = 0;
  unsigned seed = 5; /* one per kind of name, so that no two extensions share names */
  for (const TreeSourceDir &source : TREE_SOURCES) {
    seed++;
    std::string dir = tree.roots.manual[1] + "/" + source.dir;
    if (!tree_dir(dir))
      return false;
    for (int i = 0; i < tree_source_count(tree, source); i++, serial++) {
      bool shared = serial < tree.shared;
      std::string name =
          shared ? tree_name(4, i, i)
                 : source.prefix + tree_name(seed, int(TREE_SOURCE_NUMBERS + serial), serial);
      std::string page =
          tree_gzip(tree_man_page(name, source.extension, serial % BENCH_SOURCES_BIG_EVERY == 3));
      if (page.empty() || !tree_file(dir + "/" + name + "." + source.extension + ".gz", page))
        return false;
    }
  }
  return true;
}

/* How many keywords book i has, and whether gi-docgen made it. */
int tree_book_keywords(int i, bool *docgen) {
  int place = i % 100;
  *docgen = place == 2 || place % 10 == 5;
  switch (place) {
  case 0:
    return BENCH_BOOK_HUGE;
  case 1:
    return BENCH_BOOK_BIG;
  case 2:
    return BENCH_BOOK_DOCGEN_BIG;
  default:
    if (place < 10)
      return BENCH_BOOK_MEDIUM;
    return 20 + int((unsigned(i) * 2654435761u >> 8) % unsigned(BENCH_BOOK_SMALL_MAX - 20));
  }
}

/* A book's C symbols: its types, each with a handful of functions, its
 * properties and signals, as a library's reference lists them. The rare
 * word is left out, so that the search benchmark's matches stay those of
 * the index. */
struct TreeSymbol {
  int form;         /* 0 type, 1 property, 2 signal, 3 enum, 4 constant, else a method */
  std::string type; /* "BaceKeli3" */
  std::string name; /* the member's own name, or the type's */
  std::string c;    /* the C identifier */
};

constexpr int TREE_TYPE_SYMBOLS = 25; /* symbols of each type */

std::string tree_identifier(std::string text) {
  for (char &c : text)
    if (c == '-')
      c = '_';
  return text;
}

TreeSymbol tree_symbol(const std::string &prefix, int k) {
  TreeSymbol symbol;
  symbol.form = k % TREE_TYPE_SYMBOLS;
  std::string type = tree_identifier(tree_name(10, k / TREE_TYPE_SYMBOLS, 0));
  type.erase(std::remove(type.begin(), type.end(), '_'), type.end());
  type[0] = g_ascii_toupper(type[0]);
  std::string ns = prefix;
  ns[0] = g_ascii_toupper(ns[0]);
  symbol.type = ns + type;
  std::string member = tree_identifier(tree_name(11, k, 0));
  g_autofree char *lowered = g_ascii_strdown(type.c_str(), -1);
  std::string lower_type = prefix + "_" + lowered;
  switch (symbol.form) {
  case 0:
  case 3:
    symbol.name = type;
    symbol.c = symbol.type;
    break;
  case 4: {
    symbol.name = member;
    g_autofree char *upper = g_ascii_strup((prefix + "_" + member).c_str(), -1);
    symbol.c = upper;
    break;
  }
  default:
    symbol.name = member;
    symbol.c = lower_type + "_" + member;
  }
  return symbol;
}

std::string tree_dashed(std::string text) {
  for (char &c : text)
    if (c == '_')
      c = '-';
  return text;
}

/* A gtk-doc .devhelp2, or gi-docgen's, whose links name its pages. */
std::string tree_devhelp2(const std::string &book, const std::string &prefix, int keywords,
                          bool docgen) {
  std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n"
                     "<book xmlns=\"http://www.devhelp.net/book\" title=\"" +
                     book + " Reference Manual\" link=\"index.html\" author=\"\" name=\"" + book +
                     "\" version=\"2\" language=\"c\">\n  <chapters>\n";
  for (int k = 0; k < keywords; k += TREE_TYPE_SYMBOLS) {
    TreeSymbol type = tree_symbol(prefix, k);
    text += "    <sub name=\"" + type.type + "\" link=\"" +
            (docgen ? "class." + type.name + ".html" : type.type + ".html") + "\"/>\n";
  }
  text += "  </chapters>\n  <functions>\n";
  for (int k = 0; k < keywords; k++) {
    TreeSymbol s = tree_symbol(prefix, k);
    std::string page =
        docgen ? "class." + s.type.substr(prefix.size()) + ".html" : s.type + ".html";
    const char *type = "function";
    std::string name = s.c + " ()", link = page + "#" + tree_dashed(s.c);
    switch (s.form) {
    case 0:
      type = "struct", name = "struct " + s.c, link = page + "#" + s.c + "-struct";
      break;
    case 1:
      type = "property", name = "The \xe2\x80\x9c" + tree_dashed(s.name) + "\xe2\x80\x9d property",
      link = page + "#" + s.type + "--" + tree_dashed(s.name);
      break;
    case 2:
      type = "signal", name = "The \xe2\x80\x9c" + tree_dashed(s.name) + "\xe2\x80\x9d signal",
      link = page + "#" + s.type + "-" + tree_dashed(s.name);
      break;
    case 3:
      type = "enum", name = "enum " + s.c + "Kind", link = page + "#" + s.c + "Kind";
      break;
    case 4:
      type = "macro", name = s.c, link = page + "#" + s.c + ":CAPS";
      break;
    default:
      if (docgen)
        link = "method." + s.type.substr(prefix.size()) + "." + s.name + ".html";
    }
    text += "    <keyword type=\"" + std::string(type) + "\" name=\"" + name + "\" link=\"" + link +
            "\"" + (k % 7 == 0 ? " since=\"1." + std::to_string(k % 20) + "\"" : "") + "/>\n";
  }
  return text + "  </functions>\n</book>\n";
}

/* gi-docgen's index.json: its list of symbols and its search terms. */
std::string tree_docgen_index(const std::string &prefix, int symbols) {
  std::string ns = prefix;
  ns[0] = g_ascii_toupper(ns[0]);
  std::string text = "{\"meta\":{\"ns\":\"" + ns +
                     "\",\"version\":\"1.0\",\"generator\":\"gi-docgen\","
                     "\"generator-version\":\"2023.1\"},\"symbols\":[";
  for (int k = 0; k < symbols; k++) {
    TreeSymbol s = tree_symbol(prefix, k);
    std::string type_name = s.type.substr(prefix.size());
    std::string summary = TREE_SENTENCES[k % TREE_N_SENTENCES];
    text += k == 0 ? "\n" : ",\n";
    switch (s.form) {
    case 0:
      text += "{\"type\":\"class\",\"name\":\"" + s.name + "\",\"ctype\":\"" + s.c +
              "\",\"summary\":\"" + summary + "\"}";
      break;
    case 1:
    case 2:
      text += std::string("{\"type\":\"") + (s.form == 1 ? "property" : "signal") +
              "\",\"name\":\"" + tree_dashed(s.name) + "\",\"type_name\":\"" + type_name +
              "\",\"summary\":\"" + summary + "\"}";
      break;
    case 3:
      text += "{\"type\":\"enum\",\"name\":\"" + s.name + "Kind\",\"ctype\":\"" + s.c +
              "Kind\",\"summary\":\"" + summary + "\"}";
      break;
    case 4:
      text += "{\"type\":\"constant\",\"name\":\"" + s.c.substr(prefix.size() + 1) +
              "\",\"ident\":\"" + s.c + "\",\"summary\":\"" + summary + "\"}";
      break;
    default:
      text += "{\"type\":\"method\",\"name\":\"" + s.name + "\",\"type_name\":\"" + type_name +
              "\",\"ident\":\"" + s.c + "\",\"summary\":\"" + summary + "\"}";
    }
  }
  text += "\n],\"terms\":{";
  for (int k = 0; k < symbols; k += TREE_TYPE_SYMBOLS)
    text += std::string(k == 0 ? "" : ",") + "\"" + prefix + std::to_string(k) + "\":[" +
            std::to_string(k) + "]";
  return text + "}}\n";
}

/* The C prefix of a book's symbols: its name's letters. */
std::string tree_book_prefix(const std::string &book) {
  std::string prefix;
  for (char c : book.substr(3))
    if (g_ascii_isalpha(c))
      prefix += c;
  return prefix;
}

bool tree_fill(const BenchTree &tree) {
  const std::string *book_roots[] = {&tree.roots.gtkdoc[0], &tree.roots.gtkdoc[1],
                                     &tree.roots.gtkdoc[4], &tree.roots.gtkdoc[5]};
  for (int i = 0; i < tree.books; i++) {
    std::string book = "lib" + tree_name(1, i, i);
    std::string dir = *book_roots[i % 4] + "/" + book;
    bool docgen = false;
    int keywords = tree_book_keywords(i, &docgen);
    std::string prefix = tree_book_prefix(book);
    if (!tree_dir(dir) ||
        !tree_file(dir + "/" + book + ".devhelp2", tree_devhelp2(book, prefix, keywords, docgen)) ||
        (docgen && !tree_file(dir + "/index.json", tree_docgen_index(prefix, keywords))) ||
        !tree_file(dir + "/index.html", "<html><head><title>" + book + "</title></head><body><h1>" +
                                            book + " Reference Manual</h1></body></html>\n"))
      return false;
  }
  for (int i = 0; i < tree.packages; i++) {
    std::string dir = tree.roots.doc + "/" + tree_name(2, i, i);
    if (!tree_dir(dir) || !tree_file(dir + "/style.css"))
      return false;
    for (int page = 0; page < BENCH_PACKAGE_PAGES; page++)
      if (!tree_file(dir + "/" +
                     (page == 0 ? std::string("index")
                                : tree_name(3, page, i * BENCH_PACKAGE_PAGES + page)) +
                     ".html"))
        return false;
  }
  int number = 0;
  for (const TreeSection &section : TREE_SECTIONS) {
    std::string dir = tree.roots.manual[section.root] + "/html" + section.key;
    if (!tree_dir(dir))
      return false;
    for (int page = 0; page < tree_pages(tree, section); page++)
      if (!tree_file(dir + "/" + tree_name(4, number, number) + ".html"))
        return false;
      else
        number++;
  }
  return tree_fill_sources(tree) && tree_file(tree.root + "/" + TREE_STAMP);
}

long tree_walk_dir(const std::string &path, bool (*descend)(const char *), long &entries) {
  DIR *dir = opendir(path.c_str());
  if (dir == nullptr)
    return 0;
  for (struct dirent *entry; (entry = readdir(dir)) != nullptr;) {
    entries++;
    if (descend != nullptr && descend(entry->d_name))
      tree_walk_dir(path + "/" + entry->d_name, nullptr, entries);
  }
  closedir(dir);
  return entries;
}

bool tree_is_package(const char *name) {
  return name[0] != '.';
}

bool tree_is_section(const char *name) {
  return (strncasecmp(name, "html", 4) == 0 && name[4] != '\0') ||
         (strncasecmp(name, "man", 3) == 0 && name[3] != '\0');
}

/* Control files name their pages by absolute path: the tree's final place,
 * final_doc_root, not the one it is made in. */
bool tree_fill_debian(const BenchTree &tree, const std::string &final_doc_root) {
  if (!tree_dir(tree.roots.docbase[0]))
    return false;
  auto control = [&](const std::string &key, const std::string &text) {
    std::ofstream(tree.roots.docbase[0] + "/" + key) << "Document: " << key << "\nTitle: " << text;
    return true;
  };
  long serial = 0;
  for (int i = 0; i < tree.documents + 1; i++) {
    bool capped = i == tree.documents;
    std::string package = capped ? "capped-doc" : tree_name(5, i, i) + "-doc";
    std::string dir = tree.roots.debian_doc + "/" + package + "/html";
    if (!tree_dir(dir + "/ref") || !tree_file(dir + "/index.html"))
      return false;
    int pages = capped ? tree.capped_files : BENCH_DOCUMENT_PAGES - 1;
    for (int page = 0; page < pages; page++)
      if (!tree_file(dir + (page % 3 == 0 ? "/ref/" : "/") + tree_name(6, page, serial++) +
                     ".html"))
        return false;
    std::string final_dir = final_doc_root + "/" + package + "/html";
    control(package, (capped ? std::string("Capped Manual") : "Manual of " + package) +
                         "\nSection: Programming\n\nFormat: HTML\nIndex: " + final_dir +
                         "/index.html\nFiles: " + final_dir + "/*.html\n " + final_dir +
                         "/ref/*.html\n");
  }
  for (int i = 0; i < tree.policy_packages; i++) {
    std::string dir = tree.roots.debian_doc + "/" + tree_name(7, i, i) + "/html";
    if (!tree_dir(dir))
      return false;
    for (int page = 0; page < BENCH_DOCUMENT_PAGES; page++)
      if (!tree_file(dir + "/" + (page == 0 ? std::string("index") : tree_name(8, page, serial++)) +
                     ".html"))
        return false;
  }
  return true;
}

void tree_layout(BenchTree &tree, const std::string &root) {
  tree.root = root;
  const std::vector<std::string> books = {
      root + "/usr/local/share/gtk-doc/html", root + "/usr/local/share/devhelp/books",
      root + "/usr/local/share/gtk-doc/html", root + "/usr/local/share/devhelp/books",
      root + "/usr/share/gtk-doc/html",       root + "/usr/share/devhelp/books"};
  const std::vector<std::string> manuals = {root + "/usr/local/share/man", root + "/usr/share/man"};
  tree.roots = {books, manuals,    root + "/usr/local/share/doc/html", manuals,
                books, manuals[0], {root + "/usr/share/doc-base"},     root + "/usr/share/doc"};
}

/* One page in each of tree.sections section directories of the first root,
 * and in one in ten of them again in the second. */
bool tree_fill_sections(const BenchTree &tree, const std::string &) {
  for (int i = 0; i < tree.sections; i++)
    for (size_t root = 0; root < (i % 10 == 0 ? 2u : 1u); root++) {
      std::string dir = tree.roots.manual[root] + "/html" + std::to_string(i) + "x";
      if (!tree_dir(dir) || !tree_file(dir + "/" + tree_name(6, i, i) + ".html"))
        return false;
    }
  return tree_file(tree.root + "/" + TREE_STAMP);
}

bool tree_make(BenchTree &tree, const std::string &root,
               bool (*fill)(const BenchTree &, const std::string &final_root)) {
  struct stat st;
  if (stat(root.c_str(), &st) != 0) {
    /* Made aside and moved in whole, so that a run cut short leaves no half tree
     * under the name, and runs side by side never see one. */
    std::string making = root + ".making-" + std::to_string(getpid());
    tree_layout(tree, making);
    for (const std::string &dir : tree.roots.gtkdoc)
      if (!tree_dir(dir))
        return false;
    if (!tree_dir(tree.roots.doc) || !tree_dir(tree.roots.manual[0]) ||
        !tree_dir(tree.roots.manual[1]) || !fill(tree, root))
      return false;
    if (rename(making.c_str(), root.c_str()) != 0 && errno != EEXIST && errno != ENOTEMPTY)
      return false;
  }
  tree_layout(tree, root);
  if (stat((root + "/" + TREE_STAMP).c_str(), &st) != 0) {
    errno = EEXIST; /* something else is there: leave it alone */
    return false;
  }
  return true;
}

} // namespace

bool bench_tree_make(BenchTree &tree, const std::string &root, int scale, BenchGrowth growth) {
  tree.scale = scale < 1 ? 1 : scale;
  tree.growth = growth;
  auto count = [&](int base) {
    return int((long(base * std::max(1.0, growth.grow)) + tree.scale - 1) / tree.scale);
  };
  tree.books = (BENCH_BOOKS + tree.scale - 1) / tree.scale;
  tree.packages = count(BENCH_PACKAGES);
  tree.big_section =
      growth.big_section > 0 ? growth.big_section / tree.scale : count(BENCH_BIG_SECTION);
  tree.section_pages = count(BENCH_SECTION_PAGES);
  tree.sources = count(BENCH_SOURCES);
  tree.shared = count(BENCH_SOURCES_SHARED);
  tree.documents = count(BENCH_DOCUMENTS);
  tree.policy_packages = count(BENCH_POLICY_PACKAGES);
  tree.capped_files = (BENCH_CAPPED_FILES + tree.scale - 1) / tree.scale;
  tree.rows = 2L * tree.books + tree.packages * (1L + BENCH_PACKAGE_PAGES);
  tree.rows += (tree.documents + tree.policy_packages) * (1L + BENCH_DOCUMENT_PAGES);
  tree.rows += 1 + 1 + std::min(tree.capped_files, BENCH_CAPPED_PAGES - 1);
  for (const TreeSection &section : TREE_SECTIONS)
    tree.rows += 1 + tree_pages(tree, section);
  /* Sources join the sections of the HTML pages; the shared names add no row. */
  for (const TreeSourceDir &source : TREE_SOURCES)
    tree.rows += tree_source_count(tree, source);
  tree.rows -= tree.shared;
  return tree_make(tree, root, [](const BenchTree &made, const std::string &final_root) {
    return tree_fill(made) && tree_fill_debian(made, final_root + "/usr/share/doc");
  });
}

bool bench_sections_make(BenchTree &tree, const std::string &root, int sections) {
  tree.sections = sections;
  tree.rows = 2L * sections + (sections + 9) / 10;
  return tree_make(tree, root, tree_fill_sections);
}

long bench_tree_walk(const BenchTree &tree) {
  long entries = 0;
  /* The same roots the loaders scan: the repeated entries 3 and 4 are passed over. */
  for (size_t i = 0; i < tree.roots.gtkdoc.size(); i++)
    if (i != 2 && i != 3)
      tree_walk_dir(tree.roots.gtkdoc[i], nullptr, entries);
  tree_walk_dir(tree.roots.doc, tree_is_package, entries);
  for (const std::string &root : tree.roots.manual)
    tree_walk_dir(root, tree_is_section, entries);
  /* Debian's trees, as the doc-base reader walks them: the control files'
   * directory, and each package's html directory with its ref directory. */
  tree_walk_dir(tree.roots.docbase[0], nullptr, entries);
  if (DIR *dir = opendir(tree.roots.debian_doc.c_str())) {
    for (struct dirent *entry; (entry = readdir(dir)) != nullptr;)
      if (entry->d_name[0] != '.') {
        std::string html = tree.roots.debian_doc + "/" + entry->d_name + "/html";
        tree_walk_dir(html, nullptr, entries);
        tree_walk_dir(html + "/ref", nullptr, entries);
      }
    closedir(dir);
  }
  return entries;
}
