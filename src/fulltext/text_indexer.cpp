/* The full-text indexer: a worker (worker.h) opens the database and finds
 * what changed, extraction threads make the documents, and one writer thread
 * per shard writes and commits them; the worker joins them all before it
 * returns, and hands its progress to the caller's main loop. */
#include "text_indexer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include <libxml/parser.h>

#include "fulltext_page.h"
#include "page_table.h"
#include "text_db.h"
#include "text_report.h"
#include "worker.h"

namespace {

/* More extraction threads than this only wait for the writers. */
constexpr guint INDEXER_MAX_THREADS = 32;
constexpr gint64 INDEXER_NOTIFY_INTERVAL_US = 100 * 1000;

/* The time and size of a page's file when it was planned. */
struct IndexerStamp {
  gint64 seconds = 0, size = 0;
  guint32 nanoseconds = 0;
};

/* A page to (re)index in a shard: docid 0 for a new one. Small: a first
 * build has a job for every page. */
struct IndexerJob {
  guint32 page;
  guint32 shard;
  Xapian::docid docid;
  IndexerStamp stamp;
};

/* What an extraction thread hands the writer for one job. */
struct IndexerOutput {
  size_t job = 0;
  bool have = false; /* false: the page could not be read after all */
  Xapian::Document doc;
};

/* A bounded queue from the extraction threads to a shard's writer. */
class IndexerQueue {
public:
  explicit IndexerQueue(size_t capacity) : capacity_(capacity) {}

  /* Waits for room; answers false once the queue is closed. */
  bool push(IndexerOutput &&output) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [&] { return closed_ || items_.size() < capacity_; });
    if (closed_)
      return false;
    items_.push_back(std::move(output));
    ready_.notify_one();
    return true;
  }

  /* Waits up to a tenth of a second for an item. */
  bool pop(IndexerOutput &output) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!ready_.wait_for(lock, std::chrono::milliseconds(100), [&] { return !items_.empty(); }))
      return false;
    output = std::move(items_.front());
    items_.pop_front();
    room_.notify_one();
    return true;
  }

  void close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    items_.clear();
    room_.notify_all();
  }

private:
  std::mutex mutex_;
  std::condition_variable room_;
  std::condition_variable ready_;
  std::deque<IndexerOutput> items_;
  size_t capacity_;
  bool closed_ = false;
};

bool indexer_is_final(FulltextState state) {
  return state != FULLTEXT_STATE_STARTING && state != FULLTEXT_STATE_RUNNING;
}

IndexerStamp indexer_stamp_of(const struct stat &info) {
  IndexerStamp stamp;
  stamp.seconds = static_cast<gint64>(info.st_mtim.tv_sec);
  stamp.nanoseconds = static_cast<guint32>(info.st_mtim.tv_nsec);
  stamp.size = static_cast<gint64>(info.st_size);
  return stamp;
}

/* What a page was indexed from: its file's time and size, and a hash of what
 * the list says of it, so that a page listed differently is indexed again. */
std::string indexer_stamp_text(const IndexerStamp &info, const FulltextOwnedPage &page) {
  guint64 hash = 14695981039346656037ull;
  auto mix = [&](const std::string &text) {
    for (unsigned char c : text)
      hash = (hash ^ c) * 1099511628211ull;
    hash = (hash ^ 0xff) * 1099511628211ull;
  };
  mix(page.path);
  mix(page.title);
  mix(page.kind);
  mix(page.book);
  mix(page.section);
  mix(std::to_string(page.format));
  g_autofree char *stamp =
      g_strdup_printf("%lld.%09ld %lld %016llx", static_cast<long long>(info.seconds),
                      static_cast<long>(info.nanoseconds), static_cast<long long>(info.size),
                      static_cast<unsigned long long>(hash));
  return stamp;
}

std::string indexer_excerpt(const char *body) {
  size_t length = strlen(body);
  if (length <= TEXT_DB_EXCERPT_BYTES)
    return std::string(body, length);
  size_t end = TEXT_DB_EXCERPT_BYTES;
  while (end > 0 && (static_cast<unsigned char>(body[end]) & 0xc0) == 0x80)
    end--;
  return std::string(body, end);
}

/* The result of one attempt at bringing the database up to date. */
struct IndexerOutcome {
  FulltextState state;
  bool damaged = false; /* the database must be moved aside and built again */
  std::string reason;
};

IndexerOutcome indexer_outcome_of(const Xapian::Error &error) {
  switch (text_db_classify(error)) {
  case TEXT_DB_BUSY:
    return {FULLTEXT_STATE_BUSY};
  case TEXT_DB_DAMAGED:
    return {FULLTEXT_STATE_UNAVAILABLE, true, error.get_msg()};
  case TEXT_DB_UNAVAILABLE:
    break;
  }
  const char *system = error.get_error_string();
  return {FULLTEXT_STATE_UNAVAILABLE, false, system != nullptr ? system : error.get_msg()};
}

} // namespace

struct _FulltextIndexer {
  std::string dir;
  FulltextPageTable pages;
  std::vector<std::string> stemmers;
  guint threads = 1;
  guint shards = 1;
  guint batch = FULLTEXT_DEFAULT_BATCH;
  FulltextReadFunc read = nullptr;
  char *(*read_page)(const char *, const char *, gsize, gsize *, gpointer) = nullptr;
  gpointer read_data = nullptr;
  std::unique_ptr<Roots, void (*)(Roots *)> roots{nullptr, roots_free};

  std::atomic<bool> cancel{false};
  std::atomic<int> state{FULLTEXT_STATE_STARTING};
  std::atomic<guint> total{0};
  std::atomic<guint> done{0};
  std::atomic<guint> committed{0};
  std::atomic<guint> unchanged{0};
  std::atomic<guint> removed{0};

  FulltextProgressFunc progress = nullptr;
  gpointer progress_data = nullptr;
  /* A progress call is queued and not yet made; set by the indexer's
   * thread, cleared by the main loop. */
  std::atomic<bool> pending{false};
  bool final_sent = false; /* the main loop's */
  Worker *worker = nullptr;
  /* The indexer's own thread only. */
  Worker *self = nullptr;
  gint64 last_notify = 0;
};

namespace {

/* A progress call on the caller's context, while the indexer runs; the
 * final state is the end's to tell. */
void indexer_on_progress(gpointer, gpointer data) {
  auto *indexer = static_cast<FulltextIndexer *>(data);
  indexer->pending = false;
  FulltextProgress progress;
  fulltext_indexer_get_progress(indexer, &progress);
  if (!indexer_is_final(progress.state))
    indexer->progress(&progress, indexer->progress_data);
}

/* The end: the final state, once. */
void indexer_on_done(gpointer data) {
  auto *indexer = static_cast<FulltextIndexer *>(data);
  FulltextProgress progress;
  fulltext_indexer_get_progress(indexer, &progress);
  if (indexer->final_sent || !indexer_is_final(progress.state))
    return;
  indexer->final_sent = true;
  indexer->progress(&progress, indexer->progress_data);
}

/* Queues a progress call on the caller's context, at most one at a time
 * and about ten a second. */
void indexer_notify(FulltextIndexer *indexer) {
  if (indexer->progress == nullptr)
    return;
  gint64 now = g_get_monotonic_time();
  if (now - indexer->last_notify < INDEXER_NOTIFY_INTERVAL_US)
    return;
  if (indexer->pending.exchange(true))
    return;
  indexer->last_notify = now;
  worker_send(indexer->self, nullptr);
}

/* The jobs of one shard, in order, and how far the threads are with them:
 * taken by an extraction thread, received by the writer. */
struct IndexerFeed {
  std::vector<size_t> jobs;
  std::atomic<size_t> taken{0};
  std::atomic<size_t> received{0};
};

/* One shard: its database, the documents of pages gone from it, how many
 * documents it is to receive, and the queue they come through. */
struct IndexerShard {
  unsigned index = 0;
  Xapian::WritableDatabase db;
  std::vector<Xapian::docid> gone;
  size_t expected = 0;
  std::unique_ptr<IndexerQueue> queue;
  std::unique_ptr<IndexerFeed> feed;
};

/* What the threads of one attempt share. Its destructor stops and joins
 * them all before the jobs they read go. */
struct IndexerRun {
  FulltextIndexer *indexer = nullptr;
  std::vector<IndexerJob> jobs;
  std::vector<IndexerShard> shards;
  size_t backlog = 0; /* documents on the way to a writer that make it busy */
  std::atomic<bool> abort{false};
  std::atomic<unsigned> writing{0};
  std::mutex mutex;
  bool failed = false;
  IndexerOutcome failure{FULLTEXT_STATE_UNAVAILABLE};
  std::vector<std::thread> writers;
  std::vector<std::thread> workers;

  IndexerRun() = default;
  IndexerRun(const IndexerRun &) = delete;
  IndexerRun &operator=(const IndexerRun &) = delete;
  ~IndexerRun() { stop(); }

  /* The first failure counts; every thread stops soon after it. */
  void fail(IndexerOutcome outcome) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!failed) {
      failed = true;
      failure = std::move(outcome);
    }
    abort = true;
  }

  void stop() {
    abort = true;
    for (IndexerShard &shard : shards)
      if (shard.queue)
        shard.queue->close();
    for (std::thread &thread : writers)
      thread.join();
    for (std::thread &thread : workers)
      thread.join();
    writers.clear();
    workers.clear();
  }
};

bool indexer_make(FulltextIndexer *indexer, const IndexerJob &job, Xapian::TermGenerator &main,
                  Xapian::TermGenerator *second, Xapian::Document &doc) {
  FulltextOwnedPage page;
  fulltext_page_table_get(indexer->pages, job.page, page);
  /* Checked as it is read, not as it was listed: a link may have changed. */
  g_autofree char *real = nullptr;
  if (indexer->roots != nullptr &&
      (real = roots_check_file(indexer->roots.get(), page.path.c_str())) == nullptr)
    return false;
  FulltextText text = {nullptr, nullptr, FALSE};
  std::unique_ptr<FulltextText, void (*)(FulltextText *)> owner(&text, fulltext_text_clear);
  if (page.format == FULLTEXT_FORMAT_READER &&
      (indexer->read != nullptr || indexer->read_page != nullptr)) {
    gsize length = 0;
    g_autofree char *data =
        indexer->read_page != nullptr
            ? indexer->read_page(page.path.c_str(), page.url.c_str(), FULLTEXT_MAX_READ_BYTES,
                                 &length, indexer->read_data)
            : indexer->read(page.path.c_str(), FULLTEXT_MAX_READ_BYTES, &length,
                            indexer->read_data);
    fulltext_text_from_plain(data, data != nullptr ? length : 0, &text);
  } else {
    FulltextFormat format =
        page.format == FULLTEXT_FORMAT_HTML ? FULLTEXT_FORMAT_HTML : FULLTEXT_FORMAT_TEXT;
    if (fulltext_text_from_file(real != nullptr ? real : page.path.c_str(), format, &text) != 0)
      return false;
  }

  std::string title = text.title;
  if (title.empty())
    title = page.title;
  if (title.empty()) {
    g_autofree char *base = g_path_get_basename(page.path.c_str());
    title = base;
  }

  doc = Xapian::Document();
  main.set_document(doc);
  main.index_text(title, TEXT_DB_TITLE_WDF);
  main.index_text_without_positions(title, 1, TEXT_DB_PREFIX_TITLE);
  /* No phrase runs from the title into the text. */
  main.increase_termpos(100);
  main.index_text(Xapian::Utf8Iterator(text.body, strlen(text.body)));
  /* The generator's reference goes before the document moves to the
   * writer: Xapian counts references without atomics. */
  main.set_document(Xapian::Document());
  if (second != nullptr) {
    second->set_document(doc);
    second->index_text_without_positions(title, TEXT_DB_TITLE_WDF, TEXT_DB_PREFIX_SECOND);
    second->index_text_without_positions(Xapian::Utf8Iterator(text.body, strlen(text.body)), 1,
                                         TEXT_DB_PREFIX_SECOND);
    second->set_document(Xapian::Document());
  }

  doc.add_boolean_term(text_db_id_term(page.url));
  if (!page.kind.empty())
    doc.add_boolean_term(text_db_filter_term(TEXT_DB_PREFIX_KIND, page.kind));
  if (!page.book.empty())
    doc.add_boolean_term(text_db_filter_term(TEXT_DB_PREFIX_BOOK, page.book));
  if (!page.section.empty())
    doc.add_boolean_term(text_db_filter_term(TEXT_DB_PREFIX_SECTION, page.section));
  doc.add_value(TEXT_DB_SLOT_STAMP, indexer_stamp_text(job.stamp, page));
  doc.add_value(TEXT_DB_SLOT_URL, page.url);
  TextDbRecord record{page.url,  title,        page.kind,
                      page.book, page.section, indexer_excerpt(text.body)};
  doc.set_data(text_db_record_pack(record));
  return true;
}

/* The next job in the list's order, but of a shard whose writer has fewer
 * than run->backlog documents on the way (queued or being made), when
 * there is one: a thread does not wait on one busy writer while another has
 * nothing to write. Answers run->jobs.size() when all are taken. */
size_t indexer_take(IndexerRun *run) {
  for (;;) {
    IndexerFeed *best = nullptr;
    size_t best_taken = 0;
    bool best_free = false;
    for (IndexerShard &shard : run->shards) {
      IndexerFeed *feed = shard.feed.get();
      size_t taken = feed->taken.load();
      if (taken >= feed->jobs.size())
        continue;
      bool free = taken - std::min(taken, feed->received.load()) < run->backlog;
      if (best == nullptr || (free && !best_free) ||
          (free == best_free && feed->jobs[taken] < best->jobs[best_taken])) {
        best = feed;
        best_taken = taken;
        best_free = free;
      }
    }
    if (best == nullptr)
      return run->jobs.size();
    if (best->taken.compare_exchange_strong(best_taken, best_taken + 1))
      return best->jobs[best_taken];
  }
}

/* An extraction thread: takes the next job, reads and parses the page and
 * makes its Xapian document, with term generators of its own, for the
 * writer of the page's shard. */
void indexer_extract(IndexerRun *run) {
  worker_lower_priority();
  FulltextIndexer *indexer = run->indexer;
  const std::vector<std::string> &stemmers = indexer->stemmers;
  Xapian::TermGenerator main;
  main.set_stemmer(Xapian::Stem(stemmers[0]));
  main.set_stemming_strategy(Xapian::TermGenerator::STEM_SOME);
  std::unique_ptr<Xapian::TermGenerator> second;
  if (stemmers.size() > 1) {
    second = std::make_unique<Xapian::TermGenerator>();
    second->set_stemmer(Xapian::Stem(stemmers[1]));
    second->set_stemming_strategy(Xapian::TermGenerator::STEM_ALL_Z);
  }
  while (!run->abort && !indexer->cancel) {
    size_t at = indexer_take(run);
    if (at >= run->jobs.size())
      break;
    const IndexerJob &job = run->jobs[at];
    IndexerOutput output;
    output.job = at;
    bool made = false;
    try {
      made = indexer_make(indexer, job, main, second.get(), output.doc);
    } catch (const Xapian::Error &) {
    } catch (const std::bad_alloc &) {
    }
    if (!made) {
      /* A generator may still hold the document it failed on. */
      main.set_document(Xapian::Document());
      if (second != nullptr)
        second->set_document(Xapian::Document());
      output.doc = Xapian::Document();
    }
    output.have = made;
    if (!run->shards[job.shard].queue->push(std::move(output)))
      break;
  }
}

/* A shard's writer: drops the documents of pages gone, writes what the
 * extraction threads make, commits every batch documents and every
 * FULLTEXT_COMMIT_SECONDS. */
void indexer_write(IndexerRun *run, IndexerShard *shard) {
  worker_lower_priority();
  FulltextIndexer *indexer = run->indexer;
  try {
    guint pending = 0, pending_pages = 0, written = 0;
    for (Xapian::docid docid : shard->gone) {
      shard->db.delete_document(docid);
      pending++;
    }
    gint64 last_commit = g_get_monotonic_time();
    for (size_t received = 0; received < shard->expected && !indexer->cancel && !run->abort;) {
      IndexerOutput output;
      if (shard->queue->pop(output)) {
        received++;
        shard->feed->received++;
        const IndexerJob &job = run->jobs[output.job];
        if (output.have && job.docid != 0)
          shard->db.replace_document(job.docid, output.doc);
        else if (output.have)
          shard->db.add_document(output.doc);
        else if (job.docid != 0)
          shard->db.delete_document(job.docid);
        pending++;
        pending_pages++;
        written += output.have ? 1 : 0;
        indexer->done++;
      }
      gint64 now = g_get_monotonic_time();
      if (pending > 0 && (pending >= indexer->batch ||
                          now - last_commit >= FULLTEXT_COMMIT_SECONDS * G_USEC_PER_SEC)) {
        shard->db.commit();
        indexer->committed += pending_pages;
        pending = pending_pages = 0;
        last_commit = now;
      }
    }
    shard->db.commit();
    indexer->committed += pending_pages;
    /* A shard mostly written by this run is mostly free space: packed, it
     * takes about half the room. */
    if (!indexer->cancel && !run->abort && written > 0 && 2 * written >= shard->db.get_doccount())
      text_db_compact_shard(indexer->dir, shard->index);
    shard->db.close();
  } catch (const Xapian::Error &error) {
    run->fail(indexer_outcome_of(error));
  } catch (const std::bad_alloc &) {
    run->fail({FULLTEXT_STATE_UNAVAILABLE, false, g_strerror(ENOMEM)});
  }
  run->writing--;
}

struct IndexerExisting {
  unsigned shard;
  Xapian::docid docid;
  std::string stamp;
};

/* The addresses listed, as page numbers in an open-addressed table with a
 * hash of each address beside it: no copy of an address is made. */
class IndexerListed {
public:
  IndexerListed(const FulltextPageTable &pages, size_t count) : pages_(pages) {
    size_t size = 16;
    while (size < 2 * count)
      size *= 2;
    slots_.assign(size, Slot{});
    mask_ = size - 1;
  }

  /* Adds page, of address url; false when a page of that address is in. */
  bool insert(guint32 page, const std::string &url) {
    size_t hash = std::hash<std::string>{}(url);
    size_t free = SIZE_MAX;
    for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
      Slot &slot = slots_[at];
      if (slot.page == EMPTY) {
        Slot &into = free != SIZE_MAX ? slots_[free] : slot;
        into.page = page + 1;
        into.hash = static_cast<guint32>(hash);
        return true;
      }
      if (slot.page == GONE) {
        if (free == SIZE_MAX)
          free = at;
      } else if (matches(slot, hash, url)) {
        return false;
      }
    }
  }

  bool contains(const std::string &url) { return find(url) != SIZE_MAX; }

  void erase(const std::string &url) {
    size_t at = find(url);
    if (at != SIZE_MAX)
      slots_[at].page = GONE;
  }

private:
  struct Slot {
    guint32 page = 0; /* the page's number + 1, or EMPTY or GONE */
    guint32 hash = 0;
  };
  static constexpr guint32 EMPTY = 0;
  static constexpr guint32 GONE = G_MAXUINT32;

  bool matches(const Slot &slot, size_t hash, const std::string &url) {
    if (slot.hash != static_cast<guint32>(hash))
      return false;
    fulltext_page_table_url(pages_, slot.page - 1, scratch_);
    return scratch_ == url;
  }

  size_t find(const std::string &url) {
    size_t hash = std::hash<std::string>{}(url);
    for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
      const Slot &slot = slots_[at];
      if (slot.page == EMPTY)
        return SIZE_MAX;
      if (slot.page != GONE && matches(slot, hash, url))
        return at;
    }
  }

  const FulltextPageTable &pages_;
  std::vector<Slot> slots_;
  size_t mask_ = 0;
  std::string scratch_;
};

/* Compares the list with the database: the jobs to do, and the documents of
 * pages that are gone. Answers false when cancelled. */
bool indexer_plan(IndexerRun &run) {
  FulltextIndexer *indexer = run.indexer;
  std::unordered_map<std::string, IndexerExisting> existing;
  for (unsigned s = 0; s < run.shards.size(); s++) {
    Xapian::WritableDatabase &db = run.shards[s].db;
    Xapian::ValueIterator stamps = db.valuestream_begin(TEXT_DB_SLOT_STAMP);
    for (Xapian::ValueIterator url = db.valuestream_begin(TEXT_DB_SLOT_URL);
         url != db.valuestream_end(TEXT_DB_SLOT_URL); ++url) {
      Xapian::docid docid = url.get_docid();
      std::string stamp;
      if (stamps != db.valuestream_end(TEXT_DB_SLOT_STAMP)) {
        stamps.skip_to(docid);
        if (stamps != db.valuestream_end(TEXT_DB_SLOT_STAMP) && stamps.get_docid() == docid)
          stamp = *stamps;
      }
      auto inserted = existing.emplace(*url, IndexerExisting{s, docid, stamp});
      if (!inserted.second)
        run.shards[s].gone.push_back(docid); /* a second document of one URL */
    }
  }

  size_t n_pages = indexer->pages.rows.size();
  IndexerListed listed(indexer->pages, n_pages);
  /* Room for a job a page, as a first build has; given back below when
   * most pages are unchanged. */
  run.jobs.reserve(n_pages);
  guint unchanged = 0;
  unsigned count = static_cast<unsigned>(run.shards.size());
  FulltextOwnedPage page;
  for (size_t i = 0; i < n_pages; i++) {
    if (i % 1024 == 0 && indexer->cancel)
      return false;
    auto number = static_cast<guint32>(i);
    fulltext_page_table_url(indexer->pages, i, page.url);
    if (page.url.empty() || !listed.insert(number, page.url))
      continue;
    fulltext_page_table_get(indexer->pages, i, page);
    struct stat info;
    if (stat(page.path.c_str(), &info) != 0) {
      listed.erase(page.url); /* gone: its document goes too */
      continue;
    }
    IndexerStamp stamp = indexer_stamp_of(info);
    auto found = existing.find(page.url);
    if (found == existing.end()) {
      run.jobs.push_back({number, text_db_shard_of(page.url, count), 0, stamp});
    } else if (found->second.stamp != indexer_stamp_text(stamp, page)) {
      run.jobs.push_back({number, found->second.shard, found->second.docid, stamp});
    } else {
      unchanged++;
      continue;
    }
    run.shards[run.jobs.back().shard].expected++;
  }
  if (run.jobs.size() < run.jobs.capacity() / 2)
    run.jobs.shrink_to_fit();
  guint removed = 0;
  for (const auto &entry : existing)
    if (!listed.contains(entry.first))
      run.shards[entry.second.shard].gone.push_back(entry.second.docid);
  for (const IndexerShard &shard : run.shards)
    removed += static_cast<guint>(shard.gone.size());
  indexer->unchanged = unchanged;
  indexer->removed = removed;
  return true;
}

IndexerOutcome indexer_attempt(FulltextIndexer *indexer) {
  IndexerRun run;
  run.indexer = indexer;
  try {
    std::vector<Xapian::WritableDatabase> dbs =
        text_db_open_writable(indexer->dir, indexer->stemmers, indexer->shards);
    run.shards.resize(dbs.size());
    for (size_t i = 0; i < dbs.size(); i++) {
      run.shards[i].index = static_cast<unsigned>(i);
      run.shards[i].db = dbs[i];
    }
    dbs.clear();
    if (!indexer_plan(run))
      return {FULLTEXT_STATE_CANCELLED};
  } catch (const TextDbFailure &failure) {
    return {FULLTEXT_STATE_UNAVAILABLE, failure.fault == TEXT_DB_DAMAGED, failure.reason};
  } catch (const Xapian::Error &error) {
    return indexer_outcome_of(error);
  } catch (const std::bad_alloc &) {
    return {FULLTEXT_STATE_UNAVAILABLE, false, g_strerror(ENOMEM)};
  }

  indexer->total = static_cast<guint>(run.jobs.size());
  indexer->state = FULLTEXT_STATE_RUNNING;
  indexer_notify(indexer);

  size_t workers = std::min<size_t>(indexer->threads, run.jobs.size());
  size_t capacity = 2 * std::max<size_t>(workers, 1) / run.shards.size() + 8;
  run.backlog = capacity;
  for (IndexerShard &shard : run.shards) {
    shard.queue = std::make_unique<IndexerQueue>(capacity);
    shard.feed = std::make_unique<IndexerFeed>();
    shard.feed->jobs.reserve(shard.expected);
  }
  for (size_t i = 0; i < run.jobs.size(); i++)
    run.shards[run.jobs[i].shard].feed->jobs.push_back(i);
  run.writing = static_cast<unsigned>(run.shards.size());
  for (IndexerShard &shard : run.shards)
    run.writers.emplace_back(indexer_write, &run, &shard);
  for (size_t i = 0; i < workers; i++)
    run.workers.emplace_back(indexer_extract, &run);
  while (run.writing > 0) {
    g_usleep(20000);
    indexer_notify(indexer);
  }
  run.stop();
  if (run.failed)
    return run.failure;
  return {indexer->cancel ? FULLTEXT_STATE_CANCELLED : FULLTEXT_STATE_DONE};
}

void indexer_run(Worker *worker, gpointer data) {
  auto *indexer = static_cast<FulltextIndexer *>(data);
  indexer->self = worker;
  IndexerOutcome outcome = indexer_attempt(indexer);
  if (outcome.damaged) {
    /* Once: a database that is damaged again right after it was made is not
     * worth a loop. */
    std::string moved_to;
    if (text_db_move_aside(indexer->dir, moved_to) != 0) {
      outcome = {FULLTEXT_STATE_UNAVAILABLE, false, g_strerror(errno)};
    } else {
      text_report_rebuilt(indexer->dir, outcome.reason, moved_to);
      indexer->total = indexer->done = indexer->committed = 0;
      indexer->unchanged = indexer->removed = 0;
      outcome = indexer_attempt(indexer);
      if (outcome.damaged)
        outcome.damaged = false;
    }
  }
  if (outcome.state == FULLTEXT_STATE_UNAVAILABLE)
    text_report_unavailable(outcome.reason);
  indexer->state = outcome.state;
}

} // namespace

namespace {

FulltextIndexer *indexer_start(const char *dir, FulltextPageTable pages,
                               const FulltextOptions *options, FulltextProgressFunc progress,
                               gpointer user_data) {
  /* libxml2 sets up its globals here, on one thread, before the workers
   * parse side by side. */
  xmlInitParser();

  auto *indexer = new FulltextIndexer;
  indexer->dir = dir;
  indexer->pages = std::move(pages);
  fulltext_page_table_seal(indexer->pages);
  indexer->stemmers =
      text_db_stemmers(options != nullptr && options->language != nullptr ? options->language : "");
  guint threads = options != nullptr ? options->threads : 0;
  if (threads == 0)
    threads = g_get_num_processors();
  indexer->threads = std::min(std::max(threads, 1u), INDEXER_MAX_THREADS);
  if (options != nullptr && options->batch != 0)
    indexer->batch = options->batch;
  guint shards = options != nullptr ? options->shards : 0;
  if (shards == 0)
    shards =
        std::min(std::max((3 * g_get_num_processors() + 2) / 4, 1u), FULLTEXT_DEFAULT_MAX_SHARDS);
  indexer->shards = std::min(shards, static_cast<guint>(TEXT_DB_MAX_SHARDS));
  if (options != nullptr) {
    indexer->read = options->read;
    indexer->read_page = options->read_page;
    indexer->read_data = options->read_data;
    if (options->roots != nullptr)
      indexer->roots.reset(roots_new(roots_list(options->roots)));
  }

  indexer->progress = progress;
  indexer->progress_data = user_data;
  WorkerSetup setup{};
  setup.name = "hintor-fulltext";
  setup.run = indexer_run;
  setup.data = indexer;
  setup.on_item = progress != nullptr ? indexer_on_progress : nullptr;
  setup.on_done = progress != nullptr ? indexer_on_done : nullptr;
  setup.user_data = indexer;
  setup.background = TRUE;
  indexer->worker = worker_start(&setup);
  return indexer;
}

} // namespace

extern "C" FulltextIndexer *fulltext_indexer_start(const char *dir, const FulltextPage *pages,
                                                   gsize n_pages, const FulltextOptions *options,
                                                   FulltextProgressFunc progress,
                                                   gpointer user_data) {
  g_return_val_if_fail(dir != nullptr, nullptr);
  g_return_val_if_fail(pages != nullptr || n_pages == 0, nullptr);
  FulltextPageTable copies;
  copies.rows.reserve(n_pages);
  for (gsize i = 0; i < n_pages; i++)
    if (pages[i].path != nullptr && pages[i].url != nullptr)
      fulltext_page_table_add_record(copies, pages[i]);
  return indexer_start(dir, std::move(copies), options, progress, user_data);
}

FulltextIndexer *fulltext_indexer_start_owned(const char *dir, std::vector<FulltextOwnedPage> pages,
                                              const FulltextOptions *options,
                                              FulltextProgressFunc progress, gpointer user_data) {
  g_return_val_if_fail(dir != nullptr, nullptr);
  FulltextPageTable table;
  table.rows.reserve(pages.size());
  for (const FulltextOwnedPage &page : pages)
    fulltext_page_table_add(table, page);
  pages = {};
  return indexer_start(dir, std::move(table), options, progress, user_data);
}

FulltextIndexer *fulltext_indexer_start_table(const char *dir, FulltextPageTable pages,
                                              const FulltextOptions *options,
                                              FulltextProgressFunc progress, gpointer user_data) {
  g_return_val_if_fail(dir != nullptr, nullptr);
  return indexer_start(dir, std::move(pages), options, progress, user_data);
}

extern "C" void fulltext_indexer_get_progress(FulltextIndexer *indexer,
                                              FulltextProgress *progress) {
  progress->state = static_cast<FulltextState>(indexer->state.load());
  progress->total = indexer->total;
  progress->done = indexer->done;
  progress->committed = indexer->committed;
  progress->unchanged = indexer->unchanged;
  progress->removed = indexer->removed;
}

extern "C" void fulltext_indexer_cancel(FulltextIndexer *indexer) {
  if (indexer != nullptr) {
    indexer->cancel = true;
    worker_cancel(indexer->worker);
  }
}

extern "C" void fulltext_indexer_free(FulltextIndexer *indexer) {
  if (indexer == nullptr)
    return;
  indexer->cancel = true;
  worker_free(indexer->worker);
  delete indexer;
}

extern "C" char *fulltext_default_language(void) {
  for (const char *const *name = g_get_language_names(); *name != nullptr; name++) {
    /* Only plain language codes: "fr", not "fr_FR.UTF-8" or "C". */
    if (strpbrk(*name, "_.@") != nullptr || strcmp(*name, "C") == 0 || strcmp(*name, "POSIX") == 0)
      continue;
    if (text_db_stemmers(*name).size() > 1)
      return g_strdup(*name);
  }
  return nullptr;
}
