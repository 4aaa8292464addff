/* The program's start: locale, translation, GTK, the command line, the first
 * page and the main loop. */
#include "hintor.h"
#include "lookup.h"
#include "remote.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <getopt.h>
#include <glib/gi18n-lib.h>
#include <initializer_list>
#include <unistd.h>

#include "ghtml.h"
#include "info_address.h"
#include "locate/man_scheme.h"

namespace {

constexpr const char *STARTUP_NAME = HINTOR_PROGRAM_NAME;
constexpr const char *STARTUP_LOCALE_DIR = "/usr/local/share/locale";

const char *startup_locale_dir = STARTUP_LOCALE_DIR;
void (*startup_ready_hook)(Hintor *, gpointer) = nullptr;
gpointer startup_ready_data = nullptr;

/* Long options, given values that no short option has. */
enum { STARTUP_OPTION_HELP = 256, STARTUP_OPTION_VERSION };

const struct option STARTUP_LONG_OPTIONS[] = {
    {"help", no_argument, nullptr, STARTUP_OPTION_HELP},
    {"version", no_argument, nullptr, STARTUP_OPTION_VERSION},
    {nullptr, 0, nullptr, 0},
};

void startup_print_usage(FILE *out) {
  fprintf(out,
          /* TRANSLATORS: each %s is the program name; keep the layout of the lines. */
          _("Usage: %s [-c][-p package] command\n"
            "       %s -d package\n"
            "       %s -s section page\n"
            "  -c\tOpen the documentation for a specific package\n"
            "  -d\tOpen an API reference\n"
            "  -p\tSet the package for the command specified\n"
            "  -s\tSection of the manual page to read from\n"),
          STARTUP_NAME, STARTUP_NAME, STARTUP_NAME);
}

int startup_usage() {
  startup_print_usage(stderr);
  return 1;
}

/* The categories that setlocale reads from the environment, each with the
 * variable that names its own locale. */
constexpr struct {
  int category;
  const char *variable;
} STARTUP_CATEGORIES[] = {
    {LC_CTYPE, "LC_CTYPE"},
    {LC_NUMERIC, "LC_NUMERIC"},
    {LC_TIME, "LC_TIME"},
    {LC_COLLATE, "LC_COLLATE"},
    {LC_MONETARY, "LC_MONETARY"},
    {LC_MESSAGES, "LC_MESSAGES"},
    {LC_PAPER, "LC_PAPER"},
    {LC_NAME, "LC_NAME"},
    {LC_ADDRESS, "LC_ADDRESS"},
    {LC_TELEPHONE, "LC_TELEPHONE"},
    {LC_MEASUREMENT, "LC_MEASUREMENT"},
    {LC_IDENTIFICATION, "LC_IDENTIFICATION"},
};

const char *startup_env(const char *variable) {
  const char *value = getenv(variable);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

/* The locale that the environment names for a category, by the C library's
 * order: LC_ALL, then the category's own variable, then LANG. */
const char *startup_locale_named(const char *variable) {
  for (const char *name : {"LC_ALL", variable, "LANG"})
    if (const char *value = startup_env(name))
      return value;
  return nullptr;
}

/* Sets the locale from the environment; answers false when it could not be
 * set, with the name of the first locale asked for that is not installed
 * (NULL when none is to blame). The locale then stays as it was: C, at
 * the start of a program. */
bool startup_set_locale(const char **unsupported) {
  *unsupported = nullptr;
  g_autofree char *before = g_strdup(setlocale(LC_ALL, nullptr));
  if (setlocale(LC_ALL, "") != nullptr)
    return true;
  for (const auto &entry : STARTUP_CATEGORIES)
    if (setlocale(entry.category, "") == nullptr && *unsupported == nullptr)
      *unsupported = startup_locale_named(entry.variable);
  /* The failed call changed nothing; neither do the probes. */
  setlocale(LC_ALL, before);
  return false;
}

/* --help: the usage and the long options, on standard output. */
int startup_help() {
  startup_print_usage(stdout);
  /* TRANSLATORS: keep the layout of the lines: the tab ends each option. */
  fputs(_("      --help\tShow this help and exit\n"
          "      --version\tShow the program's version and exit\n"),
        stdout);
  fflush(stdout);
  return 0;
}

int startup_version() {
  printf("%s %s\n", STARTUP_NAME, HINTOR_VERSION);
  fflush(stdout);
  return 0;
}

/* What gtk_init says, and its status, where no display opens. */
int startup_no_display() {
  const char *name = gdk_get_display_arg_name();
  if (name == nullptr)
    name = getenv("DISPLAY");
  fprintf(stderr, "%s: cannot open display: %s\n", STARTUP_NAME, name != nullptr ? name : "");
  return 1;
}

} // namespace

extern "C" void hintor_main_set_locale_dir(const char *dir) {
  startup_locale_dir = dir != nullptr ? dir : STARTUP_LOCALE_DIR;
}

extern "C" void hintor_main_set_ready_hook(void (*hook)(Hintor *, gpointer), gpointer data) {
  startup_ready_hook = hook;
  startup_ready_data = data;
}

extern "C" int hintor_main(int argc, char **argv) {
  const char *unsupported = nullptr;
  bool locale_set = startup_set_locale(&unsupported);
  bindtextdomain(GETTEXT_PACKAGE, startup_locale_dir);
  textdomain(GETTEXT_PACKAGE);
  /* setlocale's own error text would name no locale: say which one it was. */
  if (!locale_set && unsupported != nullptr) {
    /* TRANSLATORS: %s is a locale name such as fr_FR.UTF-8. */
    g_autofree char *message = g_strdup_printf(_("locale %s not supported, using C"), unsupported);
    fprintf(stderr, "%s: %s\n", STARTUP_NAME, message);
  } else if (!locale_set) {
    hintor_error(nullptr, "setlocale", 1);
  }
  /* --query and --search read the indexes before GTK, which needs a display. */
  HintorLookup lookup;
  int answered = lookup_main(argc, argv, &lookup);
  if (answered != -1 && answered != LOOKUP_OPEN_WINDOW)
    return answered;
  /* GTK would try the same locale again and warn once more. */
  if (!locale_set)
    gtk_disable_setlocale();
  /* GTK takes out its own options whether or not a display opens: --help,
   * --version and a bad command line need none. */
  bool display = gtk_init_check(&argc, &argv) != FALSE;
  /* --search TEXT is read: no option is left for getopt. */
  if (lookup.search)
    argc = 1;

  const char *package = nullptr;
  const char *section = nullptr;
  bool api = false;

  /* 0 makes glibc's getopt start afresh, so that the program can be run more
   * than once in one process. */
  optind = 0;
  for (int option;
       (option = getopt_long(argc, argv, "cdp:s:", STARTUP_LONG_OPTIONS, nullptr)) != -1;) {
    switch (option) {
    case 'c':
      section = nullptr;
      api = false;
      break;
    case 'd':
      section = nullptr;
      api = true;
      break;
    case 'p':
      package = optarg;
      break;
    case 's':
      section = optarg;
      break;
    case STARTUP_OPTION_HELP:
      return startup_help();
    case STARTUP_OPTION_VERSION:
      return startup_version();
    default:
      return startup_usage();
    }
  }
  if (argc - optind > 1)
    return startup_usage();
  const char *argument = optind < argc ? argv[optind] : nullptr;
  if (!display)
    return startup_no_display();

  Hintor *hintor = hintor_new();
  if (hintor == nullptr)
    return 2;

  if (section != nullptr)
    hintor_open_manual(hintor, section, argument, nullptr);
  else if (argument == nullptr) {
    /* A package alone names no page of the package root; a manual of
     * Debian's trees opens at its start. */
    if (package != nullptr && !api)
      hintor_open_debian(hintor, package, nullptr);
  } else if (api)
    hintor_open_gtkdoc(hintor, nullptr, argument);
  else if (package == nullptr && info_address_is(argument))
    /* An Info node by its address: "info:coreutils/ls invocation". */
    hintor_open(hintor, argument);
  else
    hintor_open_contents(hintor, package != nullptr ? package : argument, argument);
  if (lookup.search)
    lookup_open(hintor, &lookup);
  /* A manual page asked for is made while the window comes and WebKit starts. */
  man_scheme_prefetch(ghtml_get_location(hintor->view));
  remote_window_start(hintor);

  if (startup_ready_hook != nullptr)
    startup_ready_hook(hintor, startup_ready_data);

  gtk_main();
  remote_window_stop(hintor);
  man_scheme_prefetch_forget();
  hintor_delete(hintor);
  return 0;
}
