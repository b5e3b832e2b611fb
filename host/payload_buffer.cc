#include "host/payload_buffer.h"

#include <cstring>
#include <limits>
#include <new>

std::string_view PayloadBuffer::read(std::FILE* input, std::uint32_t length) {
  char* buffer = nullptr;
  if (length <= kKeptBytes) {
    if (!m_kept) m_kept.reset(new char[kKeptBytes]);
    buffer = m_kept.get();
  } else {
    // One byte more than announced, as a terminator would need: a 32-bit host cannot name the
    // largest announced length and one, and gives up on it.
    std::uint64_t size = std::uint64_t{length} + 1;
    if (size > std::numeric_limits<std::size_t>::max()) throw std::bad_alloc();
    m_long.reset(static_cast<char*>(std::calloc(static_cast<std::size_t>(size), 1)));
    if (!m_long) throw std::bad_alloc();
    buffer = m_long.get();
  }
  std::size_t got = std::fread(buffer, 1, length, input);
  return std::string_view(buffer, strnlen(buffer, got));
}

void PayloadBuffer::releaseLong() { m_long.reset(); }
