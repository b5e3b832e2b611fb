// One host session of well over 100000 mixed requests: handshakes, creates, adapter lists,
// property gets and sets, destroys, requests to ids that are gone, malformed requests, failing
// method calls and replies long enough to be chunked. The test keeps its own model of the
// registry, so it knows the exact reply, or the silence, that each request must get, and checks
// every frame against it, and that the host keeps no memory from one round of objects to the
// next.
#include <json/json.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "harness/host_process.h"
#include "harness/scratch_dir.h"
#include "harness/strict_json.h"
#include "harness/wire_check.h"

namespace {

using vantrel::harness::FrameRead;
using vantrel::harness::HostOptions;
using vantrel::harness::HostProcess;
using vantrel::harness::ScratchDir;

constexpr int kInterfaces = 6;
constexpr std::size_t kMaxLenMessage = 1048566;

std::string compact(Json::Value const& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

// A network namespace with a few bridge interfaces (one device each, any MAC address) of known
// names, MAC and IPv4 addresses, so that every adapter list is known in advance. Needs root, as
// the enumeration tests do.
class SoakNamespace {
 public:
  SoakNamespace() : m_name("vt-soak-" + std::to_string(getpid())) {
    run("ip netns add " + m_name);
    std::string commands;
    for (int i = 0; i < kInterfaces; ++i) {
      commands += "link add " + name(i) + " address " + mac(i) + " type bridge\n";
      commands += "address add " + ip(i) + "/32 dev " + name(i) + "\n";
    }
    try {
      run("printf '" + commands + "' | ip -n " + m_name + " -batch -");
    } catch (...) {
      remove();
      throw;
    }
  }
  ~SoakNamespace() { remove(); }
  SoakNamespace(SoakNamespace const&) = delete;
  SoakNamespace& operator=(SoakNamespace const&) = delete;

  std::string const& id() const { return m_name; }
  static std::string name(int i) { return "soak" + std::to_string(i); }
  static std::string mac(int i) {
    return "02:00:5e:00:53:" + std::string(i < 10 ? "0" : "") + std::to_string(i);
  }
  static std::string ip(int i) { return "192.0.2." + std::to_string(i + 1); }

 private:
  void remove() { std::system(("ip netns delete " + m_name + " 2>/dev/null").c_str()); }
  static void run(std::string const& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
  }
  std::string m_name;
};

// What the model expects for one request: a reply text, or nothing.
struct Request {
  std::string text;
  std::optional<std::string> reply;
  // The query id that chunk envelopes of the reply carry.
  std::uint32_t query = 0;
};

class Session {
 public:
  Session(HostProcess& host, std::uint32_t seed) : m_host(host), m_random(seed) {}

  // Sends the requests, then reads and checks every reply in order. A handshake ends the batch,
  // so a reply that should not have come shows where the handshake reply was due.
  void flush() {
    m_batch.push_back(handshake());
    std::string wire;
    for (Request const& request : m_batch) wire += vantrel::harness::frame(request.text);
    ASSERT_TRUE(m_host.writeRaw(wire)) << "the host stopped taking requests";
    for (Request const& request : m_batch) {
      if (!request.reply) continue;
      std::string reply = readReply(request.query);
      if (testing::Test::HasFailure()) return;
      ASSERT_EQ(reply, *request.reply) << "for the request " << request.text.substr(0, 300);
    }
    m_sent += m_batch.size();
    m_batch.clear();
  }

  void add(Request request) {
    m_batch.push_back(std::move(request));
    if (m_batch.size() >= 256) flush();
  }

  void mixed() {
    std::uint32_t pick = m_random() % 1000;
    if (pick < 40 || m_roots.empty()) return create();
    if (pick < 140) return list();
    if (pick < 460 && !m_adapters.empty()) return getProperty();
    if (pick < 540) return setProperty();
    if (pick < 640) return destroyAny();
    if (pick < 700) return goneOrUnknownId();
    if (pick < 800) return malformed();
    if (pick < 860) return failingCall();
    if (pick < 861 && !m_adapters.empty()) return longReply();
    add(handshake());
  }

  // The same seed from the same (empty) registry gives the same sequence of requests.
  void reseed(std::uint32_t seed) { m_random.seed(seed); }

  void destroyAll() {
    while (!m_roots.empty()) destroy(m_roots, m_random() % m_roots.size());
    while (!m_adapters.empty()) destroy(m_adapters, m_random() % m_adapters.size());
  }

  std::size_t sent() const { return m_sent; }
  std::size_t live() const { return m_roots.size() + m_adapters.size(); }
  std::size_t chunked() const { return m_chunked; }
  std::uint32_t made() const { return m_nextId; }

 private:
  struct Adapter {
    std::string name, mac, ip;
  };

  static Request handshake() {
    return {R"({"type":0,"version":"1","userAgent":"soak","environment":{"lang":"en"}})",
            R"({"environment":{},"retVal":true,"type":1})"};
  }

  std::uint32_t query() { return ++m_query; }

  static std::string description(std::uint32_t id, Adapter const& adapter) {
    Json::Value properties(Json::objectValue);
    properties["AdapterName"] = adapter.name;
    properties["CurrentAdapter"] = Json::Value();
    properties["IPAddress"] = adapter.ip;
    properties["MACAddress"] = adapter.mac;
    Json::Value d(Json::objectValue);
    d["cls_id"] = id;
    d["cls_name"] = "NetworkAdapter";
    d["methods"] = Json::Value(Json::arrayValue);
    d["properties"] = properties;
    d["writable_properties"] = Json::Value(Json::arrayValue);
    return compact(d);
  }

  void create() {
    std::uint32_t q = query();
    std::uint32_t id = m_nextId++;
    m_roots.push_back(id);
    add({R"({"type":4,"create":"ComputerInfoCollector","query_id":)" + std::to_string(q) + "}",
         R"({"cls_id":)" + std::to_string(id) +
             R"(,"cls_name":"RootScriptableObject","methods":["getNetworkAdapters"],)"
             R"("properties":{},"query_id":)" +
             std::to_string(q) + R"(,"type":5,"writable_properties":[]})"});
  }

  void list() {
    std::uint32_t root = m_roots[m_random() % m_roots.size()];
    std::uint32_t q = query();
    std::string list;
    for (int i = 0; i < kInterfaces; ++i) {
      std::uint32_t id = m_nextId++;
      Adapter adapter{SoakNamespace::name(i), SoakNamespace::mac(i), SoakNamespace::ip(i)};
      list += (i ? "," : "") + description(id, adapter);
      m_info[id] = adapter;
      m_adapters.push_back(id);
    }
    add({R"({"type":2,"cls_id":)" + std::to_string(root) +
             R"(,"method":"getNetworkAdapters","params":[],"query_id":)" + std::to_string(q) + "}",
         R"({"cls_id":)" + std::to_string(root) +
             R"(,"method":"getNetworkAdapters","params":null,"properties":{},"query_id":)" +
             std::to_string(q) + R"(,"retVal":[)" + list +
             R"(],"type":3,"writable_properties":[]})"});
  }

  void getProperty() {
    static char const* const names[] = {"AdapterName", "MACAddress", "IPAddress", "CurrentAdapter"};
    std::uint32_t id = m_adapters[m_random() % m_adapters.size()];
    std::string name = names[m_random() % 4];
    Adapter const& adapter = m_info[id];
    Json::Value value = name == "AdapterName"  ? Json::Value(adapter.name)
                        : name == "MACAddress" ? Json::Value(adapter.mac)
                        : name == "IPAddress"  ? Json::Value(adapter.ip)
                                               : Json::Value();
    std::uint32_t q = query();
    Json::Value request(Json::objectValue);
    request["type"] = 8;
    request["cls_id"] = id;
    request["property"] = name;
    request["query_id"] = q;
    request["tag"] = static_cast<Json::UInt>(m_random());
    Json::Value reply = request;
    reply["type"] = 9;
    reply["value"] = value;
    add({compact(request), compact(reply)});
  }

  // Property sets get no reply, whether the property is writable (none is) or known.
  void setProperty() {
    std::uint32_t id = m_adapters.empty() ? 0 : m_adapters[m_random() % m_adapters.size()];
    add({R"({"type":6,"cls_id":)" + std::to_string(id) +
             R"(,"property":"MACAddress","value":"00:00:00:00:00:00","query_id":)" +
             std::to_string(query()) + "}",
         std::nullopt});
  }

  void destroy(std::vector<std::uint32_t>& ids, std::size_t at) {
    std::uint32_t id = ids[at];
    ids[at] = ids.back();
    ids.pop_back();
    m_info.erase(id);
    m_gone.push_back(id);
    add({R"({"type":10,"destroy":)" + std::to_string(id) + "}", std::nullopt});
  }

  void destroyAny() {
    if (!m_adapters.empty() && m_random() % 8 != 0) {
      destroy(m_adapters, m_random() % m_adapters.size());
    } else if (m_roots.size() > 1) {
      destroy(m_roots, m_random() % m_roots.size());
    } else {
      add({R"({"type":10,"destroy":4000000000})", std::nullopt});
    }
  }

  // Requests to objects that were destroyed or never made are dropped without a reply.
  void goneOrUnknownId() {
    std::uint32_t draw = m_random();
    std::uint32_t id = !m_gone.empty() && draw % 2 ? m_gone[(draw / 2) % m_gone.size()]
                                                   : m_nextId + 1000 + draw % 1000;
    switch (m_random() % 3) {
      case 0:
        add({R"({"type":8,"cls_id":)" + std::to_string(id) + R"(,"property":"MACAddress"})",
             std::nullopt});
        break;
      case 1:
        add({R"({"type":2,"cls_id":)" + std::to_string(id) +
                 R"(,"method":"getNetworkAdapters","params":[]})",
             std::nullopt});
        break;
      default:
        add({R"({"type":10,"destroy":)" + std::to_string(id) + "}", std::nullopt});
        break;
    }
  }

  void malformed() {
    static char const* const texts[] = {
        "",
        "not json",
        "[1,2,3]",
        R"({"type":"2","cls_id":0})",
        R"({"type":13})",
        R"({"type":-1})",
        R"({"type":8,"cls_id":-1,"property":"MACAddress"})",
        R"({"type":8,"cls_id":"1","property":"MACAddress"})",
        R"({"type":4,"create":"computerinfocollector"})",
        R"({"type":4,"create":5})",
        // Broken off before the type's value: the members read so far hold no "type".
        R"({"cls_id":0,"method":"getNetworkAdapters","type":)",
        R"({"type":9,"cls_id":0})",
    };
    add({texts[m_random() % (sizeof texts / sizeof texts[0])], std::nullopt});
  }

  // A method call without "params", and a property get without "property", are request errors
  // that the object answers with the current query id.
  void failingCall() {
    bool toRoot = m_adapters.empty() || m_random() % 2;
    std::uint32_t id =
        toRoot ? m_roots[m_random() % m_roots.size()] : m_adapters[m_random() % m_adapters.size()];
    std::uint32_t q = query();
    std::string request = toRoot ? R"({"type":2,"cls_id":)" + std::to_string(id) +
                                       R"(,"method":"getNetworkAdapters","query_id":)" +
                                       std::to_string(q) + "}"
                                 : R"({"type":8,"cls_id":)" + std::to_string(id) +
                                       R"(,"query_id":)" + std::to_string(q) + "}";
    add({request, R"({"cls_id":)" + std::to_string(id) +
                      R"(,"error_descr":"Invalid arguments","error_num":0,"query_id":)" +
                      std::to_string(q) + R"(,"type":11})"});
  }

  // A property get whose reply carries back a member long enough to be chunked.
  void longReply() {
    std::uint32_t id = m_adapters[m_random() % m_adapters.size()];
    std::uint32_t q = query();
    Json::Value request(Json::objectValue);
    request["type"] = 8;
    request["cls_id"] = id;
    request["property"] = "MACAddress";
    request["query_id"] = q;
    // Plain letters, or characters that the reply escapes and so lengthens; the reply is
    // always longer than one message may be.
    static char const fills[] = {'x', '\\', '"', '\x01'};
    static std::size_t const widths[] = {1, 2, 2, 6};
    std::size_t kind = m_random() % 4;
    std::size_t length = (kMaxLenMessage + m_random() % 1000000) / widths[kind];
    request["pad"] = std::string(length, fills[kind]);
    Json::Value reply = request;
    reply["type"] = 9;
    reply["value"] = m_info[id].mac;
    add({compact(request), compact(reply), q});
  }

  // The next reply; one that comes in chunk envelopes is joined first.
  std::string readReply(std::uint32_t query) {
    FrameRead read = m_host.readFrame();
    if (read.kind != FrameRead::Kind::kFrame) {
      ADD_FAILURE() << "expected a reply, got: " << read;
      return {};
    }
    checkFrame(read.text);
    if (read.text.rfind(R"({"chunk":)", 0) != 0) return read.text;
    std::string joined;
    for (Json::UInt num = 1;; ++num) {
      Json::Value envelope = parseJson(read.text);
      EXPECT_EQ(envelope["num"].asUInt(), num);
      EXPECT_EQ(envelope["query_id"].asUInt(), query);
      joined += envelope["chunk"].asString();
      if (num == envelope["count"].asUInt()) break;
      read = m_host.readFrame();
      if (read.kind != FrameRead::Kind::kFrame) {
        ADD_FAILURE() << "the envelopes stopped after " << num << ": " << read;
        return {};
      }
      checkFrame(read.text);
    }
    ++m_chunked;
    EXPECT_GT(joined.size(), kMaxLenMessage);
    return joined;
  }

  static void checkFrame(std::string const& text) {
    EXPECT_LE(text.size(), kMaxLenMessage);
    std::string fault = vantrel::harness::checkMessageText(text);
    EXPECT_EQ(fault, "") << text.substr(0, 300);
  }

  HostProcess& m_host;
  std::mt19937 m_random;
  std::vector<Request> m_batch;
  std::uint32_t m_nextId = 0;
  std::uint32_t m_query = 0;
  std::vector<std::uint32_t> m_roots;
  std::vector<std::uint32_t> m_adapters;
  std::vector<std::uint32_t> m_gone;
  std::unordered_map<std::uint32_t, Adapter> m_info;
  std::size_t m_sent = 0;
  std::size_t m_chunked = 0;
};

std::string hostBinary() {
  char const* fromEnvironment = std::getenv("VANTREL_HOST");
  return fromEnvironment && *fromEnvironment ? fromEnvironment : VANTREL_HOST_BINARY_PATH;
}

// Two equal rounds of mixed requests, each from an empty registry back to an empty registry. The
// allocator keeps what the first round's peak needed (the host does not give freed memory back
// to the system), so the first round sets the level; the second, with the same requests, must
// end within a small bound of it. A few bytes left behind per object made would exceed it.
TEST(Soak, MixedSessionAnswersEveryRequestAndKeepsNoMemory) {
  std::uint32_t seed = 20240601;
  if (char const* given = std::getenv("VANTREL_SOAK_SEED")) seed = std::stoul(given);
  SCOPED_TRACE("seed " + std::to_string(seed));
  SoakNamespace ns;
  ScratchDir scratch;
  HostOptions options;
  options.networkNamespace = ns.id();
  // A fixed threshold puts every buffer of 128 KiB or more in memory of its own, which goes back
  // to the system when it is freed. Otherwise where the allocator places the megabyte buffers of
  // the long replies differs from round to round, and moves the level by megabytes.
  options.environment = {{"GLIBC_TUNABLES", "glibc.malloc.mmap_threshold=131072"}};
  HostProcess host(hostBinary(), scratch, options);
  Session session(host, seed);
  auto started = std::chrono::steady_clock::now();

  long level[2] = {0, 0};
  long peak[2] = {0, 0};
  std::size_t mostLive = 0;
  std::uint32_t madeBefore = 0;
  for (int round = 0; round < 2; ++round) {
    session.reseed(seed);
    madeBefore = session.made();
    std::size_t const end = session.sent() + 40000;
    while (session.sent() < end && !testing::Test::HasFailure()) {
      std::size_t sent = session.sent();
      session.mixed();
      if (session.sent() != sent) {
        peak[round] = std::max(peak[round], host.residentKiB());
        mostLive = std::max(mostLive, session.live());
      }
    }
    session.flush();
    peak[round] = std::max(peak[round], host.residentKiB());
    session.destroyAll();
    session.flush();
    ASSERT_FALSE(testing::Test::HasFailure());
    level[round] = host.residentKiB();
  }
  std::uint32_t const madeInRound = session.made() - madeBefore;

  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf(
      "%zu requests in %.1f s, %zu chunked replies, %u objects made a round, at most %zu "
      "live\n",
      session.sent(), seconds, session.chunked(), madeInRound, mostLive);
  std::printf(
      "resident KiB: peak %ld, after the destroys %ld (first round); peak %ld, after %ld "
      "(second)\n",
      peak[0], level[0], peak[1], level[1]);

  EXPECT_GE(session.sent(), 100000u);
  EXPECT_GE(session.chunked(), 10u);
  EXPECT_GE(mostLive, 10000u) << "too few objects at once to tell a leak";
#ifndef VANTREL_HOST_SANITIZED
  // The sanitizer's allocator holds freed memory back on purpose; its leak check covers this
  // build instead, at the host's exit.
  long const boundKiB = 1024;
  EXPECT_LE(level[1] - level[0], boundKiB)
      << "the second round kept memory: " << (level[1] - level[0]) * 1024.0 / madeInRound
      << " bytes for each object made";
#endif

  host.closeInput();
  EXPECT_TRUE(host.wait().exitedWith(0));
  for (std::string const& report : scratch.sanitizerReports()) ADD_FAILURE() << report;
}

}  // namespace
