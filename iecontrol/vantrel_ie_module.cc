#include "iecontrol/vantrel_ie_module.h"

#include <objsafe.h>

#include "iecontrol/atl/atl_strings.h"
#include "iecontrol/resource.h"
#include "iecontrol/stl_adapter_info_ie.h"
#include "iecontrol/stl_vantrel_manager_ie011.h"

extern "C" GUID const APPID_VantrelIE = {
    0x14c402aa, 0xcd63, 0x47f1, {0xa5, 0x7d, 0x79, 0xa4, 0xf1, 0xb3, 0x18, 0x45}};

// mingw-w64's objsafe.h declares the two categories, but its import libraries do not always
// define them. Select-any, in case one does.
extern "C" {
GUID DECLSPEC_SELECTANY CATID_SafeForScripting = {
    0x7dd95801, 0x9882, 0x11cf, {0x9f, 0xa9, 0x00, 0xaa, 0x00, 0x6c, 0x42, 0xc4}};
GUID DECLSPEC_SELECTANY CATID_SafeForInitializing = {
    0x7dd95802, 0x9882, 0x11cf, {0x9f, 0xa9, 0x00, 0xaa, 0x00, 0x6c, 0x42, 0xc4}};
}

namespace {

// Registration and unregistration follow this order.
atl::ObjectMapEntry g_objectMap[] = {
    atl::ObjectEntry<StlAdapterInfoIE>(),
    atl::ObjectEntry<StlVantrelManagerIE011>(),
};

// These must match the languages the scripts are stored under in the resources: the first works
// out to 0x0409 (1033), the second to 0x0419 (1049).
WORD const kAppIdLanguage = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
WORD const kClassLanguage = MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT);

}  // namespace

// Defined after g_objectMap on purpose: dynamic initialisers within one source file run in order
// of definition, so the map is filled before the module receives it.
CPyxoOrvoVantrelIEModule _AtlModule;

CPyxoOrvoVantrelIEModule::CPyxoOrvoVantrelIEModule()
    : CAtlDllModuleT(g_objectMap, sizeof g_objectMap / sizeof g_objectMap[0], LIBID_VantrelIELib,
                     APPID_VantrelIE) {}

void CPyxoOrvoVantrelIEModule::AddCommonRGSReplacements(atl::Replacements& replacements) {
  // APPID is supplied here, which is why neither UpdateRegistryAppId nor UpdateClassRegistry lists
  // it among its own replacements.
  replacements.emplace_back(L"APPID", atl::GuidText(Appid()));
}

HRESULT CPyxoOrvoVantrelIEModule::UpdateRegistryAppId(bool registering) {
  return UpdateRegistryFromResource(IDR_VANTRELIE_APPID, kAppIdLanguage, registering, {});
}

HRESULT UpdateClassRegistry(bool registering, wchar_t const* progid, wchar_t const* description,
                            CLSID const& clsid) {
  atl::Replacements replacements{{L"PROGID", progid},
                                 {L"VERSION", L"1"},
                                 {L"DESCRIPTION", description},
                                 {L"CLSID", atl::GuidText(clsid)},
                                 {L"LIBID", atl::GuidText(LIBID_VantrelIELib)}};
  return _AtlModule.UpdateRegistryFromResource(IDR_STL_CLASS, kClassLanguage, registering,
                                               replacements);
}

CATID const* const* SafeControlCategories() {
  // The null entry marks the end of the list. The array is static because callers receive a
  // pointer to it.
  static CATID const* const categories[] = {&CATID_SafeForScripting, &CATID_SafeForInitializing,
                                            nullptr};
  return categories;
}
