#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

// Where the read loop puts each request's payload. Payloads of up to kKeptBytes all land in one
// buffer kept from request to request. A longer announced length gets zeroed memory of its own,
// whose pages the system maps only as the payload fills them: memory follows what arrives, not
// what is announced, and is given back once the payload has been parsed.
class PayloadBuffer {
 public:
  static constexpr std::uint32_t kKeptBytes = 64 * 1024;

  // Reads up to length bytes and returns them up to the first zero byte or to where the input
  // ended. The text stays valid until the next read or release. Throws std::bad_alloc when the
  // memory cannot be had.
  std::string_view read(std::FILE* input, std::uint32_t length);

  // Gives back the memory of a payload longer than kKeptBytes.
  void releaseLong();

 private:
  struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
  };

  std::unique_ptr<char[]> m_kept;
  std::unique_ptr<char, FreeDeleter> m_long;
};
