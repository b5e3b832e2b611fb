/*
 * Plays the page's side of the conversation with a host process and judges what comes back.
 * Requests are built as JSON, written as frames by send(), and answered through next(), which
 * checks each frame's text before the callers parse it and compare it with a value built here.
 * Mismatches are recorded as non-fatal gtest failures, so a helper carries on and still returns
 * something. The fixture owns the sessions it starts and judges each host's exit and whole output
 * at teardown.
 */
#include "page_session.h"

#include <dirent.h>
#include <unistd.h>

#include <climits>

#include "harness/strict_json.h"
#include "harness/wire_check.h"

namespace vantrel::enumeration_tests {

namespace {

// Parsed JSON holds every integer of the host's replies as a signed one, and a Json::Value of
// another integer type never compares equal to it.
Json::Value number(std::uint32_t value) {
  return Json::Value(static_cast<Json::LargestInt>(value));
}

// An empty indentation puts the JSON on one line. Json::Value keeps object members sorted by name,
// so the text doesn't depend on the order in which they were assigned.
std::string compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

Json::Value description(const Adapter& adapter) {
  Json::Value value;
  value["cls_id"] = number(adapter.id);
  value["cls_name"] = "NetworkAdapter";
  value["methods"] = Json::Value(Json::arrayValue);
  value["properties"]["AdapterName"] = adapter.name;
  // An explicit null, because an object without this member would not compare equal to one that
  // has it as null.
  value["properties"]["CurrentAdapter"] = Json::Value();
  value["properties"]["IPAddress"] = adapter.ip;
  value["properties"]["MACAddress"] = adapter.mac;
  value["writable_properties"] = Json::Value(Json::arrayValue);
  return value;
}

// Json's asString() turns null into "", which would pass for an adapter without an address; the
// marker keeps the two apart.
std::string text(const Json::Value& value, const char* member) {
  return value[member].isString() ? value[member].asString() : "<not a string>";
}

}  // namespace

std::string hostBinary() { return VANTREL_HOST_BINARY_PATH; }
std::string failingHostBinary() { return VANTREL_FAILING_HOST_BINARY_PATH; }

bool hostsAreSanitized() {
#ifdef VANTREL_HOST_SANITIZED
  return true;
#else
  return false;
#endif
}

bool operator==(const Adapter& a, const Adapter& b) {
  return a.id == b.id && a.name == b.name && a.mac == b.mac && a.ip == b.ip;
}

std::ostream& operator<<(std::ostream& out, const Adapter& adapter) {
  return out << "{" << adapter.id << " \"" << adapter.name << "\" " << adapter.mac << " \""
             << adapter.ip << "\"}";
}

// Ids run on without gaps in the entries' order: two entries with firstId 5 get 5 and 6.
std::vector<Adapter> expectedAdapters(const std::vector<KernelEntry>& entries,
                                      std::uint32_t firstId) {
  std::vector<Adapter> adapters;
  for (const auto& entry : entries) {
    adapters.push_back({firstId++, entry.name, entry.mac, entry.ip});
  }
  return adapters;
}

std::string errorReply(std::uint32_t clsId, const std::string& text, std::uint32_t queryId) {
  Json::Value reply;
  // Plain unsigned values will do here, since the result is compared as text and not as a
  // Json::Value.
  reply["cls_id"] = clsId;
  reply["error_descr"] = text;
  reply["error_num"] = 0;
  reply["query_id"] = queryId;
  reply["type"] = 11;
  return compact(reply);
}

int openSockets(pid_t pid) {
  std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    ADD_FAILURE() << "cannot list " << dir;
    return -1;
  }
  int sockets = 0;
  while (dirent* entry = readdir(d)) {
    char target[PATH_MAX];
    std::string link = dir + "/" + entry->d_name;
    // readlink() adds no terminator, so only the n bytes it reports are used. A socket's link
    // reads "socket:[inode]"; "." and ".." are not links, so they give -1 and are not counted.
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)).rfind("socket:", 0) == 0) {
      ++sockets;
    }
  }
  closedir(d);
  return sockets;
}

PageSession::PageSession(const std::string& binary, const ScratchDir& scratch, HostOptions options)
    : host_(binary, scratch, std::move(options)) {}

void PageSession::send(const Json::Value& request) {
  EXPECT_TRUE(host_.writeFrame(compact(request))) << "the host stopped reading";
}

std::string PageSession::next() {
  harness::FrameRead read = host_.readFrame();
  if (read.kind != harness::FrameRead::Kind::kFrame) {
    ADD_FAILURE() << "expected a reply, got " << read;
    return "";
  }
  EXPECT_EQ(harness::checkMessageText(read.text), "") << read.text.substr(0, 300);
  return read.text;
}

std::uint32_t PageSession::createRoot() {
  Json::Value request;
  request["type"] = 4;
  request["create"] = "ComputerInfoCollector";
  request["query_id"] = number(nextQueryId());
  send(request);
  Json::Value reply = parseJson(next());
  EXPECT_EQ(reply["type"], 5);
  EXPECT_EQ(reply["cls_name"], "RootScriptableObject");
  EXPECT_EQ(reply["query_id"], request["query_id"]);
  return reply["cls_id"].asUInt();
}

// Returns the reply unparsed, so that a caller can compare it with errorReply() for the same query
// id.
std::string PageSession::callGetNetworkAdapters(std::uint32_t objectId, std::uint32_t queryId) {
  Json::Value request;
  request["type"] = 2;
  request["cls_id"] = number(objectId);
  request["method"] = "getNetworkAdapters";
  request["params"] = Json::Value(Json::arrayValue);
  request["query_id"] = number(queryId);
  send(request);
  return next();
}

std::vector<Adapter> PageSession::listAdapters(std::uint32_t rootId) {
  std::uint32_t queryId = nextQueryId();
  std::string replyText = callGetNetworkAdapters(rootId, queryId);
  Json::Value reply = parseJson(replyText);
  std::vector<Adapter> adapters;
  if (reply["type"] != 3 || reply["query_id"] != number(queryId) || !reply["retVal"].isArray()) {
    ADD_FAILURE() << "not the method reply to query " << queryId << ": "
                  << replyText.substr(0, 300);
    return adapters;
  }
  for (const auto& element : reply["retVal"]) {
    const Json::Value& properties = element["properties"];
    Adapter adapter{element["cls_id"].asUInt(), text(properties, "AdapterName"),
                    text(properties, "MACAddress"), text(properties, "IPAddress")};
    // Rebuilding the description from the fields just read and comparing it whole catches extra or
    // missing members too. A non-string property also fails, as the marker text differs from it.
    EXPECT_EQ(element, description(adapter)) << compact(element);
    adapters.push_back(adapter);
  }
  return adapters;
}

Json::Value PageSession::property(std::uint32_t objectId, const std::string& name) {
  Json::Value request;
  request["type"] = 8;
  request["cls_id"] = number(objectId);
  request["property"] = name;
  request["query_id"] = number(nextQueryId());
  send(request);
  Json::Value reply = parseJson(next());
  // The reply must echo the request's object, property and query id, with nothing added but the
  // value. That value is copied from the reply, so judging it is left to the caller.
  Json::Value expected = request;
  expected["type"] = 9;
  expected["value"] = reply["value"];
  EXPECT_EQ(reply, expected) << "property reply for " << name << " of object " << objectId;
  return reply["value"];
}

Adapter PageSession::readBack(std::uint32_t objectId) {
  // Braced initializers are evaluated left to right, so the requests go out in this order, each
  // waiting for its reply.
  Adapter adapter{objectId, property(objectId, "AdapterName").asString(),
                  property(objectId, "MACAddress").asString(),
                  property(objectId, "IPAddress").asString()};
  EXPECT_TRUE(property(objectId, "CurrentAdapter").isNull()) << "object " << objectId;
  return adapter;
}

// Carries no query id and waits for no reply.
void PageSession::destroy(std::uint32_t objectId) {
  Json::Value request;
  request["type"] = 10;
  request["destroy"] = number(objectId);
  send(request);
}

void NamespaceTest::TearDown() {
  for (auto& session : sessions_) {
    HostProcess& host = session->host();
    // The closed input is what tells the host to end, so it must come before the wait.
    host.closeInput();
    harness::HostExit exit = host.wait();
    host.readToEnd();
    EXPECT_TRUE(exit.exitedWith(0)) << "host " << host.pid() << ": " << exit;
    // Checks the host's whole output, including frames that no test read.
    EXPECT_EQ(harness::checkWire(host.output()).error, "") << "host " << host.pid();
  }
  // Read only after every host has exited, because leaks are reported at process exit.
  for (const std::string& report : scratch_.sanitizerReports()) ADD_FAILURE() << report;
  sessions_.clear();
}

PageSession& NamespaceTest::start(const std::string& binary, HostOptions options) {
  // Replaces any namespace the caller set.
  options.networkNamespace = ns_.name();
  sessions_.push_back(std::make_unique<PageSession>(binary, scratch_, std::move(options)));
  // The session is held by pointer, so this reference stays valid when later starts make the
  // vector grow.
  return *sessions_.back();
}

void NamespaceTest::addTap(const std::string& name, const std::string& mac,
                           const std::string& ip) const {
  std::vector<std::string> commands{"tuntap add dev " + name + " mode tap",
                                    "link set dev " + name + " address " + mac};
  if (!ip.empty()) commands.push_back("addr add " + ip + "/24 dev " + name);
  ns_.batch(commands);
}

}  // namespace vantrel::enumeration_tests
