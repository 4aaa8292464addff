/* The layout of the full-text database (shards, terms, values, document
 * data, the format key) and its opening, with damaged databases moved aside.
 * Internal to the fulltext library: C++ with Xapian types.
 *
 * The database is a directory of shards "shard0", "shard1"...: Xapian
 * databases of their own, each written by its own thread (one writer adds no
 * more than a few hundred pages a second), a page always in the shard its URL
 * hashes to, and searched together as one. */
#ifndef HINTOR_FULLTEXT_TEXT_DB_H
#define HINTOR_FULLTEXT_TEXT_DB_H

#include <string>
#include <vector>

#include <xapian.h>

/* Raised whenever the layout below changes, so that an older database is
 * moved aside and built again. */
constexpr const char *TEXT_DB_FORMAT = "1";
constexpr const char *TEXT_DB_KEY_FORMAT = "hintor-fulltext-format";
/* The stemmers the terms were made with, e.g. "english french". */
constexpr const char *TEXT_DB_KEY_STEMMERS = "hintor-fulltext-stemmers";
/* How many shards the database has, and which one this is. */
constexpr const char *TEXT_DB_KEY_SHARDS = "hintor-fulltext-shards";
constexpr const char *TEXT_DB_KEY_SHARD = "hintor-fulltext-shard";
constexpr unsigned TEXT_DB_MAX_SHARDS = 64;

/* Term prefixes, after Xapian's conventions. */
constexpr const char *TEXT_DB_PREFIX_ID = "Q";       /* the page's URL: one document per URL */
constexpr const char *TEXT_DB_PREFIX_TITLE = "S";    /* title words, for title: */
constexpr const char *TEXT_DB_PREFIX_KIND = "XK";    /* boolean: kind: */
constexpr const char *TEXT_DB_PREFIX_BOOK = "XB";    /* boolean: book: */
constexpr const char *TEXT_DB_PREFIX_SECTION = "XS"; /* boolean: section: */
/* Stems of the user's language, when it is not English: no positions. */
constexpr const char *TEXT_DB_PREFIX_SECOND = "XL";

/* Value slots. */
constexpr Xapian::valueno TEXT_DB_SLOT_STAMP = 0; /* what the page was indexed from */
constexpr Xapian::valueno TEXT_DB_SLOT_URL = 1;   /* the page's URL in full */

/* Title words count this many times a body word. */
constexpr Xapian::termcount TEXT_DB_TITLE_WDF = 5;
/* No more of a page's text is kept in the database, for snippets. */
constexpr size_t TEXT_DB_EXCERPT_BYTES = 16 * 1024;

/* What a document's data holds. */
struct TextDbRecord {
  std::string url;
  std::string title;
  std::string kind;
  std::string book;
  std::string section;
  std::string excerpt; /* the start of the page's text */
};

std::string text_db_record_pack(const TextDbRecord &record);
TextDbRecord text_db_record_unpack(const std::string &data);

/* The unique term of a URL; a URL too long for a term is cut and completed
 * with its checksum, so that it stays unique. */
std::string text_db_id_term(const std::string &url);
/* A boolean filter term: prefix and the value in small letters, cut to fit. */
std::string text_db_filter_term(const char *prefix, const std::string &value);

/* The stemmer names for English and a second language (a name or ISO code
 * that Xapian knows, or ""), e.g. {"english", "french"}; unknown or English
 * second languages give {"english"}. */
std::vector<std::string> text_db_stemmers(const std::string &second);
std::string text_db_stemmers_key(const std::vector<std::string> &stemmers);
std::vector<std::string> text_db_stemmers_parse(const std::string &key);

/* How a failure of the database is met. */
enum TextDbFault {
  TEXT_DB_BUSY,        /* another process writes it: search only */
  TEXT_DB_DAMAGED,     /* corrupt, truncated, foreign or of another format: rebuild */
  TEXT_DB_UNAVAILABLE, /* the system refuses (no space, no access): give up */
};

TextDbFault text_db_classify(const Xapian::Error &error);

/* Thrown by text_db_open_writable for what it finds wrong itself: a path
 * that is not a database of ours (TEXT_DB_DAMAGED), a directory it cannot
 * make (TEXT_DB_UNAVAILABLE). */
struct TextDbFailure {
  TextDbFault fault;
  std::string reason;
};

/* The directory of shard i of the database in dir. */
std::string text_db_shard_path(const std::string &dir, unsigned shard);
/* The shard a URL's page lives in, of count. */
unsigned text_db_shard_of(const std::string &url, unsigned count);

/* Opens the database in dir for writing: every shard, shard i at [i].
 * Creates dir and a database of `shards` shards when there is none, writing
 * the keys into it; a database keeps the number of shards it was made with.
 * A database of other stemmers is made again (of `shards` shards), since its
 * terms no longer match the queries. Throws Xapian::Error or TextDbFailure. */
std::vector<Xapian::WritableDatabase>
text_db_open_writable(const std::string &dir, const std::vector<std::string> &stemmers,
                      unsigned shards);

/* Rewrites shard i of the database in dir packed tight (a database built in
 * batches is about half free space), swapping the copy in by two renames.
 * The caller holds the shard's write lock and has committed. Answers 0, or
 * -1 with the shard left as it was. */
int text_db_compact_shard(const std::string &dir, unsigned shard);

/* Opens the database in dir for reading, all shards as one, and answers its
 * stemmers key through stemmers. Throws Xapian::Error or TextDbFailure; a
 * database being made (no keys yet) is a failure too. */
Xapian::Database text_db_open_readable(const std::string &dir, std::string &stemmers);

/* Moves a damaged database out of the way, to dir + ".broken" (replacing an
 * older one there), so that a new one can be made. Answers 0 or -1 with errno
 * set. */
int text_db_move_aside(const std::string &dir, std::string &moved_to);

#endif
