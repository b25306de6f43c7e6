#include "console/terminal.h"
#include "package/package.h"

int main() { return console::run_in_terminal(package::run); }
