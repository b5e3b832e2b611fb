#pragma once

// The control's interfaces as a client sees them: the class and interface ids and the vtable
// layout after IDispatch's seven entries. Declared here rather than taken from the control's
// build, so that a change of layout there shows up as a failing client.
#include <oaidl.h>
#include <objbase.h>

namespace vantrel::ietest {

constexpr GUID kClsidAdapter = {
    0x62597434, 0xA691, 0x46B8, {0x83, 0xF3, 0x3F, 0xBD, 0xDC, 0x2A, 0x0E, 0xD6}};
constexpr GUID kClsidManager = {
    0xC85D2EAB, 0x6796, 0x419A, {0xA9, 0xBB, 0x35, 0x4E, 0x69, 0x39, 0xAB, 0x61}};
constexpr GUID kIidDate = {  // also the class id of the proxy/stub
    0x40F08310,
    0x00FF,
    0x448C,
    {0x89, 0xFF, 0x6A, 0xC8, 0x63, 0xF7, 0x2E, 0x68}};
constexpr GUID kIidAdapter = {
    0xF2789120, 0x1027, 0x4281, {0x8F, 0x15, 0xA9, 0x32, 0xB6, 0x4B, 0x38, 0x1F}};
constexpr GUID kIidMap = {
    0xCF8ABC30, 0x69E4, 0x439D, {0xA8, 0x51, 0xD8, 0xAE, 0x4E, 0xEC, 0xE2, 0xF4}};
constexpr GUID kIidManager = {
    0xF9245440, 0xF416, 0x4A0F, {0xA3, 0xDB, 0x09, 0x83, 0x59, 0xEA, 0x63, 0x87}};

struct IStlAdapterInfoIE : IDispatch {
  virtual void STDMETHODCALLTYPE init(void** cls) = 0;
  virtual void** STDMETHODCALLTYPE get() = 0;
  virtual HRESULT STDMETHODCALLTYPE getName(BSTR* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE getMACAddress(BSTR* mac) = 0;
  virtual HRESULT STDMETHODCALLTYPE getIPAddress(BSTR* ip) = 0;
};

struct IStlVantrelManagerIE : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE getAdapters(VARIANT* adapters) = 0;
};

}  // namespace vantrel::ietest
