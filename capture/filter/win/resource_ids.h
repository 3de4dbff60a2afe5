#pragma once
// Resource identifiers of the filter library (also read by the resource script).

#define IDD_CAPTURE_PROPERTY_PAGE 102
#define IDS_CAPTURE_PROPERTY_TITLE 103

#define IDC_IP_ADDRESS 1001
#define IDC_DISABLE_PLAYBACK 1003
#define IDC_LOGIN 1004
#define IDC_PASSWORD 1005
#define IDC_SKIP_PREPARATION 1006
