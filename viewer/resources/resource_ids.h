#pragma once
// Identifiers of the viewer's resources, shared by the resource script and the code. Plain
// defines, because the resource compiler reads this file too.

// Dialogs and their controls.
#define IDD_STARTUP_PROGRESS 5
#define IDC_PROGRESS_BAR 1000
#define IDC_PROGRESS_TEXT 1001
#define IDC_PROGRESS_PICTURE 1002

// Frames and labels of the guide's dialogs that no code addresses (not -1: that is the id of a
// message box's text).
#define IDC_GUIDE_LABEL 1090

// Programme guide overview (dialog 4).
#define IDD_EPG_OVERVIEW 4
#define IDC_EPG_LIST 1000
#define IDC_EPG_SERVICE_NAME 1001
#define IDC_EPG_CLOCK 1002
#define IDC_EPG_CLOSE 1007
#define IDC_EPG_RELOAD 1009

// Programme details (dialog 6).
#define IDD_EVENT_DETAILS 6
#define IDC_DETAILS_TITLE 1000
#define IDC_DETAILS_SHORT_TEXT 1001
#define IDC_DETAILS_DESCRIPTION 1002
#define IDC_DETAILS_DATE 1003
#define IDC_DETAILS_TIMES 1004
#define IDC_DETAILS_DURATION 1005
#define IDC_DETAILS_SERVICE_NAME 1006
#define IDC_DETAILS_CLOSE 1007
#define IDC_DETAILS_NEXT 1011
#define IDC_DETAILS_PREVIOUS 1013
#define IDC_DETAILS_ADD_TIMER 1017

// Timer editor (dialog 8).
#define IDD_TIMER_EDITOR 8
#define IDC_TIMER_MONDAY 1000
#define IDC_TIMER_TUESDAY 1001
#define IDC_TIMER_WEDNESDAY 1002
#define IDC_TIMER_THURSDAY 1003
#define IDC_TIMER_FRIDAY 1004
#define IDC_TIMER_CONFIRM 1005
#define IDC_TIMER_SUNDAY 1006
#define IDC_TIMER_CANCEL 1007
#define IDC_TIMER_MINUTES 1008
#define IDC_TIMER_TITLE 1011
#define IDC_TIMER_BEGIN_DATE 1012
#define IDC_TIMER_BEGIN_TIME 1013
#define IDC_TIMER_SERVICE_NAME 1014
#define IDC_TIMER_END_DATE 1015
#define IDC_TIMER_END_TIME 1016
#define IDC_TIMER_KIND 1017
#define IDC_TIMER_SATURDAY 10050

// Menus.
#define IDM_CONTEXT_MENU 1

// Icons.
#define IDI_VISTREL 1
#define IDI_CONNECTION 100
#define IDI_LINK_UPDATE 300
#define IDI_LINK_FORUM 301
#define IDI_LINK_CONTACT 302

// Bitmaps.
#define IDB_SPLASH 1
#define IDB_TEXTURE 2
#define IDB_LOGO 3
#define IDB_CHECK_MARK 4
#define IDB_VOLUME_ON 10
#define IDB_VOLUME_MUTED 11
#define IDB_MENU_LOGO_STRIP 400

// Window regions (resource type "RGN") of the three button shapes.
#define IDR_REGION_OVAL 1
#define IDR_REGION_ROUNDED 2
#define IDR_REGION_ROUND 3

// The synchronisation animation (resource type "AVI").
#define IDR_SYNC_ANIMATION 1

// Menu command identifiers.
#define IDM_EXIT 4000
#define IDM_SIZE_SMALL 4001
#define IDM_SIZE_MEDIUM 4002
#define IDM_SIZE_LARGE 4003
#define IDM_STATUS_BAR_ON 4004
#define IDM_STATUS_BAR_OFF 4005
#define IDM_SETTINGS 4006
#define IDM_HELP 4007
#define IDM_ABOUT 4008
#define IDM_CHANNELS 4009
#define IDM_PROGRAMME_GUIDE 4010
#define IDM_TRANSPONDER_CHANNELS 4011
#define IDM_FULL_SCREEN 4012
#define IDM_RECEIVER_SHUTDOWN 4013
#define IDM_RECEIVER_REBOOT 4014
#define IDM_RECEIVER_STANDBY 4015
#define IDM_FAVORITE_FIRST 4016
#define IDM_FAVORITE_LAST 4027
#define IDM_MENU_LOGO 400
#define IDM_AUDIO_FIRST 50001
#define IDM_SUBSERVICE_FIRST 60001
