/*
 * Turns the collector's adapter records into an array of COM objects that a script can walk.
 * ListAdapters fetches the records, creates an StlAdapterInfoIE for each, attaches the record and
 * appends the object to a growing array. getAdapters wraps it only to turn exceptions into result
 * codes. The caller's VARIANT is written last, after the steps whose failure is reported.
 */
#include "iecontrol/stl_vantrel_manager_ie011.h"

#include <new>

#include "adapters/i_network_adapter_collector.h"
#include "iecontrol/vantrel_ie_module.h"

namespace {

// Every server kind, as the object's class is registered; in practice the in-process one.
DWORD const kAnyServer =
    CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

HRESULT ListAdapters(VARIANT* data) {
  AdapterList adapters;
  g_adapterCollector->getAdapters(adapters);
  atl::CComSafeArrayPtr array(SafeArrayCreateVector(VT_VARIANT, 0, 0));
  if (!array.get()) return E_OUTOFMEMORY;
  ULONG count = 0;
  for (auto& record : adapters) {
    atl::CComPtr<IStlAdapterInfoIE> object;
    HRESULT result = CoCreateInstance(CLSID_StlAdapterInfoIE, nullptr, kAnyServer,
                                      IID_IStlAdapterInfoIE, object.out());
    if (FAILED(result)) return result;
    if (!object) return E_NOINTERFACE;
    // What is passed is the address of the list's shared pointer, not of the record. init copies
    // that pointer during the call, so the record lives on after the local list is destroyed.
    object->init(reinterpret_cast<void**>(&record));
    // The array grows by one element per record: for the third record count is 2, so the bound
    // becomes 3 elements starting at 0 and the object goes in at index 2.
    SAFEARRAYBOUND bound{count + 1, 0};
    result = SafeArrayRedim(array.get(), &bound);
    if (FAILED(result)) return result;
    // This VARIANT only borrows the pointer held by object. It must not be passed to VariantClear,
    // which would release a reference it never took.
    VARIANT element;
    VariantInit(&element);
    element.vt = VT_DISPATCH;
    element.pdispVal = object.get();
    // The array's element takes a reference of its own.
    LONG index = static_cast<LONG>(count);
    result = SafeArrayPutElement(array.get(), &index, &element);
    if (FAILED(result)) return result;
    ++count;
  }
  atl::CComVariant listed;
  SAFEARRAY* copy = nullptr;
  HRESULT result = SafeArrayCopy(array.get(), &copy);
  if (FAILED(result)) return result;
  // The type is set only once the copy exists, so listed is never marked as an array without
  // having one.
  listed.get()->vt = VT_ARRAY | VT_VARIANT;
  listed.get()->parray = copy;
  if (data) listed.MoveTo(data);
  return S_OK;
}

}  // namespace

StlVantrelManagerIE011::StlVantrelManagerIE011() = default;
StlVantrelManagerIE011::~StlVantrelManagerIE011() = default;

HRESULT StlVantrelManagerIE011::UpdateRegistry(bool registering) {
  return UpdateClassRegistry(registering, L"VantrelIE.StlVantrelManagerIE011",
                             L"StlVantrelManagerIE011 Class", CLSID_StlVantrelManagerIE011);
}

CATID const* const* StlVantrelManagerIE011::Categories() { return SafeControlCategories(); }

HRESULT StlVantrelManagerIE011::InternalQueryInterface(REFIID iid, void** object) {
  return atl::AnswerInterface(
      iid, object,
      {{&IID_IStlVantrelManagerIE, static_cast<IStlVantrelManagerIE*>(this)},
       {&IID_IDispatch, static_cast<IStlVantrelManagerIE*>(this)},
       {&IID_IObjectSafety, static_cast<IObjectSafety*>(this)},
       {&IID_IUnknown, static_cast<IStlVantrelManagerIE*>(this)}});
}

HRESULT StlVantrelManagerIE011::getAdapters(VARIANT* data) {
  // Nothing thrown may cross the COM boundary: the collector throws std::runtime_error when the
  // system's list cannot be read.
  try {
    return ListAdapters(data);
  } catch (std::bad_alloc const&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}
