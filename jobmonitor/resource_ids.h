// The identifiers of the status monitor's resources and dialog controls, shared by its resource
// script and its code.
#pragma once

#define IDI_MONITOR 1000
#define IDB_RED_PASS 1001
#define IDB_GREEN_PASS 1002
#define IDB_BLUE_PASS 1003

#define IDS_PAGE 2000
#define IDS_RED_PASS 2001
#define IDS_GREEN_PASS 2002
#define IDS_BLUE_PASS 2003
#define IDS_ABORTING 2005
#define IDS_NO_PASS 2006

#define IDD_MONITOR 4000
#define IDC_PROGRESS_BAR 4001
#define IDC_PICTURE 4002
#define IDC_MONITOR_ICON 4003
#define IDC_DOCUMENT_NAME 4004
#define IDC_PAGE_COUNT 4005
#define IDC_PROGRESS_TEXT 4006
#define IDC_ABORT 4007
