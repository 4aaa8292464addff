/* The naming rules of manual sources, the locale's page directories and the
 * man: addresses, as tables of cases. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "man_address.h"
#include "man_error.h"
#include "man_locale.h"
#include "man_names.h"

namespace {

// Checks the naming functions of manual pages against tables of inputs and expected answers, with
// the input in a SCOPED_TRACE so that a failing row names itself. In the directory, file and
// address tables a nullptr in the first expected column means that the input has to be turned
// down. Addresses are tested in both directions: one table is parsed, the other is built and then
// parsed again, with expect_field comparing fields that may be absent. The only state shared with
// the rest of the process is the environment, which the locale test saves and puts back.
struct KeyCase {
  const char *dir_name;
  const char *key; /* nullptr: no section directory */
};

// Where a key is expected, it is what follows the first three bytes. The prefix matches in either
// case, but the key keeps its own: "MAN1" gives "1" and "man3F" gives "3F". Nothing after the
// prefix means no key, and a byte that is not valid UTF-8 is kept as it is.
const KeyCase KEY_CASES[] = {
    {"man1", "1"},     {"MAN1", "1"},   {"Man8", "8"},    {"mann", "n"},       {"man3", "3"},
    {"man3pm", "3pm"}, {"man3F", "3F"}, {"man", nullptr}, {"html1", nullptr},  {"xman1", nullptr},
    {"ma", nullptr},   {"", nullptr},   {"fr", nullptr},  {"man\xff", "\xff"},
};

TEST(ManSectionKey, Table) {
  for (const KeyCase &c : KEY_CASES) {
    SCOPED_TRACE(std::string("directory [") + c.dir_name + "]");
    const char *key = man_section_key(c.dir_name);
    if (c.key == nullptr)
      EXPECT_EQ(key, nullptr);
    else
      EXPECT_STREQ(key, c.key);
  }
  EXPECT_EQ(man_section_key(nullptr), nullptr);
}

struct FileCase {
  const char *file_name;
  const char *key;
  const char *page; /* nullptr: no page of that section */
  const char *extension;
  // Compared only in rows that have a page.
  ManCompression compression;
};

// One compression suffix comes off first, then the last dot parts name from extension:
// "python3.11.1.gz" loses ".gz" and splits into "python3.11" and "1". The extension may be longer
// than the key but must begin with it, so "3pm" fits key "3" and "3" does not fit key "3pm".
// "ls.1.gz.gz" loses one suffix and is left with extension "gz", which does not fit. Suffixes are
// matched in lower case, and names that are empty or begin with a dot are refused.
const FileCase FILE_CASES[] = {
    {"ls.1.gz", "1", "ls", "1", MAN_COMPRESSION_GZIP},
    {"ls.1", "1", "ls", "1", MAN_COMPRESSION_NONE},
    {"Foo::Bar.3pm.gz", "3", "Foo::Bar", "3pm", MAN_COMPRESSION_GZIP},
    {"openssl-req.1ssl.gz", "1", "openssl-req", "1ssl", MAN_COMPRESSION_GZIP},
    {"printf.3", "3", "printf", "3", MAN_COMPRESSION_NONE},
    {"bash.1.bz2", "1", "bash", "1", MAN_COMPRESSION_BZIP2},
    {"bash.1.xz", "1", "bash", "1", MAN_COMPRESSION_XZ},
    {"bash.1.zst", "1", "bash", "1", MAN_COMPRESSION_ZSTD},
    {"python3.11.1.gz", "1", "python3.11", "1", MAN_COMPRESSION_GZIP},
    {"tcl.n", "n", "tcl", "n", MAN_COMPRESSION_NONE},
    {"a b#c%d.1", "1", "a b#c%d", "1", MAN_COMPRESSION_NONE},
    {"line\nbreak.1", "1", "line\nbreak", "1", MAN_COMPRESSION_NONE},
    {"caf\xe9.1.gz", "1", "caf\xe9", "1", MAN_COMPRESSION_GZIP},
    /* The extension must begin with the key. */
    {"ls.1.gz", "8", nullptr, nullptr, MAN_COMPRESSION_NONE},
    {"printf.3", "3pm", nullptr, nullptr, MAN_COMPRESSION_NONE},
    {"ls.gz", "1", nullptr, nullptr, MAN_COMPRESSION_NONE},
    {"ls", "1", nullptr, nullptr, MAN_COMPRESSION_NONE},
    {"ls.", "1", nullptr, nullptr, MAN_COMPRESSION_NONE},
    {".1", "1", nullptr, nullptr, MAN_COMPRESSION_NONE},
    {".hidden.1", "1", nullptr, nullptr, MAN_COMPRESSION_NONE},
    {"ls.1.GZ", "1", nullptr, nullptr, MAN_COMPRESSION_NONE},
    {"ls.1.gz.bak", "1", nullptr, nullptr, MAN_COMPRESSION_NONE},
    {"ls.1.tar.gz", "1", nullptr, nullptr, MAN_COMPRESSION_NONE},
    {"ls.1.gz.gz", "1", nullptr, nullptr, MAN_COMPRESSION_NONE},
    {"ls.1", "", nullptr, nullptr, MAN_COMPRESSION_NONE},
};

TEST(ManFileName, Table) {
  for (const FileCase &c : FILE_CASES) {
    SCOPED_TRACE(std::string("file [") + c.file_name + "] key [" + c.key + "]");
    ManFileName parsed{};
    int is_page = man_file_name_parse(c.file_name, c.key, &parsed);
    // A second way to the same answer, which returns an allocated copy of the name; both have to
    // agree on each row.
    char *page = man_page_name(c.file_name, c.key);
    if (c.page == nullptr) {
      EXPECT_EQ(is_page, 0);
      EXPECT_EQ(page, nullptr);
      continue;
    }
    // The parsed fields are read only after success, so a wrong refusal ends the test here.
    ASSERT_EQ(is_page, 1);
    EXPECT_STREQ(page, c.page);
    // The name is given as a length within the file name: for "ls.1.gz" it is 2, which yields
    // "ls".
    EXPECT_EQ(std::string(c.file_name, parsed.name_length), c.page);
    // The extension is a pointer with a length, so both are needed to make a string of it: for
    // "ls.1.gz" the length is 1.
    EXPECT_EQ(std::string(parsed.extension, parsed.extension_length), c.extension);
    EXPECT_EQ(parsed.compression, c.compression);
    g_free(page);
  }
  EXPECT_EQ(man_file_name_parse(nullptr, "1", nullptr), 0);
  EXPECT_EQ(man_file_name_parse("ls.1", nullptr, nullptr), 0);
}

struct ExtendsCase {
  const char *extension;
  const char *section;
  int extends;
};

// To extend a section, an extension must begin with it and be longer: "3ssl" extends "3", but
// neither "3" nor "3ssl" extends itself.
const ExtendsCase EXTENDS_CASES[] = {
    {"3ssl", "3", 1}, {"3pm", "3", 1},  {"1posix", "1", 1}, {"3", "3", 0},
    {"1", "3", 0},    {"3ssl", "1", 0}, {"", "3", 0},       {"3ssl", "3ssl", 0},
};

TEST(ManExtensionExtends, Table) {
  for (const ExtendsCase &c : EXTENDS_CASES) {
    SCOPED_TRACE(std::string("extension [") + c.extension + "] section [" + c.section + "]");
    EXPECT_EQ(man_extension_extends(c.extension, strlen(c.extension), c.section), c.extends);
  }
}

TEST(ManCompression, SuffixesAndOrder) {
  EXPECT_EQ(man_compression_of("x.1.gz"), MAN_COMPRESSION_GZIP);
  EXPECT_EQ(man_compression_of("x.1.bz2"), MAN_COMPRESSION_BZIP2);
  EXPECT_EQ(man_compression_of("x.1.xz"), MAN_COMPRESSION_XZ);
  EXPECT_EQ(man_compression_of("x.1.zst"), MAN_COMPRESSION_ZSTD);
  EXPECT_EQ(man_compression_of("x.1"), MAN_COMPRESSION_NONE);
  std::vector<std::string> suffixes;
  // Walks the list itself, so that a compression added, dropped or moved changes the result.
  for (ManCompression compression : MAN_COMPRESSIONS)
    suffixes.push_back(man_compression_suffix(compression));
  EXPECT_EQ(suffixes, (std::vector<std::string>{"", ".gz", ".bz2", ".xz", ".zst"}));
}

TEST(ManPathIsPage, Table) {
  // A page needs both a section directory and a file whose extension fits it. "ls.8" in "man1"
  // fails on the key, "/ls.1" has no directory name, and the path ending in a slash has no file
  // name.
  struct {
    const char *path;
    int page;
  } cases[] = {
      {"/usr/share/man/man1/ls.1.gz", 1},
      {"/usr/share/man/MAN3/Foo::Bar.3pm", 1},
      {"man1/ls.1", 1},
      {"/usr/share/man/man1/ls.8", 0},
      {"/etc/passwd", 0},
      {"/usr/share/man/html1/ls.html", 0},
      {"ls.1", 0},
      {"/ls.1", 0},
      {"/usr/share/man/man1/", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(man_path_is_page(c.path), c.page);
  }
  EXPECT_EQ(man_path_is_page(nullptr), 0);
}

struct LocaleCase {
  const char *locale;
  std::vector<std::string> names;
};

// Names run from the most exact to the bare language. For "fr_FR.UTF-8" the codeset is dropped
// first, then the territory with the codeset kept, then both. A modifier outranks the territory:
// "sr@latin" comes before "sr_RS". The C and POSIX locales, an empty value and one holding a path
// give an empty list.
const LocaleCase LOCALE_CASES[] = {
    {"fr_FR.UTF-8", {"fr_FR.UTF-8", "fr_FR", "fr.UTF-8", "fr"}},
    {"fr_FR", {"fr_FR", "fr"}},
    {"fr", {"fr"}},
    {"pt_BR.UTF-8", {"pt_BR.UTF-8", "pt_BR", "pt.UTF-8", "pt"}},
    {"sr_RS@latin", {"sr_RS@latin", "sr@latin", "sr_RS", "sr"}},
    {"C", {}},
    {"POSIX", {}},
    {"C.UTF-8", {}},
    {"", {}},
    {"../x", {}},
};

TEST(ManLocaleNames, Table) {
  for (const LocaleCase &c : LOCALE_CASES) {
    SCOPED_TRACE(std::string("locale [") + c.locale + "]");
    g_auto(GStrv) names = man_locale_names(c.locale);
    std::vector<std::string> got(names, names + g_strv_length(names));
    EXPECT_EQ(got, c.names);
  }
  // No locale gives an empty list and not NULL, which g_strv_length does not accept.
  g_auto(GStrv) none = man_locale_names(nullptr);
  EXPECT_EQ(g_strv_length(none), 0u);
}

/* $LC_ALL, then $LC_MESSAGES, then $LANG, the first that is set and not empty. */
TEST(ManLocaleNames, CurrentFollowsThePrecedenceOfTheVariables) {
  struct Saved {
    const char *name;
    std::string value;
    // Tells a variable that was unset from one that was set to an empty value, so that each can be
    // restored as it was.
    bool set;
  } saved[] = {{"LC_ALL", "", false}, {"LC_MESSAGES", "", false}, {"LANG", "", false}};
  for (Saved &s : saved)
    if (const char *v = getenv(s.name)) {
      // A copy, because the later setenv calls may invalidate the pointer from getenv.
      s.value = v;
      s.set = true;
    }
  // A nullptr removes the variable and "" sets it empty; both must let the next variable decide.
  struct {
    const char *all, *messages, *lang, *expected;
  } cases[] = {
      {"de_DE.UTF-8", "fr_FR.UTF-8", "it_IT", "de_DE.UTF-8"},
      {"", "fr_FR.UTF-8", "it_IT", "fr_FR.UTF-8"},
      {nullptr, nullptr, "it_IT", "it_IT"},
      {nullptr, "", "C", "C"},
      {nullptr, nullptr, nullptr, nullptr},
  };
  for (const auto &c : cases) {
    // In the same order as saved, so that one index picks both the value and its variable.
    const char *values[] = {c.all, c.messages, c.lang};
    for (int i = 0; i < 3; i++)
      if (values[i] != nullptr)
        setenv(saved[i].name, values[i], 1);
      else
        unsetenv(saved[i].name);
    SCOPED_TRACE(std::string("expected ") + (c.expected != nullptr ? c.expected : "none"));
    // The variables must be read afresh on each call: a value remembered from the first row would
    // fail the second.
    const char *current = man_locale_current();
    if (c.expected == nullptr)
      EXPECT_EQ(current, nullptr);
    else
      EXPECT_STREQ(current, c.expected);
  }
  // The rows above use EXPECT, which does not leave the function, so the restore is reached after
  // a failed row as well.
  for (Saved &s : saved)
    if (s.set)
      setenv(s.name, s.value.c_str(), 1);
    else
      unsetenv(s.name);
}

struct AddressCase {
  const char *uri;
  const char *page; /* nullptr: the address is refused */
  const char *section;
  const char *handle;
  int code; /* the MAN_ERROR code of a refused address */
};

constexpr int BAD = MAN_ERROR_BAD_ADDRESS;
// A query that names a root or a source has its own code, apart from a malformed address.
constexpr int NAMES_A_FILE = MAN_ERROR_REFUSED;

// Brackets decide the section if there are some; otherwise a last part that looks like a section
// does, so "ls.1" is split and "systemd.unit" stays whole. Escapes are decoded after the split,
// which lets "f%28x%29(3)" name the page "f(x)". Query keys are compared decoded and in any case,
// so "r%6F%6Ft" and "ROOT" both count as root. The query is judged before the name:
// "..%2Fx(1)?root=/" gets the root's code. Unknown keys are ignored, but an empty id is an error.
const AddressCase ADDRESS_CASES[] = {
    {"man:ls(1)", "ls", "1", nullptr, 0},
    {"MAN:ls(1)", "ls", "1", nullptr, 0},
    {"man:ls.1", "ls", "1", nullptr, 0},
    {"man:tcl.n", "tcl", "n", nullptr, 0},
    {"man:ls", "ls", nullptr, nullptr, 0},
    {"man:python3.11(1)", "python3.11", "1", nullptr, 0},
    {"man:systemd.unit", "systemd.unit", nullptr, nullptr, 0},
    {"man:Foo::Bar(3pm)", "Foo::Bar", "3pm", nullptr, 0},
    {"man:SSL_read(3ssl)#RETURN_VALUES", "SSL_read", "3ssl", nullptr, 0},
    {"man:a%20b%23c(1)", "a b#c", "1", nullptr, 0},
    {"man:f%28x%29(3)", "f(x)", "3", nullptr, 0},
    {"man:caf%E9(1)", "caf\xe9", "1", nullptr, 0},
    {"man:ls(1)?id=0f3c&x=y", "ls", "1", "0f3c", 0},
    {"man:ls(1)?x=y", "ls", "1", nullptr, 0},
    {"man:ls(1)?root=/usr/share/man", nullptr, nullptr, nullptr, NAMES_A_FILE},
    {"man:ls(1)?source=/usr/share/man/man1/ls.1posix.gz&x=y", nullptr, nullptr, nullptr,
     NAMES_A_FILE},
    {"man:x(1)?source=/usr/share/doc/evil/man1/x.1&root=/", nullptr, nullptr, nullptr,
     NAMES_A_FILE},
    {"man:ls(1)?id=0f3c&ROOT=/", nullptr, nullptr, nullptr, NAMES_A_FILE},
    {"man:ls(1)?r%6F%6Ft=/", nullptr, nullptr, nullptr, NAMES_A_FILE},
    {"man:ls(1)?source", nullptr, nullptr, nullptr, NAMES_A_FILE},
    {"man:..%2Fx(1)?root=/", nullptr, nullptr, nullptr, NAMES_A_FILE},
    {"man:ls(1)?root=relative", nullptr, nullptr, nullptr, NAMES_A_FILE},
    {"man:ls(1)?id=", nullptr, nullptr, nullptr, BAD},
    {"man:", nullptr, nullptr, nullptr, BAD},
    {"man:(1)", nullptr, nullptr, nullptr, BAD},
    {"man:ls()", nullptr, nullptr, nullptr, BAD},
    {"man:..%2F..%2Fetc%2Fpasswd(1)", nullptr, nullptr, nullptr, BAD},
    {"man:ls(..%2F1)", nullptr, nullptr, nullptr, BAD},
    {"man:ls%00x(1)", nullptr, nullptr, nullptr, BAD},
    {"man:ls%zz(1)", nullptr, nullptr, nullptr, BAD},
    {"file:///usr/share/man/man1/ls.1.gz", nullptr, nullptr, nullptr, BAD},
    {"http://man:ls(1)", nullptr, nullptr, nullptr, BAD},
};

// An absent field is NULL, not an empty string, and the label tells which field differed.
void expect_field(const char *got, const char *expected, const char *field) {
  if (expected == nullptr)
    EXPECT_EQ(got, nullptr) << field;
  else
    EXPECT_STREQ(got, expected) << field;
}

TEST(ManAddress, ParseTable) {
  for (const AddressCase &c : ADDRESS_CASES) {
    SCOPED_TRACE(std::string("address [") + c.uri + "]");
    GError *error = nullptr;
    ManAddress *address = man_address_parse(c.uri, &error);
    if (c.page == nullptr) {
      EXPECT_EQ(address, nullptr);
      EXPECT_TRUE(g_error_matches(error, MAN_ERROR, c.code))
          << (error != nullptr ? error->message : "no error");
      g_clear_error(&error);
      // The address is NULL here unless the row failed, in which case it still has to be freed.
      man_address_free(address);
      continue;
    }
    // The message is evaluated only if the assertion fails, so a NULL error does no harm on
    // success.
    ASSERT_NE(address, nullptr) << error->message;
    expect_field(address->page, c.page, "page");
    expect_field(address->section, c.section, "section");
    expect_field(address->handle, c.handle, "handle");
    man_address_free(address);
  }
}

struct BuildCase {
  const char *page, *section, *handle;
  const char *uri;
};

// Without a section, a dot in the name is escaped: "man:x.1" would be read as page "x" in section
// "1", so it becomes "man:x%2E1". With a section in brackets the dot can stay. Characters that
// have a meaning in the address, such as brackets, "?", "&", "#" and "%", are escaped, as are
// spaces, line breaks and bytes outside ASCII; colons and plus signs are kept.
const BuildCase BUILD_CASES[] = {
    {"ls", "1", nullptr, "man:ls(1)"},
    {"ls", nullptr, nullptr, "man:ls"},
    {"x.1", nullptr, nullptr, "man:x%2E1"},
    {"x.1", "1", nullptr, "man:x.1(1)"},
    {"Foo::Bar", "3pm", nullptr, "man:Foo::Bar(3pm)"},
    {"g++", "1", nullptr, "man:g++(1)"},
    {"a b#c", "1", nullptr, "man:a%20b%23c(1)"},
    {"50%", "1", nullptr, "man:50%25(1)"},
    {"f(x)?y&z=w", "3", nullptr, "man:f%28x%29%3Fy%26z%3Dw(3)"},
    {"line\nbreak", "1", nullptr, "man:line%0Abreak(1)"},
    {"caf\xe9", "1", nullptr, "man:caf%E9(1)"},
    {"ls", "1", "0f3c9a", "man:ls(1)?id=0f3c9a"},
    {"ls", "1", "a b&c=d", "man:ls(1)?id=a%20b%26c%3Dd"},
};

/* Built addresses are what they say, and parse back to the same fields. */
TEST(ManAddress, BuildTableAndRoundTrip) {
  for (const BuildCase &c : BUILD_CASES) {
    SCOPED_TRACE(std::string("page [") + c.page + "]");
    g_autofree char *uri = man_address_build(c.page, c.section, c.handle);
    EXPECT_STREQ(uri, c.uri);
    g_autoptr(GError) error = nullptr;
    g_autoptr(ManAddress) address = man_address_parse(uri, &error);
    ASSERT_NE(address, nullptr) << error->message;
    expect_field(address->page, c.page, "page");
    expect_field(address->section, c.section, "section");
    expect_field(address->handle, c.handle, "handle");
  }
  // The page name is the one part that cannot be left out.
  EXPECT_EQ(man_address_build(nullptr, "1", nullptr), nullptr);
}

TEST(ManAddress, TitlesAreValidText) {
  // A title is for display, so a line break becomes a space. The byte E9 alone is not valid UTF-8
  // and becomes U+FFFD, whose three bytes are EF BF BD.
  struct {
    const char *uri, *title;
  } cases[] = {
      {"man:ls(1)", "ls(1)"},
      {"man:ls", "ls"},
      {"man:line%0Abreak(1)", "line break(1)"},
      {"man:caf%E9(1)", "caf\xef\xbf\xbd(1)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.uri);
    g_autoptr(ManAddress) address = man_address_parse(c.uri, nullptr);
    ASSERT_NE(address, nullptr);
    g_autofree char *title = man_address_title(address);
    EXPECT_STREQ(title, c.title);
  }
}

} // namespace
