/*
 * Runs the read loop on stdin and returns its status, provided at least one argument was given.
 */
#include <cstdio>

#include "host/read_loop.h"
#include "scripting/msg_writer.h"

bool g_perm_request = false;

int main(int argc, char** argv) {
  (void)argv;
  create_log();
  if (argc < 2) return 1;
  return runReadLoop(stdin);
}
