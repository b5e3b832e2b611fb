// Starts a native-messaging host the way a browser does and walks it through a page's typical
// exchange, printing each request and every reply it gets.
#include <json/json.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::string compact(Json::Value const& value) {
  Json::FastWriter writer;
  writer.omitEndingLineFeed();
  return writer.write(value);
}

bool readExactly(int fd, void* buffer, std::size_t size) {
  auto* bytes = static_cast<char*>(buffer);
  while (size > 0) {
    ssize_t got = read(fd, bytes, size);
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

class Host {
 public:
  // A runner, such as Wine's loader for a Windows host, starts the host; without one the host is
  // started itself.
  Host(char const* runner, char const* path) {
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
    m_pid = fork();
    if (m_pid == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      close(in[1]);
      close(out[0]);
      // Chrome passes the caller's origin; Firefox the manifest path and the extension id.
      char const* origin = "chrome-extension://host-exchange/";
      if (runner) {
        execl(runner, runner, path, origin, static_cast<char*>(nullptr));
      } else {
        execl(path, path, origin, static_cast<char*>(nullptr));
      }
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    m_toHost = in[1];
    m_fromHost = out[0];
  }

  ~Host() {
    if (m_toHost >= 0) close(m_toHost);
    close(m_fromHost);
    if (m_pid > 0) waitpid(m_pid, nullptr, 0);
  }

  void send(Json::Value const& request) {
    std::string text = compact(request);
    std::printf("-> %s\n", text.c_str());
    auto length = static_cast<std::uint32_t>(text.size());
    std::string frame(reinterpret_cast<char const*>(&length), sizeof length);
    frame += text;
    if (write(m_toHost, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) {
      throw std::runtime_error("the host stopped reading");
    }
  }

  // Every reply that arrives until the host has been quiet for a moment, waiting longer for the
  // replies a request must get: a host under an emulator may take a while to start.
  std::vector<Json::Value> replies(std::size_t expected) {
    std::vector<Json::Value> received;
    pollfd ready{m_fromHost, POLLIN, 0};
    while (poll(&ready, 1, received.size() < expected ? 20000 : 150) > 0) {
      std::uint32_t length = 0;
      if (!readExactly(m_fromHost, &length, sizeof length)) break;
      std::string text(length, '\0');
      if (!readExactly(m_fromHost, text.data(), length)) break;
      std::printf("<- %s\n", text.c_str());
      Json::Value reply;
      Json::Reader().parse(text, reply);
      received.push_back(reply);
    }
    return received;
  }

  int exitStatus() {
    close(m_toHost);
    m_toHost = -1;
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t m_pid = -1;
  int m_toHost = -1;
  int m_fromHost = -1;
};

Json::Value parse(char const* text) {
  Json::Value value;
  Json::Reader().parse(text, value);
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s [RUNNER] HOST-PROGRAM\n", argv[0]);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  try {
    Host host(argc == 3 ? argv[1] : nullptr, argv[argc - 1]);
    host.send(parse(R"({"type":0,"version":"1.0","userAgent":"host_exchange","environment":{}})"));
    host.replies(1);
    host.send(parse(R"({"type":4,"create":"ComputerInfoCollector","query_id":1})"));
    std::vector<Json::Value> created = host.replies(1);
    if (created.empty()) return 1;
    Json::Value call =
        parse(R"({"type":2,"method":"getNetworkAdapters","params":[],"query_id":2})");
    call["cls_id"] = created.front()["cls_id"];
    host.send(call);
    std::vector<Json::Value> listed = host.replies(1);
    if (!listed.empty() && listed.front()["retVal"].isArray() &&
        !listed.front()["retVal"].empty()) {
      Json::Value first = listed.front()["retVal"][0]["cls_id"];
      Json::Value get = parse(R"({"type":8,"property":"MACAddress","query_id":3})");
      get["cls_id"] = first;
      host.send(get);
      host.replies(1);
      Json::Value destroy = parse(R"({"type":10})");
      destroy["destroy"] = first;
      host.send(destroy);
      host.replies(0);
    }
    host.send(parse(R"({"type":12})"));
    host.replies(0);
    int status = host.exitStatus();
    std::printf("host exited with status %d\n", status);
    return status;
  } catch (std::exception const& e) {
    std::fprintf(stderr, "host_exchange: %s\n", e.what());
    return 1;
  }
}
