#include "iecontrol/stl_adapter_info_ie.h"

#include <new>
#include <string>

#include "iecontrol/utf8_bstr.h"
#include "iecontrol/vantrel_ie_module.h"

namespace {

using RecordPointer = boost::shared_ptr<IStlAdapterInfo>;

// The getters' common part; text conversion may run out of memory, which must not leave COM.
template <class Getter>
HRESULT ReadRecord(RecordPointer const& record, BSTR* data, Getter getter) {
  if (!data) return E_POINTER;
  *data = nullptr;
  // By now *data is null, so neither this failure nor an exception thrown before the getter writes
  // its result leaves the caller an uninitialised pointer to free.
  if (!record) return E_FAIL;
  try {
    return getter(*record, data);
  } catch (std::bad_alloc const&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

// A failed conversion takes precedence over the record's own code. Otherwise the code is returned
// beside the text, so even a failing code can arrive with a BSTR that the caller must free.
HRESULT Utf8Result(std::intptr_t code, std::string const& text, BSTR* data) {
  HRESULT converted = Utf8ToBstr(text, data);
  return FAILED(converted) ? converted : static_cast<HRESULT>(code);
}

}  // namespace

StlAdapterInfoIE::StlAdapterInfoIE() = default;
StlAdapterInfoIE::~StlAdapterInfoIE() = default;

HRESULT StlAdapterInfoIE::UpdateRegistry(bool registering) {
  return UpdateClassRegistry(registering, L"VantrelIE.StlAdapterInfoIE", L"StlAdapterInfoIE Class",
                             CLSID_StlAdapterInfoIE);
}

CATID const* const* StlAdapterInfoIE::Categories() { return SafeControlCategories(); }

HRESULT StlAdapterInfoIE::InternalQueryInterface(REFIID iid, void** object) {
  // IUnknown is reached through IStlAdapterInfoIE because the class inherits it twice, also
  // through IObjectSafety. Using one fixed path gives the same IUnknown pointer every time, as COM
  // identity requires.
  return atl::AnswerInterface(iid, object,
                              {{&IID_IStlAdapterInfoIE, static_cast<IStlAdapterInfoIE*>(this)},
                               {&IID_IDispatch, static_cast<IStlAdapterInfoIE*>(this)},
                               {&IID_IObjectSafety, static_cast<IObjectSafety*>(this)},
                               {&IID_IUnknown, static_cast<IStlAdapterInfoIE*>(this)}});
}

void StlAdapterInfoIE::init(void** cls) {
  if (!cls) {
    m_adapterInfo.reset();
    return;
  }
  m_adapterInfo = *static_cast<RecordPointer const*>(static_cast<void*>(cls));
}

void** StlAdapterInfoIE::get() {
  return static_cast<void**>(static_cast<void*>(m_adapterInfo.get()));
}

HRESULT StlAdapterInfoIE::getName(BSTR* data) {
  return ReadRecord(m_adapterInfo, data, [](IStlAdapterInfo& record, BSTR* out) {
    ShortWString name;
    auto code = record.getName(name);
    *out = SysAllocString(name.c_str());
    return *out ? static_cast<HRESULT>(code) : E_OUTOFMEMORY;
  });
}

HRESULT StlAdapterInfoIE::getMACAddress(BSTR* data) {
  return ReadRecord(m_adapterInfo, data, [](IStlAdapterInfo& record, BSTR* out) {
    std::string mac;
    auto code = record.getMACAddress(mac);
    return Utf8Result(code, mac, out);
  });
}

HRESULT StlAdapterInfoIE::getIPAddress(BSTR* data) {
  return ReadRecord(m_adapterInfo, data, [](IStlAdapterInfo& record, BSTR* out) {
    std::string ip;
    auto code = record.getIPAddress(ip);
    return Utf8Result(code, ip, out);
  });
}
