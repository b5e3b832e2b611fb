#pragma once

#include "iecontrol/atl/atl_dispatch.h"
#include "iecontrol/atl/atl_module.h"
#include "iecontrol/atl/atl_safety.h"
#include "vantrel_ie.h"

// The object a page's script creates: it lists the computer's adapters.
class StlVantrelManagerIE011
    : public atl::CComObjectRootEx<atl::CComSingleThreadModel>,
      public atl::CComCoClass<StlVantrelManagerIE011, &CLSID_StlVantrelManagerIE011>,
      public atl::IDispatchImpl<IStlVantrelManagerIE, &IID_IStlVantrelManagerIE,
                                &LIBID_VantrelIELib, 1, 0>,
      public atl::IObjectSafetyImpl<StlVantrelManagerIE011, INTERFACESAFE_FOR_UNTRUSTED_CALLER |
                                                                INTERFACESAFE_FOR_UNTRUSTED_DATA> {
 public:
  StlVantrelManagerIE011();
  virtual ~StlVantrelManagerIE011();

  static HRESULT UpdateRegistry(bool registering);
  static CATID const* const* Categories();
  HRESULT InternalQueryInterface(REFIID iid, void** object);

  // A VT_ARRAY | VT_VARIANT array (empty when there is no adapter) of one StlAdapterInfoIE per
  // adapter, each as VT_DISPATCH. On failure *data is left as it was: E_OUTOFMEMORY when memory
  // ran out, E_FAIL when the system's list could not be read, or the failure of creating an
  // adapter object or of the array calls. A null data lists and discards.
  HRESULT STDMETHODCALLTYPE getAdapters(VARIANT* data) override;
};
