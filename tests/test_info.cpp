/* GNU Info manuals: the reader over a fixture directory (addresses, the
 * format's pieces, nodes of plain, split, Latin-1 and bad manuals), the
 * listing, and the real window: Contents rows and tooltips, nodes read back
 * from the real view, a cross-reference and a menu entry followed by a
 * real click, the not-found pages, and the command line. */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "capture.h"
#include "dialogs.h"
#include "fixture_paths.h"
#include "index/fulltext_stage.h"
#include "index/info_entries.h"
#include "index/search_groups.h"
#include "index_support.h"
#include "info_address.h"
#include "info_error.h"
#include "info_fixture.h"
#include "info_format.h"
#include "info_page.h"
#include "info_scan.h"
#include "locate/row_info.h"
#include "man_view.h"

namespace {

using namespace std::string_literals;

/* Addresses. */

struct AddressCase {
  // An address with the manual and node it must parse to. Both are given decoded, so
  // "ls%20invocation" is expected as "ls invocation".
  const char *uri;
  const char *manual; /* NULL: refused */
  const char *node;
};

// The address is split before its escapes are decoded: "a%2Fb%23c%25d" stays one node, a/b#c%d,
// while a bare "#l3" is cut off. A manual name is stricter, because it leads to a file: an empty
// name, "..", a slash or a NUL byte is refused even when escaped. So are bytes that are not UTF-8
// and an open parenthesis without its partner.
const AddressCase ADDRESS_CASES[] = {
    {"info:coreutils", "coreutils", "Top"},
    {"info:coreutils/", "coreutils", "Top"},
    {"info:coreutils/ls%20invocation", "coreutils", "ls invocation"},
    {"info:coreutils/ls invocation", "coreutils", "ls invocation"},
    {"INFO:coreutils/Top", "coreutils", "Top"},
    {"info:(coreutils)ls invocation", "coreutils", "ls invocation"},
    {"info:find-maint/a%2Fb%23c%25d", "find-maint", "a/b#c%d"},
    {"info:plain/First%20Chapter#l3", "plain", "First Chapter"},
    {"info:plain/Odd%20%22%3C%25%3E%22%20name", "plain", "Odd \"<%>\" name"},
    {"info:", nullptr, nullptr},
    {"info:/Top", nullptr, nullptr},
    {"info:../etc/passwd", nullptr, nullptr},
    {"info:..", nullptr, nullptr},
    {"info:%2E%2E/Top", nullptr, nullptr},
    {"info:a%2Fb", nullptr, nullptr},
    {"info:a%00b", nullptr, nullptr},
    {"info:plain/%FF", nullptr, nullptr},
    {"info:(plain", nullptr, nullptr},
    {"man:ls(1)", nullptr, nullptr},
};

TEST(InfoAddress, ParsesManualAndNodeAndRefusesWhatNamesNoManual) {
  for (const AddressCase &c : ADDRESS_CASES) {
    SCOPED_TRACE(c.uri);
    // Declared inside the loop so that each case starts with a NULL error, as GError requires.
    g_autoptr(GError) error = nullptr;
    g_autoptr(InfoAddress) address = info_address_parse(c.uri, &error);
    if (c.manual == nullptr) {
      EXPECT_EQ(address, nullptr);
      EXPECT_TRUE(g_error_matches(error, INFO_ERROR, INFO_ERROR_BAD_ADDRESS));
      continue;
    }
    // The message is read only when the assertion fails, and the error is set in that case.
    ASSERT_NE(address, nullptr) << error->message;
    EXPECT_STREQ(address->manual, c.manual);
    EXPECT_STREQ(address->node, c.node);
    /* What is built parses back to the same node. */
    g_autofree char *built = info_address_build(address->manual, address->node);
    // The round trip compares the parsed fields and not the strings, since several spellings, such
    // as "INFO:coreutils/Top" and "info:coreutils", lead to one built address.
    g_autoptr(InfoAddress) again = info_address_parse(built, nullptr);
    ASSERT_NE(again, nullptr) << built;
    EXPECT_STREQ(again->manual, c.manual);
    EXPECT_STREQ(again->node, c.node);
  }
}

// The quote and the angle bracket are escaped as well as the characters with a meaning in the
// address, so a built address can stand inside an HTML attribute.
TEST(InfoAddress, BuildsReadableAddressesWithTheTopNodeLeftOut) {
  g_autofree char *top = info_address_build("coreutils", "Top");
  EXPECT_STREQ(top, "info:coreutils");
  g_autofree char *node = info_address_build("coreutils", "ls invocation");
  EXPECT_STREQ(node, "info:coreutils/ls%20invocation");
  g_autofree char *odd = info_address_build("plain", "a/b#c%d\"<");
  EXPECT_STREQ(odd, "info:plain/a%2Fb%23c%25d%22%3C");
}

/* The format's pieces. */

std::string piece_text(const std::string &text, const InfoPiece &piece) {
  // One line for each piece: kind, label, manual, node. In the expected texts 0 is a menu entry, 1
  // a reference, 2 a web address and 3 an index marker.
  std::string out = std::to_string(piece.kind) + "|" + piece.label + "|" + piece.target.manual +
                    "|" + piece.target.node;
  // A menu entry also prints the slice of text its offsets cover, which checks begin and end. The
  // slice keeps the 0x7f quote bytes that the label drops.
  if (piece.kind == INFO_PIECE_MENU)
    out += "|" + text.substr(piece.begin, piece.end - piece.begin);
  return out;
}

TEST(InfoFormat, FindsMenuEntriesReferencesAddressesAndMarkers) {
  // The s suffix matters: the marker holds NUL bytes, and a string made from a plain literal would
  // end at the first one.
  std::string text = "Intro, *note Some Node::, and *Note label: (other)Far\nNode.  A URL\n"
                     "<https://example.org/a_b?c=d>.  Hidden "s +
                     "\0\b[index\0\b]"s +
                     " marker.\n"
                     "* Menu:\n\n* Plain::         Desc.\n* Label: Target Node.   Desc.\n"
                     "* \x7fQuoted: label\x7f: (man)Node, desc\n* No node here\n"
                     "*note Wide: \x7fTarget, with comma\x7f.\n";
  std::vector<std::string> got;
  // The length is passed along because the text has NUL bytes inside.
  for (const InfoPiece &piece : info_format_pieces(text.data(), text.size()))
    got.push_back(piece_text(text, piece));
  // The pieces come in text order. "Far" and "Node" on two lines join to "Far Node", a pair of
  // 0x7f bytes lets a label hold a colon and a node name hold a comma, and neither "* Menu:" nor
  // "* No node here" yields a piece.
  const std::vector<std::string> expected = {
      "1|Some Node||Some Node",
      "1|label|other|Far Node",
      "2|https://example.org/a_b?c=d||",
      "3|||",
      "0|Plain||Plain|Plain",
      "0|Label||Target Node|Label",
      "0|Quoted: label|man|Node|\x7fQuoted: label\x7f",
      "1|Wide||Target, with comma",
  };
  EXPECT_EQ(got, expected);
}

TEST(InfoFormat, ReadsIndexEntriesWithTheirLines) {
  std::string text = "\0\b[index\0\b]\n* Menu:\n\n"s +
                     "* frobnicate:             Using frob.          (line 6)\n"
                     "* frobnicate <1>:         (other)Top.          (line 3)\n"
                     "* a very long entry, longer than the column:\n"
                     "                                 Using frob.   (line  12)\n";
  // Either sign is enough: the marker in the text whatever the node's name, or a name ending in
  // the word "Index" with no text at all. "Indexing" does not count.
  EXPECT_TRUE(info_format_is_index("Anything", text.data(), text.size()));
  EXPECT_TRUE(info_format_is_index("Concept Index", "", 0));
  EXPECT_FALSE(info_format_is_index("Indexing", "", 0));
  std::vector<std::string> got;
  for (const InfoIndexEntry &entry : info_format_index_entries(text.data(), text.size()))
    got.push_back(entry.term + "|" + entry.target.manual + "|" + entry.target.node + "|" +
                  std::to_string(entry.line));
  // The " <1>" that sets repeated terms apart is dropped, as is the dot that closes the node name.
  // An entry too long for its column goes on in the next line and is read as one, and the padding
  // in "(line  12)" is skipped.
  const std::vector<std::string> expected = {
      "frobnicate||Using frob|6",
      "frobnicate|other|Top|3",
      "a very long entry, longer than the column||Using frob|12",
  };
  EXPECT_EQ(got, expected);
}

/* The reader over the fixture directory. */

class InfoReader : public testing::Test {
protected:
  // The order of these members matters: they are built from top to bottom, and each one uses those
  // above it.
  TestTree tree_;
  InfoFixture info_{tree_};
  std::vector<std::string> dir_strings_{info_.dir, info_.second};
  // Points into dir_strings_, which must not change while these are in use. The third slot is NULL
  // and ends the list.
  const char *dirs_[3] = {dir_strings_[0].c_str(), dir_strings_[1].c_str(), nullptr};
};

struct NodeCase {
  const char *uri;
  const char *shows; /* a part of the document; NULL when it fails */
  int error;         /* the InfoError when it fails */
};

// A node name is also found in another case, and a node in the second part of a split manual is
// found through the first. The failures differ by reason: "evil" is a manual that is found but
// whose top node lies in a part outside its directory, while its node Gone gives "not found".
const NodeCase NODE_CASES[] = {
    {"info:plain", "The plain manual&#39;s top node.", 0},
    {"info:plain/First%20Chapter", "First chapter text.", 0},
    {"info:plain/first%20chapter", "First chapter text.", 0},
    {"info:plain/Odd%20%22%3C%25%3E%22%20name", "Odd node text.", 0},
    {"info:split", "Split Manual", 0},
    {"info:split/Split%20One", "Split one text.", 0},
    {"info:split/Split%20Two", "Split two text, from the second part.", 0},
    {"info:latin", "Café crème brûlée.", 0},
    {"info:noend/Endless", "This node runs to the end of the file", 0},
    {"info:badtag", "Badtag top text.", 0},
    {"info:second", "Second root.", 0},
    {"info:plain/Nowhere", nullptr, INFO_ERROR_NO_NODE},
    {"info:nomanual", nullptr, INFO_ERROR_NOT_FOUND},
    {"info:truncated", nullptr, INFO_ERROR_CORRUPT},
    {"info:huge", nullptr, INFO_ERROR_TOO_LARGE},
    {"info:bomb", nullptr, INFO_ERROR_TOO_LARGE},
    {"info:evil", nullptr, INFO_ERROR_OUTSIDE},
    {"info:evil/Gone", nullptr, INFO_ERROR_NOT_FOUND},
    {"info:fifo", nullptr, INFO_ERROR_NOT_FOUND},
    {"info:outside", nullptr, INFO_ERROR_NOT_FOUND},
    {"info:empty", nullptr, INFO_ERROR_FORMAT},
};

TEST_F(InfoReader, ReadsNodesAndSaysWhyOneCannotBeRead) {
  for (const NodeCase &c : NODE_CASES) {
    SCOPED_TRACE(c.uri);
    g_autoptr(InfoAddress) address = info_address_parse(c.uri, nullptr);
    ASSERT_NE(address, nullptr);
    g_autoptr(GError) error = nullptr;
    // Either a page or an error comes back, and the branches below check both sides.
    g_autoptr(GBytes) page = info_page_load(address, dirs_, &error);
    if (c.shows == nullptr) {
      EXPECT_EQ(page, nullptr);
      ASSERT_NE(error, nullptr);
      // A code has a meaning only within its domain, so the domain is checked too.
      EXPECT_EQ(error->domain, INFO_ERROR);
      EXPECT_EQ(error->code, c.error) << error->message;
      continue;
    }
    ASSERT_NE(page, nullptr) << error->message;
    // GBytes carries a length and no closing NUL, so the string is built from both.
    std::string html(static_cast<const char *>(g_bytes_get_data(page, nullptr)),
                     g_bytes_get_size(page));
    EXPECT_NE(html.find(c.shows), std::string::npos) << html;
  }
}

TEST_F(InfoReader, EscapesTheManualsTextAndLinksItsReferences) {
  g_autoptr(InfoAddress) address = info_address_parse("info:plain/First%20Chapter", nullptr);
  g_autoptr(GBytes) page = info_page_load(address, dirs_, nullptr);
  ASSERT_NE(page, nullptr);
  std::string html(static_cast<const char *>(g_bytes_get_data(page, nullptr)),
                   g_bytes_get_size(page));
  // The manual's text contains markup characters and must come out as text. The line after this
  // one makes sure the raw tag is not there as well.
  EXPECT_NE(html.find("&lt;b&gt;Not markup&lt;/b&gt; &amp; more"), std::string::npos);
  EXPECT_EQ(html.find("<b>Not markup"), std::string::npos);
  EXPECT_NE(html.find("<title>First Chapter (plain)</title>"), std::string::npos);
  // A link to the top node is just "info:plain". A reference into a manual that is not installed
  // is still a link, and following it leads to the not-found page. The empty span is the anchor an
  // address ending in "#l3" jumps to.
  for (const char *link : {
           "<a id=\"next\" href=\"info:plain/Second%20Chapter\">",
           "<a id=\"prev\" href=\"info:plain\">",
           "<a class=\"xref\" href=\"info:plain/Second%20Chapter\">See Second Chapter</a>",
           "<a class=\"xref\" href=\"info:split/Split%20Two\">see Split Two</a>",
           "<a class=\"xref\" href=\"info:nomanual/Nowhere\">see Gone</a>",
           "<a class=\"url\" href=\"https://www.gnu.org/software/texinfo/\">",
           "<span id=\"l3\"></span>1 First Chapter",
       })
    EXPECT_NE(html.find(link), std::string::npos) << link << "\n" << html;
  /* A node name with markup in it is escaped in its link. */
  g_autoptr(InfoAddress) top = info_address_parse("info:plain", nullptr);
  g_autoptr(GBytes) top_page = info_page_load(top, dirs_, nullptr);
  ASSERT_NE(top_page, nullptr);
  std::string top_html(static_cast<const char *>(g_bytes_get_data(top_page, nullptr)),
                       g_bytes_get_size(top_page));
  EXPECT_NE(top_html.find("href=\"info:plain/Odd%20%22%3C%25%3E%22%20name\">Odd</a>"),
            std::string::npos)
      << top_html;
  // A menu line that cannot be read as an entry stays on the page as text instead of vanishing.
  EXPECT_NE(top_html.find("* Broken entry"), std::string::npos);
}

// The callback info_scan_dirs calls for each manual. It flattens the manual into "file
// name|title|node,node," and appends it to the vector passed as data.
void reader_take(InfoListed *listed, gpointer data) {
  std::string line = listed->manual + "|" + listed->title + "|";
  for (const std::string &node : listed->nodes)
    line += node + ",";
  static_cast<std::vector<std::string> *>(data)->push_back(line);
}

TEST_F(InfoReader, ListsEachManualOnceFromItsFirstFileWithALineForEachBadOne) {
  std::vector<std::string> listed;
  // Has to stand before the scan, since the complaints are written to standard error while it
  // runs.
  StderrCapture capture;
  info_scan_dirs(dirs_, nullptr, reader_take, &listed);
  std::string errors = capture.text();
  // The order is that of the directories first and of the names within each: "second" comes last
  // because it is in the second directory. A manual without a title of its own is listed under its
  // file name.
  const std::vector<std::string> expected = {
      "badtag|badtag|Top,",
      "evil|evil|Top,Gone,",
      "indexed|Indexed|Top,Using frob,Concept Index,",
      "latin|Latin|Top,",
      "noend|noend|Top,Endless,",
      "plain|Plain Manual|Top,First Chapter,Second Chapter,Odd \"<%>\" name,",
      "split|Split Manual|Top,Split One,Split Two,",
      "second|second|Top,",
  };
  EXPECT_EQ(listed, expected);
  // These four cannot be read and are missing from the list above. Each must be named by its full
  // path.
  for (const char *bad : {"truncated.info.gz", "huge.info", "bomb.info.gz", "empty.info"}) {
    std::string line = "hintor: “" + info_.dir + "/" + bad + "”";
    EXPECT_NE(errors.find(line), std::string::npos) << bad << "\n" << errors;
  }
  // Counting the lines shows that nothing else was reported: "fifo" and "outside" are passed over
  // without a word, and "evil" is listed although one of its parts cannot be opened.
  size_t lines = 0;
  for (char c : errors)
    lines += c == '\n';
  EXPECT_EQ(lines, 4u) << errors;
}

/* The real window. */

class InfoWindow : public testing::Test {
protected:
  // The fixture's directories are already in force, because paths_ is a member and is built before
  // SetUp runs. The window therefore loads the fixture's manuals.
  void SetUp() override {
    hintor_ = hintor_new();
    ASSERT_NE(hintor_, nullptr);
    view_ = std::make_unique<ManView>(hintor_);
    ASSERT_TRUE(index_wait_loaded(hintor_));
  }
  void TearDown() override {
    // The view helper was made from the window record, so it goes first.
    view_.reset();
    hintor_delete(hintor_);
  }

  // Static, because it runs while the members are still being built; it works from its arguments
  // alone.
  static FixtureRoots roots(const TestTree &tree, const InfoFixture &info) {
    FixtureRoots roots{{}, {}, tree.path("doc"), {}, {}, tree.path("man")};
    roots.info = {info.dir, info.second};
    return roots;
  }

  /* Opens through hintor_open and waits for the page. */
  bool open(const std::string &uri) {
    // The opening is passed in as a function so that the helper is already watching when the load
    // starts. A page loaded before the wait began could be missed.
    return view_->until_loaded([&] { hintor_open(hintor_, uri.c_str()); });
  }

  /* The store row of a Contents group and, with page, of its page. */
  bool find_row(const std::string &group, const std::string &page, GtkTreeIter *found) {
    GtkTreeModel *model = GTK_TREE_MODEL(hintor_->store);
    GtkTreeIter row, child;
    // Goes through the store and not the tab, as hintor_open_row and the tooltips take store rows.
    // The first match wins.
    for (gboolean more = gtk_tree_model_get_iter_first(model, &row); more;
         more = gtk_tree_model_iter_next(model, &row)) {
      if (index_row_name(model, &row) != group)
        continue;
      // An empty page name asks for the group row itself.
      if (page.empty()) {
        *found = row;
        return true;
      }
      for (gboolean c = gtk_tree_model_iter_children(model, &child, &row); c;
           c = gtk_tree_model_iter_next(model, &child))
        if (index_row_name(model, &child) == page) {
          *found = child;
          return true;
        }
    }
    // found is left untouched in this case, so callers assert the result before they use it.
    return false;
  }

  // tree_, info_ and paths_ have to stay in this order, since each is built from the ones before
  // it.
  TestTree tree_;
  InfoFixture info_{tree_};
  FixturePaths paths_{roots(tree_, info_)};
  Hintor *hintor_ = nullptr;
  std::unique_ptr<ManView> view_;
};

TEST_F(InfoWindow, ContentsListsEveryManualUnderItsTitleWithItsNodesInMenuOrder) {
  GtkTreeModel *tab = gtk_tree_view_get_model(GTK_TREE_VIEW(hintor_->contents_view));
  // Groups are sorted by title without regard to case, so "second" stands before "Split Manual".
  // The nodes are not sorted: "Using frob" comes before "Concept Index", as in the manual.
  const std::vector<std::string> expected = {
      "badtag",
      "  Top",
      "evil",
      "  Top",
      "  Gone",
      "Indexed",
      "  Top",
      "  Using frob",
      "  Concept Index",
      "Latin",
      "  Top",
      "noend",
      "  Top",
      "  Endless",
      "Plain Manual",
      "  Top",
      "  First Chapter",
      "  Second Chapter",
      "  Odd \"<%>\" name",
      "second",
      "  Top",
      "Split Manual",
      "  Top",
      "  Split One",
      "  Split Two",
  };
  EXPECT_EQ(index_model_names(tab), expected);
  GtkTreeIter row;
  ASSERT_TRUE(find_row("Plain Manual", "First Chapter", &row));
  // The tooltip gives the manual's name as used in an address, "plain", and not the title shown in
  // the row. Two rows with one title can thus be told apart.
  g_autofree char *tooltip = locate_row_tooltip(hintor_, &row);
  EXPECT_EQ(std::string(tooltip),
            "Info manual plain, node “First Chapter”\n" + info_.dir + "/plain.info");
  ASSERT_TRUE(find_row("Split Manual", "", &row));
  g_autofree char *group_tooltip = locate_row_tooltip(hintor_, &row);
  // A group row names no node. For a split manual the file is the main one and not one of its
  // parts.
  EXPECT_EQ(std::string(group_tooltip), "Info manual split\n" + info_.dir + "/split.info.gz");
}

TEST_F(InfoWindow, ARowShowsItsNodeInTheView) {
  GtkTreeIter row;
  ASSERT_TRUE(find_row("Split Manual", "Split Two", &row));
  // Takes the path a click on the row would take, from store row to address to page.
  ASSERT_TRUE(view_->until_loaded([&] { hintor_open_row(hintor_, &row); }));
  EXPECT_EQ(view_->uri(), "info:split/Split%20Two");
  EXPECT_EQ(view_->title("Split Two (split)"), "Split Two (split)");
  std::string text = view_->text();
  EXPECT_NE(text.find("Split two text, from the second part."), std::string::npos) << text;
  EXPECT_NE(text.find("Prev: Split One"), std::string::npos) << text;
}

TEST_F(InfoWindow, ACrossReferenceAndAMenuEntryFollowAClick) {
  ASSERT_TRUE(open("info:plain/First%20Chapter"));
  // click returns an empty string when all went well and otherwise says what failed. The selector
  // takes the first match, which on this page is the link to Second Chapter.
  EXPECT_EQ(view_->click("a.xref"), "");
  EXPECT_EQ(view_->uri(), "info:plain/Second%20Chapter");
  EXPECT_NE(view_->text().find("Second chapter text."), std::string::npos);
  ASSERT_TRUE(open("info:plain"));
  // The first entry of the top node's menu is First Chapter.
  EXPECT_EQ(view_->click("a.menu"), "");
  EXPECT_EQ(view_->uri(), "info:plain/First%20Chapter");
  EXPECT_NE(view_->text().find("First chapter text."), std::string::npos);
  /* Into another manual, and into one that is not installed. */
  ASSERT_TRUE(open("info:plain/First%20Chapter"));
  // The page has several references, so the start of the href picks the one meant. The page is
  // opened again before each click, since the last click left it.
  EXPECT_EQ(view_->click("a.xref[href^=\"info:split\"]"), "");
  EXPECT_EQ(view_->uri(), "info:split/Split%20Two");
  EXPECT_NE(view_->text().find("Split two text"), std::string::npos);
  ASSERT_TRUE(open("info:plain/First%20Chapter"));
  // The link to a missing manual loads a page too, so the click itself succeeds; what matters is
  // the text of that page.
  EXPECT_EQ(view_->click("a.xref[href^=\"info:nomanual\"]"), "");
  std::string text = view_->text();
  EXPECT_NE(text.find("Page not found"), std::string::npos) << text;
  EXPECT_NE(text.find("No Info manual “nomanual” is installed."), std::string::npos) << text;
}

TEST_F(InfoWindow, AManualOrNodeThatIsNotThereGetsTheNotFoundPage) {
  struct Case {
    const char *uri, *says;
  } cases[] = {
      {"info:nomanual", "No Info manual “nomanual” is installed."},
      {"info:plain/Nowhere", "The Info manual “Plain Manual” has no node “Nowhere”."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.uri);
    ASSERT_TRUE(open(c.uri));
    // The address stays the one that was asked for, even though the page shown is the not-found
    // page.
    EXPECT_EQ(view_->uri(), c.uri);
    std::string text = view_->text();
    EXPECT_NE(text.find("Page not found"), std::string::npos) << text;
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
    // The page also names a directory that was searched, so the reader can see where a manual is
    // expected.
    EXPECT_NE(text.find(info_.dir), std::string::npos) << text;
  }
  /* A part that cannot be read says why, in a page of its own. */
  ASSERT_TRUE(open("info:evil"));
  std::string text = view_->text();
  EXPECT_NE(text.find("outside its directory"), std::string::npos) << text;
}

/* The dialog's package entry (its combo box's) and command entry, in order. */
void info_collect_entries(GtkWidget *widget, gpointer data) {
  // The combo box has to be tested first: it is a container as well, and the last branch would
  // walk into its inner widgets.
  if (GTK_IS_COMBO_BOX(widget))
    static_cast<std::vector<GtkEntry *> *>(data)->push_back(
        GTK_ENTRY(gtk_bin_get_child(GTK_BIN(widget))));
  else if (GTK_IS_ENTRY(widget))
    static_cast<std::vector<GtkEntry *> *>(data)->push_back(GTK_ENTRY(widget));
  else if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(GTK_CONTAINER(widget), info_collect_entries, data);
}

TEST_F(InfoWindow, TheOpenPageDialogOpensAManualByNameTitleOrAddress) {
  // The first field takes a manual's name, its title or an address, and the second a node. "Plain
  // Manual" with "First Chapter" becomes info:plain/First%20Chapter.
  struct Case {
    const char *package, *command, *uri;
  } cases[] = {
      {"plain", "", "info:plain"},
      {"Plain Manual", "First Chapter", "info:plain/First%20Chapter"},
      {"info:split", "Split One", "info:split/Split%20One"},
      {"info:plain/Second%20Chapter", "", "info:plain/Second%20Chapter"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.package);
    // Each case starts from a page that none of them opens, so the address checked at the end can
    // only come from the dialog.
    ASSERT_TRUE(open("info:latin"));
    // Set up before the dialog is opened, because hintor_open_dialog does not return until the
    // dialog has been answered.
    TestDialogDriver driver([&](GtkDialog *dialog) {
      std::vector<GtkEntry *> entries;
      info_collect_entries(gtk_dialog_get_content_area(dialog), &entries);
      if (entries.size() != 2u) {
        // A mismatch is reported and the dialog cancelled. Merely returning would leave it open,
        // with the test stuck inside hintor_open_dialog.
        ADD_FAILURE() << "the dialog has " << entries.size() << " entries";
        gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
        return;
      }
      gtk_entry_set_text(entries[0], c.package);
      gtk_entry_set_text(entries[1], c.command);
      // Clicks the button itself, so a missing or unusable OK button would be noticed.
      gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_OK)));
    });
    ASSERT_TRUE(view_->until_loaded([&] { EXPECT_EQ(hintor_open_dialog(hintor_), 0); }));
    EXPECT_EQ(view_->uri(), c.uri);
  }
}

/* Search: the manuals' own index entries, and their nodes' text. */

std::vector<std::string> info_group_rows(GtkTreeModel *model, const char *title) {
  std::vector<std::string> rows;
  GtkTreeIter group, row;
  for (gboolean more = gtk_tree_model_get_iter_first(model, &group); more;
       more = gtk_tree_model_iter_next(model, &group)) {
    g_autofree char *markup = nullptr;
    gtk_tree_model_get(model, &group, SEARCH_GROUPS_COL_TEXT, &markup, -1);
    // Groups are recognised by their title, so the result does not depend on which other groups
    // stand before this one.
    if (g_strcmp0(markup, title) != 0)
      continue;
    for (gboolean child = gtk_tree_model_iter_children(model, &row, &group); child;
         child = gtk_tree_model_iter_next(model, &row)) {
      g_autofree char *text = nullptr, *url = nullptr, *plain = nullptr;
      gtk_tree_model_get(model, &row, SEARCH_GROUPS_COL_TEXT, &text, SEARCH_GROUPS_COL_URL, &url,
                         -1);
      // The column holds Pango markup, and parsing it gives the text as a reader sees it. If the
      // markup is invalid, plain stays NULL and the row reads "?".
      pango_parse_markup(text, -1, 0, nullptr, &plain, nullptr, nullptr);
      rows.push_back(std::string(plain != nullptr ? plain : "?") + " -> " + url);
    }
  }
  return rows;
}

TEST_F(InfoWindow, TheSearchTabFindsIndexEntriesThatOpenTheirNodeAtTheirLine) {
  SearchGroups *groups = search_groups_of(hintor_);
  ASSERT_NE(groups, nullptr);
  // The index entries become ready apart from the rows SetUp waits for, and a search made too
  // early would miss them.
  ASSERT_TRUE(test_run_until([&] { return index_info_entries_ready(hintor_) != 0; }));
  gtk_entry_set_text(GTK_ENTRY(hintor_->search_entry), "FROB");
  g_signal_emit_by_name(hintor_->search_entry, "activate");
  const std::vector<std::string> expected = {
      "frobnicate  Using frob · Indexed -> info:indexed/Using%20frob#l6",
      "frobnicate  Top · Indexed -> info:indexed#l3",
      "widgets, frobnication of  Using frob · Indexed -> info:indexed/Using%20frob#l7",
  };
  EXPECT_EQ(info_group_rows(GTK_TREE_MODEL(groups->store), "Manual index entries"), expected);
  GtkTreeIter group, row;
  ASSERT_TRUE(gtk_tree_model_get_iter_first(GTK_TREE_MODEL(groups->store), &group));
  bool found = false;
  // The loop tests found before it moves on, so the iterator still stands on the right group when
  // it ends.
  do {
    g_autofree char *markup = nullptr;
    gtk_tree_model_get(GTK_TREE_MODEL(groups->store), &group, SEARCH_GROUPS_COL_TEXT, &markup, -1);
    found = g_strcmp0(markup, "Manual index entries") == 0;
  } while (!found && gtk_tree_model_iter_next(GTK_TREE_MODEL(groups->store), &group));
  ASSERT_TRUE(found);
  ASSERT_TRUE(gtk_tree_model_iter_children(GTK_TREE_MODEL(groups->store), &row, &group));
  ASSERT_TRUE(view_->until_loaded(
      [&] { search_groups_open(groups, GTK_TREE_MODEL(groups->store), &row); }));
  EXPECT_EQ(view_->uri(), "info:indexed/Using%20frob#l6");
  EXPECT_NE(view_->text().find("The quokka frobnicates gently."), std::string::npos);
  /* The line the entry names is the one that holds it. */
  EXPECT_EQ(view_->script("document.getElementById('l6').nextSibling.textContent"),
            "The quokka frobnicates gently.\n");
}

TEST_F(InfoWindow, ThePageTextIndexFindsAPhraseOfANode) {
  FulltextProgress progress{};
  // The wait also ends on the states from which the index will not get done here. The assertion
  // after it then shows which state it was, instead of a plain timeout.
  ASSERT_TRUE(test_run_until(
      [&] {
        return index_fulltext_get_progress(hintor_, &progress) == 0 &&
               (progress.state == FULLTEXT_STATE_DONE || progress.state == FULLTEXT_STATE_BUSY ||
                progress.state == FULLTEXT_STATE_UNAVAILABLE);
      },
      60000));
  ASSERT_EQ(progress.state, FULLTEXT_STATE_DONE);
  g_autofree char *dir = index_fulltext_dir();
  // A searcher of the test's own, opened on the directory the window wrote, so the results come
  // from the index on disk and not from the Search tab.
  FulltextSearcher *searcher = fulltext_searcher_new(dir);
  // Quotes make a phrase. The last query shows that text from the Latin-1 manual was converted
  // before it was indexed, as the accented word is found.
  struct Case {
    const char *query, *url, *title;
  } cases[] = {
      {"\"quokka frobnicates gently\"", "info:indexed/Using%20frob", "Using frob (indexed)"},
      {"\"split two text\"", "info:split/Split%20Two", "Split Two (split)"},
      {"brûlée", "info:latin", "Top (latin)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.query);
    FulltextResults *results = fulltext_searcher_search(searcher, c.query, 10);
    // Up to ten hits are asked for and one is expected, so a page that matched by mistake would
    // show.
    ASSERT_EQ(results->n_hits, 1u);
    EXPECT_STREQ(results->hits[0].url, c.url);
    EXPECT_STREQ(results->hits[0].kind, "info");
    EXPECT_STREQ(results->hits[0].title, c.title);
    fulltext_results_free(results);
  }
  fulltext_searcher_free(searcher);
}

/* The command line. */

struct CommandLineSeen {
  // Filled in while the window lives, and read after the program's main function has returned.
  std::string uri, text;
};

void info_on_ready(Hintor *hintor, gpointer data) {
  auto *seen = static_cast<CommandLineSeen *>(data);
  ManView view(hintor);
  // The window may show another page first. rfind with position 0 tests whether the address begins
  // with "info:".
  test_run_until([&] { return view.uri().rfind("info:", 0) == 0; }, 20000);
  // The address can change before the page is complete, so the text is read only after the load.
  test_wait_loaded(hintor->view);
  seen->uri = view.uri();
  seen->text = view.text();
  // Closing is left to the main loop, so this function can return first and its ManView is gone
  // before the window is.
  g_idle_add(
      [](gpointer record) -> gboolean {
        hintor_on_delete_event(static_cast<Hintor *>(record));
        // Runs once; keeping the source would call the close handler again on a window already
        // closed.
        return G_SOURCE_REMOVE;
      },
      hintor);
}

TEST(InfoCommandLine, OpensTheTopNodeOrTheNodeNamed) {
  TestTree tree;
  InfoFixture info(tree);
  FixtureRoots roots{{}, {}, tree.path("doc"), {}, {}, tree.path("man")};
  roots.info = {info.dir};
  // The paths must be in force before the program starts, since it reads them as it builds its
  // window.
  FixturePaths paths(roots);
  struct Case {
    const char *argument, *uri, *text;
  } cases[] = {
      {"info:plain", "info:plain", "The plain manual's top node."},
      {"info:plain/First Chapter", "info:plain/First%20Chapter", "First chapter text."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.argument);
    CommandLineSeen seen;
    // Runs the whole program in this process. info_on_ready gets control once the window is up and
    // has to close it, or this call would not return.
    EXPECT_EQ(test_hintor_main({c.argument}, info_on_ready, &seen), 0);
    EXPECT_EQ(seen.uri, c.uri);
    EXPECT_NE(seen.text.find(c.text), std::string::npos) << seen.text;
  }
}

} // namespace
