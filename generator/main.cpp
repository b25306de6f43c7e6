#include "board/run_main.h"
#include "generator/flow.h"

int main(int argc, char** argv) { return board::run_main(argc, argv, generator::run); }
