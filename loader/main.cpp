/*
 * Hands the intro and its help lines to the shared run_main.
 */
#include "hosts/run_main.h"
#include "loader.h"

int main(int argc, char** argv) {
  return hosts::run_main(argc, argv, loader::run, "the intro of the VRX art pack",
                         "  255   ended by a key\n");
}
