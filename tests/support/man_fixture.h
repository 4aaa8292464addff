/* A manual tree of page sources made by the tests: plain and compressed
 * pages, stubs, links, loops, a localised page and the bad inputs a real
 * tree can hold. */
#ifndef HINTOR_TEST_MAN_FIXTURE_H
#define HINTOR_TEST_MAN_FIXTURE_H

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <glib.h>
#include <glib/gstdio.h>

#include "man_address.h"
#include "man_handle.h"
#include "support.h"

/* The text of a man(7) page whose DESCRIPTION says text and whose SEE ALSO
 * names see_also in bold, as most pages write it ("\fBls\fP(1)"). */
inline std::string man_fixture_page(const std::string &name, const std::string &section,
                                    const std::string &text, const std::string &see_also = "") {
  /* The "\\-" reaches the file as "\-", the roff dash between the name and its description in
     NAME. */
  std::string page = ".TH " + name + " " + section + "\n.SH NAME\n" + name + " \\- " + name +
                     " for the tests\n.SH DESCRIPTION\n" + text + "\n";
  /* Splits at the parenthesis: "gzipped(1)" becomes "\fBgzipped\fP(1)". A see_also that is not
     empty must contain "(", since substr throws when find returns npos. */
  if (!see_also.empty())
    page += ".SH \"SEE ALSO\"\n\\fB" + see_also.substr(0, see_also.find('(')) + "\\fP" +
            see_also.substr(see_also.find('(')) + "\n";
  return page;
}

/* The address the program gives a page it found at source: by section and
 * name, and the handle issued for the file, never the file's path. */
inline std::string man_fixture_address(const char *page, const char *section,
                                       const std::string &source) {
  g_autofree char *handle = man_handle_issue(source.c_str());
  g_autofree char *uri = man_address_build(page, section, handle);
  return uri;
}

/* Runs a compressor on a file in place ("gzip -n -f file" gives file.gz). */
inline bool man_fixture_compress(const std::string &program, const std::string &path) {
  std::vector<std::string> argv = {program, "-q", "-f", path};
  /* With -n gzip stores neither file name nor timestamp. */
  if (program == "gzip")
    argv.insert(argv.begin() + 1, "-n");
  /* zstd keeps its input unless told --rm; the other compressors used here replace it, so each
     leaves only the compressed file. */
  if (program == "zstd")
    argv.insert(argv.begin() + 1, "--rm");
  /* The pointers lead into argv's strings, so they are taken only after the last insert, which
     could move them. */
  std::vector<char *> args;
  for (std::string &arg : argv)
    args.push_back(arg.data());
  args.push_back(nullptr);
  int status = -1;
  /* True only when the program could be started and also exited with status 0. */
  return g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                      nullptr, &status, nullptr) &&
         g_spawn_check_wait_status(status, nullptr);
}

/* The fixture: root "man" with man1, man3 and fr/man1, and a second root
 * "usr-man" that only later probes reach. */
struct ManFixture {
  /* Held by reference: the tree must outlive the fixture. */
  const TestTree &tree;
  std::string root, second_root;

  explicit ManFixture(const TestTree &t)
      : tree(t), root(t.dir("man")), second_root(t.dir("usr-man")) {
    page("man1/plain.1", man_fixture_page("plain", "1", "Plain page text.", "gzipped(1)"));
    compressed("gzip", "man1/gzipped.1", man_fixture_page("gzipped", "1", "Gzipped page text."));
    compressed("bzip2", "man1/bzipped.1", man_fixture_page("bzipped", "1", "Bzipped page text."));
    compressed("xz", "man1/xzipped.1", man_fixture_page("xzipped", "1", "Xzipped page text."));
    compressed("zstd", "man1/zstded.1", man_fixture_page("zstded", "1", "Zstded page text."));
    page("man1/stub.1", ".\\\" a stub, as packages install them\n.so man1/gzipped.1\n");
    link("gzipped.1.gz", "man1/linked.1.gz");
    page("man1/loop-a.1", ".so man1/loop-b.1\n");
    page("man1/loop-b.1", ".so man1/loop-a.1\n");
    link("self.1", "man1/self.1");
    page("man1/notgzip.1.gz", man_fixture_page("notgzip", "1", "Not gzip at all."));
    compressed("xz", "man1/truncated.1",
               man_fixture_page("truncated", "1", std::string(20000, 'x') + " end."));
    truncate_half("man1/truncated.1.xz");
    page("man1/a b#c.1", man_fixture_page("a b#c", "1", "Spaced and hashed page text."));
    page("man1/50%.1", man_fixture_page("50%", "1", "Percent page text."));
    mkfifo(tree.path("man/man1/fifo.1").c_str(), 0644);
    tree.dir("man/man1/dir.1");
    sparse("man1/huge.1", 50 << 20);
    tree.file("outside.txt", man_fixture_page("outside", "1", "Outside text."));
    link("../../outside.txt", "man1/outside.1");
    page("man1/dots.1", ".so ../outside.txt\n");
    /* Debian's alternatives: a link through a directory outside the roots
     * that ends on a page inside one (a tree of its own, not listed). */
    tree.file("man/alternative/man1/realalt.1",
              man_fixture_page("realalt", "1", "Alternative text."));
    man_fixture_compress("gzip", tree.path("man/alternative/man1/realalt.1"));
    tree.dir("alternatives");
    if (symlink(tree.path("man/alternative/man1/realalt.1.gz").c_str(),
                tree.path("alternatives/alt.1.gz").c_str()) != 0)
      g_warning("symlink alternatives: %s", g_strerror(errno));
    link(tree.path("alternatives/alt.1.gz"), "man1/alt.1.gz");
    page("man1/.hidden.1", man_fixture_page("hidden", "1", "Hidden."));
    page("man1/readme.txt", "not a page");
    page("man1/both.1", man_fixture_page("both", "1", "Both as source."));
    tree.file("man/html1/both.html", "<html><body>Both as HTML.</body></html>");

    compressed("gzip", "man3/Foo::Bar.3pm", man_fixture_page("Foo::Bar", "3pm", "Perl page."));
    compressed("gzip", "man3/SSL_read.3ssl",
               man_fixture_page("SSL_read", "3ssl", "OpenSSL page text."));
    page("man3/printf.3", man_fixture_page("printf", "3", "Library printf text."));
    page("man3/refs.3", ".Dd today\n.Dt REFS 3\n.Os\n.Sh NAME\n.Nm refs\n.Nd references\n"
                        ".Sh DESCRIPTION\nText of refs.\n.Sh SEE ALSO\n.Xr plain 1 ,\n"
                        ".Xr \"a b#c\" 1 ,\n.Xr missing 7\n");

    page("fr/man1/plain.1", man_fixture_page("plain", "1", "Texte de la page en français."));

    tree.file("usr-man/man1/later.1", man_fixture_page("later", "1", "Later root text."));
    tree.file("usr-man/man1/plain.1", man_fixture_page("plain", "1", "Second root plain."));
    tree.file("usr-man/MAN8/upper.8", man_fixture_page("upper", "8", "Upper case dir text."));
  }

  std::string path(const std::string &relative) const { return root + "/" + relative; }

  void page(const std::string &relative, const std::string &text) const {
    tree.file("man/" + relative, text);
  }
  /* The page ends up under relative plus the compressor's suffix, such as man1/gzipped.1.gz; the
     uncompressed name is gone. */
  void compressed(const std::string &program, const std::string &relative,
                  const std::string &text) const {
    page(relative, text);
    man_fixture_compress(program, path(relative));
  }
  /* The target is stored as given: a relative one is resolved from the directory of the link, not
     from the root. */
  void link(const std::string &target, const std::string &relative) const {
    if (symlink(target.c_str(), path(relative).c_str()) != 0)
      g_warning("symlink %s: %s", relative.c_str(), g_strerror(errno));
  }
  void truncate_half(const std::string &relative) const {
    GStatBuf info;
    if (g_stat(path(relative).c_str(), &info) == 0 &&
        truncate(path(relative).c_str(), info.st_size / 2) != 0)
      g_warning("truncate %s", relative.c_str());
  }
  /* truncate only resizes a file that exists, hence the empty page first; the added length reads
     as zero bytes. */
  void sparse(const std::string &relative, off_t size) const {
    page(relative, "");
    if (truncate(path(relative).c_str(), size) != 0)
      g_warning("truncate %s", relative.c_str());
  }
};

#endif
