/* The full-text indexer: a writer thread that owns the Xapian database, plans
 * what changed, and writes the documents that extraction threads make. */
#include "text_indexer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <libxml/parser.h>

#include "text_db.h"
#include "text_report.h"

namespace {

/* More threads than this only wait for the writer. */
constexpr guint INDEXER_MAX_THREADS = 32;
constexpr gint64 INDEXER_NOTIFY_INTERVAL_US = 100 * 1000;

struct IndexerPage {
  std::string path;
  std::string url;
  std::string title;
  std::string kind;
  std::string book;
  std::string section;
  FulltextFormat format = FULLTEXT_FORMAT_HTML;
};

/* A page to (re)index: docid 0 for a new one. */
struct IndexerJob {
  size_t page;
  Xapian::docid docid;
  std::string stamp;
};

/* What an extraction thread hands the writer for one job. */
struct IndexerOutput {
  size_t job = 0;
  bool have = false; /* false: the page could not be read after all */
  Xapian::Document doc;
};

/* A bounded queue from the extraction threads to the writer. */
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

/* What progress sources share with the indexer: they may run after it is
 * freed, and then do nothing. Touched on the context's thread only, but for
 * pending, which the writer sets. */
struct IndexerNotify {
  GMainContext *context = nullptr;
  FulltextProgressFunc func = nullptr;
  gpointer data = nullptr;
  FulltextIndexer *indexer = nullptr;
  std::atomic<bool> detached{false};
  std::atomic<bool> pending{false};
  bool final_sent = false;

  ~IndexerNotify() {
    if (context != nullptr)
      g_main_context_unref(context);
  }
};

bool indexer_is_final(FulltextState state) {
  return state != FULLTEXT_STATE_STARTING && state != FULLTEXT_STATE_RUNNING;
}

/* Indexing is background work: the lowest CPU priority and idle I/O, for
 * this thread alone (Linux keeps both per thread). */
void indexer_lower_priority() {
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
#ifdef SYS_ioprio_set
  const int IOPRIO_WHO_PROCESS = 1, IOPRIO_CLASS_IDLE = 3, IOPRIO_CLASS_SHIFT = 13;
  syscall(SYS_ioprio_set, IOPRIO_WHO_PROCESS, 0, IOPRIO_CLASS_IDLE << IOPRIO_CLASS_SHIFT);
#endif
}

std::string indexer_copy(const char *text) {
  return text != nullptr ? text : "";
}

/* What a page was indexed from: its file's time and size, and a hash of what
 * the list says of it, so that a page listed differently is indexed again. */
std::string indexer_stamp(const struct stat &info, const IndexerPage &page) {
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
      g_strdup_printf("%lld.%09ld %lld %016llx", static_cast<long long>(info.st_mtim.tv_sec),
                      static_cast<long>(info.st_mtim.tv_nsec), static_cast<long long>(info.st_size),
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

} // namespace

struct _FulltextIndexer {
  std::string dir;
  std::vector<IndexerPage> pages;
  std::vector<std::string> stemmers;
  guint threads = 1;
  guint batch = FULLTEXT_DEFAULT_BATCH;
  FulltextReadFunc read = nullptr;
  gpointer read_data = nullptr;

  std::atomic<bool> cancel{false};
  std::atomic<int> state{FULLTEXT_STATE_STARTING};
  std::atomic<guint> total{0};
  std::atomic<guint> done{0};
  std::atomic<guint> committed{0};
  std::atomic<guint> unchanged{0};
  std::atomic<guint> removed{0};

  std::shared_ptr<IndexerNotify> notify;
  gint64 last_notify = 0; /* writer thread only */
  std::thread writer;
};

namespace {

gboolean indexer_on_progress(gpointer data) {
  auto notify = *static_cast<std::shared_ptr<IndexerNotify> *>(data);
  notify->pending = false;
  if (notify->detached)
    return G_SOURCE_REMOVE;
  FulltextProgress progress;
  fulltext_indexer_get_progress(notify->indexer, &progress);
  if (indexer_is_final(progress.state)) {
    if (notify->final_sent)
      return G_SOURCE_REMOVE;
    notify->final_sent = true;
  }
  notify->func(&progress, notify->data);
  return G_SOURCE_REMOVE;
}

void indexer_free_notify(gpointer data) {
  delete static_cast<std::shared_ptr<IndexerNotify> *>(data);
}

/* Queues a progress call on the caller's context. An idle source is always
 * used, never g_main_context_invoke, which would run the function on this
 * thread whenever the context happens to be free. */
void indexer_notify(FulltextIndexer *indexer, bool final) {
  const std::shared_ptr<IndexerNotify> &notify = indexer->notify;
  if (notify->func == nullptr)
    return;
  gint64 now = g_get_monotonic_time();
  if (!final && now - indexer->last_notify < INDEXER_NOTIFY_INTERVAL_US)
    return;
  if (notify->pending.exchange(true) && !final)
    return;
  indexer->last_notify = now;
  GSource *source = g_idle_source_new();
  g_source_set_callback(source, indexer_on_progress, new std::shared_ptr<IndexerNotify>(notify),
                        indexer_free_notify);
  g_source_attach(source, notify->context);
  g_source_unref(source);
}

/* Extraction threads: each takes the next job, reads and parses the page and
 * makes its Xapian document, with a term generator of its own. */
class IndexerWorkers {
public:
  IndexerWorkers(FulltextIndexer *indexer, const std::vector<IndexerJob> &jobs)
      : indexer_(indexer), jobs_(jobs), queue_(2 * std::max<size_t>(indexer->threads, 1) + 8) {
    size_t count = std::min<size_t>(indexer->threads, jobs.size());
    for (size_t i = 0; i < count; i++)
      threads_.emplace_back([this] { run(); });
  }
  ~IndexerWorkers() { stop(); }
  IndexerWorkers(const IndexerWorkers &) = delete;
  IndexerWorkers &operator=(const IndexerWorkers &) = delete;

  IndexerQueue &queue() { return queue_; }

  void stop() {
    stopping_ = true;
    queue_.close();
    for (std::thread &thread : threads_)
      thread.join();
    threads_.clear();
  }

private:
  void run() {
    indexer_lower_priority();
    const std::vector<std::string> &stemmers = indexer_->stemmers;
    Xapian::TermGenerator main;
    main.set_stemmer(Xapian::Stem(stemmers[0]));
    main.set_stemming_strategy(Xapian::TermGenerator::STEM_SOME);
    std::unique_ptr<Xapian::TermGenerator> second;
    if (stemmers.size() > 1) {
      second = std::make_unique<Xapian::TermGenerator>();
      second->set_stemmer(Xapian::Stem(stemmers[1]));
      second->set_stemming_strategy(Xapian::TermGenerator::STEM_ALL_Z);
    }
    while (!stopping_ && !indexer_->cancel) {
      size_t at = next_.fetch_add(1);
      if (at >= jobs_.size())
        break;
      IndexerOutput output;
      output.job = at;
      try {
        output.have = make(jobs_[at], main, second.get(), output.doc);
      } catch (const Xapian::Error &) {
        output.have = false;
      } catch (const std::bad_alloc &) {
        output.have = false;
      }
      if (!queue_.push(std::move(output)))
        break;
    }
  }

  bool make(const IndexerJob &job, Xapian::TermGenerator &main, Xapian::TermGenerator *second,
            Xapian::Document &doc) {
    const IndexerPage &page = indexer_->pages[job.page];
    FulltextText text = {nullptr, nullptr, FALSE};
    std::unique_ptr<FulltextText, void (*)(FulltextText *)> owner(&text, fulltext_text_clear);
    if (page.format == FULLTEXT_FORMAT_READER && indexer_->read != nullptr) {
      gsize length = 0;
      g_autofree char *data =
          indexer_->read(page.path.c_str(), FULLTEXT_MAX_READ_BYTES, &length, indexer_->read_data);
      fulltext_text_from_plain(data, data != nullptr ? length : 0, &text);
    } else {
      FulltextFormat format =
          page.format == FULLTEXT_FORMAT_HTML ? FULLTEXT_FORMAT_HTML : FULLTEXT_FORMAT_TEXT;
      if (fulltext_text_from_file(page.path.c_str(), format, &text) != 0)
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
    main.index_text(title, 1, TEXT_DB_PREFIX_TITLE);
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
    doc.add_value(TEXT_DB_SLOT_STAMP, job.stamp);
    doc.add_value(TEXT_DB_SLOT_URL, page.url);
    TextDbRecord record{page.url,  title,        page.kind,
                        page.book, page.section, indexer_excerpt(text.body)};
    doc.set_data(text_db_record_pack(record));
    return true;
  }

  FulltextIndexer *indexer_;
  const std::vector<IndexerJob> &jobs_;
  IndexerQueue queue_;
  std::vector<std::thread> threads_;
  std::atomic<size_t> next_{0};
  std::atomic<bool> stopping_{false};
};

struct IndexerExisting {
  Xapian::docid docid;
  std::string stamp;
};

/* Compares the list with the database: the jobs to do, and the documents of
 * pages that are gone. Answers false when cancelled. */
bool indexer_plan(FulltextIndexer *indexer, Xapian::WritableDatabase &db,
                  std::vector<IndexerJob> &jobs, std::vector<Xapian::docid> &gone) {
  std::unordered_map<std::string, IndexerExisting> existing;
  existing.reserve(db.get_doccount());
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
    auto inserted = existing.emplace(*url, IndexerExisting{docid, stamp});
    if (!inserted.second)
      gone.push_back(docid); /* a second document of one URL */
  }

  std::unordered_set<std::string> listed;
  listed.reserve(indexer->pages.size());
  guint unchanged = 0;
  for (size_t i = 0; i < indexer->pages.size(); i++) {
    if (i % 1024 == 0 && indexer->cancel)
      return false;
    const IndexerPage &page = indexer->pages[i];
    if (page.url.empty() || !listed.insert(page.url).second)
      continue;
    struct stat info;
    if (stat(page.path.c_str(), &info) != 0) {
      listed.erase(page.url); /* gone: its document goes too */
      continue;
    }
    std::string stamp = indexer_stamp(info, page);
    auto found = existing.find(page.url);
    if (found == existing.end()) {
      jobs.push_back({i, 0, std::move(stamp)});
    } else if (found->second.stamp != stamp) {
      jobs.push_back({i, found->second.docid, std::move(stamp)});
    } else {
      unchanged++;
    }
  }
  for (const auto &entry : existing)
    if (listed.count(entry.first) == 0)
      gone.push_back(entry.second.docid);
  indexer->unchanged = unchanged;
  return true;
}

IndexerOutcome indexer_attempt(FulltextIndexer *indexer) {
  std::vector<IndexerJob> jobs;
  std::vector<Xapian::docid> gone;
  /* Declared after the jobs they read, so that they stop first. */
  std::unique_ptr<IndexerWorkers> workers;
  try {
    Xapian::WritableDatabase db = text_db_open_writable(indexer->dir, indexer->stemmers);
    if (!indexer_plan(indexer, db, jobs, gone))
      return {FULLTEXT_STATE_CANCELLED};

    indexer->total = static_cast<guint>(jobs.size());
    indexer->state = FULLTEXT_STATE_RUNNING;
    indexer_notify(indexer, false);

    guint pending = 0;
    for (Xapian::docid docid : gone) {
      db.delete_document(docid);
      pending++;
    }
    indexer->removed = static_cast<guint>(gone.size());

    workers = std::make_unique<IndexerWorkers>(indexer, jobs);
    gint64 last_commit = g_get_monotonic_time();
    guint written = 0;
    for (size_t received = 0; received < jobs.size() && !indexer->cancel;) {
      IndexerOutput output;
      bool got = workers->queue().pop(output);
      if (got) {
        received++;
        const IndexerJob &job = jobs[output.job];
        if (output.have && job.docid != 0)
          db.replace_document(job.docid, output.doc);
        else if (output.have)
          db.add_document(output.doc);
        else if (job.docid != 0)
          db.delete_document(job.docid);
        pending++;
        indexer->done = ++written;
      }
      gint64 now = g_get_monotonic_time();
      if (pending > 0 && (pending >= indexer->batch ||
                          now - last_commit >= FULLTEXT_COMMIT_SECONDS * G_USEC_PER_SEC)) {
        db.commit();
        pending = 0;
        last_commit = now;
        indexer->committed = written;
      }
      indexer_notify(indexer, false);
    }
    workers->stop();
    db.commit();
    indexer->committed = written;
    db.close();
    return {indexer->cancel ? FULLTEXT_STATE_CANCELLED : FULLTEXT_STATE_DONE};
  } catch (const TextDbFailure &failure) {
    if (workers)
      workers->stop();
    if (failure.fault == TEXT_DB_DAMAGED)
      return {FULLTEXT_STATE_UNAVAILABLE, true, failure.reason};
    return {FULLTEXT_STATE_UNAVAILABLE, false, failure.reason};
  } catch (const Xapian::Error &error) {
    if (workers)
      workers->stop();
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
  } catch (const std::bad_alloc &) {
    if (workers)
      workers->stop();
    return {FULLTEXT_STATE_UNAVAILABLE, false, g_strerror(ENOMEM)};
  }
}

void indexer_run(FulltextIndexer *indexer) {
  indexer_lower_priority();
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
  indexer_notify(indexer, true);
}

} // namespace

extern "C" FulltextIndexer *fulltext_indexer_start(const char *dir, const FulltextPage *pages,
                                                   gsize n_pages, const FulltextOptions *options,
                                                   FulltextProgressFunc progress,
                                                   gpointer user_data) {
  g_return_val_if_fail(dir != nullptr, nullptr);
  g_return_val_if_fail(pages != nullptr || n_pages == 0, nullptr);
  /* libxml2 sets up its globals here, on one thread, before the workers
   * parse side by side. */
  xmlInitParser();

  auto *indexer = new FulltextIndexer;
  indexer->dir = dir;
  indexer->pages.reserve(n_pages);
  for (gsize i = 0; i < n_pages; i++) {
    const FulltextPage &page = pages[i];
    if (page.path == nullptr || page.url == nullptr)
      continue;
    indexer->pages.push_back({page.path, page.url, indexer_copy(page.title),
                              indexer_copy(page.kind), indexer_copy(page.book),
                              indexer_copy(page.section), page.format});
  }
  indexer->stemmers =
      text_db_stemmers(options != nullptr && options->language != nullptr ? options->language : "");
  guint threads = options != nullptr ? options->threads : 0;
  if (threads == 0)
    threads = g_get_num_processors();
  indexer->threads = std::min(std::max(threads, 1u), INDEXER_MAX_THREADS);
  if (options != nullptr && options->batch != 0)
    indexer->batch = options->batch;
  if (options != nullptr) {
    indexer->read = options->read;
    indexer->read_data = options->read_data;
  }

  indexer->notify = std::make_shared<IndexerNotify>();
  indexer->notify->context = g_main_context_ref_thread_default();
  indexer->notify->func = progress;
  indexer->notify->data = user_data;
  indexer->notify->indexer = indexer;

  indexer->writer = std::thread(indexer_run, indexer);
  return indexer;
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
  if (indexer != nullptr)
    indexer->cancel = true;
}

extern "C" void fulltext_indexer_free(FulltextIndexer *indexer) {
  if (indexer == nullptr)
    return;
  indexer->notify->detached = true;
  indexer->cancel = true;
  if (indexer->writer.joinable())
    indexer->writer.join();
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
