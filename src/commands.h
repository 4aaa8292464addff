/* The tables of the help window's menus, shortcuts and toolbar. */
#ifndef HINTOR_COMMANDS_H
#define HINTOR_COMMANDS_H

#include "vantor.h"

extern const VantorMenu HINTOR_MENU_FILE[];
extern const VantorMenu HINTOR_MENU_EDIT[];
extern const VantorMenu HINTOR_MENU_VIEW[];
extern const VantorMenu HINTOR_MENU_BOOKMARKS[];
extern const VantorMenu HINTOR_MENU_HISTORY[];
extern const VantorMenu HINTOR_MENU_HELP[];
extern const VantorMenubar HINTOR_MENUBAR[];
extern const VantorAccel HINTOR_ACCELS[];
extern const VantorToolbar HINTOR_TOOLBAR[];

/* Where the Back and Forward entries stand in the toolbar table, and so in
 * the toolbar. */
constexpr int HINTOR_TOOL_BACK = 0;
constexpr int HINTOR_TOOL_FORWARD = 1;

/* Where the Bookmarks and History menus stand in the menu bar table. */
constexpr int HINTOR_MENUBAR_BOOKMARKS = 3;
constexpr int HINTOR_MENUBAR_HISTORY = 4;

#endif
