#pragma once

#include <cstdio>

// Reads length-prefixed requests from the stream until it ends, a quit message arrives or a
// request's buffer cannot be allocated; answers each before reading the next. Returns the exit
// status: 0 at the end of input or after quit, 1 when memory for a request ran out.
int runReadLoop(std::FILE* input);
