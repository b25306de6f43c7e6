#include "hosts/run_main.h"
#include "package/package.h"

int main(int argc, char** argv) { return hosts::run_main(argc, argv, package::run); }
