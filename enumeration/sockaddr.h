#pragma once

#include <sys/socket.h>

#include <string>

// One socket address, rendered as text when it is IPv4 or IPv6.
class Sockaddr {
 public:
  // Copies at most the storage's size of the address.
  Sockaddr(sockaddr const* address, socklen_t length);

  // Dotted decimal for IPv4, the colon form for IPv6, empty for any other family.
  std::string toString();

 private:
  sockaddr_storage m_storage;
  socklen_t m_length;
};
