#pragma once
// The stand-ins' log: one line per thing seen, appended to the file SATLYX_STANDIN_LOG names
// (else outside-standins.log in the temporary folder), for the tests to read.

#include <windows.h>

#include <string>

namespace satlyx::standins {

void Log(const std::string& line);
// "{XXXXXXXX-...}" of a class identifier.
std::string ClassIdText(const CLSID& clsid);

}  // namespace satlyx::standins
