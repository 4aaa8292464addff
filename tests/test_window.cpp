/* The help window's life: built, closed, taken down. */
#include <gtest/gtest.h>

#include "fixture_paths.h"

TEST(Window, BuiltAsTheProgramShowsIt) {
  TestTree tree;
  FixturePaths paths(tree);
  Hintor *hintor = hintor_new();
  ASSERT_NE(hintor, nullptr);

  EXPECT_TRUE(gtk_widget_get_visible(hintor->window));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(hintor->window)), "Help browser");
  EXPECT_STREQ(gtk_window_get_icon_name(GTK_WINDOW(hintor->window)), "help-browser");
  int width = 0, height = 0;
  gtk_window_get_default_size(GTK_WINDOW(hintor->window), &width, &height);
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 600);
  EXPECT_EQ(hintor->find_bar, nullptr);
  EXPECT_NE(hintor->source, 0u);
  EXPECT_TRUE(
      gtk_widget_has_focus(hintor->view) ||
      gtk_widget_is_ancestor(gtk_window_get_focus(GTK_WINDOW(hintor->window)), hintor->view) ||
      gtk_window_get_focus(GTK_WINDOW(hintor->window)) == hintor->view);

  /* window > box > menu bar, toolbar, paned > notebook | view box > view */
  GtkWidget *box = gtk_bin_get_child(GTK_BIN(hintor->window));
  g_autoptr(GList) children = gtk_container_get_children(GTK_CONTAINER(box));
  ASSERT_EQ(g_list_length(children), 3u);
  EXPECT_EQ(children->data, hintor->menubar);
  EXPECT_TRUE(GTK_IS_TOOLBAR(g_list_nth_data(children, 1)));
  GtkWidget *paned = GTK_WIDGET(g_list_nth_data(children, 2));
  ASSERT_TRUE(GTK_IS_PANED(paned));
  EXPECT_EQ(gtk_paned_get_position(GTK_PANED(paned)), 200);
  EXPECT_EQ(gtk_paned_get_child1(GTK_PANED(paned)), hintor->notebook);
  EXPECT_EQ(gtk_paned_get_child2(GTK_PANED(paned)), hintor->view_box);
  EXPECT_TRUE(gtk_notebook_get_scrollable(GTK_NOTEBOOK(hintor->notebook)));
  EXPECT_EQ(gtk_widget_get_parent(hintor->view), hintor->view_box);

  /* Regression: a side panel wider than its pane is drawn shifted, its rows cut on the left. */
  int minimum = 0;
  gtk_widget_get_preferred_width(hintor->notebook, &minimum, nullptr);
  EXPECT_LE(minimum, 200);

  GtkToolbar *toolbar = GTK_TOOLBAR(g_list_nth_data(children, 1));
  int items = gtk_toolbar_get_n_items(toolbar);
  EXPECT_EQ(gtk_toolbar_get_nth_item(toolbar, items - 1), hintor->fullscreen_button);
  hintor_delete(hintor);
}

TEST(Window, CloseHidesTheWindowAndQuitsTheLoop) {
  TestTree tree;
  FixturePaths paths(tree);
  Hintor *hintor = hintor_new();
  ASSERT_NE(hintor, nullptr);
  GtkWidget *window = hintor->window;
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer *>(&window));

  /* A delete event, as the title bar's close button sends it. */
  g_idle_add(
      +[](gpointer data) -> gboolean {
        gtk_window_close(GTK_WINDOW(static_cast<Hintor *>(data)->window));
        return G_SOURCE_REMOVE;
      },
      hintor);
  ASSERT_TRUE(test_run_main());
  ASSERT_NE(window, nullptr) << "the window must survive until hintor_delete";
  EXPECT_FALSE(gtk_widget_get_visible(window));

  hintor_delete(hintor);
  EXPECT_EQ(window, nullptr);
}

TEST(Window, DeleteRemovesThePendingLoader) {
  TestTree tree;
  FixturePaths paths(tree);
  Hintor *hintor = hintor_new();
  ASSERT_NE(hintor, nullptr);
  guint source = hintor->source;
  ASSERT_NE(source, 0u);
  ASSERT_NE(g_main_context_find_source_by_id(nullptr, source), nullptr);

  hintor_delete(hintor);
  EXPECT_EQ(g_main_context_find_source_by_id(nullptr, source), nullptr);
  /* Nothing may run on the freed record now; idle a little to give it the chance. */
  test_run_for(100);
}

TEST(Window, FindBarIsNeverCutOff) {
  TestTree tree;
  FixturePaths paths(tree);
  Hintor *hintor = hintor_new();
  ASSERT_NE(hintor, nullptr);
  ASSERT_TRUE(test_run_until([&] { return gtk_widget_get_mapped(hintor->window); }));
  hintor_find_bar_show(hintor);
  ASSERT_TRUE(test_run_until([&] { return gtk_widget_get_mapped(hintor->find_bar); }));
  /* The window laid out again around the bar. */
  EXPECT_TRUE(test_run_until([&] {
    int least = 0;
    gtk_widget_get_preferred_width(hintor->find_bar, &least, nullptr);
    return gtk_widget_get_allocated_width(hintor->find_bar) > 1 &&
           gtk_widget_get_allocated_width(hintor->view_box) >= least;
  })) << "awaited: the find bar allocated within the page pane";

  /* Regression: a bar wider than the page pane was clipped, its Find and close buttons unseen. */
  int minimum = 0;
  gtk_widget_get_preferred_width(hintor->find_bar, &minimum, nullptr);
  /* The bar's allocation leaves out its border, its request does not: compare the pane. */
  EXPECT_GE(gtk_widget_get_allocated_width(hintor->view_box), minimum);
  int x = 0, y = 0;
  ASSERT_TRUE(gtk_widget_translate_coordinates(hintor->find_bar, hintor->window,
                                               gtk_widget_get_allocated_width(hintor->find_bar), 0,
                                               &x, &y));
  EXPECT_LE(x, gtk_widget_get_allocated_width(hintor->window));
  hintor_delete(hintor);
}
