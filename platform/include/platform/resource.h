// Resources of a module: dialog templates, string tables, bitmaps and icons, found through the
// module handle in the resource table the module was linked with (compiled at build time from
// its resource script by r42rc).
//
// A resource is named by an integer identifier (MAKEINTRESOURCEW) or by a string, which matches
// without regard to case; "#123" is the integer 123. A NULL module is the program itself.
#pragma once

#include "platform/gdi.h"
#include "platform/types.h"
#include "platform/user.h"

DECLARE_HANDLE(HRSRC);

#define MAKEINTRESOURCEW(i) ((LPWSTR)(ULONG_PTR)(WORD)(i))
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)

#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_FONTDIR MAKEINTRESOURCEW(7)
#define RT_FONT MAKEINTRESOURCEW(8)
#define RT_ACCELERATOR MAKEINTRESOURCEW(9)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_MESSAGETABLE MAKEINTRESOURCEW(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCEW(12)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
#define RT_VERSION MAKEINTRESOURCEW(16)

#define MAKELANGID(primary, sub) ((WORD)((((WORD)(sub)) << 10) | (WORD)(primary)))
#define PRIMARYLANGID(lang) ((WORD)(lang)&0x3ff)
#define SUBLANGID(lang) ((WORD)(lang) >> 10)
#define LANG_NEUTRAL 0x00
#define LANG_GERMAN 0x07
#define LANG_ENGLISH 0x09
#define LANG_FRENCH 0x0C
#define LANG_JAPANESE 0x11
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_SYS_DEFAULT 0x02
#define SUBLANG_ENGLISH_US 0x01
#define SUBLANG_ENGLISH_UK 0x02

#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L  // the module carries no resource table
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#define ERROR_RESOURCE_LANG_NOT_FOUND 1815L

extern "C" {

// FindResourceW takes the name before the type; FindResourceExW the type first. A language of
// LANG_NEUTRAL takes the resource in whatever language it was compiled; another language takes
// that language, else the same primary language, else the neutral one.
PLATFORM_API HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
PLATFORM_API HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);
// The resource's data stays where the module keeps it: LoadResource gives a handle that
// LockResource turns into the read-only bytes, valid while the module stays loaded.
PLATFORM_API HGLOBAL LoadResource(HMODULE module, HRSRC resource);
PLATFORM_API LPVOID LockResource(HGLOBAL resourceData);
PLATFORM_API DWORD SizeofResource(HMODULE module, HRSRC resource);
PLATFORM_API BOOL FreeResource(HGLOBAL resourceData);  // nothing to free; FALSE as on Win32

// Copies string `id` into `buffer` (at most bufferMax - 1 units, terminated) and returns its
// length; with bufferMax 0 `buffer` receives a read-only pointer to the string in the module
// (not terminated) and the result is the string's full length. 0 when there is no such string.
PLATFORM_API INT LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, INT bufferMax);

// Pictures. A bitmap is loaded as a DIB section of its own format; LR_LOADFROMFILE takes `name`
// as the path of a .bmp file inside the platform root; a width or height other than 0 stretches
// the picture to it.
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x0000
#define LR_MONOCHROME 0x0001
#define LR_LOADFROMFILE 0x0010
#define LR_LOADTRANSPARENT 0x0020
#define LR_DEFAULTSIZE 0x0040
#define LR_CREATEDIBSECTION 0x2000
#define LR_SHARED 0x8000

PLATFORM_API HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name);
// An icon of a group icon resource (RT_GROUP_ICON naming its RT_ICON images), at the system's
// icon size. The icon is shared: every call for it returns the same handle, which stays valid
// while the process runs and is not destroyed by DestroyIcon.
PLATFORM_API HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
// IMAGE_BITMAP as LoadBitmapW, or IMAGE_ICON: from a group icon resource or (LR_LOADFROMFILE)
// an .ico file. Of an icon's images the one nearest the asked size is taken (0 asks for the
// first image's size, or with LR_DEFAULTSIZE for the system's icon size), then the deepest
// colours the display shows (the fewest with LR_MONOCHROME); it is scaled to the asked size.
// LR_SHARED gives a resource's icon shared, as LoadIconW does.
PLATFORM_API HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, INT width, INT height,
                               UINT flags);

}  // extern "C"
