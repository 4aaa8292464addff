/* The web view made late: the window is painted first, and WebKit starts
 * only once its first frame after mapping is on screen. This record keeps
 * the wait for that frame and the idle that then makes the view. */
#ifndef HINTOR_LATE_VIEW_H
#define HINTOR_LATE_VIEW_H

#include "hintor.h"

/* Where the making of the view stands. */
typedef enum {
  LATE_VIEW_WAITING_MAP,   /* the window is not mapped yet, or the view is made */
  LATE_VIEW_WAITING_FRAME, /* mapped: the first frame is awaited */
  LATE_VIEW_ABOUT_TO_MAKE, /* painted: the idle that makes the view is pending */
} LateViewStage;

/* Arms the wait: the view is made after the window's first frame once it is
 * mapped. Called once by hintor_new. */
void late_view_start(Hintor *hintor);

/* Gives up a wait or a pending idle, so that a window closed before its view
 * was made makes none, and frees the record. */
void late_view_free(Hintor *hintor);

LateViewStage late_view_stage(Hintor *hintor);

#endif
