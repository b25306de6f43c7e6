/*
 * Passes the command line, the generator's entry function and two descriptive texts to the shared
 * runner, whose result becomes the process's exit status.
 */
#include "generator/flow.h"
#include "hosts/run_main.h"

int main(int argc, char** argv) {
  return hosts::run_main(argc, argv, generator::run,
                         "the VRX application generator, a questionnaire for applicants",
                         "  0     ended normally: the record written, or quit at the menu\n"
                         "  1     after an error report: a file that could not be written, or a\n"
                         "        command interpreter that could not start\n");
}
