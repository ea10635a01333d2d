// tando-sim-plot FILE.png: draws the toolpath that tando-sim writes to its standard input.
// A program of its own, so that tando-sim needs no Qt and starts fast.
// Exit status: 0 drawn, 1 the file could not be written, 2 no whole toolpath came in.
#include <cstdio>
#include <string>

#include "tools/tando_sim/toolpath_plot.h"
#include "tools/tando_sim/toolpath_stream.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: tando-sim-plot FILE.png < toolpath (written by tando-sim --plot)\n", stderr);
    return 2;
  }
  Toolpath path;
  if (!ReadToolpath(stdin, path)) return 2;
  std::string error;
  return DrawToolpathPng(path, argv[1], error) ? 0 : 1;
}
