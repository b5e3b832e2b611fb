#include "host/payload_buffer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

// One read of a whole long payload lets the system touch (on Windows: lock) every page of the
// announced range before the first byte arrives. In pieces, what is resident follows what has
// arrived; a short piece means the input ended.
std::size_t readUpTo(std::FILE* input, char* buffer, std::uint32_t length) {
  constexpr std::size_t kPiece = PayloadBuffer::kKeptBytes;
  std::size_t got = 0;
  while (got < length) {
    std::size_t wanted = std::min<std::size_t>(kPiece, length - got);
    std::size_t read = std::fread(buffer + got, 1, wanted, input);
    got += read;
    if (read < wanted) break;
  }
  return got;
}

}  // namespace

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
  std::size_t got = readUpTo(input, buffer, length);
  return std::string_view(buffer, strnlen(buffer, got));
}

void PayloadBuffer::releaseLong() { m_long.reset(); }
