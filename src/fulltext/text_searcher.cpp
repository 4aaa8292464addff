/* The full-text searcher: a read-only Xapian database that follows the
 * writer's commits and its rebuilds, Xapian's query parser, BM25, snippets. */
#include "text_searcher.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <xapian.h>

#include "text_db.h"
#include "base_dirs.h"

namespace {

/* A wildcard expands to no more than the most frequent terms it matches. */
constexpr Xapian::termcount SEARCHER_MAX_EXPANSION = 200;
/* The most of an excerpt that one snippet is made from. */
constexpr size_t SEARCHER_WINDOW_BYTES = 2048;
constexpr unsigned SEARCHER_FLAGS =
    Xapian::QueryParser::FLAG_DEFAULT | Xapian::QueryParser::FLAG_WILDCARD;

/* book:, section: and kind: filter without regard to case, as the terms
 * were made in small letters. */
class SearcherFilter : public Xapian::FieldProcessor {
public:
  explicit SearcherFilter(const char *prefix) : prefix_(prefix) {}
  Xapian::Query operator()(const std::string &value) override {
    return Xapian::Query(text_db_filter_term(prefix_, value));
  }

private:
  const char *prefix_;
};

struct SearcherHit {
  TextDbRecord record;
  std::string snippet;
  std::string match;
  double weight;
};

std::string searcher_unescape(const std::string &markup) {
  static const struct {
    const char *entity;
    char c;
  } entities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
  std::string out;
  for (size_t i = 0; i < markup.size(); i++) {
    bool replaced = false;
    if (markup[i] == '&')
      for (const auto &e : entities)
        if (markup.compare(i, strlen(e.entity), e.entity) == 0) {
          out += e.c;
          i += strlen(e.entity) - 1;
          replaced = true;
          break;
        }
    if (!replaced)
      out += markup[i];
  }
  return out;
}

/* The word the page shows for the first match: the first highlight of the
 * snippet, else a term of the query that matched (a stem loses its "Z"). */
std::string searcher_match(const std::string &snippet, const Xapian::Enquire &enquire,
                           const Xapian::MSetIterator &hit) {
  size_t open = snippet.find("<b>");
  if (open != std::string::npos) {
    size_t close = snippet.find("</b>", open);
    if (close != std::string::npos)
      return searcher_unescape(snippet.substr(open + 3, close - open - 3));
  }
  for (Xapian::TermIterator term = enquire.get_matching_terms_begin(hit);
       term != enquire.get_matching_terms_end(hit); ++term) {
    const std::string &name = *term;
    if (name.empty())
      continue;
    if (!g_ascii_isupper(name[0]))
      return name;
    if (name[0] == 'Z' && name.size() > 1 && !g_ascii_isupper(name[1]))
      return name.substr(1);
  }
  return "";
}

/* What to look for in an excerpt to find the query's first match. */
struct SearcherCues {
  /* The quoted phrases of the query, in small letters, one space apart: the
   * excerpt's white space is folded the same way. */
  std::vector<std::string> phrases;
  /* Its plain terms, and its stems less their last letter ("directori"
   * starts no word of "directory"; "director" does). Prefixed terms (title,
   * filters) are left out. */
  std::vector<std::string> words;
};

SearcherCues searcher_cues(const std::string &text, const Xapian::Query &query) {
  SearcherCues cues;
  for (size_t open = text.find('"'); open != std::string::npos;) {
    size_t close = text.find('"', open + 1);
    std::string phrase;
    for (size_t i = open + 1; i < (close == std::string::npos ? text.size() : close); i++) {
      if (!g_ascii_isspace(text[i]))
        phrase += g_ascii_tolower(text[i]);
      else if (!phrase.empty() && phrase.back() != ' ')
        phrase += ' ';
    }
    while (!phrase.empty() && phrase.back() == ' ')
      phrase.pop_back();
    if (!phrase.empty())
      cues.phrases.push_back(phrase);
    open = close == std::string::npos ? close : text.find('"', close + 1);
  }
  for (Xapian::TermIterator t = query.get_unique_terms_begin(); t != query.get_unique_terms_end();
       ++t) {
    const std::string &term = *t;
    if (term.empty())
      continue;
    if (!g_ascii_isupper(term[0]))
      cues.words.push_back(term);
    else if (term[0] == 'Z' && term.size() > 1 && !g_ascii_isupper(term[1]))
      cues.words.push_back(term.size() > 4 ? term.substr(1, term.size() - 2) : term.substr(1));
  }
  return cues;
}

/* The first place before limit where one of cues starts a word, or npos. */
size_t searcher_find(const std::string &lower, const std::vector<std::string> &cues, size_t limit) {
  size_t first = std::string::npos;
  for (const std::string &cue : cues) {
    for (size_t at = lower.find(cue); at != std::string::npos && at < std::min(first, limit);
         at = lower.find(cue, at + 1)) {
      unsigned char before = at > 0 ? static_cast<unsigned char>(lower[at - 1]) : ' ';
      if (before < 0x80 && !g_ascii_isalnum(before)) {
        first = at;
        break;
      }
    }
  }
  return first;
}

/* The part of an excerpt that a snippet is made from: about
 * SEARCHER_WINDOW_BYTES from a little before the first phrase of the query,
 * else its first word, else from the start. Xapian's snippets tokenise and
 * stem every word they are given, which is what a search mostly costs. */
std::string searcher_window(const std::string &excerpt, const SearcherCues &cues) {
  if (excerpt.size() <= SEARCHER_WINDOW_BYTES)
    return excerpt;
  std::string lower = excerpt;
  for (char &c : lower)
    c = g_ascii_tolower(c);
  size_t first = searcher_find(lower, cues.phrases, std::string::npos);
  if (first == std::string::npos)
    first = searcher_find(lower, cues.words, std::string::npos);
  size_t start = first != std::string::npos && first > SEARCHER_WINDOW_BYTES / 4
                     ? first - SEARCHER_WINDOW_BYTES / 4
                     : 0;
  size_t end = std::min(excerpt.size(), start + SEARCHER_WINDOW_BYTES);
  while (start > 0 && (static_cast<unsigned char>(excerpt[start]) & 0xc0) == 0x80)
    start--;
  while (end < excerpt.size() && (static_cast<unsigned char>(excerpt[end]) & 0xc0) == 0x80)
    end--;
  return excerpt.substr(start, end - start);
}

char *searcher_dup(const std::string &text) {
  return g_strndup(text.data(), text.size());
}

} // namespace

struct _FulltextSearcher {
  std::string dir;
  std::unique_ptr<Xapian::Database> db;
  /* The directory and its shards as they were when opened. */
  std::vector<std::pair<dev_t, ino_t>> identity;
  std::string stemmers_key;
  std::vector<std::string> stemmers;
  std::vector<Xapian::QueryParser> parsers;
};

namespace {

void searcher_make_parsers(FulltextSearcher *searcher) {
  searcher->parsers.clear();
  for (size_t i = 0; i < searcher->stemmers.size(); i++) {
    Xapian::QueryParser parser;
    parser.set_stemmer(Xapian::Stem(searcher->stemmers[i]));
    /* The second language has stems only, made as the indexer makes them. */
    parser.set_stemming_strategy(i == 0 ? Xapian::QueryParser::STEM_SOME
                                        : Xapian::QueryParser::STEM_ALL_Z);
    parser.set_database(*searcher->db);
    parser.set_default_op(Xapian::Query::OP_AND);
    parser.set_max_expansion(SEARCHER_MAX_EXPANSION, Xapian::Query::WILDCARD_LIMIT_MOST_FREQUENT,
                             Xapian::QueryParser::FLAG_WILDCARD);
    parser.add_prefix("title", TEXT_DB_PREFIX_TITLE);
    parser.add_boolean_prefix("book", (new SearcherFilter(TEXT_DB_PREFIX_BOOK))->release());
    parser.add_boolean_prefix("section", (new SearcherFilter(TEXT_DB_PREFIX_SECTION))->release());
    parser.add_boolean_prefix("kind", (new SearcherFilter(TEXT_DB_PREFIX_KIND))->release());
    searcher->parsers.push_back(parser);
  }
}

/* Takes the stemmers of the open database, making the parsers anew when
 * they changed. */
void searcher_take_stemmers(FulltextSearcher *searcher, const std::string &key) {
  if (key == searcher->stemmers_key && !searcher->parsers.empty())
    return;
  searcher->stemmers_key = key;
  searcher->stemmers = text_db_stemmers_parse(key);
  searcher_make_parsers(searcher);
}

/* Which files the directory and each shard directory are: a database
 * moved aside and made anew, or a shard swapped for its packed copy, shows as
 * another inode under the same name, which reopen() does not notice. */
std::vector<std::pair<dev_t, ino_t>> searcher_identity(const std::string &dir) {
  std::vector<std::pair<dev_t, ino_t>> identity;
  struct stat info;
  if (stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return identity;
  identity.emplace_back(info.st_dev, info.st_ino);
  for (unsigned i = 0; i < TEXT_DB_MAX_SHARDS; i++) {
    if (stat(text_db_shard_path(dir, i).c_str(), &info) != 0)
      break;
    identity.emplace_back(info.st_dev, info.st_ino);
  }
  return identity;
}

bool searcher_open(FulltextSearcher *searcher) {
  searcher->db.reset();
  searcher->parsers.clear();
  searcher->stemmers_key.clear();
  searcher->identity = searcher_identity(searcher->dir);
  if (searcher->identity.empty())
    return false;
  try {
    std::string key;
    searcher->db = std::make_unique<Xapian::Database>(text_db_open_readable(searcher->dir, key));
    /* What was renamed while it opened may be the old one. */
    if (searcher_identity(searcher->dir) != searcher->identity) {
      searcher->db.reset();
      return false;
    }
    searcher_take_stemmers(searcher, key);
  } catch (const Xapian::Error &) {
    searcher->db.reset();
    return false;
  } catch (const TextDbFailure &) {
    searcher->db.reset();
    return false;
  }
  return true;
}

/* Follows the writer: new commits through reopen(), databases and shards
 * replaced under the same names by opening again. */
bool searcher_refresh(FulltextSearcher *searcher) {
  if (searcher->db == nullptr || searcher_identity(searcher->dir) != searcher->identity)
    return searcher_open(searcher);
  try {
    /* Shard 0 holds the keys; a multi-database reads metadata from its first. */
    if (searcher->db->reopen()) {
      if (searcher->db->get_metadata(TEXT_DB_KEY_FORMAT) != TEXT_DB_FORMAT)
        return searcher_open(searcher);
      searcher_take_stemmers(searcher, searcher->db->get_metadata(TEXT_DB_KEY_STEMMERS));
    }
    return true;
  } catch (const Xapian::Error &) {
  }
  return searcher_open(searcher);
}

bool searcher_is_blank(const char *query) {
  for (const char *c = query; *c != '\0'; c++)
    if (!g_ascii_isspace(*c))
      return false;
  return true;
}

std::vector<SearcherHit> searcher_run(FulltextSearcher *searcher, const std::string &query,
                                      guint max_hits, guint &estimated) {
  Xapian::Query parsed = searcher->parsers[0].parse_query(query, SEARCHER_FLAGS);
  if (searcher->parsers.size() > 1) {
    Xapian::Query second =
        searcher->parsers[1].parse_query(query, SEARCHER_FLAGS, TEXT_DB_PREFIX_SECOND);
    if (!second.empty())
      parsed = Xapian::Query(Xapian::Query::OP_OR, parsed, second);
  }
  std::vector<SearcherHit> hits;
  if (parsed.empty())
    return hits;
  Xapian::Enquire enquire(*searcher->db);
  enquire.set_query(parsed);
  Xapian::MSet mset = enquire.get_mset(0, max_hits);
  Xapian::Stem stem(searcher->stemmers[0]);
  SearcherCues cues = searcher_cues(query, parsed);
  for (Xapian::MSetIterator it = mset.begin(); it != mset.end(); ++it) {
    SearcherHit hit;
    hit.record = text_db_record_unpack(it.get_document().get_data());
    /* Without Xapian's background model, which looks up every word of the
     * excerpt in the database and costs more than the search itself. */
    hit.snippet = mset.snippet(searcher_window(hit.record.excerpt, cues), FULLTEXT_SNIPPET_BYTES,
                               stem, 0, "<b>", "</b>", "…");
    hit.match = searcher_match(hit.snippet, enquire, it);
    hit.weight = it.get_weight();
    hit.record.excerpt.clear();
    hits.push_back(std::move(hit));
  }
  estimated = mset.get_matches_estimated();
  return hits;
}

} // namespace

extern "C" char *fulltext_cache_dir(void) {
  return base_cache_path("fulltext");
}

extern "C" FulltextSearcher *fulltext_searcher_new(const char *dir) {
  g_return_val_if_fail(dir != nullptr, nullptr);
  auto *searcher = new FulltextSearcher;
  searcher->dir = dir;
  return searcher;
}

extern "C" int fulltext_searcher_reopen(FulltextSearcher *searcher) {
  return searcher_refresh(searcher) ? 0 : -1;
}

extern "C" FulltextResults *fulltext_searcher_search(FulltextSearcher *searcher, const char *query,
                                                     guint max_hits) {
  auto *results = g_new0(FulltextResults, 1);
  if (searcher == nullptr || query == nullptr || max_hits == 0 ||
      strlen(query) > FULLTEXT_MAX_QUERY_BYTES || searcher_is_blank(query) ||
      !g_utf8_validate(query, -1, nullptr))
    return results;
  if (!searcher_refresh(searcher))
    return results;

  std::vector<SearcherHit> hits;
  guint estimated = 0;
  for (int attempt = 0; attempt < 2; attempt++) {
    try {
      hits = searcher_run(searcher, query, max_hits, estimated);
      break;
    } catch (const Xapian::DatabaseModifiedError &) {
      /* The writer committed twice under this search: read the newest. */
      hits.clear();
      if (!searcher_refresh(searcher))
        break;
    } catch (const Xapian::QueryParserError &) {
      hits.clear();
      break;
    } catch (const Xapian::Error &) {
      /* Damaged under us: the indexer rebuilds it; open again next time. */
      hits.clear();
      searcher->db.reset();
      searcher->parsers.clear();
      break;
    } catch (const std::bad_alloc &) {
      hits.clear();
      break;
    }
  }

  results->n_hits = static_cast<guint>(hits.size());
  results->estimated = hits.empty() ? 0 : estimated;
  results->hits = hits.empty() ? nullptr : g_new0(FulltextHit, hits.size());
  for (size_t i = 0; i < hits.size(); i++) {
    FulltextHit &out = results->hits[i];
    const SearcherHit &hit = hits[i];
    out.url = searcher_dup(hit.record.url);
    out.title = searcher_dup(hit.record.title);
    out.kind = searcher_dup(hit.record.kind);
    out.book = searcher_dup(hit.record.book);
    out.section = searcher_dup(hit.record.section);
    out.snippet = searcher_dup(hit.snippet);
    out.match = searcher_dup(hit.match);
    out.weight = hit.weight;
  }
  return results;
}

extern "C" void fulltext_results_free(FulltextResults *results) {
  if (results == nullptr)
    return;
  for (guint i = 0; i < results->n_hits; i++) {
    FulltextHit &hit = results->hits[i];
    g_free(hit.url);
    g_free(hit.title);
    g_free(hit.kind);
    g_free(hit.book);
    g_free(hit.section);
    g_free(hit.snippet);
    g_free(hit.match);
  }
  g_free(results->hits);
  g_free(results);
}

extern "C" void fulltext_searcher_free(FulltextSearcher *searcher) {
  delete searcher;
}
