/* The window's part of bookmarks and history, shared by the files that
 * make its menus and windows. */
#ifndef HINTOR_MARKS_WINDOW_RECORD_H
#define HINTOR_MARKS_WINDOW_RECORD_H

#include <string>

#include "marks.h"

struct _MarksWindow {
  bool started = false;      /* the shared lists are this window's too */
  std::string current;       /* the documentation page on show, or "" */
  std::string current_title; /* its title, cleaned */
  GtkWidget *bookmarks_menu = nullptr;
  GtkWidget *history_menu = nullptr;
  GtkWidget *bookmarks_dialog = nullptr; /* Edit bookmarks, while open */
  GtkWidget *history_window = nullptr;   /* All history, while open */
};

#endif
