#include "host/stdin_mode.h"

// POSIX streams never translate bytes.
void setBinaryMode(std::FILE*) {}
