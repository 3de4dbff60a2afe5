// The four exports of SATLYXSource.ax.

#include <windows.h>

#include "capture/filter/win/filter_templates.h"
#include "capture/framework/win/module.h"

namespace satlyx::capture::com {
// Defined in filter_registration.cpp and declared here for the two registration exports below.
HRESULT RegisterCaptureServer();
HRESULT UnregisterCaptureServer();
}  // namespace satlyx::capture::com

using namespace satlyx;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        framework::SetModuleInstance(instance);
        // Thread notifications are switched off because DllMain acts on the process attach only.
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    // RegisterCaptureServer works from the same template table, so a class added there is both
    // registered and offered here.
    return framework::GetClassObjectFromTemplates(capture::com::FactoryTemplates(), clsid, iid,
                                                  object);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    return framework::CanUnloadModule();
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer()
{
    return capture::com::RegisterCaptureServer();
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer()
{
    return capture::com::UnregisterCaptureServer();
}
