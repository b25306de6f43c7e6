#include "hosts/run_main.h"
#include "generator/flow.h"
#include "generator/screens.h"

int main(int argc, char** argv) {
  using generator::ScreenFile, generator::screen_file_name;
  return hosts::run_main(argc, argv, generator::run,
                         {screen_file_name(ScreenFile::logo), screen_file_name(ScreenFile::closing),
                          screen_file_name(ScreenFile::information)});
}
