/* The program as users start it, with its command line, reporting on
 * standard output "painted <ms>" (CLOCK_MONOTONIC) once its first page is in
 * and the next frame is painted: how bench_startup sees the page arrive.
 * "--manual-root DIR" first has manual pages looked for in DIR before the
 * machine's own roots. */
#include <cstring>
#include <vector>

#include "ghtml_record.h"
#include "hintor.h"
#include "painted.h"
#include "paths.h"

namespace {

void page_on_view_added(GtkContainer *, GtkWidget *child, gpointer) {
  bench_painted_watch(child);
}

/* The web view may come after the window: then it is watched for. */
void page_on_ready(Hintor *hintor, gpointer) {
  GHtml *ghtml = ghtml_record(hintor->view);
  if (ghtml->webview != nullptr)
    bench_painted_watch(GTK_WIDGET(ghtml->webview));
  else
    g_signal_connect(hintor->view, "add", G_CALLBACK(page_on_view_added), nullptr);
}

} // namespace

int main(int argc, char **argv) {
  std::vector<char *> args(argv, argv + argc);
  HintorPaths paths = *paths_get();
  const char *probe[2] = {nullptr, nullptr};
  if (args.size() > 2 && strcmp(args[1], "--manual-root") == 0) {
    probe[0] = args[2];
    paths.manual_probe = probe;
    paths_override(&paths);
    args.erase(args.begin() + 1, args.begin() + 3);
  }
  hintor_main_set_ready_hook(page_on_ready, nullptr);
  return hintor_main(static_cast<int>(args.size()), args.data());
}
