#pragma once

// The part of the macOS socket interface that the macOS enumeration reads, for the Linux build of
// that body's tests; the macOS build takes the real headers and holds this layer against them
// (tests/macos/standin_layout.cc). The layouts are macOS's: every socket address begins with a
// length byte and a family byte.
#include <sys/socket.h>

#include <cstdint>

constexpr int AF_LINK = 18;

// A link-level socket address: the interface name followed by the link-level address bytes.
struct sockaddr_dl {
  std::uint8_t sdl_len;
  std::uint8_t sdl_family;
  std::uint16_t sdl_index;
  std::uint8_t sdl_type;
  std::uint8_t sdl_nlen;
  std::uint8_t sdl_alen;
  std::uint8_t sdl_slen;
  char sdl_data[12];
};

inline int addressFamily(void const* address) {
  return static_cast<std::uint8_t const*>(address)[1];
}
