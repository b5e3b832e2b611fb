#include <fcntl.h>
#include <io.h>

#include "host/stdin_mode.h"

// The runtime's text mode would turn CR LF into LF and end the stream at 1A, inside lengths too.
void setBinaryMode(std::FILE* input) { _setmode(_fileno(input), _O_BINARY); }
