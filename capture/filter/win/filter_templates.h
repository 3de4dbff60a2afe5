#pragma once
// The module's factory templates and the filter's registration data.

#include <span>

#include "capture/framework/win/class_factory.h"

namespace satlyx::capture::com {

inline constexpr wchar_t kFilterName[] = L"SATLYX Capture";
inline constexpr wchar_t kPropertyPageName[] = L"SATLYX Capture Property Page";

const framework::FilterSetup& CaptureFilterSetup();
std::span<const framework::FactoryTemplate> FactoryTemplates();

}  // namespace satlyx::capture::com
