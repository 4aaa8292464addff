/* The program's start: locale, translation, GTK, the command line, the first
 * page and the main loop. */
#include "hintor.h"

#include <clocale>
#include <cstdio>
#include <getopt.h>
#include <glib/gi18n-lib.h>
#include <unistd.h>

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

} // namespace

extern "C" void hintor_main_set_locale_dir(const char *dir) {
  startup_locale_dir = dir != nullptr ? dir : STARTUP_LOCALE_DIR;
}

extern "C" void hintor_main_set_ready_hook(void (*hook)(Hintor *, gpointer), gpointer data) {
  startup_ready_hook = hook;
  startup_ready_data = data;
}

extern "C" int hintor_main(int argc, char **argv) {
  if (setlocale(LC_ALL, "") == nullptr)
    hintor_error(nullptr, "setlocale", 1);
  bindtextdomain(GETTEXT_PACKAGE, startup_locale_dir);
  textdomain(GETTEXT_PACKAGE);
  gtk_init(&argc, &argv);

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
  else
    hintor_open_contents(hintor, package != nullptr ? package : argument, argument);

  if (startup_ready_hook != nullptr)
    startup_ready_hook(hintor, startup_ready_data);

  gtk_main();
  hintor_delete(hintor);
  return 0;
}
