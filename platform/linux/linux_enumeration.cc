// The Linux body of the enumeration: the kernel's interface list by socket requests on an IPv4
// datagram socket.
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "enumeration/local_addresses_core.h"

namespace {

class Socket {
 public:
  Socket() : m_fd(socket(AF_INET, SOCK_DGRAM, 0)) {
    if (m_fd == -1) throw std::runtime_error("failed to open socket");
  }
  ~Socket() { close(m_fd); }
  Socket(Socket const&) = delete;
  Socket& operator=(Socket const&) = delete;

  int fd() const { return m_fd; }

 private:
  int m_fd;
};

// The kernel fills only whole records and says nothing of what did not fit, so the request is
// repeated with a larger buffer until at least one record's room is left over.
std::vector<ifreq> listInterfaces(Socket const& socket) {
  std::size_t capacity = 1024 / sizeof(ifreq);
  for (;;) {
    std::vector<ifreq> entries(capacity);
    ifconf list;
    std::memset(&list, 0, sizeof list);
    list.ifc_len = static_cast<int>(capacity * sizeof(ifreq));
    list.ifc_req = entries.data();
    if (ioctl(socket.fd(), SIOCGIFCONF, &list) == -1) throw std::runtime_error("SIOCGIFCONF");
    std::size_t used = static_cast<std::size_t>(list.ifc_len) / sizeof(ifreq);
    if (used < capacity) {
      entries.resize(used);
      return entries;
    }
    capacity *= 2;
  }
}

}  // namespace

void LocalAddressesCore::getAdapters(std::vector<AdapterInfo>& adapters) {
  Socket socket;
  for (ifreq const& entry : listInterfaces(socket)) {
    ifreq request;
    std::memset(&request, 0, sizeof request);
    std::memcpy(request.ifr_name, entry.ifr_name, sizeof request.ifr_name);

    if (ioctl(socket.fd(), SIOCGIFFLAGS, &request) == -1) continue;
    if (request.ifr_flags & IFF_LOOPBACK) continue;
    if (ioctl(socket.fd(), SIOCGIFHWADDR, &request) == -1) continue;

    AdapterInfo info;
    UTF8ToWide(entry.ifr_name, static_cast<std::int32_t>(strnlen(entry.ifr_name, IFNAMSIZ)),
               info.name);
    info.macAddress = createMACAddressPresentation(
        reinterpret_cast<unsigned char const*>(request.ifr_hwaddr.sa_data), 6);
    // The list holds one entry per address, and the entries of one interface share its name: an
    // address asked for by name is always the interface's first, or none once it has gone.
    info.ipAddress = inet_ntoa(reinterpret_cast<sockaddr_in const*>(&entry.ifr_addr)->sin_addr);
    adapters.push_back(info);
  }
}
