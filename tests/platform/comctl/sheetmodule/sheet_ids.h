// Identifiers of the property-sheet test module, shared by its script, its code and the tests.
#pragma once

#define IDD_PAPER 100
#define IDD_GRAPHICS 101
#define IDD_ABOUT 102
#define IDC_SIZE_LABEL 1000
#define IDC_SIZE_LIST 1001
#define IDC_COPIES 1003
#define IDC_COPIES_SPIN 1004
#define IDC_ORIENTATION 1006
#define IDC_LANDSCAPE 1007
#define IDC_PORTRAIT 1008
#define IDC_OVERCOAT 1014
#define IDC_TONE 1101
#define IDC_RED_LABEL 1107
#define IDC_RED 1108
#define IDC_CONTRAST 1132
#define IDC_DEFAULTS 500
#define IDS_SHEET_TITLE 200
