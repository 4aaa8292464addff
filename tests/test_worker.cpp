/* The hand-off between a worker thread and its owner's main context: items
 * in order one per iteration, the end after them, cancelling, waiting, and
 * freeing at any point with no callback after it. */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "worker.h"

namespace {

/* What a job and its owner see; the job's side is atomic. */
struct Probe {
  /* Set by the test before the start. */
  int send = 0;                 /* items the job sends */
  bool wait_for_cancel = false; /* the job waits for the owner to cancel */
  bool send_after_cancel = false;
  bool free_in_item = false, free_in_done = false;
  // Kept here so that a callback can free its own worker. Null means no worker is held, and tests
  // wait for that value to learn that a callback has freed it.
  Worker *worker = nullptr;

  /* The job's. */
  std::atomic<bool> ran_on_other_thread{false};
  std::atomic<bool> finished{false};
  // Starts outside the nice range of -20 to 19, so a value the job never wrote can't pass for a
  // real one.
  std::atomic<int> nice{-100};
  std::atomic<int> data_freed{0};
  // Counts only items that were never delivered, since probe_on_item deletes the ones it receives
  // without touching this.
  std::atomic<int> items_freed{0};

  /* The owner's. */
  GThread *owner = nullptr;
  std::vector<int> got;
  int done = 0;
  size_t items_at_done = 0;
  bool wrong_thread = false;
};

void probe_run(Worker *worker, gpointer data) {
  auto *probe = static_cast<Probe *>(data);
  probe->ran_on_other_thread = g_thread_self() != probe->owner;
  // Linux keeps a nice value per thread, so the thread's own id is asked for. The process id would
  // give the main thread's value.
  probe->nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
  for (int i = 0; i < probe->send; i++)
    worker_send(worker, new int(i));
  /* Cancellation is an event the owner makes; the job polls for it as a
   * long job polls between its steps. */
  while (probe->wait_for_cancel && !worker_cancelled(worker))
    g_usleep(1000);
  if (probe->send_after_cancel)
    worker_send(worker, new int(-1));
  // Set last, so true means the whole function ran, including any send after the cancel.
  probe->finished = true;
}

void probe_data_free(gpointer data) {
  static_cast<Probe *>(data)->data_freed++;
}

// The item free function is handed the item alone, so it reaches the counters through this global.
// It must be set whenever a worker could free an item.
Probe *probe_of_item = nullptr;

void probe_item_free(gpointer item) {
  delete static_cast<int *>(item);
  probe_of_item->items_freed++;
}

void probe_on_item(gpointer item, gpointer user_data) {
  auto *probe = static_cast<Probe *>(user_data);
  probe->wrong_thread = probe->wrong_thread || g_thread_self() != probe->owner;
  probe->got.push_back(*static_cast<int *>(item));
  delete static_cast<int *>(item);
  // The value has been copied and the item deleted by now, so nothing below needs the worker.
  // Clearing the pointer keeps TearDown from freeing the same worker again.
  if (probe->free_in_item) {
    worker_free(probe->worker);
    probe->worker = nullptr;
  }
}

void probe_on_done(gpointer user_data) {
  auto *probe = static_cast<Probe *>(user_data);
  probe->wrong_thread = probe->wrong_thread || g_thread_self() != probe->owner;
  probe->done++;
  // Noted at the moment of the end, so an item arriving later would show as a difference from got.
  probe->items_at_done = probe->got.size();
  if (probe->free_in_done) {
    worker_free(probe->worker);
    probe->worker = nullptr;
  }
}

/* Every test runs on a main context of its own, the thread default while it
 * runs, as a window's thread would have. */
class WorkerTest : public testing::Test {
protected:
  // The setup given to worker_start names no context, so the context must be the thread default
  // before a test calls start().
  void SetUp() override {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    probe_.owner = g_thread_self();
    probe_of_item = &probe_;
  }
  void TearDown() override {
    // The worker goes first, while probe_of_item, the probe and the context still exist, because
    // freeing it may free items. The drain then runs what is left on the context before it is
    // released.
    worker_free(probe_.worker);
    drain();
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
    probe_of_item = nullptr;
  }

  void start(gboolean background = FALSE, int priority = 0, gboolean priority_given = FALSE) {
    WorkerSetup setup{};
    setup.name = "hintor-test-worker";
    setup.run = probe_run;
    // Job and owner share one probe, which therefore has to outlive the worker.
    setup.data = &probe_;
    setup.data_free = probe_data_free;
    setup.on_item = probe_on_item;
    setup.item_free = probe_item_free;
    setup.on_done = probe_on_done;
    setup.user_data = &probe_;
    setup.background = background;
    setup.priority = priority;
    setup.priority_given = priority_given;
    probe_.worker = worker_start(&setup);
    ASSERT_NE(probe_.worker, nullptr);
  }

  /* Iterates the context until done() holds; the bound only ends a hung
   * run. */
  bool run_until(const std::function<bool()> &done) {
    // The timer's callback writes to this local, so the timer is destroyed before the method
    // returns, whether or not it fired.
    bool expired = false;
    // Attached to the same context because the loop blocks in each iteration: with no other event,
    // only this source can wake it.
    GSource *timer = g_timeout_source_new_seconds(40);
    g_source_set_callback(
        timer,
        [](gpointer flag) {
          *static_cast<bool *>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &expired, nullptr);
    g_source_attach(timer, context_);
    while (!done() && !expired)
      g_main_context_iteration(context_, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
    // Asks once more, so a condition met just as the time ran out still counts. A condition with
    // side effects must bear this extra call.
    return done();
  }
  bool run_until_done() {
    return run_until([&] { return probe_.done > 0; });
  }

  /* Runs whatever is pending on the context now. */
  void drain() {
    // Never blocks, and the bound ends the loop even if a source stays ready for ever.
    for (int i = 0; i < 1000 && g_main_context_pending(context_); i++)
      g_main_context_iteration(context_, FALSE);
  }

  GMainContext *context_ = nullptr;
  Probe probe_;
};

TEST_F(WorkerTest, HandsItemsBackInOrderOnePerIterationAndTheEndAfterThem) {
  probe_.send = 5;
  start();
  // With the job over before the first iteration, all five items are already sent, so their coming
  // one at a time can't be due to a slow job.
  worker_wait(probe_.worker);
  ASSERT_TRUE(worker_returned(probe_.worker));
  EXPECT_TRUE(probe_.ran_on_other_thread);
  EXPECT_EQ(probe_.done, 0) << "nothing comes but from the main loop";
  bool one_each = true, end_alone = true;
  size_t before = 0;
  // The condition runs between iterations and compares with the count before. After the fifth item
  // before is 5; the end must then come with the size still 5.
  run_until([&] {
    one_each = one_each && probe_.got.size() <= before + 1;
    end_alone = end_alone && (probe_.done == 0 || probe_.got.size() == before);
    before = probe_.got.size();
    return probe_.done > 0;
  });
  ASSERT_EQ(probe_.done, 1) << "awaited the end of the job";
  EXPECT_EQ(probe_.got, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(one_each) << "more than one item in one iteration";
  EXPECT_TRUE(end_alone) << "the end came in the iteration of an item";
  EXPECT_EQ(probe_.items_at_done, 5u);
  EXPECT_FALSE(probe_.wrong_thread);
  EXPECT_FALSE(worker_cancelled(probe_.worker));
  drain();
  EXPECT_EQ(probe_.done, 1) << "the end is told once";
  worker_free(probe_.worker);
  probe_.worker = nullptr;
  EXPECT_EQ(probe_.data_freed, 1);
  EXPECT_EQ(probe_.items_freed, 0);
}

TEST_F(WorkerTest, FreeCancelsWaitsForTheFunctionAndCallsNothingAfter) {
  probe_.send = 3;
  probe_.wait_for_cancel = true;
  probe_.send_after_cancel = true;
  start();
  // The context hasn't been iterated since the start, so no item can have been delivered: the
  // three sent at first and the one after the cancel make the four freed.
  worker_free(probe_.worker);
  probe_.worker = nullptr;
  EXPECT_TRUE(probe_.finished) << "worker_free returned before the job's function did";
  EXPECT_EQ(probe_.data_freed, 1);
  EXPECT_EQ(probe_.items_freed, 4) << "the items never delivered are freed";
  drain();
  EXPECT_TRUE(probe_.got.empty());
  EXPECT_EQ(probe_.done, 0);
}

TEST_F(WorkerTest, CancelStopsTheJobAndItsItemsAndEndStillCome) {
  probe_.wait_for_cancel = true;
  probe_.send_after_cancel = true;
  start();
  // Holds without a race, as the job polls until the cancel below.
  EXPECT_FALSE(worker_returned(probe_.worker));
  worker_cancel(probe_.worker);
  EXPECT_TRUE(g_cancellable_is_cancelled(worker_cancellable(probe_.worker)));
  ASSERT_TRUE(run_until_done()) << "awaited the end of a cancelled job";
  EXPECT_EQ(probe_.got, std::vector<int>{-1});
  EXPECT_TRUE(probe_.finished);
}

TEST_F(WorkerTest, WaitLetsTheJobEndWithoutCancellingIt) {
  probe_.send = 2;
  start();
  worker_wait(probe_.worker);
  // Waiting again for a job that has already ended must return too.
  worker_wait(probe_.worker);
  EXPECT_TRUE(probe_.finished);
  EXPECT_FALSE(worker_cancelled(probe_.worker));
  ASSERT_TRUE(run_until_done());
  EXPECT_EQ(probe_.got, (std::vector<int>{0, 1}));
}

TEST_F(WorkerTest, AnOwnerMayLetGoFromItsOwnCallbacks) {
  // Three items are sent in both cases. Freeing in the first leaves 1 delivered, 2 freed and no
  // end; freeing at the end leaves 3 delivered and none to free.
  static const struct {
    const char *name;
    bool in_item, in_done;
    size_t got;
    int done;
    int freed;
  } cases[] = {
      {"first item", true, false, 1, 0, 2},
      {"end", false, true, 3, 1, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one probe, so what the last one counted is cleared before the next start.
    probe_.got.clear();
    probe_.done = 0;
    probe_.items_freed = 0;
    probe_.send = 3;
    probe_.free_in_item = c.in_item;
    probe_.free_in_done = c.in_done;
    start();
    run_until([&] { return probe_.worker == nullptr; });
    ASSERT_EQ(probe_.worker, nullptr) << "awaited the callback that frees the worker";
    drain();
    EXPECT_EQ(probe_.got.size(), c.got);
    EXPECT_EQ(probe_.done, c.done);
    EXPECT_EQ(probe_.items_freed, c.freed);
  }
}

TEST_F(WorkerTest, BackgroundJobsRunAtTheLowestPriority) {
  int own = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
  static const struct {
    gboolean background;
    bool lowest;
  } cases[] = {{FALSE, false}, {TRUE, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.background ? "background" : "plain");
    start(c.background);
    worker_wait(probe_.worker);
    // 19 is the highest nice value, hence the lowest priority. A plain job keeps the nice value
    // its thread inherits from the test's.
    EXPECT_EQ(probe_.nice, c.lowest ? 19 : own);
    worker_free(probe_.worker);
    probe_.worker = nullptr;
  }
}

struct PriorityNote {
  const Probe *probe;
  // Both pointers are borrowed, so the note and its vector must live until the source has run.
  std::vector<size_t> *notes;
};

/* A one-shot source at priority that notes how many items had come. */
void note_at(GMainContext *context, int priority, PriorityNote *note) {
  GSource *source = g_idle_source_new();
  g_source_set_priority(source, priority);
  g_source_set_callback(
      source,
      [](gpointer data) {
        auto *n = static_cast<PriorityNote *>(data);
        n->notes->push_back(n->probe->got.size());
        return G_SOURCE_REMOVE;
      },
      note, nullptr);
  g_source_attach(source, context);
  // The context holds its own reference once the source is attached, and drops it when the
  // callback removes the source.
  g_source_unref(source);
}

/* Items come at idle priority unless asked otherwise, and at the priority
 * given, G_PRIORITY_DEFAULT included, when it is meant as it is: after a
 * source of the priority just above, before one of the priority just
 * below. */
TEST_F(WorkerTest, DeliversAtThePriorityAskedFor) {
  static const struct {
    int priority;
    gboolean given;
    int expected;
  } cases[] = {
      {0, FALSE, G_PRIORITY_DEFAULT_IDLE},
      {G_PRIORITY_LOW, FALSE, G_PRIORITY_LOW},
      {G_PRIORITY_DEFAULT, TRUE, G_PRIORITY_DEFAULT},
      {G_PRIORITY_LOW, TRUE, G_PRIORITY_LOW},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.priority << (c.given ? " given" : ""));
    probe_.got.clear();
    probe_.done = 0;
    probe_.send = 1;
    start(FALSE, c.priority, c.given);
    // The item has to be waiting before the two sources are attached, or the order would depend on
    // the job's speed instead of on priority.
    worker_wait(probe_.worker);
    std::vector<size_t> notes;
    PriorityNote note = {&probe_, &notes};
    // Lower numbers run first. For the idle priority of 200 the notes sit at 199 and 201, so the
    // first sees 0 items and the second sees 1.
    note_at(context_, c.expected - 1, &note);
    note_at(context_, c.expected + 1, &note);
    ASSERT_TRUE(run_until([&] { return probe_.done > 0 && notes.size() == 2; }))
        << "awaited the end of the job and both notes";
    EXPECT_EQ(notes, (std::vector<size_t>{0, 1}));
    worker_free(probe_.worker);
    probe_.worker = nullptr;
  }
}

} // namespace
