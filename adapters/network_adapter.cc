/*
 * Serves property reads on one adapter record through a table that pairs each property name with a
 * getter. The constructor runs the register operation, which copies the table into m_properties; a
 * later call operation looks up m_property there and runs the getter on this object. init has to
 * supply the record before the name, MAC or IP getter runs, since these dereference m_adapterInfo.
 */
#include "adapters/network_adapter.h"

#include "scripting/utils.h"

namespace {

struct PropertyBlock {
  char const* name;
  NetworkAdapter::Accessor getter;
};

// In registration order; descriptions list them by name.
PropertyBlock const kProperties[] = {
    {"AdapterName", &NetworkAdapter::getAdapterName},
    {"MACAddress", &NetworkAdapter::getMACAddress},
    {"CurrentAdapter", &NetworkAdapter::getCurrentAdapter},
    {"IPAddress", &NetworkAdapter::getIPAddress},
};

}  // namespace

NetworkAdapter::NetworkAdapter() {
  m_className = "NetworkAdapter";
  CNPVariant unused;
  propsProc(kProcRegister, "", unused);
}

NetworkAdapter::~NetworkAdapter() = default;

void NetworkAdapter::init(boost::shared_ptr<IStlAdapterInfo> const& adapterInfo) {
  m_adapterInfo = adapterInfo;
}

// The name argument counts for kProcHas alone. kProcCall goes by m_property, which must be set
// beforehand. True means that the property exists or that a getter ran, so registering returns
// false.
bool NetworkAdapter::propsProc(int operation, std::string name, CNPVariant& value) {
  switch (operation) {
    case kProcRegister:
      for (PropertyBlock const& block : kProperties) {
        m_properties.insert({block.name, {{kProcCall, block.getter}}});
      }
      return false;
    case kProcHas:
      for (PropertyBlock const& block : kProperties) {
        if (name == block.name) return m_properties.count(name) != 0;
      }
      return false;
    case kProcCall:
      for (PropertyBlock const& block : kProperties) {
        if (m_property != block.name) continue;
        auto entry = m_properties.find(m_property);
        if (entry == m_properties.end()) continue;
        auto getter = entry->second.find(kProcCall);
        if (getter == entry->second.end()) return false;
        (this->*(getter->second))(value);
        return true;
      }
      return false;
    default:
      return false;
  }
}

// The record's result code goes to m_errorNum, and the value is filled whatever that code is.
void NetworkAdapter::getAdapterName(CNPVariant& value) {
  ShortWString name;
  m_errorNum = m_adapterInfo->getName(name);
  Utils::initVariant(name, value);
}

namespace {

// ASCII without zero bytes, which the 16-bit round trip gives back unchanged.
bool isPlainAscii(std::string const& text) {
  for (char c : text) {
    // Where char is signed, a byte such as 0xC3 is negative and would slip past the comparison
    // with 0x80 without this cast.
    auto byte = static_cast<unsigned char>(c);
    if (byte == 0 || byte >= 0x80) return false;
  }
  return true;
}

// MAC and IP texts are plain ASCII and become the value as they are.
void textToVariant(std::string const& text, CNPVariant& value) {
  if (isPlainAscii(text)) {
    value.m_value = Json::Value(text);
    return;
  }
  ShortWString wide;
  Utils::UTF8ToWide(text, wide, false);
  Utils::initVariant(wide, value);
}

}  // namespace

void NetworkAdapter::getMACAddress(CNPVariant& value) {
  std::string mac;
  m_errorNum = m_adapterInfo->getMACAddress(mac);
  textToVariant(mac, value);
}

// Gives an empty value without consulting the record, so m_errorNum keeps what an earlier getter
// left there.
void NetworkAdapter::getCurrentAdapter(CNPVariant& value) { value = CNPVariant(); }

void NetworkAdapter::getIPAddress(CNPVariant& value) {
  std::string ip;
  m_errorNum = m_adapterInfo->getIPAddress(ip);
  textToVariant(ip, value);
}
