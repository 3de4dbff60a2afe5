#pragma once
// The viewer program next to the test, whose resources the dialog tests load.

#include <windows.h>

#include <string>

namespace satlyx::viewer {

inline std::string ProgramPath()
{
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path);
    return folder.substr(0, folder.find_last_of("\\/") + 1) + "vistrel.exe";
}

}  // namespace satlyx::viewer
