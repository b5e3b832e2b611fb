#pragma once

#include <boost/shared_ptr.hpp>

#include "adapters/i_stl_adapter_info.h"
#include "iecontrol/atl/atl_dispatch.h"
#include "iecontrol/atl/atl_module.h"
#include "iecontrol/atl/atl_safety.h"
#include "vantrel_ie.h"

// One adapter record shown to a page's script: its name, MAC text and IP text.
class StlAdapterInfoIE
    : public atl::CComObjectRootEx<atl::CComSingleThreadModel>,
      public atl::CComCoClass<StlAdapterInfoIE, &CLSID_StlAdapterInfoIE>,
      public atl::IDispatchImpl<IStlAdapterInfoIE, &IID_IStlAdapterInfoIE, &LIBID_VantrelIELib, 1,
                                0>,
      public atl::IObjectSafetyImpl<StlAdapterInfoIE, INTERFACESAFE_FOR_UNTRUSTED_CALLER |
                                                          INTERFACESAFE_FOR_UNTRUSTED_DATA> {
 public:
  StlAdapterInfoIE();
  virtual ~StlAdapterInfoIE();

  static HRESULT UpdateRegistry(bool registering);
  static CATID const* const* Categories();
  HRESULT InternalQueryInterface(REFIID iid, void** object);

  // For the control's own code on a direct pointer; no script reaches these two (the type
  // library marks them restricted). cls is the address of the caller's
  // boost::shared_ptr<IStlAdapterInfo>: the object becomes one more owner of that record (a
  // record attached before is let go). Null lets go only.
  void STDMETHODCALLTYPE init(void** cls) override;
  // The attached record's IStlAdapterInfo, still owned by the object; null when none is attached.
  void** STDMETHODCALLTYPE get() override;
  // Each getter answers E_POINTER for a null data, and E_FAIL (with *data null) when no record
  // is attached: such an object has nothing to show, and a script should hear so rather than
  // read an empty text as an adapter's. Otherwise *data is a new BSTR and the result is the
  // record's result code.
  HRESULT STDMETHODCALLTYPE getName(BSTR* data) override;
  HRESULT STDMETHODCALLTYPE getMACAddress(BSTR* data) override;
  HRESULT STDMETHODCALLTYPE getIPAddress(BSTR* data) override;

 private:
  boost::shared_ptr<IStlAdapterInfo> m_adapterInfo;
};
