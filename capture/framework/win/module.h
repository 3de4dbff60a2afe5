#pragma once
// The module instance handle of the DLL, for resources and its own path.

#include <windows.h>

#include <string>

namespace satlyx::framework {

void SetModuleInstance(HINSTANCE instance);
HINSTANCE ModuleInstance();
std::wstring ModulePath();

}  // namespace satlyx::framework
