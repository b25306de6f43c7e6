#include "hosts/run_main.h"
#include "package/package.h"

int main(int argc, char** argv) { return board::run_main(argc, argv, package::run); }
