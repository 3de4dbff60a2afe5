#pragma once
// Small control helpers the guide's dialog procedures share.

#include <windows.h>

#include <string>

namespace satlyx::viewer {

// A string-table text of the ResourceModule; empty when missing.
std::string ResourceText(int textId);
void SetControlText(HWND dialog, int id, const std::string& text);
// Owner-drawn picture buttons take the size of their pictures.
void SizePictureButton(HWND dialog, int id, int width, int height);
// Lone carriage returns (the receiver's line breaks) as CR LF, which an edit control shows.
std::string WithEditLineBreaks(const std::string& text);

}  // namespace satlyx::viewer
