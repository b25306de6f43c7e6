#include "console/terminal.h"
#include "generator/flow.h"

int main() { return console::run_in_terminal(generator::run); }
