/* The tests' entry point: GTK on the test's own display, then every test. */
#include <cstdlib>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

int main(int argc, char **argv) {
  setenv("NO_AT_BRIDGE", "1", 0);
  setenv("GSETTINGS_BACKEND", "memory", 0);
  testing::InitGoogleTest(&argc, argv);
  gtk_init(&argc, &argv);
  return RUN_ALL_TESTS();
}
