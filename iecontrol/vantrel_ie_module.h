#pragma once

#include "iecontrol/atl/atl_module.h"
#include "vantrel_ie.h"

// The control's AppID, under which both classes' DLL is registered.
extern "C" GUID const APPID_VantrelIE;

// The control's DLL module: the type library VantrelIELib and the AppID script.
class CPyxoOrvoVantrelIEModule : public atl::CAtlDllModuleT<CPyxoOrvoVantrelIEModule> {
 public:
  CPyxoOrvoVantrelIEModule();

  void AddCommonRGSReplacements(atl::Replacements& replacements) override;

 protected:
  HRESULT UpdateRegistryAppId(bool registering) override;
};

extern CPyxoOrvoVantrelIEModule _AtlModule;

// Runs the class script (shared by both classes) with one class's replacements.
HRESULT UpdateClassRegistry(bool registering, wchar_t const* progid, wchar_t const* description,
                            CLSID const& clsid);

// The categories both classes implement: safe for scripting and for initialising.
CATID const* const* SafeControlCategories();
