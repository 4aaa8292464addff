/* hintor, the help browser of the Norvane desktop. */
#include "hintor.h"

int main(int argc, char **argv) {
  return hintor_main(argc, argv);
}
