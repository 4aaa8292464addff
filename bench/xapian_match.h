/* Xapian's own match, parsed as the program's searcher parses a query: the
 * floor that the search figures are set against. */
#ifndef HINTOR_BENCH_XAPIAN_MATCH_H
#define HINTOR_BENCH_XAPIAN_MATCH_H

#include <string>

#include <glib.h>
#include <xapian.h>

/* Every shard of the database in dir, as one. */
inline Xapian::Database bench_open_shards(const std::string &dir) {
  Xapian::Database all;
  for (int i = 0;; i++) {
    std::string shard = dir + "/shard" + std::to_string(i);
    if (!g_file_test(shard.c_str(), G_FILE_TEST_IS_DIR))
      return all;
    all.add_database(Xapian::Database(shard));
  }
}

/* A query parser set as the searcher's: English stems, every word required. */
inline Xapian::QueryParser bench_query_parser(const Xapian::Database &db) {
  Xapian::QueryParser parser;
  parser.set_database(db);
  parser.set_stemmer(Xapian::Stem("english"));
  parser.set_stemming_strategy(Xapian::QueryParser::STEM_SOME);
  parser.set_default_op(Xapian::Query::OP_AND);
  return parser;
}

/* The time in ms of one match (parse, BM25, the top hits), without reading
 * records or making snippets. */
inline double bench_time_match(const Xapian::Database &db, Xapian::QueryParser &parser,
                               const std::string &query, unsigned hits) {
  gint64 start = g_get_monotonic_time();
  Xapian::Enquire enquire(db);
  enquire.set_query(parser.parse_query(query, Xapian::QueryParser::FLAG_DEFAULT |
                                                  Xapian::QueryParser::FLAG_WILDCARD));
  Xapian::MSet mset = enquire.get_mset(0, hits);
  return (g_get_monotonic_time() - start) / 1000.0;
}

#endif
