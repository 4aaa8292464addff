/* Manual sources on disk: the bounded listing of a section directory, the
 * localised directories, finding a page's file in probe order, and reading
 * it through compression, stubs, links and every kind of bad file. */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "man_decompress.h"
#include "man_dir.h"
#include "man_error.h"
#include "man_find.h"
#include "man_fixture.h"
#include "man_locale.h"
#include "man_source.h"

namespace {

// Checks the manual page code against real files, with a new tree and a new set of fixture pages
// for each test, so pages that one test adds do not reach the next. Listing goes through list(),
// which turns a directory into sorted lines that can be compared whole. Finding and reading are
// driven by tables whose rows hold the input and the expected path or error. Expected paths are
// relative to the temporary tree and are made absolute by tree_.path() or man_.path() at the
// moment of comparison. The last tests build what the tables lack: stubs, bombs, links between
// trees and compressed streams.
class ManSourceTest : public testing::Test {
protected:
  // Must stay declared before man_, which is built from it: members are constructed in order of
  // declaration and destroyed in reverse, so the tree outlives the fixture that uses it.
  TestTree tree_;
  ManFixture man_{tree_};

  /* The pages of a directory as "name <- file" lines, read in steps of step
   * entries; steps counts the calls. */
  std::vector<std::string> list(const std::string &dir, const char *key, guint step,
                                int *steps = nullptr) {
    g_autoptr(ManDir) reader = man_dir_open(dir.c_str(), key);
    // ASSERT_NE cannot be used here, since it returns without a value and this function returns a
    // vector. The expectation records the failure and the plain test below it leaves early.
    EXPECT_NE(reader, nullptr) << dir;
    if (reader == nullptr)
      return {};
    g_autoptr(GPtrArray) pages = man_dir_pages_new();
    // Starts at 1 because the call that ends the loop is not counted in its body: five calls that
    // report more to read and a sixth that returns 0 give 6.
    int calls = 1;
    while (man_dir_read(reader, step, pages))
      calls++;
    if (steps != nullptr)
      *steps = calls;
    std::vector<std::string> lines;
    for (guint i = 0; i < pages->len; i++) {
      auto *page = static_cast<ManDirPage *>(g_ptr_array_index(pages, i));
      lines.push_back(std::string(page->name) + " <- " + page->file_name);
    }
    // A directory gives its entries in no fixed order, so the lines are sorted to compare with a
    // literal list. The order is by bytes, which puts digits first and capitals before small
    // letters.
    std::sort(lines.begin(), lines.end());
    return lines;
  }
};

TEST_F(ManSourceTest, ListingGivesEveryPageOnceInBoundedSteps) {
  // The lower bound checked below is 19 pages and 6 other entries, 25 in all, divided by 4 in
  // integers, which gives 6. Reading everything in one call would fail it.
  int steps = 0;
  std::vector<std::string> pages = list(man_.path("man1"), "1", 4, &steps);
  // Listing goes by names and file types and does not judge contents: loop-a, notgzip, truncated,
  // huge and outside are listed here although READ_CASES expects reading them to fail.
  std::vector<std::string> expected = {
      "50% <- 50%.1",
      "a b#c <- a b#c.1",
      "alt <- alt.1.gz",
      "both <- both.1",
      "bzipped <- bzipped.1.bz2",
      "dots <- dots.1",
      "gzipped <- gzipped.1.gz",
      "huge <- huge.1",
      "linked <- linked.1.gz",
      "loop-a <- loop-a.1",
      "loop-b <- loop-b.1",
      "notgzip <- notgzip.1.gz",
      "outside <- outside.1",
      "plain <- plain.1",
      "self <- self.1",
      "stub <- stub.1",
      "truncated <- truncated.1.xz",
      "xzipped <- xzipped.1.xz",
      "zstded <- zstded.1.zst",
  };
  /* The FIFO and the directory named like pages, ".hidden.1" and readme.txt
   * are no pages. */
  EXPECT_EQ(pages, expected);
  /* Every entry, "." and ".." included, costs one unit of a step. */
  EXPECT_GE(steps, int(expected.size() + 6) / 4);
  /* The same pages whatever the step. */
  EXPECT_EQ(list(man_.path("man1"), "1", 1), expected);
  // The two extremes: a step of 1 makes the reader keep its place after every entry, while 100000
  // is far more than the directory holds.
  EXPECT_EQ(list(man_.path("man1"), "1", 100000), expected);
}

TEST_F(ManSourceTest, ListingOfSectionThreeKeepsLongerExtensions) {
  // The key needs only to begin the extension, so "3" takes in 3pm and 3ssl. The page name loses
  // both the section extension and the compression suffix: Foo::Bar.3pm.gz gives Foo::Bar.
  EXPECT_EQ(list(man_.path("man3"), "3", 2),
            (std::vector<std::string>{"Foo::Bar <- Foo::Bar.3pm.gz", "SSL_read <- SSL_read.3ssl.gz",
                                      "printf <- printf.3", "refs <- refs.3"}));
  /* Read with another key, the same directory holds no page. */
  EXPECT_EQ(list(man_.path("man3"), "8", 2), std::vector<std::string>{});
}

TEST_F(ManSourceTest, ListingRefusesWhatIsNoDirectory) {
  // One case each of a FIFO, a regular file and a path that does not exist. An ordinary blocking
  // open of a FIFO without a writer would hang the test.
  for (const char *relative : {"man1/fifo.1", "man1/plain.1", "nothing-here"}) {
    SCOPED_TRACE(relative);
    // Successful calls do not reset errno, so it is cleared here. Otherwise a value left by an
    // earlier call could satisfy the check below.
    errno = 0;
    EXPECT_EQ(man_dir_open(man_.path(relative).c_str(), "1"), nullptr);
    EXPECT_NE(errno, 0);
  }
  g_autoptr(GPtrArray) pages = man_dir_pages_new();
  // A null reader answers 0, the same value that ends the loop in list(), so a caller that failed
  // to open a directory sees a finished listing.
  EXPECT_EQ(man_dir_read(nullptr, 10, pages), 0);
}

TEST_F(ManSourceTest, LocalisedDirectoriesThatExistBestFirst) {
  // Adds a directory with a codeset beside the fixture's plain "fr", so that two directories match
  // the locale and their order can be checked: the more specific fr.UTF-8 must come first.
  tree_.dir("man/fr.UTF-8/man1");
  g_auto(GStrv) names = man_locale_names("fr_FR.UTF-8");
  g_auto(GStrv) dirs = man_locale_dirs(man_.root.c_str(), names);
  std::vector<std::string> got(dirs, dirs + g_strv_length(dirs));
  EXPECT_EQ(got, (std::vector<std::string>{man_.path("fr.UTF-8"), man_.path("fr")}));
  // The C locale has no directories of its own. The result is still a vector, only an empty one,
  // as g_strv_length() does not accept null.
  g_auto(GStrv) c_names = man_locale_names("C");
  g_auto(GStrv) none = man_locale_dirs(man_.root.c_str(), c_names);
  EXPECT_EQ(g_strv_length(none), 0u);
}

// One call of man_source_find() and the path it must return.
struct FindCase {
  const char *name;
  // A null section leaves the choice to the finder, which tries the sections in turn.
  const char *section, *page;
  bool given_root; /* the first root given, not probed */
  // Passed through man_locale_names() first; the finder itself gets the list of names.
  const char *locale;
  const char *found; /* relative to the tree; nullptr: nothing */
};

// Some rows matter in pairs. "3ssl" finds SSL_read in man3, so a long section falls back to the
// directory of its digit, yet "3pm" does not accept printf.3, so the extension is not loosened
// with it. The rows with a slash name paths that would resolve to an existing page if they were
// simply joined, man1/../man1/plain.1 for one, so only a refusal gives null.
const FindCase FIND_CASES[] = {
    {"plain file", "1", "plain", false, "C", "man/man1/plain.1"},
    {"gzip suffix", "1", "gzipped", false, "C", "man/man1/gzipped.1.gz"},
    {"bzip2 suffix", "1", "bzipped", false, "C", "man/man1/bzipped.1.bz2"},
    {"xz suffix", "1", "xzipped", false, "C", "man/man1/xzipped.1.xz"},
    {"zstd suffix", "1", "zstded", false, "C", "man/man1/zstded.1.zst"},
    {"only in the later root", "1", "later", false, "C", "usr-man/man1/later.1"},
    {"first root wins", "1", "plain", false, "C", "man/man1/plain.1"},
    {"localised page first", "1", "plain", false, "fr_FR.UTF-8", "man/fr/man1/plain.1"},
    {"localised dir lacks the page", "1", "gzipped", false, "fr_FR.UTF-8", "man/man1/gzipped.1.gz"},
    {"extension only begins with the section", "3", "SSL_read", false, "C",
     "man/man3/SSL_read.3ssl.gz"},
    {"perl extension", "3", "Foo::Bar", false, "C", "man/man3/Foo::Bar.3pm.gz"},
    {"exact extension in section 3", "3", "printf", false, "C", "man/man3/printf.3"},
    {"full extension as section", "3pm", "Foo::Bar", false, "C", "man/man3/Foo::Bar.3pm.gz"},
    {"long section in its own directory", "3ssl", "SSL_read", false, "C",
     "man/man3/SSL_read.3ssl.gz"},
    {"long section, other extension", "3pm", "printf", false, "C", nullptr},
    {"no section tries them in order", nullptr, "printf", false, "C", "man/man3/printf.3"},
    {"section directory in capitals", "8", "upper", false, "C", "usr-man/MAN8/upper.8"},
    {"name with spaces and #", "1", "a b#c", false, "C", "man/man1/a b#c.1"},
    {"wrong section", "8", "plain", false, "C", nullptr},
    {"missing page", "1", "missing", false, "C", nullptr},
    {"given root only", "1", "later", true, "C", nullptr},
    {"given root has it", "1", "gzipped", true, "C", "man/man1/gzipped.1.gz"},
    {"given root skips the locale", "1", "plain", true, "fr_FR.UTF-8", "man/man1/plain.1"},
    {"slash in the page", "1", "../man1/plain", false, "C", nullptr},
    {"slash in the section", "1/../1", "plain", false, "C", nullptr},
    {"empty page", "1", "", false, "C", nullptr},
};

// A root that does not exist stands between the two real ones. The rows found under usr-man
// therefore also show that the search steps over a missing root instead of stopping there.
TEST_F(ManSourceTest, FindInProbeOrderTable) {
  std::string roots_store[] = {man_.root, man_.second_root};
  const char *roots[] = {roots_store[0].c_str(), tree_.path("absent").c_str(),
                         roots_store[1].c_str(), nullptr};
  std::string absent = tree_.path("absent");
  roots[1] = absent.c_str();
  for (const FindCase &c : FIND_CASES) {
    SCOPED_TRACE(c.name);
    g_auto(GStrv) names = man_locale_names(c.locale);
    // The probe roots are passed even when a root is given. The row "given root only" relies on
    // this: later.1 is in the second root, and must not be found when the first is given.
    g_autofree char *found = man_source_find(
        c.section, c.page, c.given_root ? man_.root.c_str() : nullptr, roots, names);
    // The null case needs its own branch, because tree_.path() cannot be given a null name.
    if (c.found == nullptr)
      EXPECT_EQ(found, nullptr);
    else
      EXPECT_STREQ(found, tree_.path(c.found).c_str());
  }
}

/* Exact extensions in every root come before a longer extension anywhere. */
TEST_F(ManSourceTest, ExactExtensionInALaterRootBeatsALongerOneInAnEarlierRoot) {
  // "1posix" begins with the section asked for, so this page is a valid answer for section 1, and
  // it lies in the root that is probed first.
  man_.page("man1/ls.1posix", man_fixture_page("ls", "1posix", "POSIX ls."));
  tree_.file("usr-man/man1/ls.1", man_fixture_page("ls", "1", "GNU ls."));
  const char *roots[] = {man_.root.c_str(), man_.second_root.c_str(), nullptr};
  g_autofree char *found = man_source_find("1", "ls", nullptr, roots, nullptr);
  EXPECT_STREQ(found, tree_.path("usr-man/man1/ls.1").c_str());
  // With the later root left out the longer extension is found, which proves that the first search
  // passed it over by rank and not because it does not match.
  const char *first_only[] = {man_.root.c_str(), nullptr};
  g_autofree char *posix = man_source_find("1", "ls", nullptr, first_only, nullptr);
  EXPECT_STREQ(posix, man_.path("man1/ls.1posix").c_str());
}

struct ReadCase {
  const char *file;      /* under the fixture's root */
  const char *text;      /* a part of the text read; nullptr: an error */
  const char *read_from; /* the file finally read, relative to the tree */
  int code;              /* the MAN_ERROR code of a failure */
};

// read_from differs from file where a stub or link was followed: stub.1 and linked.1.gz both end
// at gzipped.1.gz. A link that stays inside the tree, as alt.1.gz does, is followed, while one
// that leaves it gives MAN_ERROR_OUTSIDE.
const ReadCase READ_CASES[] = {
    {"man1/plain.1", "Plain page text.", "man/man1/plain.1", 0},
    {"man1/gzipped.1.gz", "Gzipped page text.", "man/man1/gzipped.1.gz", 0},
    {"man1/bzipped.1.bz2", "Bzipped page text.", "man/man1/bzipped.1.bz2", 0},
    {"man1/xzipped.1.xz", "Xzipped page text.", "man/man1/xzipped.1.xz", 0},
    {"man1/zstded.1.zst", "Zstded page text.", "man/man1/zstded.1.zst", 0},
    {"man1/stub.1", "Gzipped page text.", "man/man1/gzipped.1.gz", 0},
    {"man1/linked.1.gz", "Gzipped page text.", "man/man1/gzipped.1.gz", 0},
    {"man1/alt.1.gz", "Alternative text.", "man/alternative/man1/realalt.1.gz", 0},
    {"man3/Foo::Bar.3pm.gz", "Perl page.", "man/man3/Foo::Bar.3pm.gz", 0},
    {"man1/a b#c.1", "Spaced and hashed page text.", "man/man1/a b#c.1", 0},
    {"man1/loop-a.1", nullptr, nullptr, MAN_ERROR_LOOP},
    {"man1/self.1", nullptr, nullptr, MAN_ERROR_LOOP},
    {"man1/notgzip.1.gz", nullptr, nullptr, MAN_ERROR_CORRUPT},
    {"man1/truncated.1.xz", nullptr, nullptr, MAN_ERROR_CORRUPT},
    {"man1/fifo.1", nullptr, nullptr, MAN_ERROR_NOT_REGULAR},
    {"man1/dir.1", nullptr, nullptr, MAN_ERROR_NOT_REGULAR},
    {"man1/huge.1", nullptr, nullptr, MAN_ERROR_TOO_LARGE},
    {"man1/outside.1", nullptr, nullptr, MAN_ERROR_OUTSIDE},
    {"man1/dots.1", nullptr, nullptr, MAN_ERROR_OUTSIDE},
    {"man1/missing.1", nullptr, nullptr, MAN_ERROR_NOT_FOUND},
};

TEST_F(ManSourceTest, ReadTable) {
  for (const ReadCase &c : READ_CASES) {
    SCOPED_TRACE(c.file);
    GError *error = nullptr;
    // The monotonic clock counts microseconds and is not moved by changes of the system time, so
    // the two-second bound holds for the read alone.
    gint64 started = g_get_monotonic_time();
    ManSource *source = man_source_read(man_.path(c.file).c_str(), nullptr, &error);
    /* Nothing waits: a FIFO with no writer is refused at once. */
    EXPECT_LT(g_get_monotonic_time() - started, 2 * G_USEC_PER_SEC);
    if (c.text == nullptr) {
      EXPECT_EQ(source, nullptr);
      // Must be an ASSERT, since the next lines dereference error. It ends the whole test, so the
      // remaining rows are not run after it.
      ASSERT_NE(error, nullptr);
      EXPECT_TRUE(g_error_matches(error, MAN_ERROR, c.code))
          << "code " << error->code << ": " << error->message;
      /* The message names the page the user asked for or the file at fault. */
      EXPECT_NE(std::string(error->message).find("/"), std::string::npos) << error->message;
      g_clear_error(&error);
      man_source_free(source);
      continue;
    }
    ASSERT_NE(source, nullptr) << error->message;
    gsize size = 0;
    // A GBytes need not end in a zero byte, so the string is built from the pointer and the size
    // together.
    const char *data = static_cast<const char *>(g_bytes_get_data(source->text, &size));
    EXPECT_NE(std::string(data, size).find(c.text), std::string::npos);
    EXPECT_STREQ(source->path, tree_.path(c.read_from).c_str());
    man_source_free(source);
  }
}

TEST_F(ManSourceTest, ErrorsSayWhatIsWrong) {
  // The words are fragments, so the rest of a message may change freely. The same messages reach
  // the user in the web view, where the man: scheme tests look for similar phrases.
  struct {
    const char *file, *words;
  } cases[] = {
      {"man1/loop-a.1", "loop"},
      {"man1/notgzip.1.gz", "gzip"},
      {"man1/truncated.1.xz", "ends early"},
      {"man1/dir.1", "directory"},
      {"man1/huge.1", "16 MiB"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    // Declared inside the loop so that each row starts with a null error, as GLib requires of a
    // GError that is to be set, and the last one is freed.
    g_autoptr(GError) error = nullptr;
    g_autoptr(ManSource) source = man_source_read(man_.path(c.file).c_str(), nullptr, &error);
    ASSERT_EQ(source, nullptr);
    EXPECT_NE(std::string(error->message).find(c.words), std::string::npos) << error->message;
  }
}

TEST_F(ManSourceTest, StubToAMissingPageNamesWhatIsMissing) {
  // The path after .so counts from the root of the manual tree, not from the stub's own directory.
  man_.page("man1/dangling.1", ".so man1/nowhere.1\n");
  g_autoptr(GError) error = nullptr;
  g_autoptr(ManSource) source =
      man_source_read(man_.path("man1/dangling.1").c_str(), nullptr, &error);
  ASSERT_EQ(source, nullptr);
  // The stub itself exists, so the code and the name in the message both speak of the target.
  EXPECT_TRUE(g_error_matches(error, MAN_ERROR, MAN_ERROR_NOT_FOUND));
  EXPECT_NE(std::string(error->message).find("nowhere.1"), std::string::npos) << error->message;
}

/* A page that includes another with ".so" among other text is no stub:
 * the reader puts the included text in its place, so that mandoc reads
 * nothing itself. */
TEST_F(ManSourceTest, SoInsideAPageIsNoStub) {
  man_.page("man1/include.1", ".TH INCLUDE 1\n.SH NAME\ninclude\n.so man1/plain.1\nAfter.\n");
  g_autoptr(ManSource) source =
      man_source_read(man_.path("man1/include.1").c_str(), nullptr, nullptr);
  ASSERT_NE(source, nullptr);
  // Unlike a stub, which reports the file it leads to, a page with an inclusion keeps its own
  // path.
  EXPECT_STREQ(source->path, man_.path("man1/include.1").c_str());
  EXPECT_STREQ(source->tree, man_.root.c_str());
  gsize size = 0;
  const char *data = static_cast<const char *>(g_bytes_get_data(source->text, &size));
  std::string text(data, size);
  // The included page must start directly after the line before the request, with its own .TH line
  // still in place.
  EXPECT_NE(text.find("include\n.TH plain 1"), std::string::npos) << text;
  EXPECT_NE(text.find("Plain page text.\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nAfter.\n"), std::string::npos) << text;
  EXPECT_EQ(text.find(".so"), std::string::npos) << text;
}

/* A decompression bomb stops at the limit instead of filling memory. */
TEST_F(ManSourceTest, GzipThatExpandsPastTheLimitIsRefused) {
  // Only 1024 bytes over the limit, and zeros compress to very little, so the size of the
  // compressed file gives no warning; the reader has to count what comes out.
  std::string zeros(MAN_SOURCE_MAX_BYTES + 1024, '\0');
  man_.page("man1/bomb.1", zeros);
  ASSERT_TRUE(man_fixture_compress("gzip", man_.path("man1/bomb.1")));
  g_autoptr(GError) error = nullptr;
  g_autoptr(ManSource) source =
      man_source_read(man_.path("man1/bomb.1.gz").c_str(), nullptr, &error);
  EXPECT_EQ(source, nullptr);
  EXPECT_TRUE(g_error_matches(error, MAN_ERROR, MAN_ERROR_TOO_LARGE));
}

/* The roots given by the caller bound where links may lead: a page of a
 * section directory outside them is refused as any other file is. */
TEST_F(ManSourceTest, GivenRootsBoundTheLinks) {
  // Two targets outside the fixture's root: a page in a section directory and a text file in none.
  // Both are refused with the narrow roots and both are shown with the wide ones, so what decides
  // is the root and not the shape of the path.
  tree_.file("other/man1/target.1", man_fixture_page("target", "1", "Target text."));
  ASSERT_EQ(symlink(tree_.path("other/man1/target.1").c_str(), man_.path("man1/far.1").c_str()), 0);
  tree_.file("other/notes.txt", "Not a page.");
  ASSERT_EQ(symlink(tree_.path("other/notes.txt").c_str(), man_.path("man1/notes.1").c_str()), 0);
  const char *man_only[] = {man_.root.c_str(), nullptr};
  // Kept in a variable because with_other holds only a pointer to its characters.
  std::string other = tree_.path("other");
  const char *with_other[] = {man_.root.c_str(), other.c_str(), nullptr};
  g_autoptr(Roots) narrow = roots_new(man_only);
  g_autoptr(Roots) wide = roots_new(with_other);
  struct {
    const char *file;
    const Roots *roots;
    bool shown;
  } cases[] = {
      {"man1/far.1", narrow, false},
      {"man1/far.1", wide, true},
      {"man1/notes.1", narrow, false},
      {"man1/notes.1", wide, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.roots == wide ? " with other" : " man only"));
    g_autoptr(GError) error = nullptr;
    g_autoptr(ManSource) source = man_source_read(man_.path(c.file).c_str(), c.roots, &error);
    EXPECT_EQ(source != nullptr, c.shown);
    if (!c.shown) {
      EXPECT_TRUE(g_error_matches(error, MAN_ERROR, MAN_ERROR_OUTSIDE));
    }
  }
}

struct DecoderCase {
  const char *program;
  ManCompression compression;
};

// The program name serves twice, as the tool that compresses the sample and as part of the
// sample's file name, which keeps the four samples apart.
const DecoderCase DECODER_CASES[] = {
    {"gzip", MAN_COMPRESSION_GZIP},
    {"bzip2", MAN_COMPRESSION_BZIP2},
    {"xz", MAN_COMPRESSION_XZ},
    {"zstd", MAN_COMPRESSION_ZSTD},
};

/* The decoders work as GConverters in GLib's own converter stream, on data
 * larger than one of its buffers. */
TEST_F(ManSourceTest, DecodersWorkInAConverterStream) {
  std::string text;
  // Gives 448,890 bytes: 18 fixed characters in each of 20,000 lines and 88,890 digits. That takes
  // at least 110 reads of the 4096-byte buffer below, yet stays well under the limit of 1 << 24
  // bytes used later.
  for (int i = 0; i < 20000; i++)
    text += "line " + std::to_string(i) + " of the page\n";
  for (const DecoderCase &c : DECODER_CASES) {
    SCOPED_TRACE(c.program);
    std::string path = tree_.file(std::string("stream-") + c.program, text);
    ASSERT_TRUE(man_fixture_compress(c.program, path));
    g_autofree char *contents = nullptr;
    gsize size = 0;
    ASSERT_TRUE(g_file_get_contents((path + man_compression_suffix(c.compression)).c_str(),
                                    &contents, &size, nullptr));
    // The stream reads straight from contents without copying or owning it. Contents is declared
    // earlier and so is freed after the streams.
    g_autoptr(GInputStream) base = g_memory_input_stream_new_from_data(contents, size, nullptr);
    g_autoptr(GConverter) converter = man_decompressor_new(c.compression);
    g_autoptr(GInputStream) stream = g_converter_input_stream_new(base, converter);
    std::string out;
    char buffer[4096];
    gssize got;
    g_autoptr(GError) error = nullptr;
    // The loop ends on 0 at the end of the data and on -1 at an error; the check after it tells
    // the two apart.
    while ((got = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, &error)) > 0)
      out.append(buffer, got);
    EXPECT_EQ(got, 0) << (error != nullptr ? error->message : "");
    EXPECT_EQ(out, text);

    /* The whole-buffer form gives the same, and reports a cut stream. */
    g_autoptr(GBytes) whole = man_decompress(c.compression, contents, size, 1 << 24, nullptr);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(std::string(static_cast<const char *>(g_bytes_get_data(whole, nullptr)),
                          g_bytes_get_size(whole)),
              text);
    g_autoptr(GError) cut_error = nullptr;
    // Half of the compressed data must give an error and no bytes, not the part of the text that
    // could be decoded.
    g_autoptr(GBytes) cut = man_decompress(c.compression, contents, size / 2, 1 << 24, &cut_error);
    EXPECT_EQ(cut, nullptr);
    EXPECT_TRUE(g_error_matches(cut_error, MAN_ERROR, MAN_ERROR_CORRUPT));
    /* A limit below the text's size is reported as too large. */
    g_autoptr(GError) small_error = nullptr;
    // The data is intact here, so the code has to differ from that of the cut stream, and the
    // first 1000 bytes are not handed back.
    g_autoptr(GBytes) small = man_decompress(c.compression, contents, size, 1000, &small_error);
    EXPECT_EQ(small, nullptr);
    EXPECT_TRUE(g_error_matches(small_error, MAN_ERROR, MAN_ERROR_TOO_LARGE));
  }
}

} // namespace
