/*
 * Stores the module handle and derives the file path from it, giving an empty string when the
 * lookup fails.
 */
#include "capture/framework/win/module.h"

namespace satlyx::framework {
namespace {

HINSTANCE moduleInstance = nullptr;

}  // namespace

void SetModuleInstance(HINSTANCE instance)
{
    moduleInstance = instance;
}

HINSTANCE ModuleInstance()
{
    // Programs that link the framework statically use their own executable.
    return moduleInstance ? moduleInstance : GetModuleHandleW(nullptr);
}

std::wstring ModulePath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(ModuleInstance(), path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A truncated path reports the full buffer size, so equality means another try with double
        // the room: 260, 520, 1040.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace satlyx::framework
