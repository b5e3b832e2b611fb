/* The floor of a round trip: reads each frame and at once writes back a frame of the given size,
 * over the same pipes as the host, with no work in between. The benchmark gives it the size of
 * the host's reply to the same request. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int readAll(void* buffer, size_t size) {
  char* bytes = buffer;
  while (size > 0) {
    ssize_t got = read(0, bytes, size);
    if (got <= 0) return 0;
    bytes += got;
    size -= (size_t)got;
  }
  return 1;
}

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  uint32_t replyLength = (uint32_t)strtoul(argv[1], NULL, 10);
  char* reply = malloc(replyLength + 4);
  memcpy(reply, &replyLength, 4);
  memset(reply + 4, 'x', replyLength);
  char* request = NULL;
  size_t room = 0;
  for (;;) {
    uint32_t length;
    if (!readAll(&length, 4)) return 0;
    if (length > room) request = realloc(request, room = length);
    if (!readAll(request, length)) return 0;
    if (write(1, reply, replyLength + 4) != (ssize_t)(replyLength + 4)) return 1;
  }
}
