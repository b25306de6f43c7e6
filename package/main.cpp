/*
 * Hands the whole run to the shared runner, with help text for status 1, which completed runs
 * return too.
 */
#include "hosts/run_main.h"
#include "package/package.h"

int main(int argc, char** argv) {
  return hosts::run_main(argc, argv, package::run, "the Brivolox network application package",
                         "  1     every run it finishes: an application complete or declined, or\n"
                         "        a file that could not be opened or written\n");
}
