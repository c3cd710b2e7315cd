// The window system of the platform: window classes and windows, message queues, timers,
// painting, dialogs from binary templates, the standard controls and message boxes.
//
// It is headless: every window paints into a bitmap of its own, and a desktop would be attached
// only through the presenter (platform/presenter.h). Screen coordinates are those of a
// 1024 x 768 desktop at 96 dots per inch whose work area leaves 30 pixels for a task bar.
//
// Windows belong to the thread that created them; their messages are delivered on that thread.
// A message sent from another thread is delivered while the owner waits for messages or waits
// in a SendMessageW of its own, so two threads sending to each other never deadlock.
#pragma once

#include <cstddef>

#include "platform/errors.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/types.h"

DECLARE_HANDLE(HWND);
DECLARE_HANDLE(HICON);
DECLARE_HANDLE(HMENU);
typedef HICON HCURSOR;
typedef WORD ATOM;

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void (*TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
typedef BOOL (*WNDENUMPROC)(HWND, LPARAM);

// Integer names of classes and resources: a WORD in the low bits of a pointer.
#ifndef MAKEINTRESOURCEW
#define MAKEINTRESOURCEW(i) ((LPWSTR)(ULONG_PTR)(WORD)(i))
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
#endif
#define MAKEINTATOM(i) ((LPWSTR)(ULONG_PTR)(WORD)(i))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKELRESULT(l, h) ((LRESULT)(DWORD)MAKELONG(l, h))
#define GET_X_LPARAM(lp) ((INT)(SHORT)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((INT)(SHORT)HIWORD(lp))

// The classes every process has (their names and atoms).
#define WC_BUTTON_ATOM 0x0080
#define WC_EDIT_ATOM 0x0081
#define WC_STATIC_ATOM 0x0082
#define WC_LISTBOX_ATOM 0x0083
#define WC_SCROLLBAR_ATOM 0x0084
#define WC_COMBOBOX_ATOM 0x0085
#define WC_DIALOG MAKEINTATOM(0x8002)

// ---- Messages -----------------------------------------------------------------------------------
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SYSCOLORCHANGE 0x0015
#define WM_SHOWWINDOW 0x0018
#define WM_ACTIVATEAPP 0x001C
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_GETMINMAXINFO 0x0024
#define WM_DRAWITEM 0x002B
#define WM_MEASUREITEM 0x002C
#define WM_DELETEITEM 0x002D
#define WM_VKEYTOITEM 0x002E
#define WM_CHARTOITEM 0x002F
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_COMPAREITEM 0x0039
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_NOTIFY 0x004E
#define WM_HELP 0x0053
#define WM_CONTEXTMENU 0x007B
#define WM_STYLECHANGING 0x007C
#define WM_STYLECHANGED 0x007D
#define WM_GETICON 0x007F
#define WM_SETICON 0x0080
// The icons of WM_SETICON and WM_GETICON: ICON_SMALL2 asks for the small icon the caption shows.
#define ICON_SMALL 0
#define ICON_BIG 1
#define ICON_SMALL2 2
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCCALCSIZE 0x0083
#define WM_NCHITTEST 0x0084
#define WM_NCPAINT 0x0085
#define WM_NCACTIVATE 0x0086
#define WM_GETDLGCODE 0x0087
#define WM_NCMOUSEMOVE 0x00A0
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_NCLBUTTONUP 0x00A2
#define WM_NCLBUTTONDBLCLK 0x00A3
#define WM_NCRBUTTONDOWN 0x00A4
#define WM_NCRBUTTONUP 0x00A5
#define WM_NCRBUTTONDBLCLK 0x00A6
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_KEYLAST 0x0109
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_CTLCOLORMSGBOX 0x0132
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_CTLCOLORSTATIC 0x0138
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MOUSEWHEEL 0x020A
#define WM_MOUSELAST 0x020A
#define WM_PARENTNOTIFY 0x0210
#define WM_CAPTURECHANGED 0x0215
#define WM_USER 0x0400
#define WM_APP 0x8000

// WM_SYSCOMMAND codes.
#define SC_CLOSE 0xF060

// WM_ACTIVATE states.
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

// WM_SIZE kinds.
#define SIZE_RESTORED 0

// Mouse key states in the wParam of mouse messages.
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008

// WM_NCHITTEST results.
#define HTERROR (-2)
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTSYSMENU 3
#define HTBORDER 18
#define HTCLOSE 20

#define MA_ACTIVATE 1
#define MA_NOACTIVATE 3

// Virtual keys.
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_F1 0x70
#define VK_F4 0x73

// ---- Window styles --------------------------------------------------------------------------
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_OVERLAPPEDWINDOW \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)
#define WS_CHILDWINDOW WS_CHILD
#define WS_ICONIC WS_MINIMIZE
#define WS_SIZEBOX WS_THICKFRAME
#define WS_TILEDWINDOW WS_OVERLAPPEDWINDOW

#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_NOPARENTNOTIFY 0x00000004L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_ACCEPTFILES 0x00000010L
#define WS_EX_TRANSPARENT 0x00000020L
#define WS_EX_MDICHILD 0x00000040L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_CONTEXTHELP 0x00000400L
#define WS_EX_RIGHT 0x00001000L
#define WS_EX_LEFT 0x00000000L
#define WS_EX_RTLREADING 0x00002000L
#define WS_EX_LTRREADING 0x00000000L
#define WS_EX_LEFTSCROLLBAR 0x00004000L
#define WS_EX_RIGHTSCROLLBAR 0x00000000L
#define WS_EX_CONTROLPARENT 0x00010000L
#define WS_EX_STATICEDGE 0x00020000L
#define WS_EX_APPWINDOW 0x00040000L
#define WS_EX_LAYERED 0x00080000L
#define WS_EX_NOINHERITLAYOUT 0x00100000L
#define WS_EX_LAYOUTRTL 0x00400000L
#define WS_EX_COMPOSITED 0x02000000L
#define WS_EX_NOACTIVATE 0x08000000L
#define WS_EX_OVERLAPPEDWINDOW (WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE)
#define WS_EX_PALETTEWINDOW (WS_EX_WINDOWEDGE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST)

// Class styles.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_PARENTDC 0x0080
#define CS_NOCLOSE 0x0200
#define CS_SAVEBITS 0x0800
#define CS_GLOBALCLASS 0x4000

#define CW_USEDEFAULT ((INT)0x80000000)

// Get/SetWindowLongPtrW indices.
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)
#define GWL_WNDPROC GWLP_WNDPROC
#define GWL_ID GWLP_ID
#define GWL_USERDATA GWLP_USERDATA

// The extra bytes of a dialog: its result, its dialog procedure and one pointer for the
// dialog's own use. The slots are pointer wide; the DWL_ names are the same slots, so code that
// keeps a pointer in DWL_USER works at any pointer width.
#define DWLP_MSGRESULT 0
#define DWLP_DLGPROC (DWLP_MSGRESULT + (INT)sizeof(LRESULT))
#define DWLP_USER (DWLP_DLGPROC + (INT)sizeof(DLGPROC))
#define DWL_MSGRESULT DWLP_MSGRESULT
#define DWL_DLGPROC DWLP_DLGPROC
#define DWL_USER DWLP_USER
#define DLGWINDOWEXTRA (DWLP_USER + (INT)sizeof(LONG_PTR))

// Get/SetClassLongPtrW indices.
#define GCLP_MENUNAME (-8)
#define GCLP_HBRBACKGROUND (-10)
#define GCLP_HCURSOR (-12)
#define GCLP_HICON (-14)
#define GCLP_HMODULE (-16)
#define GCL_CBWNDEXTRA (-18)
#define GCL_CBCLSEXTRA (-20)
#define GCLP_WNDPROC (-24)
#define GCL_STYLE (-26)
#define GCLP_HICONSM (-34)

// GetWindow relations.
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5

// ShowWindow commands.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// SetWindowPos.
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)(LONG_PTR)-1)
#define HWND_NOTOPMOST ((HWND)(LONG_PTR)-2)
#define HWND_DESKTOP ((HWND)0)
#define HWND_MESSAGE ((HWND)(LONG_PTR)-3)
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOOWNERZORDER 0x0200

// SendMessageTimeoutW.
#define SMTO_NORMAL 0x0000
#define SMTO_BLOCK 0x0001
#define SMTO_ABORTIFHUNG 0x0002
#define SMTO_NOTIMEOUTIFNOTHUNG 0x0008

// Queue states of MsgWaitForMultipleObjects.
#define QS_KEY 0x0001
#define QS_MOUSEMOVE 0x0002
#define QS_MOUSEBUTTON 0x0004
#define QS_POSTMESSAGE 0x0008
#define QS_TIMER 0x0010
#define QS_PAINT 0x0020
#define QS_SENDMESSAGE 0x0040
#define QS_HOTKEY 0x0080
#define QS_ALLPOSTMESSAGE 0x0100
#define QS_MOUSE (QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_INPUT (QS_MOUSE | QS_KEY)
#define QS_ALLEVENTS (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY)
#define QS_ALLINPUT (QS_ALLEVENTS | QS_SENDMESSAGE)
#define MAXIMUM_WAIT_OBJECTS 64
#define WAIT_ABANDONED_0 WAIT_ABANDONED

// PeekMessageW.
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

// RedrawWindow.
#define RDW_INVALIDATE 0x0001
#define RDW_ERASE 0x0004
#define RDW_ALLCHILDREN 0x0080
#define RDW_UPDATENOW 0x0100
#define RDW_ERASENOW 0x0200

// ---- Dialogs --------------------------------------------------------------------------------
#define DS_ABSALIGN 0x0001L
#define DS_SYSMODAL 0x0002L
#define DS_3DLOOK 0x0004L
#define DS_FIXEDSYS 0x0008L
#define DS_NOFAILCREATE 0x0010L
#define DS_LOCALEDIT 0x0020L
#define DS_SETFONT 0x0040L
#define DS_MODALFRAME 0x0080L
#define DS_NOIDLEMSG 0x0100L
#define DS_SETFOREGROUND 0x0200L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L
#define DS_CENTERMOUSE 0x1000L
#define DS_CONTEXTHELP 0x2000L
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DM_REPOSITION (WM_USER + 2)
#define DC_HASDEFID 0x534B

// WM_GETDLGCODE answers.
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDCLOSE 8
#define IDHELP 9
#define IDTRYAGAIN 10
#define IDCONTINUE 11
#define IDC_STATIC (-1)

// Binary dialog templates, as resource compilers lay them out (packed to 2 bytes). After the
// fixed part come, each WORD aligned: the menu, the class and the caption (0x0000 none,
// 0xFFFF and a WORD ordinal, or a NUL-terminated UTF-16 string); with DS_SETFONT the point size
// (and, in the extended form, weight, italic and character set) and the face name; then every
// item, DWORD aligned: its fixed part, class, title, and a WORD count of creation data bytes.
#pragma pack(push, 2)
typedef struct DLGTEMPLATE {
    DWORD style;
    DWORD dwExtendedStyle;
    WORD cdit;
    SHORT x;
    SHORT y;
    SHORT cx;
    SHORT cy;
} DLGTEMPLATE, *LPDLGTEMPLATEW;
typedef const DLGTEMPLATE *LPCDLGTEMPLATEW;

typedef struct DLGITEMTEMPLATE {
    DWORD style;
    DWORD dwExtendedStyle;
    SHORT x;
    SHORT y;
    SHORT cx;
    SHORT cy;
    WORD id;
} DLGITEMTEMPLATE;

// The extended form: dlgVer 1 and signature 0xFFFF tell it from the plain one.
typedef struct DLGTEMPLATEEX {
    WORD dlgVer;
    WORD signature;
    DWORD helpID;
    DWORD exStyle;
    DWORD style;
    WORD cDlgItems;
    SHORT x;
    SHORT y;
    SHORT cx;
    SHORT cy;
} DLGTEMPLATEEX;

typedef struct DLGITEMTEMPLATEEX {
    DWORD helpID;
    DWORD exStyle;
    DWORD style;
    SHORT x;
    SHORT y;
    SHORT cx;
    SHORT cy;
    DWORD id;
} DLGITEMTEMPLATEEX;
#pragma pack(pop)

static_assert(sizeof(DLGTEMPLATE) == 18 && offsetof(DLGTEMPLATE, cdit) == 8);
static_assert(sizeof(DLGITEMTEMPLATE) == 18 && offsetof(DLGITEMTEMPLATE, id) == 16);
static_assert(sizeof(DLGTEMPLATEEX) == 26 && offsetof(DLGTEMPLATEEX, cDlgItems) == 16);
static_assert(sizeof(DLGITEMTEMPLATEEX) == 24 && offsetof(DLGITEMTEMPLATEEX, id) == 20);

// ---- Controls -------------------------------------------------------------------------------
// Buttons.
#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define BS_CHECKBOX 0x00000002L
#define BS_AUTOCHECKBOX 0x00000003L
#define BS_RADIOBUTTON 0x00000004L
#define BS_3STATE 0x00000005L
#define BS_AUTO3STATE 0x00000006L
#define BS_GROUPBOX 0x00000007L
#define BS_USERBUTTON 0x00000008L
#define BS_AUTORADIOBUTTON 0x00000009L
#define BS_PUSHBOX 0x0000000AL
#define BS_OWNERDRAW 0x0000000BL
#define BS_TYPEMASK 0x0000000FL
#define BS_LEFTTEXT 0x00000020L
#define BS_RIGHTBUTTON BS_LEFTTEXT
#define BS_TEXT 0x00000000L
#define BS_ICON 0x00000040L
#define BS_BITMAP 0x00000080L
#define BS_LEFT 0x00000100L
#define BS_RIGHT 0x00000200L
#define BS_CENTER 0x00000300L
#define BS_TOP 0x00000400L
#define BS_BOTTOM 0x00000800L
#define BS_VCENTER 0x00000C00L
#define BS_PUSHLIKE 0x00001000L
#define BS_MULTILINE 0x00002000L
#define BS_NOTIFY 0x00004000L
#define BS_FLAT 0x00008000L

#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
#define BM_CLICK 0x00F5
#define BM_GETIMAGE 0x00F6
#define BM_SETIMAGE 0x00F7

#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
#define BST_INDETERMINATE 0x0002
#define BST_PUSHED 0x0004
#define BST_FOCUS 0x0008

#define BN_CLICKED 0
#define BN_PAINT 1
#define BN_HILITE 2
#define BN_UNHILITE 3
#define BN_DISABLE 4
#define BN_DOUBLECLICKED 5
#define BN_SETFOCUS 6
#define BN_KILLFOCUS 7

// Image kinds of BM_SETIMAGE, STM_SETIMAGE and LoadImageW.
#ifndef IMAGE_BITMAP
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#endif

// Statics.
#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define SS_RIGHT 0x00000002L
#define SS_ICON 0x00000003L
#define SS_BLACKRECT 0x00000004L
#define SS_GRAYRECT 0x00000005L
#define SS_WHITERECT 0x00000006L
#define SS_BLACKFRAME 0x00000007L
#define SS_GRAYFRAME 0x00000008L
#define SS_WHITEFRAME 0x00000009L
#define SS_USERITEM 0x0000000AL
#define SS_SIMPLE 0x0000000BL
#define SS_LEFTNOWORDWRAP 0x0000000CL
#define SS_OWNERDRAW 0x0000000DL
#define SS_BITMAP 0x0000000EL
#define SS_ENHMETAFILE 0x0000000FL
#define SS_ETCHEDHORZ 0x00000010L
#define SS_ETCHEDVERT 0x00000011L
#define SS_ETCHEDFRAME 0x00000012L
#define SS_TYPEMASK 0x0000001FL
#define SS_REALSIZECONTROL 0x00000040L
#define SS_NOPREFIX 0x00000080L
#define SS_NOTIFY 0x00000100L
#define SS_CENTERIMAGE 0x00000200L
#define SS_RIGHTJUST 0x00000400L
#define SS_REALSIZEIMAGE 0x00000800L
#define SS_SUNKEN 0x00001000L
#define SS_EDITCONTROL 0x00002000L
#define SS_ENDELLIPSIS 0x00004000L
#define SS_PATHELLIPSIS 0x00008000L
#define SS_WORDELLIPSIS 0x0000C000L

#define STM_SETICON 0x0170
#define STM_GETICON 0x0171
#define STM_SETIMAGE 0x0172
#define STM_GETIMAGE 0x0173
#define STN_CLICKED 0
#define STN_DBLCLK 1
#define STN_ENABLE 2
#define STN_DISABLE 3

// Edits.
#define ES_LEFT 0x0000L
#define ES_CENTER 0x0001L
#define ES_RIGHT 0x0002L
#define ES_MULTILINE 0x0004L
#define ES_UPPERCASE 0x0008L
#define ES_LOWERCASE 0x0010L
#define ES_PASSWORD 0x0020L
#define ES_AUTOVSCROLL 0x0040L
#define ES_AUTOHSCROLL 0x0080L
#define ES_NOHIDESEL 0x0100L
#define ES_OEMCONVERT 0x0400L
#define ES_READONLY 0x0800L
#define ES_WANTRETURN 0x1000L
#define ES_NUMBER 0x2000L

#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_GETRECT 0x00B2
#define EM_SCROLLCARET 0x00B7
#define EM_GETMODIFY 0x00B8
#define EM_SETMODIFY 0x00B9
#define EM_GETLINECOUNT 0x00BA
#define EM_LINEINDEX 0x00BB
#define EM_LINELENGTH 0x00C1
#define EM_REPLACESEL 0x00C2
#define EM_GETLINE 0x00C4
#define EM_LIMITTEXT 0x00C5
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_CANUNDO 0x00C6
#define EM_UNDO 0x00C7
#define EM_LINEFROMCHAR 0x00C9
#define EM_SETPASSWORDCHAR 0x00CC
#define EM_EMPTYUNDOBUFFER 0x00CD
#define EM_SETREADONLY 0x00CF
#define EM_GETLIMITTEXT 0x00D5

#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_ERRSPACE 0x0500
#define EN_MAXTEXT 0x0501
#define EN_HSCROLL 0x0601
#define EN_VSCROLL 0x0602

// List boxes.
#define LBS_NOTIFY 0x0001L
#define LBS_SORT 0x0002L
#define LBS_NOREDRAW 0x0004L
#define LBS_MULTIPLESEL 0x0008L
#define LBS_OWNERDRAWFIXED 0x0010L
#define LBS_OWNERDRAWVARIABLE 0x0020L
#define LBS_HASSTRINGS 0x0040L
#define LBS_USETABSTOPS 0x0080L
#define LBS_NOINTEGRALHEIGHT 0x0100L
#define LBS_MULTICOLUMN 0x0200L
#define LBS_WANTKEYBOARDINPUT 0x0400L
#define LBS_EXTENDEDSEL 0x0800L
#define LBS_DISABLENOSCROLL 0x1000L
#define LBS_NODATA 0x2000L
#define LBS_NOSEL 0x4000L
#define LBS_COMBOBOX 0x8000L
#define LBS_STANDARD (LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER)

#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_RESETCONTENT 0x0184
#define LB_SETSEL 0x0185
#define LB_SETCURSEL 0x0186
#define LB_GETSEL 0x0187
#define LB_GETCURSEL 0x0188
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_SELECTSTRING 0x018C
#define LB_GETTOPINDEX 0x018E
#define LB_FINDSTRING 0x018F
#define LB_GETSELCOUNT 0x0190
#define LB_SETCOLUMNWIDTH 0x0195
#define LB_SETTOPINDEX 0x0197
#define LB_GETITEMRECT 0x0198
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
#define LB_SETITEMHEIGHT 0x01A0
#define LB_GETITEMHEIGHT 0x01A1
#define LB_FINDSTRINGEXACT 0x01A2
#define LB_ITEMFROMPOINT 0x01A9

#define LB_OKAY 0
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)

#define LBN_ERRSPACE (-2)
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define LBN_SELCANCEL 3
#define LBN_SETFOCUS 4
#define LBN_KILLFOCUS 5

// Combo boxes.
#define CBS_SIMPLE 0x0001L
#define CBS_DROPDOWN 0x0002L
#define CBS_DROPDOWNLIST 0x0003L
#define CBS_OWNERDRAWFIXED 0x0010L
#define CBS_OWNERDRAWVARIABLE 0x0020L
#define CBS_AUTOHSCROLL 0x0040L
#define CBS_OEMCONVERT 0x0080L
#define CBS_SORT 0x0100L
#define CBS_HASSTRINGS 0x0200L
#define CBS_NOINTEGRALHEIGHT 0x0400L
#define CBS_DISABLENOSCROLL 0x0800L
#define CBS_UPPERCASE 0x2000L
#define CBS_LOWERCASE 0x4000L

#define CB_GETEDITSEL 0x0140
#define CB_LIMITTEXT 0x0141
#define CB_SETEDITSEL 0x0142
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_FINDSTRING 0x014C
#define CB_SELECTSTRING 0x014D
#define CB_SETCURSEL 0x014E
#define CB_SHOWDROPDOWN 0x014F
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CB_GETDROPPEDCONTROLRECT 0x0152
#define CB_SETITEMHEIGHT 0x0153
#define CB_GETITEMHEIGHT 0x0154
#define CB_GETDROPPEDSTATE 0x0157
#define CB_FINDSTRINGEXACT 0x0158

#define CB_OKAY 0
#define CB_ERR (-1)
#define CB_ERRSPACE (-2)

#define CBN_ERRSPACE (-1)
#define CBN_SELCHANGE 1
#define CBN_DBLCLK 2
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_EDITCHANGE 5
#define CBN_EDITUPDATE 6
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
#define CBN_SELENDOK 9
#define CBN_SELENDCANCEL 10

// Scroll bars.
#define SBS_HORZ 0x0000L
#define SBS_VERT 0x0001L
#define SBS_TOPALIGN 0x0002L
#define SBS_LEFTALIGN 0x0002L
#define SBS_BOTTOMALIGN 0x0004L
#define SBS_RIGHTALIGN 0x0004L
#define SBS_SIZEBOXTOPLEFTALIGN 0x0002L
#define SBS_SIZEBOXBOTTOMRIGHTALIGN 0x0004L
#define SBS_SIZEBOX 0x0008L
#define SBS_SIZEGRIP 0x0010L

#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_BOTH 3

#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8

#define SBM_SETPOS 0x00E0
#define SBM_GETPOS 0x00E1
#define SBM_SETRANGE 0x00E2
#define SBM_GETRANGE 0x00E3
#define SBM_SETRANGEREDRAW 0x00E6
#define SBM_SETSCROLLINFO 0x00E9
#define SBM_GETSCROLLINFO 0x00EA

#define SIF_RANGE 0x0001
#define SIF_PAGE 0x0002
#define SIF_POS 0x0004
#define SIF_DISABLENOSCROLL 0x0008
#define SIF_TRACKPOS 0x0010
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)

typedef struct tagSCROLLINFO {
    UINT cbSize;
    UINT fMask;
    INT nMin;
    INT nMax;
    UINT nPage;
    INT nPos;
    INT nTrackPos;
} SCROLLINFO, *LPSCROLLINFO;
typedef const SCROLLINFO *LPCSCROLLINFO;

// Owner drawing.
#define ODT_MENU 1
#define ODT_LISTBOX 2
#define ODT_COMBOBOX 3
#define ODT_BUTTON 4
#define ODT_STATIC 5

#define ODA_DRAWENTIRE 0x0001
#define ODA_SELECT 0x0002
#define ODA_FOCUS 0x0004

#define ODS_SELECTED 0x0001
#define ODS_GRAYED 0x0002
#define ODS_DISABLED 0x0004
#define ODS_CHECKED 0x0008
#define ODS_FOCUS 0x0010
#define ODS_DEFAULT 0x0020
#define ODS_NOACCEL 0x0100

typedef struct tagDRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    ULONG_PTR itemData;
} DRAWITEMSTRUCT, *PDRAWITEMSTRUCT, *LPDRAWITEMSTRUCT;

typedef struct tagMEASUREITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemWidth;
    UINT itemHeight;
    ULONG_PTR itemData;
} MEASUREITEMSTRUCT, *PMEASUREITEMSTRUCT, *LPMEASUREITEMSTRUCT;

// The header of every WM_NOTIFY.
typedef struct tagNMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
} NMHDR, *LPNMHDR;

// ---- Message boxes --------------------------------------------------------------------------
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_CANCELTRYCONTINUE 0x00000006L
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_TOPMOST 0x00040000L
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONMASK 0x000000F0L
#define MB_DEFMASK 0x00000F00L

// ---- Structures -----------------------------------------------------------------------------
typedef struct tagWNDCLASSEXW {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    INT cbClsExtra;
    INT cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
} WNDCLASSEXW, *PWNDCLASSEXW, *LPWNDCLASSEXW;

typedef struct tagWNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    INT cbClsExtra;
    INT cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
} WNDCLASSW, *PWNDCLASSW, *LPWNDCLASSW;

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *PMSG, *LPMSG;

typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
} PAINTSTRUCT, *PPAINTSTRUCT, *LPPAINTSTRUCT;

typedef struct tagCREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    INT cy;
    INT cx;
    INT y;
    INT x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCTW, *LPCREATESTRUCTW;

typedef struct tagWINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    INT x;
    INT y;
    INT cx;
    INT cy;
    UINT flags;
} WINDOWPOS, *LPWINDOWPOS, *PWINDOWPOS;

#define HELPINFO_WINDOW 0x0001
typedef struct tagHELPINFO {
    UINT cbSize;
    INT iContextType;
    INT iCtrlId;
    HANDLE hItemHandle;
    DWORD_PTR dwContextId;
    POINT MousePos;
} HELPINFO, *LPHELPINFO;

typedef struct _ICONINFO {
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;
    HBITMAP hbmColor;
} ICONINFO, *PICONINFO;

// ---- System metrics and parameters ----------------------------------------------------------
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXFIXEDFRAME SM_CXDLGFRAME
#define SM_CYFIXEDFRAME SM_CYDLGFRAME
#define SM_CYVTHUMB 9
#define SM_CXHTHUMB 10
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXSIZEFRAME SM_CXFRAME
#define SM_CYSIZEFRAME SM_CYFRAME
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CMOUSEBUTTONS 43
#define SM_CXEDGE 45
#define SM_CYEDGE 46
#define SM_CXSMICON 49
#define SM_CYSMICON 50

#define SPI_GETWORKAREA 0x0030

// ---- Drawing helpers ------------------------------------------------------------------------
#define BDR_RAISEDOUTER 0x0001
#define BDR_SUNKENOUTER 0x0002
#define BDR_RAISEDINNER 0x0004
#define BDR_SUNKENINNER 0x0008
#define EDGE_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define EDGE_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
#define EDGE_ETCHED (BDR_SUNKENOUTER | BDR_RAISEDINNER)
#define EDGE_BUMP (BDR_RAISEDOUTER | BDR_SUNKENINNER)
#define BF_LEFT 0x0001
#define BF_TOP 0x0002
#define BF_RIGHT 0x0004
#define BF_BOTTOM 0x0008
#define BF_RECT (BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM)
#define BF_MIDDLE 0x0800
#define BF_ADJUST 0x2000

#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003
#define DI_DEFAULTSIZE 0x0008

extern "C" {

// ---- Classes --------------------------------------------------------------------------------
// A class is known by its name (case-insensitive) and its module; the standard classes are
// there before any is registered. A second registration of a name fails with
// ERROR_CLASS_ALREADY_EXISTS.
PLATFORM_API ATOM RegisterClassExW(const WNDCLASSEXW *windowClass);
PLATFORM_API ATOM RegisterClassW(const WNDCLASSW *windowClass);
PLATFORM_API BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
PLATFORM_API BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSEXW info);
PLATFORM_API INT GetClassNameW(HWND window, LPWSTR className, INT maxCount);
PLATFORM_API ULONG_PTR GetClassLongPtrW(HWND window, INT index);
PLATFORM_API ULONG_PTR SetClassLongPtrW(HWND window, INT index, LONG_PTR value);

// ---- Windows --------------------------------------------------------------------------------
PLATFORM_API HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                                  INT x, INT y, INT width, INT height, HWND parent, HMENU menu,
                                  HINSTANCE instance, LPVOID parameter);
// Destroys the window, its children and the windows it owns (WM_DESTROY parent first, then
// WM_NCDESTROY children first). A window procedure may destroy its own window inside any
// message: the window's memory stays until the last message in progress has returned.
PLATFORM_API BOOL DestroyWindow(HWND window);
PLATFORM_API BOOL IsWindow(HWND window);
PLATFORM_API BOOL IsChild(HWND parent, HWND window);
PLATFORM_API HWND GetParent(HWND window);
PLATFORM_API HWND SetParent(HWND window, HWND newParent);
PLATFORM_API HWND GetWindow(HWND window, UINT relation);
PLATFORM_API HWND GetDesktopWindow(void);
PLATFORM_API LONG_PTR GetWindowLongPtrW(HWND window, INT index);
PLATFORM_API LONG_PTR SetWindowLongPtrW(HWND window, INT index, LONG_PTR value);
PLATFORM_API LONG GetWindowLongW(HWND window, INT index);
PLATFORM_API LONG SetWindowLongW(HWND window, INT index, LONG value);
PLATFORM_API DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId);
PLATFORM_API LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam,
                                     LPARAM lParam);
PLATFORM_API LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
PLATFORM_API BOOL SetWindowTextW(HWND window, LPCWSTR text);
PLATFORM_API INT GetWindowTextW(HWND window, LPWSTR text, INT maxCount);
PLATFORM_API INT GetWindowTextLengthW(HWND window);
// Top-level windows by class and/or title (either may be NULL).
PLATFORM_API HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);
PLATFORM_API BOOL EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM parameter);
PLATFORM_API BOOL EnumWindows(WNDENUMPROC callback, LPARAM parameter);

// ---- Messages -------------------------------------------------------------------------------
// GetMessageW: > 0 for a message, 0 for WM_QUIT, -1 for a bad window filter.
PLATFORM_API BOOL GetMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax);
PLATFORM_API BOOL PeekMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax,
                               UINT remove);
PLATFORM_API BOOL WaitMessage(void);
PLATFORM_API BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
PLATFORM_API BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window procedure directly on the window's own thread; from another thread it waits
// for the owner to take the message, taking messages sent to its own windows meanwhile. Returns
// 0 when the window is gone or its thread ends before answering.
PLATFORM_API LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// SendMessageW with a limit: from another thread it waits at most `timeout` milliseconds
// (SMTO_BLOCK: without taking messages sent to its own windows meanwhile; SMTO_ABORTIFHUNG:
// not at all when the receiver has not looked at its queue for five seconds). Nonzero with the
// answer in *result; 0 with ERROR_TIMEOUT when the time ran out (a message the receiver has not
// taken yet is withdrawn, so it never reads the caller's arguments later), 0 with
// ERROR_INVALID_WINDOW_HANDLE for a window that is gone or whose thread ended first.
PLATFORM_API LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT flags, UINT timeout, PDWORD_PTR result);
// Waits for one of the kernel objects or for input of the QS_ kinds in `wakeMask` that came
// since the thread last looked at its queue: WAIT_OBJECT_0 + i for the first signalled object
// (WAIT_ABANDONED_0 + i for an abandoned mutex, which is then owned), WAIT_OBJECT_0 + count for
// input, WAIT_TIMEOUT, or WAIT_FAILED with the last error. Messages sent from other threads are
// not delivered here (QS_SENDMESSAGE wakes the caller, whose message loop takes them). Waiting
// for all objects at once is refused with ERROR_NOT_SUPPORTED.
PLATFORM_API DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE *handles, BOOL waitAll,
                                             DWORD milliseconds, DWORD wakeMask);
PLATFORM_API BOOL SendNotifyMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
PLATFORM_API BOOL InSendMessage(void);
PLATFORM_API LRESULT DispatchMessageW(const MSG *message);
// Posts WM_CHAR for a WM_KEYDOWN of a key that types a character.
PLATFORM_API BOOL TranslateMessage(const MSG *message);
PLATFORM_API void PostQuitMessage(INT exitCode);
PLATFORM_API LONG GetMessageTime(void);
PLATFORM_API DWORD GetMessagePos(void);

// ---- Timers ---------------------------------------------------------------------------------
// WM_TIMER comes when the queue has nothing else, at most once per timer however many periods
// passed. A procedure, when given, is called by DispatchMessageW instead of the window's.
PLATFORM_API UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC procedure);
PLATFORM_API BOOL KillTimer(HWND window, UINT_PTR id);

// ---- Painting -------------------------------------------------------------------------------
PLATFORM_API BOOL InvalidateRect(HWND window, const RECT *rect, BOOL erase);
PLATFORM_API BOOL ValidateRect(HWND window, const RECT *rect);
PLATFORM_API BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL erase);
PLATFORM_API BOOL UpdateWindow(HWND window);
PLATFORM_API BOOL RedrawWindow(HWND window, const RECT *rect, HRGN region, UINT flags);
PLATFORM_API HDC BeginPaint(HWND window, LPPAINTSTRUCT paint);
PLATFORM_API BOOL EndPaint(HWND window, const PAINTSTRUCT *paint);
// A device context on the window's client area (its own bitmap). Each GetDC starts from the
// default state; ReleaseDC gives the state back. Release in the reverse order of getting.
PLATFORM_API HDC GetDC(HWND window);
PLATFORM_API INT ReleaseDC(HWND window, HDC dc);

// ---- Geometry, visibility, focus ------------------------------------------------------------
PLATFORM_API BOOL GetClientRect(HWND window, LPRECT rect);
PLATFORM_API BOOL GetWindowRect(HWND window, LPRECT rect);
PLATFORM_API INT MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
PLATFORM_API BOOL ScreenToClient(HWND window, LPPOINT point);
PLATFORM_API BOOL ClientToScreen(HWND window, LPPOINT point);
PLATFORM_API BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
PLATFORM_API BOOL MoveWindow(HWND window, INT x, INT y, INT width, INT height, BOOL repaint);
PLATFORM_API BOOL SetWindowPos(HWND window, HWND insertAfter, INT x, INT y, INT width, INT height,
                               UINT flags);
PLATFORM_API BOOL BringWindowToTop(HWND window);
PLATFORM_API BOOL ShowWindow(HWND window, INT command);
PLATFORM_API BOOL IsWindowVisible(HWND window);
PLATFORM_API BOOL EnableWindow(HWND window, BOOL enable);
PLATFORM_API BOOL IsWindowEnabled(HWND window);
PLATFORM_API HWND SetFocus(HWND window);
PLATFORM_API HWND GetFocus(void);
PLATFORM_API HWND SetActiveWindow(HWND window);
PLATFORM_API HWND GetActiveWindow(void);
PLATFORM_API BOOL SetForegroundWindow(HWND window);
PLATFORM_API HWND GetForegroundWindow(void);
PLATFORM_API HWND SetCapture(HWND window);
PLATFORM_API BOOL ReleaseCapture(void);
PLATFORM_API HWND GetCapture(void);
PLATFORM_API HWND WindowFromPoint(POINT point);
PLATFORM_API HWND ChildWindowFromPoint(HWND parent, POINT point);
PLATFORM_API BOOL SystemParametersInfoW(UINT action, UINT uiParam, PVOID pvParam, UINT winIni);
PLATFORM_API INT GetSystemMetrics(INT index);
PLATFORM_API BOOL GetCursorPos(LPPOINT point);
PLATFORM_API BOOL SetCursorPos(INT x, INT y);
PLATFORM_API SHORT GetKeyState(INT virtualKey);
// Two presses of a button on one window within this time (500 ms unless set) and within
// SM_CXDOUBLECLK x SM_CYDOUBLECLK pixels make a double-click: WM_LBUTTONDBLCLK for a class
// with CS_DBLCLKS, WM_NCLBUTTONDBLCLK on the frame of any window. SetDoubleClickTime(0)
// restores the default.
PLATFORM_API UINT GetDoubleClickTime(void);
PLATFORM_API BOOL SetDoubleClickTime(UINT milliseconds);

// ---- Rectangles -----------------------------------------------------------------------------
PLATFORM_API BOOL SetRect(LPRECT rect, INT left, INT top, INT right, INT bottom);
PLATFORM_API BOOL SetRectEmpty(LPRECT rect);
PLATFORM_API BOOL CopyRect(LPRECT destination, const RECT *source);
PLATFORM_API BOOL InflateRect(LPRECT rect, INT dx, INT dy);
PLATFORM_API BOOL OffsetRect(LPRECT rect, INT dx, INT dy);
PLATFORM_API BOOL IntersectRect(LPRECT destination, const RECT *first, const RECT *second);
PLATFORM_API BOOL UnionRect(LPRECT destination, const RECT *first, const RECT *second);
PLATFORM_API BOOL IsRectEmpty(const RECT *rect);
PLATFORM_API BOOL EqualRect(const RECT *first, const RECT *second);
PLATFORM_API BOOL PtInRect(const RECT *rect, POINT point);

// ---- Dialogs --------------------------------------------------------------------------------
// Templates in the plain or the extended layout. Dialog units come from the dialog font's
// average character width and height (DS_SETFONT; the system font otherwise).
PLATFORM_API HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate,
                                             HWND parent, DLGPROC procedure, LPARAM parameter);
PLATFORM_API INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate,
                                             HWND parent, DLGPROC procedure, LPARAM parameter);
// The template is the RT_DIALOG resource `name` of `instance`, found through FindResourceW.
PLATFORM_API HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND parent,
                                     DLGPROC procedure, LPARAM parameter);
PLATFORM_API INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND parent,
                                     DLGPROC procedure, LPARAM parameter);
// Ends a modal dialog's loop with `result` (a second call changes nothing); a modeless dialog
// is only hidden, as on Windows.
PLATFORM_API BOOL EndDialog(HWND dialog, INT_PTR result);
PLATFORM_API LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
PLATFORM_API BOOL IsDialogMessageW(HWND dialog, LPMSG message);
PLATFORM_API HWND GetDlgItem(HWND dialog, INT id);
PLATFORM_API INT GetDlgCtrlID(HWND window);
PLATFORM_API LRESULT SendDlgItemMessageW(HWND dialog, INT id, UINT message, WPARAM wParam,
                                         LPARAM lParam);
PLATFORM_API BOOL SetDlgItemTextW(HWND dialog, INT id, LPCWSTR text);
PLATFORM_API UINT GetDlgItemTextW(HWND dialog, INT id, LPWSTR text, INT maxCount);
PLATFORM_API BOOL SetDlgItemInt(HWND dialog, INT id, UINT value, BOOL isSigned);
PLATFORM_API UINT GetDlgItemInt(HWND dialog, INT id, BOOL *translated, BOOL isSigned);
PLATFORM_API BOOL CheckDlgButton(HWND dialog, INT id, UINT check);
PLATFORM_API BOOL CheckRadioButton(HWND dialog, INT firstId, INT lastId, INT checkId);
PLATFORM_API UINT IsDlgButtonChecked(HWND dialog, INT id);
PLATFORM_API HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
PLATFORM_API HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
PLATFORM_API BOOL MapDialogRect(HWND dialog, LPRECT rect);
PLATFORM_API LONG GetDialogBaseUnits(void);

// ---- Message boxes --------------------------------------------------------------------------
// Headless: the box is recorded and answered by the policy of PlatformSetMessageBoxPolicy.
PLATFORM_API INT MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
PLATFORM_API BOOL MessageBeep(UINT type);

// ---- Scroll bars ----------------------------------------------------------------------------
// SB_CTL addresses a scroll bar control; SB_HORZ and SB_VERT the bars of a window's frame.
PLATFORM_API INT SetScrollPos(HWND window, INT bar, INT position, BOOL redraw);
PLATFORM_API INT GetScrollPos(HWND window, INT bar);
PLATFORM_API BOOL SetScrollRange(HWND window, INT bar, INT minimum, INT maximum, BOOL redraw);
PLATFORM_API BOOL GetScrollRange(HWND window, INT bar, LPINT minimum, LPINT maximum);
PLATFORM_API INT SetScrollInfo(HWND window, INT bar, LPCSCROLLINFO info, BOOL redraw);
PLATFORM_API BOOL GetScrollInfo(HWND window, INT bar, LPSCROLLINFO info);

// ---- Icons and drawing helpers --------------------------------------------------------------
// An icon keeps copies of its colour and mask bitmaps; the caller still owns those it passed.
PLATFORM_API HICON CreateIconIndirect(PICONINFO info);
PLATFORM_API BOOL GetIconInfo(HICON icon, PICONINFO info);
PLATFORM_API BOOL DestroyIcon(HICON icon);
PLATFORM_API BOOL DrawIconEx(HDC dc, INT x, INT y, HICON icon, INT width, INT height, UINT step,
                             HBRUSH flickerFreeBrush, UINT flags);
PLATFORM_API BOOL DrawIcon(HDC dc, INT x, INT y, HICON icon);
PLATFORM_API BOOL DrawEdge(HDC dc, LPRECT rect, UINT edge, UINT flags);
PLATFORM_API BOOL DrawFocusRect(HDC dc, const RECT *rect);

// ---- Not part of the Windows interface: pictures, simulated input, message-box records ----
// The picture of a window with its frame and visible children, as a top-down 32-bit DIB
// section the caller deletes (DeleteObject). Windows still waiting for WM_PAINT are painted
// first (on the calling thread, for its own windows).
PLATFORM_API HBITMAP PlatformWindowPicture(HWND window);
// The same picture as a PNG file at a Windows path inside the platform root.
PLATFORM_API BOOL PlatformSaveWindowPng(HWND window, LPCWSTR fileName);

// A click of the left button at a point of a window's client area: the button's press and
// release go where a real mouse's would (the window under the point, or the one holding the
// capture), as client messages or, on a window's frame, as WM_NC* messages with the part hit
// (WM_NCHITTEST). The messages are posted; the owning thread's message loop delivers them.
PLATFORM_API BOOL PlatformClick(HWND window, INT x, INT y);
#define PLATFORM_SHIFT 0x0001
#define PLATFORM_CONTROL 0x0002
#define PLATFORM_ALT 0x0004
// A key pressed and released, with modifiers held around it (PLATFORM_SHIFT ...), sent to the
// focus window of the foreground window's thread.
PLATFORM_API BOOL PlatformKey(UINT virtualKey, UINT modifiers);
// Characters typed into the focus window (WM_CHAR each).
PLATFORM_API BOOL PlatformTypeText(LPCWSTR text);

}  // extern "C"

#include <functional>
#include <string>
#include <vector>

namespace platform {

// A message box as it was asked for, and how the policy answered it.
struct MessageBoxRecord {
    HWND owner = nullptr;
    std::u16string caption;
    std::u16string text;
    UINT type = 0;
    INT answer = 0;
};

// The answer for each box; the default answers with the box's default button (MB_DEFBUTTONn
// of its buttons: IDOK for MB_OK). An answer that is none of the box's buttons is taken as
// its default button.
using MessageBoxPolicy = std::function<INT(const MessageBoxRecord &box)>;
PLATFORM_API void SetMessageBoxPolicy(MessageBoxPolicy policy);
// Every box shown since the last clear, oldest first.
PLATFORM_API std::vector<MessageBoxRecord> MessageBoxRecords();
PLATFORM_API void ClearMessageBoxRecords();

}  // namespace platform

#define CreateWindowW(className, windowName, style, x, y, width, height, parent, menu, instance,  \
                      parameter)                                                                  \
    CreateWindowExW(0, className, windowName, style, x, y, width, height, parent, menu, instance, \
                    parameter)
#define CreateDialogW(instance, name, parent, procedure) \
    CreateDialogParamW(instance, name, parent, procedure, 0)
#define DialogBoxW(instance, name, parent, procedure) \
    DialogBoxParamW(instance, name, parent, procedure, 0)
