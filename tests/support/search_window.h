/* The start of the Search tab's tests: a help window on the test's roots
 * with its index and its symbols loaded. */
#ifndef HINTOR_TEST_SEARCH_WINDOW_H
#define HINTOR_TEST_SEARCH_WINDOW_H

#include <gtest/gtest.h>

#include "index/search_groups.h"
#include "index_support.h"

/* Opens the window into *hintor and its groups into *groups, and waits for
 * the loading and, when on_screen, for the window and its web view. Call
 * under ASSERT_NO_FATAL_FAILURE. */
inline void search_window_open(Hintor **hintor, SearchGroups **groups, bool on_screen = true) {
  *hintor = hintor_new();
  ASSERT_NE(*hintor, nullptr);
  *groups = search_groups_of(*hintor);
  ASSERT_NE(*groups, nullptr);
  ASSERT_TRUE(index_wait_loaded(*hintor)) << "awaited the end of the index loading";
  SearchGroups *g = *groups;
  ASSERT_TRUE(test_run_until([g] { return symbols_loader_done(g->loader) != 0; }))
      << "awaited the end of the symbol loading";
  if (!on_screen)
    return;
  Hintor *h = *hintor;
  ASSERT_TRUE(test_run_until([h] { return gtk_widget_get_mapped(h->window); }))
      << "awaited the window on screen";
  ASSERT_NE(test_webview(h->view), nullptr);
}

#endif
