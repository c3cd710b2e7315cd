// Identifiers of the resource test module, shared by its script and the tests.
#pragma once

#define IDD_PAGE 100
#define IDD_MONITOR 4000
#define IDC_SIZE_LABEL 1000
#define IDC_SIZE_LIST 1001
#define IDC_COPIES 1003
#define IDC_COPIES_SPIN 1004
#define IDC_ORIENTATION 1006
#define IDC_LANDSCAPE 1007
#define IDC_PORTRAIT 1008
#define IDC_OVERCOAT 1014
#define IDC_PICTURE 1015
#define IDC_RED_SLIDER 1108
#define IDC_PROGRESS 4001
#define IDC_ABORT 4007
#define IDB_RED_PASS 1001
#define IDI_MONITOR 1000
#define IDS_PAGE 2000
#define IDS_RED 2001
#define IDS_ABORTING 2005
#define IDS_DASH 2006
#define IDS_LAST_OF_BLOCK 2015
#define IDS_EMPTY 2004
