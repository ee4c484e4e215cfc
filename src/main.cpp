#include <cstdio>

int main(int, char**) {
  std::fputs("usage: ombrisk --mcp   (serve the Model Context Protocol on standard input/output)\n",
             stderr);
  return 2;
}
