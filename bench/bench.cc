// Measures the host against baselines in the same run, alternating the two, and prints each
// figure as a median with its ratio to the baseline, as a markdown table. Everything runs on one
// CPU but for one row that shows what spreading the ends over CPUs adds. The instructions and
// heap allocations per property get and per listed interface are counted under valgrind, which
// counts the same on every run and on a virtual machine without hardware counters. bench/run.sh
// builds everything and makes the network namespaces that it names on its command line.
//   bench HOST BASELINE_HOST FRAME_ECHO RUNS NS_SMALL NS_10 NS_100 NS_1000
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

[[noreturn]] void fail(std::string const& what) {
  std::fprintf(stderr, "bench: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

// Keeps the driver and everything it starts on one CPU, or lets them run anywhere again. On one
// CPU a round trip costs the work at both ends and the switches between them; spread over CPUs
// it also costs waking a CPU that went idle while the other end worked, which on a virtual
// machine can be many times the work itself.
cpu_set_t g_everywhere;
void pinToOneCpu() {
  cpu_set_t one;
  CPU_ZERO(&one);
  // Takes whichever CPU the driver is running on now. Children spawned later inherit the mask.
  CPU_SET(sched_getcpu(), &one);
  if (sched_setaffinity(0, sizeof one, &one) != 0) fail("sched_setaffinity");
}
// Restores the mask that main saved before the first pinning. Children that already run keep the
// mask they started with.
void runAnywhere() {
  if (sched_setaffinity(0, sizeof g_everywhere, &g_everywhere) != 0) fail("sched_setaffinity");
}

// Switches the network namespace of the driver itself. A child inherits it when spawned, so this
// must come before the Child is made; one that already runs stays where it was.
void enterNamespace(std::string const& name) {
  int fd = open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || setns(fd, CLONE_NEWNET) != 0) fail("entering network namespace " + name);
  close(fd);
}

// A program on two pipes, started as a browser starts the host: one argument, the origin.
class Child {
 public:
  explicit Child(std::vector<std::string> const& command) {
    int in[2], out[2];
    // Close-on-exec keeps the original pipe ends out of the child, while the copies made by dup2
    // on 0 and 1 stay open. Without it the child would hold a writing end of its own input and
    // would not see that input end.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) fail("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> argv;
    for (std::string const& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      fail("spawning " + command[0]);
    }
    posix_spawn_file_actions_destroy(&actions);
    // The driver gives up the child's ends, so that a read from m_out reports the end once the
    // child is gone instead of blocking.
    close(in[0]);
    close(out[1]);
    m_in = in[1];
    m_out = out[0];
  }
  // The input is closed first, so that a child still waiting for requests sees the end and can
  // exit before waitpid blocks on it. After wait() the pid is -1 and the second wait is skipped.
  ~Child() {
    closeInput();
    if (m_out >= 0) close(m_out);
    if (m_pid > 0) waitpid(m_pid, nullptr, 0);
  }
  Child(Child const&) = delete;
  Child& operator=(Child const&) = delete;

  // Sends one frame: the text's length in four bytes of the machine's own order, then the text.
  // The prefix does not count itself, so the 11 bytes of kQuit become a frame of 15.
  void send(std::string const& text) {
    std::string frame(4, '\0');
    auto length = static_cast<std::uint32_t>(text.size());
    std::memcpy(frame.data(), &length, 4);
    frame += text;
    writeAll(frame);
  }
  // The caller has framed the bytes already, so many requests can go out together.
  void sendRaw(std::string const& bytes) { writeAll(bytes); }

  std::string receive() {
    std::uint32_t length;
    readAll(&length, 4);
    std::string text(length, '\0');
    readAll(text.data(), length);
    return text;
  }

  // Setting -1 lets the destructor call this again without closing a descriptor twice.
  void closeInput() {
    if (m_in >= 0) close(m_in);
    m_in = -1;
  }
  // Can succeed once per child, as it gives up the pid. The result is the raw status, to be read
  // with WIFEXITED and WEXITSTATUS.
  int wait() {
    int status = 0;
    if (waitpid(m_pid, &status, 0) != m_pid) fail("waitpid");
    m_pid = -1;
    return status;
  }
  pid_t pid() const { return m_pid; }

 private:
  void writeAll(std::string const& bytes) {
    // A write to a pipe may take only part of the bytes, so the rest is offered again.
    for (std::size_t done = 0; done < bytes.size();) {
      ssize_t n = write(m_in, bytes.data() + done, bytes.size() - done);
      if (n <= 0) fail("writing to the child");
      done += static_cast<std::size_t>(n);
    }
  }
  void readAll(void* buffer, std::size_t size) {
    auto* bytes = static_cast<char*>(buffer);
    while (size > 0) {
      ssize_t n = read(m_out, bytes, size);
      // The end of the output counts as a failure too, because a read is made only when a reply is
      // due.
      if (n <= 0) fail("reading from the child");
      bytes += n;
      size -= static_cast<std::size_t>(n);
    }
  }

  // In these three fields -1 means that there is nothing to close or wait for.
  pid_t m_pid = -1;
  int m_in = -1;
  int m_out = -1;
};

// A line of /proc/PID/status such as VmRSS or VmHWM, in KiB.
long statusKiB(pid_t pid, char const* field) {
  // The process must not have exited yet, since its memory lines are gone from this file
  // afterwards.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  std::string const key = std::string(field) + ":";
  while (std::getline(status, line)) {
    // The key has to stand at the start of the line. stol skips the blanks after the colon and
    // stops before the unit.
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  }
  fail(std::string("no ") + field);
}

// Takes a copy because it sorts. Needs at least one value; an even count gives the mean of the
// middle two, so 3, 1, 2, 10 yields 2.5.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Least-squares slope and intercept of y over x.
std::pair<double, double> fit(std::vector<double> const& x, std::vector<double> const& y) {
  // Needs at least two different x, or the divisor below is zero. For the points (1,3), (2,5),
  // (3,7) the sums are 6, 15, 14 and 34, so the slope is (102 - 90) / (42 - 36) = 2 and the
  // intercept (15 - 12) / 3 = 1.
  double n = static_cast<double>(x.size()), sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sx += x[i];
    sy += y[i];
    sxx += x[i] * x[i];
    sxy += x[i] * y[i];
  }
  double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  return {slope, (sy - slope * sx) / n};
}

std::string const kOrigin = "chrome-extension://knldjmfmopnpolahpmmgbagdohdnhkik/";
std::string const kHandshake =
    R"js({"type":0,"version":"120.0.6099.109","userAgent":"Mozilla/5.0 (X11; Linux x86_64)",)js"
    R"js("environment":{"lang":"en"}})js";
// Sent before any other object exists, so the root gets id 0, which the callers of list and
// timedList pass as root.
std::string const kCreate = R"({"type":4,"create":"ComputerInfoCollector","query_id":1})";
std::string list(unsigned root, unsigned query) {
  return R"({"type":2,"cls_id":)" + std::to_string(root) +
         R"(,"method":"getNetworkAdapters","params":[],"query_id":)" + std::to_string(query) + "}";
}
std::string const kQuit = R"({"type":12})";

// One line of the final table, with its cells already formatted as text.
struct Row {
  std::string figure, host, baseline, ratio, target;
};
std::vector<Row> g_rows;

// The pattern must take exactly one double. Text beyond 63 bytes is cut off.
std::string format(char const* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// Stores the row for the table and shows it at once on stderr as progress, which leaves stdout to
// the table.
void row(std::string figure, std::string host, std::string baseline, std::string ratio,
         std::string target) {
  g_rows.push_back({std::move(figure), std::move(host), std::move(baseline), std::move(ratio),
                    std::move(target)});
  std::fprintf(stderr, "  %s: %s vs %s\n", g_rows.back().figure.c_str(), g_rows.back().host.c_str(),
               g_rows.back().baseline.c_str());
}

struct Programs {
  std::string host, baseline, echo;
};

// Spawn, handshake, create, list, quit, exit; returns the seconds and the replies, and the peak
// resident size read just before the quit.
double coldStart(std::string const& program, std::vector<std::string>* replies, long* peakKiB) {
  // The clock starts before the spawn and stops after the wait, so loading and exiting are part of
  // the figure.
  auto start = Clock::now();
  Child child({program, kOrigin});
  child.send(kHandshake);
  std::string a = child.receive();
  child.send(kCreate);
  std::string b = child.receive();
  child.send(list(0, 2));
  std::string c = child.receive();
  // VmHWM is a high-water mark, so one late reading covers the whole exchange. It has to come
  // before the quit, while the process still exists. The time it takes falls into the figure of
  // both programs alike.
  if (peakKiB) *peakKiB = statusKiB(child.pid(), "VmHWM");
  child.send(kQuit);
  int status = child.wait();
  double took = seconds(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail(program + " did not exit with 0");
  if (replies) *replies = {a, b, c};
  return took;
}

void measureColdStart(Programs const& p, int runs) {
  std::vector<double> host, base, hostPeak, basePeak;
  std::vector<std::string> hostReplies, baseReplies;
  // One pair more than asked for, since the first is thrown away. Host and baseline alternate so
  // that a slow spell of the machine touches both.
  for (int i = 0; i < runs + 1; ++i) {
    long hp = 0, bp = 0;
    double h = coldStart(p.host, &hostReplies, &hp);
    double b = coldStart(p.baseline, &baseReplies, &bp);
    if (i == 0) continue;  // the first pair warms the page cache
    host.push_back(h);
    base.push_back(b);
    hostPeak.push_back(static_cast<double>(hp));
    basePeak.push_back(static_cast<double>(bp));
  }
  // The ratio means something only if both programs do the same work, so their replies must match
  // byte for byte. Each run overwrites the replies, so this compares the last pair.
  if (hostReplies != baseReplies) {
    std::fprintf(stderr, "the baseline's replies differ from the host's:\n");
    for (std::size_t i = 0; i < hostReplies.size(); ++i) {
      std::fprintf(stderr, " host:     %s\n baseline: %s\n", hostReplies[i].c_str(),
                   baseReplies[i].c_str());
    }
    std::exit(1);
  }
  double h = median(host), b = median(base);
  row("cold start: spawn, handshake, create, getNetworkAdapters, quit, exit",
      format("%.0f µs", h * 1e6), format("%.0f µs", b * 1e6), format("%.2f×", h / b), "≤ 1.5×");
  double hm = median(hostPeak), bm = median(basePeak);
  row("peak resident size after the cold-start exchange (VmHWM)", format("%.2f MiB", hm / 1024),
      format("%.2f MiB", bm / 1024), format("%.2f×", hm / bm), "≤ 3 MiB");
}

// Sequential round trips, request to reply, of one request.
double roundTrips(Child& child, std::string const& request, int count) {
  auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    child.send(request);
    child.receive();
  }
  return seconds(start) / count;
}

// The pinned flag only chooses the label; the caller must set the affinity beforehand, as both
// children inherit it here. The namespace needs at least one listed interface, because the get
// goes to object 1, the first adapter after root 0.
void measureRoundTrip(Programs const& p, int runs, bool pinned) {
  Child host({p.host, kOrigin});
  host.send(kHandshake);
  host.receive();
  host.send(kCreate);
  host.receive();
  host.send(list(0, 2));
  host.receive();
  std::string const get = R"({"type":8,"cls_id":1,"property":"MACAddress","query_id":7})";
  host.send(get);
  std::string reply = host.receive();
  // The echo program is told the size of the host's real reply, so that both sides of the
  // comparison move equally long replies.
  Child echo({p.echo, std::to_string(reply.size())});
  int const batch = 2000;
  std::vector<double> h, e;
  // One batch each goes unrecorded, so that both programs are warm when the timing begins.
  roundTrips(host, get, batch);
  roundTrips(echo, get, batch);
  for (int i = 0; i < runs; ++i) {
    h.push_back(roundTrips(host, get, batch));
    e.push_back(roundTrips(echo, get, batch));
  }
  double hm = median(h), em = median(e);
  row(std::string(pinned ? "steady round trip" : "steady round trip, the two ends on any CPUs") +
          ": property get on one adapter object (" + std::to_string(get.size()) + " → " +
          std::to_string(reply.size()) + " bytes)",
      format("%.1f µs", hm * 1e6) + format(" (%.0f round trips/s)", 1 / hm),
      format("%.1f µs", em * 1e6) + format(" (%.0f/s)", 1 / em), format("%.2f×", hm / em),
      "reported");
}

// A session that registers objects by listing the adapters over and over, with the resident
// size after each of the given totals.
void measureObjectMemory(Programs const& p, unsigned perList) {
  // The perList argument must equal the number of adapters that one list yields in the current
  // namespace, because the objects are counted by it and not from the replies.
  Child host({p.host, kOrigin});
  host.send(kCreate);
  host.receive();
  std::vector<double> objects, bytes;
  unsigned made = 0, query = 2;
  // The totals build on each other within one session: with 10 per list, 100 lists reach 1000
  // objects and 900 more reach 10000.
  for (unsigned target : {1000u, 10000u, 100000u}) {
    while (made < target) {
      host.send(list(0, query++));
      host.receive();
      made += perList;
    }
    objects.push_back(made);
    bytes.push_back(static_cast<double>(statusKiB(host.pid(), "VmRSS")) * 1024);
  }
  // The program's fixed size ends up in the intercept, so the slope is the cost of the objects
  // alone.
  auto [slope, intercept] = fit(objects, bytes);
  (void)intercept;
  row("resident bytes per registered adapter object (slope of VmRSS over 10^3..10^5 objects)",
      format("%.0f B", slope), "-", "-", "-");
}

// The time runs until the whole reply has been read, not just its first byte.
double timedList(Child& child, unsigned root, unsigned query) {
  auto start = Clock::now();
  child.send(list(root, query));
  child.receive();
  return seconds(start);
}

// The spaces and sizes run in parallel, and the slopes at the end need three of them in rising
// order. Both children are started anew in each namespace, since a running one would stay in its
// old network.
void measureListScaling(Programs const& p, std::vector<std::string> const& spaces,
                        std::vector<unsigned> const& sizes, int runs) {
  std::vector<double> x, hostTimes;
  for (std::size_t k = 0; k < spaces.size(); ++k) {
    enterNamespace(spaces[k]);
    Child host({p.host, kOrigin});
    Child base({p.baseline, kOrigin});
    host.send(kCreate);
    host.receive();
    base.send(kCreate);
    base.receive();
    std::vector<double> h, b;
    // The id of the next object to destroy. Ids run on from list to list: with 10 interfaces the
    // first round frees 1 to 10 and the second 11 to 20. The baseline keeps no objects, so it gets
    // no such requests.
    unsigned next = 1;
    for (int i = 0; i < runs + 1; ++i) {
      double th = timedList(host, 0, 2);
      double tb = timedList(base, 0, 2);
      // The page frees what it was given before it asks again.
      std::string destroys;
      for (unsigned n = 0; n < sizes[k]; ++n) {
        std::string text = R"({"type":10,"destroy":)" + std::to_string(next++) + "}";
        auto length = static_cast<std::uint32_t>(text.size());
        destroys.append(reinterpret_cast<char const*>(&length), 4);
        destroys += text;
      }
      host.sendRaw(destroys);
      // No reply is read for a destroy. Waiting for the answer to a handshake sent behind them
      // keeps their work out of the next timed list.
      host.send(kHandshake);
      host.receive();
      // The warm-up round is dropped only here, after its objects are freed, so that the ids stay
      // in step.
      if (i == 0) continue;
      h.push_back(th);
      b.push_back(tb);
    }
    double hm = median(h), bm = median(b);
    x.push_back(sizes[k]);
    hostTimes.push_back(hm);
    row("getNetworkAdapters with " + std::to_string(sizes[k]) + " interfaces",
        format("%.0f µs", hm * 1e6), format("%.0f µs", bm * 1e6), format("%.2f×", hm / bm),
        "linear");
  }
  auto [slope, intercept] = fit(x, hostTimes);
  // Linear growth makes the two slopes equal and their ratio 1. If time grew with the square of
  // the count, they would be 9900 / 90 = 110 and 990000 / 900 = 1100, a ratio of 10.
  double early = (hostTimes[1] - hostTimes[0]) / (x[1] - x[0]);
  double late = (hostTimes[2] - hostTimes[1]) / (x[2] - x[1]);
  row("getNetworkAdapters slope (least squares over 10, 100, 1000)",
      format("%.2f µs per interface", slope * 1e6) + format(" + %.0f µs", intercept * 1e6), "-",
      format("%.2f (slope 100→1000 over slope 10→100)", late / early), "≈ 1");
}

// Times a whole life of the program, start and exit included. It sends no destroy requests, so the
// session goes on adding objects; 1000 of them at 10 per list take 100 lists.
double registeringSession(std::string const& program, unsigned objects, unsigned perList) {
  auto start = Clock::now();
  Child child({program, kOrigin});
  child.send(kHandshake);
  child.receive();
  child.send(kCreate);
  child.receive();
  for (unsigned made = 0, query = 2; made < objects; made += perList) {
    child.send(list(0, query++));
    child.receive();
  }
  child.send(kQuit);
  child.wait();
  return seconds(start);
}

void measureSessionScaling(Programs const& p, unsigned perList, int runs) {
  std::vector<double> x, hostTimes;
  for (unsigned objects : {1000u, 10000u, 100000u}) {
    std::vector<double> h, b;
    // The largest session is slow, so it runs half as often but at least 5 times: 21 runs become
    // 10.
    int const n = objects >= 100000 ? std::max(runs / 2, 5) : runs;
    for (int i = 0; i < n; ++i) {
      h.push_back(registeringSession(p.host, objects, perList));
      b.push_back(registeringSession(p.baseline, objects, perList));
    }
    double hm = median(h), bm = median(b);
    x.push_back(objects);
    hostTimes.push_back(hm);
    row("session registering " + std::to_string(objects) + " adapter objects (" +
            std::to_string(n) + " runs)",
        format("%.1f ms", hm * 1e3), format("%.1f ms", bm * 1e3), format("%.2f×", hm / bm),
        "linear");
  }
  auto [slope, intercept] = fit(x, hostTimes);
  double early = (hostTimes[1] - hostTimes[0]) / (x[1] - x[0]);
  double late = (hostTimes[2] - hostTimes[1]) / (x[2] - x[1]);
  row("session slope (least squares over 10^3, 10^4, 10^5 objects)",
      format("%.2f µs per object", slope * 1e6) + format(" + %.1f ms", intercept * 1e3), "-",
      format("%.2f (slope 10^4→10^5 over slope 10^3→10^4)", late / early), "≈ 1");
}

// What a valgrind tool counts over a whole run of a program: the instructions it executed
// (callgrind) or the heap blocks it allocated (memcheck).
enum class Counted { kInstructions, kAllocations };

// The directory for the stream and the report. main creates it before the first valgrind run and
// removes it at the end.
std::string g_scratch;

// Runs the program under the tool with the stream as its standard input.
double countUnderValgrind(std::string const& program, std::string const& stream, Counted what) {
  std::string const input = g_scratch + "/stream", report = g_scratch + "/report";
  {
    // The inner scope closes the file, which flushes it before the child opens it by name.
    std::ofstream file(input, std::ios::binary | std::ios::trunc);
    file.write(stream.data(), static_cast<std::streamsize>(stream.size()));
    if (!file) fail("writing " + input);
  }
  std::vector<std::string> command = {"valgrind"};
  // Callgrind puts its totals in its output file and memcheck in its log, so each tool needs its
  // own option to write to the same report path.
  if (what == Counted::kInstructions) {
    command.insert(command.end(), {"--tool=callgrind", "--callgrind-out-file=" + report});
  } else {
    command.insert(command.end(), {"--tool=memcheck", "--leak-check=no", "--log-file=" + report});
  }
  command.insert(command.end(), {program, kOrigin});
  std::vector<char*> argv;
  for (std::string const& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input comes from a file and the replies are discarded, so nobody has to feed or drain
  // a pipe while the program runs.
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  // This variant searches PATH for valgrind, whereas Child needs the path of its program.
  if (posix_spawnp(&pid, "valgrind", &actions, nullptr, argv.data(), environ) != 0) {
    fail("spawning valgrind (bash tools/install-deps.sh bench)");
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  // Valgrind passes on the exit code of the program it runs, so a failure of either one ends up
  // here.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fail("valgrind on " + program);
  }
  std::ifstream file(report);
  std::string const key = what == Counted::kInstructions ? "summary:" : "total heap usage:";
  for (std::string line; std::getline(file, line);) {
    std::size_t at = line.find(key);
    if (at == std::string::npos) continue;
    std::string digits;
    // Reads the first number after the key and drops its commas: from "1,234 allocs, 1,200 frees"
    // it skips the blank, collects 1234 and stops at the next blank.
    for (char c : line.substr(at + key.size())) {
      if (c == ',') continue;
      if (c < '0' || c > '9') {
        if (digits.empty()) continue;
        break;
      }
      digits += c;
    }
    return std::stod(digits);
  }
  fail("no count in valgrind's report on " + program);
}

// The same frame that Child::send makes, for streams put together in advance.
std::string framed(std::string const& text) {
  auto length = static_cast<std::uint32_t>(text.size());
  return std::string(reinterpret_cast<char const*>(&length), 4) + text;
}

// Puts a comma wherever the digits still to come are a multiple of three, so 26000 becomes 26,000.
// A negative number stays ungrouped.
std::string grouped(double value) {
  std::string digits = format("%.0f", value), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0 && digits[0] != '-') out += ',';
    out += digits[i];
  }
  return out;
}

// Each figure is the difference between two runs that differ only in the requests measured,
// divided by their number, so that the start and the exit drop out.
void measureGetCost(Programs const& p) {
  std::string const get = R"({"type":8,"cls_id":1,"property":"MACAddress","query_id":7})";
  unsigned const gets = 1000;
  auto session = [&](unsigned count) {
    // The list comes before the gets because it creates object 1, which they read.
    std::string stream = framed(kHandshake) + framed(kCreate) + framed(list(0, 2));
    for (unsigned i = 0; i < count; ++i) stream += framed(get);
    return stream + framed(kQuit);
  };
  for (Counted what : {Counted::kInstructions, Counted::kAllocations}) {
    double per[2];
    for (int k = 0; k < 2; ++k) {
      std::string const& program = k == 0 ? p.host : p.baseline;
      // If start, list and exit cost 5 million instructions and a get 20,000, the runs count 45
      // and 25 million; the difference over 1000 gets is 20,000 again.
      per[k] = (countUnderValgrind(program, session(2 * gets), what) -
                countUnderValgrind(program, session(gets), what)) /
               gets;
    }
    bool instructions = what == Counted::kInstructions;
    // A baseline count below 1 gets a dash for its ratio, which also avoids dividing by zero.
    row(std::string("property get: ") +
            (instructions ? "instructions (callgrind)" : "heap allocations (memcheck)") +
            " per get",
        grouped(per[0]), grouped(per[1]), per[1] >= 1 ? format("%.2f×", per[0] / per[1]) : "-",
        instructions ? "≤ 26,000" : "≤ 25");
  }
}

// The list's cost per interface from the namespaces of 10, 100 and 1000 interfaces.
void measureListCost(Programs const& p, std::vector<std::string> const& spaces,
                     std::vector<unsigned> const& sizes) {
  unsigned const lists = 3;
  // The same stream is used in every namespace, so the totals of one program differ by the number
  // of interfaces.
  std::string stream = framed(kCreate);
  for (unsigned i = 0; i < lists; ++i) stream += framed(list(0, 2 + i));
  stream += framed(kQuit);
  for (Counted what : {Counted::kInstructions, Counted::kAllocations}) {
    std::vector<double> totals[2];
    for (std::size_t k = 0; k < spaces.size(); ++k) {
      enterNamespace(spaces[k]);
      totals[0].push_back(countUnderValgrind(p.host, stream, what));
      totals[1].push_back(countUnderValgrind(p.baseline, stream, what));
    }
    // The cost of one interface in one list: the growth from 10 to 100 interfaces is divided by 90
    // and then by the 3 lists. The sizes are unsigned, so the one at "to" must be the larger.
    auto slope = [&](int program, std::size_t from, std::size_t to) {
      return (totals[program][to] - totals[program][from]) / (sizes[to] - sizes[from]) / lists;
    };
    bool instructions = what == Counted::kInstructions;
    double host = slope(0, 0, 1), base = slope(1, 0, 1);
    row(std::string("getNetworkAdapters: ") +
            (instructions ? "instructions (callgrind)" : "heap allocations (memcheck)") +
            " per interface (10 → 100 interfaces)",
        grouped(host), grouped(base), base >= 1 ? format("%.2f×", host / base) : "-",
        instructions ? "≥ 35% below the earlier host's" : "-");
    // Only the instructions get this second row, which checks that the cost per interface stays
    // level as the list grows.
    if (instructions) {
      row("getNetworkAdapters: instructions per interface, 100 → 1000 interfaces",
          grouped(slope(0, 1, 2)), grouped(slope(1, 1, 2)),
          format("%.2f (over the slope 10 → 100)", slope(0, 1, 2) / host), "≈ 1");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 9) {
    std::fprintf(stderr,
                 "usage: bench HOST BASELINE_HOST FRAME_ECHO RUNS NS_SMALL NS_10 NS_100 "
                 "NS_1000\n");
    return 2;
  }
  Programs p{argv[1], argv[2], argv[3]};
  int runs = std::atoi(argv[4]);
  std::string small = argv[5];
  std::vector<std::string> spaces = {argv[6], argv[7], argv[8]};

  // Must come before the first pinning, or runAnywhere would restore a mask of one CPU.
  if (sched_getaffinity(0, sizeof g_everywhere, &g_everywhere) != 0) fail("sched_getaffinity");
  pinToOneCpu();
  enterNamespace(small);
  std::fprintf(stderr, "cold start\n");
  measureColdStart(p, runs);
  std::fprintf(stderr, "round trip\n");
  measureRoundTrip(p, runs, true);
  // The mask is widened before the call because the children are spawned inside it, and narrowed
  // again for the remaining figures.
  runAnywhere();
  measureRoundTrip(p, runs, false);
  pinToOneCpu();
  // The next two measurements pass 10 as the objects per list, so they have to run in the
  // namespace with 10 interfaces.
  enterNamespace(spaces[0]);
  std::fprintf(stderr, "memory per object\n");
  measureObjectMemory(p, 10);
  std::fprintf(stderr, "session scaling\n");
  measureSessionScaling(p, 10, runs);
  std::fprintf(stderr, "list scaling\n");
  measureListScaling(p, spaces, {10, 100, 1000}, runs);
  char scratch[] = "/tmp/vt-bench-XXXXXX";
  if (!mkdtemp(scratch)) fail("mkdtemp");
  g_scratch = scratch;
  std::fprintf(stderr, "instructions and allocations under valgrind\n");
  // The list scaling left the driver in the last of its namespaces, so the small one is entered
  // again.
  enterNamespace(small);
  measureGetCost(p);
  measureListCost(p, spaces, {10, 100, 1000});
  // rmdir removes only an empty directory, so both files go first.
  for (char const* name : {"/stream", "/report"}) std::remove((g_scratch + name).c_str());
  rmdir(scratch);

  // The table is printed after the last measurement, in the order in which the rows were added.
  std::printf("| figure | host | baseline | ratio | target |\n|---|---|---|---|---|\n");
  for (Row const& r : g_rows) {
    std::printf("| %s | %s | %s | %s | %s |\n", r.figure.c_str(), r.host.c_str(),
                r.baseline.c_str(), r.ratio.c_str(), r.target.c_str());
  }
  return 0;
}
