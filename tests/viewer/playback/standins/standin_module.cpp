// outside-standins.dll: the exports of an in-process COM server. DllRegisterServer registers the
// stand-ins under the outside filters' class identifiers, or, with SATLYX_STANDINS_AS=system,
// under those of the components Windows ships instead (and takes the outside ones away).
// For test prefixes only: it overwrites the prefix's own registrations of those classes.

#include <windows.h>

#include <string>
#include <vector>

#include "capture/framework/win/class_factory.h"
#include "capture/framework/win/module.h"
#include "capture/framework/win/registration.h"
#include "standin_classes.h"

using namespace satlyx;
using namespace satlyx::standins;

namespace {

// Both is a mark for table entries only; WantedSet returns one of the other two.
enum class Set { Outside, System, Both };

struct Entry {
    framework::FactoryTemplate factory;
    Set set;
};

const Entry kEntries[] = {
    {{L"Demultiplexer stand-in", &kOutsideDemultiplexer, CreateDemultiplexer, nullptr}, Set::Outside},
    {{L"Video decoder stand-in", &kOutsideVideoDecoder, CreateVideoDecoder, nullptr}, Set::Outside},
    {{L"Deinterlacer stand-in", &kOutsideDeinterlacer, CreateDeinterlacer, nullptr}, Set::Outside},
    {{L"Video renderer stand-in", &kOutsideVideoRenderer, CreateVideoRenderer, nullptr},
     Set::Outside},
    {{L"Audio decoder stand-in", &kOutsideAudioDecoder, CreateAudioDecoder, nullptr}, Set::Outside},
    {{L"MPEG audio decoder stand-in", &kMpegAudioDecoder, CreateMpegAudioDecoder, nullptr},
     Set::Outside},
    {{L"System demultiplexer stand-in", &kSystemDemultiplexer, CreateSystemDemultiplexer, nullptr},
     Set::System},
    {{L"System video decoder stand-in", &kSystemVideoDecoder, CreateSystemVideoDecoder, nullptr},
     Set::System},
    {{L"System audio decoder stand-in", &kSystemAudioDecoder, CreateSystemAudioDecoder, nullptr},
     Set::System},
    {{L"System video renderer stand-in", &kSystemVideoRenderer, CreateSystemVideoRenderer,
      nullptr},
     Set::System},
    {{L"Video Mixing Renderer 9 stand-in", &kMixingRenderer, CreateMixingRenderer, nullptr},
     Set::System},
    {{L"Sample grabber stand-in", &kSampleGrabber, CreateSampleGrabber, nullptr}, Set::Both},
    {{L"Audio renderer stand-in", &kDirectSoundRenderer, CreateAudioRenderer, nullptr}, Set::Both},
};

// Takes every entry whatever its set, so the module can create each class; the registration alone
// decides which ones COM finds here.
std::vector<framework::FactoryTemplate> Templates()
{
    std::vector<framework::FactoryTemplate> templates;
    for (const Entry& entry : kEntries) templates.push_back(entry.factory);
    return templates;
}

Set WantedSet()
{
    char value[32] = {};
    ::GetEnvironmentVariableA("SATLYX_STANDINS_AS", value, sizeof value);
    // Only the exact lower-case "system" selects that set; an unset variable or another word means
    // the outside filters.
    return std::string(value) == "system" ? Set::System : Set::Outside;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        // Handed over while the module loads, before any of the exports below can be called.
        framework::SetModuleInstance(instance);
        ::DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    // Built at the first request and kept for later ones.
    static const std::vector<framework::FactoryTemplate> templates = Templates();
    return framework::GetClassObjectFromTemplates(templates, clsid, iid, object);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    return framework::CanUnloadModule();
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer()
{
    // Read anew at each registration, so running it again with another value of SATLYX_STANDINS_AS
    // switches the sets.
    const Set wanted = WantedSet();
    const std::wstring path = framework::ModulePath();
    HRESULT result = S_OK;
    for (const Entry& entry : kEntries) {
        const CLSID& clsid = *entry.factory.clsid;
        if (entry.set == Set::Both || entry.set == wanted) {
            HRESULT hr = framework::RegisterComClass(clsid, entry.factory.name, path);
            // A failure does not end the loop: the remaining classes are still registered, and the
            // last error seen is returned.
            if (FAILED(hr)) result = hr;
        } else {
            // Removes what an earlier registration with the other setting may have left. With
            // "system" wanted, the six outside classes go and the five system ones and the two
            // common ones are registered. The result is ignored, since the class may well not be
            // registered.
            framework::UnregisterComClass(clsid);
        }
    }
    return result;
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer()
{
    // Goes through both sets without asking WantedSet, because the variable may have had another
    // value when the classes were registered.
    for (const Entry& entry : kEntries) framework::UnregisterComClass(*entry.factory.clsid);
    return S_OK;
}
