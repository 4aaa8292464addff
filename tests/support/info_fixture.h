/* A directory of GNU Info manuals made by the test, as makeinfo writes
 * them: a plain manual, a gzip-compressed split manual with its indirect
 * and tag tables, a manual with an index node, a Latin-1 manual with a
 * coding line, and bad ones (truncated, too large, a bomb, a tag table
 * past the end, an indirect table that leaves the directory, a node with
 * no end, a FIFO, a link out of the tree). */
#ifndef HINTOR_TEST_INFO_FIXTURE_H
#define HINTOR_TEST_INFO_FIXTURE_H

#include <algorithm>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "gzip_file.h"
#include "support.h"

/* One node: its header fields after "Node:" and its text. */
struct InfoFixtureNode {
  std::string name, links, text;
};

/* A manual's body: separators, headers and texts, with where each node
 * starts. */
inline std::string info_fixture_body(const std::string &file,
                                     const std::vector<InfoFixtureNode> &nodes, size_t base,
                                     std::vector<std::pair<std::string, size_t>> *tags) {
  std::string body;
  for (const InfoFixtureNode &node : nodes) {
    /* The tag table names a node as it is, unquoted. */
    std::string name = node.name;
    name.erase(std::remove(name.begin(), name.end(), '\x7f'), name.end());
    tags->emplace_back(name, base + body.size());
    body += "\x1f\nFile: " + file + ",  Node: " + node.name + node.links + "\n\n" + node.text;
  }
  return body;
}

inline std::string info_fixture_tags(const std::vector<std::pair<std::string, size_t>> &tags,
                                     bool indirect) {
  std::string out = "\x1f\nTag Table:\n";
  if (indirect)
    out += "(Indirect)\n";
  for (const auto &tag : tags)
    out += "Node: " + tag.first + "\x7f" + std::to_string(tag.second) + "\n";
  return out + "\x1f\nEnd Tag Table\n";
}

inline std::string info_fixture_preamble(const std::string &file, const std::string &entries) {
  return "This is " + file + ", produced by the test.\n\n" + entries + "\n";
}

inline std::string info_fixture_coding(const std::string &coding) {
  return "\n\x1f\nLocal Variables:\ncoding: " + coding + "\nEnd:\n";
}

/* A manual in one file. */
inline std::string info_fixture_manual(const std::string &file, const std::string &entries,
                                       const std::vector<InfoFixtureNode> &nodes,
                                       const std::string &coding = "utf-8") {
  std::string preamble = info_fixture_preamble(file, entries);
  std::vector<std::pair<std::string, size_t>> tags;
  std::string body = info_fixture_body(file, nodes, preamble.size(), &tags);
  return preamble + body + info_fixture_tags(tags, false) + info_fixture_coding(coding);
}

inline std::string info_fixture_entry(const std::string &section, const std::string &lines) {
  return "INFO-DIR-SECTION " + section + "\nSTART-INFO-DIR-ENTRY\n" + lines +
         "END-INFO-DIR-ENTRY\n";
}

class InfoFixture {
public:
  explicit InfoFixture(const TestTree &tree) : tree_(tree) {
    dir = tree.dir("info");
    second = tree.dir("info2");
    make_plain();
    make_split();
    make_indexed();
    make_latin();
    make_others();
    make_bad();
  }

  std::string dir, second;

private:
  void make_plain() {
    std::string entries =
        info_fixture_entry("Test", "* Plain Manual: (plain).     A plain manual.\n"
                                   "* first: (plain)First Chapter.   Its first chapter.\n");
    tree_.file("info/plain.info",
               info_fixture_manual(
                   "plain.info", entries,
                   {{"Top", ",  Next: First Chapter,  Up: (dir)",
                     "Plain Manual\n************\n\nThe plain manual's top node.\n\n* Menu:\n\n"
                     "* First Chapter::      The first chapter.\n"
                     "* Second: Second Chapter.  The second chapter.\n"
                     "* Odd: \x7fOdd \"<%>\" name\x7f.  A node with markup in its name.\n"
                     "* Broken entry\n"},
                    {"First Chapter", ",  Next: Second Chapter,  Prev: Top,  Up: Top",
                     "1 First Chapter\n***************\n\nFirst chapter text.  *Note Second\n"
                     "Chapter::, for the next one.  See also *note Split Two: (split)Split Two.\n"
                     "and *note Gone: (nomanual)Nowhere.  The web page is\n"
                     "<https://www.gnu.org/software/texinfo/>.  <b>Not markup</b> & more.\n"},
                    {"Second Chapter", ",  Prev: First Chapter,  Up: Top",
                     "2 Second Chapter\n****************\n\nSecond chapter text.\n"},
                    {"\x7fOdd \"<%>\" name\x7f", ",  Up: Top", "Odd node text.\n"}}));
  }

  /* split.info.gz with its nodes in split.info-1.gz and split.info-2.gz. */
  void make_split() {
    std::string preamble = info_fixture_preamble(
        "split.info", info_fixture_entry("Test", "* Split Manual: (split).   A split manual.\n"));
    std::vector<std::pair<std::string, size_t>> tags;
    std::string one = info_fixture_body(
        "split.info",
        {{"Top", ",  Next: Split One,  Up: (dir)",
          "Split Manual\n************\n\n* Menu:\n\n* Split One::\n* Split Two::\n"},
         {"Split One", ",  Next: Split Two,  Prev: Top,  Up: Top", "Split one text.\n"}},
        preamble.size(), &tags);
    size_t second_offset = preamble.size() + one.size();
    std::string two = info_fixture_body(
        "split.info",
        {{"Split Two", ",  Prev: Split One,  Up: Top",
          "Split two text, from the second part.  Back to *note Top: (plain)Top.\n"}},
        second_offset, &tags);
    std::string indirect = "\x1f\nIndirect:\nsplit.info-1: " + std::to_string(preamble.size()) +
                           "\nsplit.info-2: " + std::to_string(second_offset) + "\n";
    test_gzip(dir + "/split.info.gz",
              preamble + indirect + info_fixture_tags(tags, true) + info_fixture_coding("utf-8"));
    test_gzip(dir + "/split.info-1.gz", preamble + one);
    test_gzip(dir + "/split.info-2.gz", preamble + two);
  }

  void make_indexed() {
    tree_.file("info/indexed.info",
               info_fixture_manual(
                   "indexed.info",
                   info_fixture_entry("Test", "* Indexed: (indexed).   A manual with an index.\n"),
                   {{"Top", ",  Next: Using frob,  Up: (dir)",
                     "Indexed\n*******\n\n* Menu:\n\n* Using frob::\n* Concept Index::\n"},
                    {"Using frob", ",  Next: Concept Index,  Prev: Top,  Up: Top",
                     "1 Using frob\n************\n\nThe quokka frobnicates gently.\n"
                     "Frobnication of widgets.\n"},
                    {"Concept Index", ",  Prev: Using frob,  Up: Top",
                     "Concept Index\n*************\n\n" + std::string("\0\b[index\0\b]", 12) +
                         "\n* Menu:\n\n"
                         "* frobnicate:                 Using frob.          (line 6)\n"
                         "* widgets, frobnication of:   Using frob.          (line 7)\n"
                         "* frobnicate <1>:             Top.                 (line 3)\n"}}));
  }

  void make_latin() {
    tree_.file("info/latin.info",
               info_fixture_manual("latin.info",
                                   info_fixture_entry("Test", "* Latin: (latin).   Latin-1.\n"),
                                   {{"Top", ",  Up: (dir)",
                                     "Caf\xe9 cr\xe8me br\xfb"
                                     "l\xe9"
                                     "e.\n"}},
                                   "iso-8859-1"));
  }

  void make_others() {
    /* The same manual in the second directory is not listed again. */
    tree_.file("info2/plain.info",
               info_fixture_manual("plain.info",
                                   info_fixture_entry("Test", "* Shadowed Plain: (plain).\n"),
                                   {{"Top", ",  Up: (dir)", "The second directory's plain.\n"}}));
    tree_.file("info2/second.info",
               info_fixture_manual("second.info", "", {{"Top", ",  Up: (dir)", "Second root.\n"}}));
    /* No tag table, no directory entry, the last node with no end. */
    tree_.file("info/noend.info", "This is noend.info.\n\n\x1f\nFile: noend.info,  Node: Top,  "
                                  "Next: Endless\n\nTop of noend.\n\x1f\nFile: noend.info,  Node: "
                                  "Endless,  Prev: Top\n\nThis node runs to the end of the file");
    /* A tag table that points past the end: the nodes are found by their
     * headers all the same. */
    std::string badtag = "This is badtag.info.\n\n\x1f\nFile: badtag.info,  Node: Top\n\n"
                         "Badtag top text.\n\x1f\nTag Table:\nNode: Top\x7f"
                         "99999999\n"
                         "\x1f\nEnd Tag Table\n";
    tree_.file("info/badtag.info", badtag);
    /* Not a manual's first file: never listed on its own. */
    tree_.file("info/dir", "This is the dir file.\n");
    tree_.file("info/picture.png", "PNG");
  }

  void make_bad() {
    /* Cut in the middle of its compressed data. */
    std::string whole =
        info_fixture_manual("truncated.info", "", {{"Top", "", std::string(20000, 'x') + "\n"}});
    test_gzip(dir + "/truncated-full.gz", whole);
    std::string zipped;
    {
      gchar *data = nullptr;
      gsize size = 0;
      g_file_get_contents((dir + "/truncated-full.gz").c_str(), &data, &size, nullptr);
      zipped.assign(data, size / 2);
      g_free(data);
    }
    tree_.file("info/truncated.info.gz", zipped);
    unlink((dir + "/truncated-full.gz").c_str());
    /* Larger than any manual may be: a sparse file, and a small one that
     * decompresses past the bound. */
    int fd = open((dir + "/huge.info").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      if (ftruncate(fd, off_t(65) << 20) != 0) {
      }
      close(fd);
    }
    test_write_gzip(dir + "/bomb.info.gz", [](GOutputStream *out) {
      std::string zeros(1 << 20, '\n');
      for (int i = 0; i < 65; i++)
        ASSERT_TRUE(
            g_output_stream_write_all(out, zeros.data(), zeros.size(), nullptr, nullptr, nullptr));
    });
    /* An indirect table naming a file outside the directory and a missing
     * one. */
    tree_.file("info/evil.info",
               "This is evil.info.\n\n\x1f\nIndirect:\n../../etc/passwd: 30\nevil.info-9: 300\n"
               "\x1f\nTag Table:\n(Indirect)\nNode: Top\x7f"
               "30\nNode: Gone\x7f"
               "300\n"
               "\x1f\nEnd Tag Table\n");
    mkfifo((dir + "/fifo.info").c_str(), 0644);
    std::string outside =
        tree_.file("outside/secret.info",
                   info_fixture_manual("secret.info", "", {{"Top", "", "Secret text.\n"}}));
    if (symlink(outside.c_str(), (dir + "/outside.info").c_str()) != 0) {
    }
    tree_.file("info/empty.info", "Nothing of Info here.\n");
  }

  const TestTree &tree_;
};

#endif
