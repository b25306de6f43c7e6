#include "console/terminal.h"
#include "loader.h"

int main() { return console::run_in_terminal(loader::run); }
