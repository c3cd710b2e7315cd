// User-mode GDI of the platform: colours, logical fonts, GDI objects (pens, brushes, fonts,
// DIB sections), device contexts (memory and printer) and the drawing calls an application
// makes on them.
//
// Drawing calls take logical coordinates, which the device context's mapping mode turns into
// device pixels (MM_TEXT, the default, is pixels moved by the window and viewport origins). A
// printer device context's origin is the top-left corner of the printable area, as
// GetDeviceCaps(PHYSICALOFFSETX/Y) tells.
#pragma once

#include <cstddef>

#include "platform/devmode.h"
#include "platform/types.h"

typedef DWORD COLORREF;
#define RGB(r, g, b) \
    ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) ((BYTE)(rgb))
#define GetGValue(rgb) ((BYTE)(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) ((BYTE)((rgb) >> 16))

#define LF_FACESIZE 32

// A logical font, as applications describe one and as the settings record stores one.
typedef struct tagLOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *PLOGFONTW, *LPLOGFONTW;

static_assert(sizeof(LOGFONTW) == 92 && offsetof(LOGFONTW, lfEscapement) == 8);
static_assert(offsetof(LOGFONTW, lfWeight) == 16 && offsetof(LOGFONTW, lfItalic) == 20);
static_assert(offsetof(LOGFONTW, lfFaceName) == 28);

// The same in the ANSI code page.
typedef struct tagLOGFONTA {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    CHAR lfFaceName[LF_FACESIZE];
} LOGFONTA, *PLOGFONTA, *LPLOGFONTA;

static_assert(sizeof(LOGFONTA) == 60 && offsetof(LOGFONTA, lfFaceName) == 28);

// The measures of the font selected into a device context, in logical units.
typedef struct tagTEXTMETRICW {
    LONG tmHeight;  // ascent + descent: the cell height
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;  // cell height less the character (em) height
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
} TEXTMETRICW, *PTEXTMETRICW, *LPTEXTMETRICW;

static_assert(sizeof(TEXTMETRICW) == 60 && offsetof(TEXTMETRICW, tmItalic) == 52);

#define TMPF_FIXED_PITCH 0x01  // set for a variable pitch font (the name is historical)
#define TMPF_VECTOR 0x02
#define TMPF_TRUETYPE 0x04

#define FW_DONTCARE 0
#define FW_NORMAL 400
#define FW_BOLD 700
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SHIFTJIS_CHARSET 128

// ---- Handles ------------------------------------------------------------------------------------
DECLARE_HANDLE(HDC);
typedef void *HGDIOBJ;  // any of the object handles below
DECLARE_HANDLE(HBITMAP);
DECLARE_HANDLE(HBRUSH);
DECLARE_HANDLE(HPEN);
DECLARE_HANDLE(HFONT);
DECLARE_HANDLE(HRGN);
#define HGDI_ERROR ((HGDIOBJ)(LONG_PTR)-1)
#define CLR_INVALID 0xFFFFFFFF
#define GDI_ERROR 0xFFFFFFFF

// ---- Bitmaps and DIBs ---------------------------------------------------------------------------
typedef struct tagRGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD;

// biHeight > 0: rows bottom-up; < 0: top-down.
typedef struct tagBITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER, *PBITMAPINFOHEADER, *LPBITMAPINFOHEADER;

// For BI_BITFIELDS the three DWORD masks (red, green, blue) take the place of the colours.
typedef struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
} BITMAPINFO, *PBITMAPINFO, *LPBITMAPINFO;

#pragma pack(push, 2)
typedef struct tagBITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
} BITMAPFILEHEADER;
#pragma pack(pop)

typedef struct tagBITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
} BITMAP, *PBITMAP, *LPBITMAP;

typedef struct tagDIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
} DIBSECTION;

static_assert(sizeof(BITMAPINFOHEADER) == 40 && sizeof(RGBQUAD) == 4);
static_assert(sizeof(BITMAPFILEHEADER) == 14);

#define BI_RGB 0
#define BI_BITFIELDS 3
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1  // colour tables of palette indices: refused, there are no palettes

// CreateDIBitmap: the bitmap takes the bits given; without it the bitmap is left black.
#define CBM_INIT 0x04

// ---- Pens, brushes, fonts ----------------------------------------------------------------------
// Pen styles (PS_*), mixes (R2_*) and stretching modes are those of platform/ddi.h.
typedef struct tagLOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;  // x is the width
    COLORREF lopnColor;
} LOGPEN;

#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3

#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

typedef struct tagLOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    ULONG_PTR lbHatch;  // BS_HATCHED: the HS_ style; BS_PATTERN: the HBITMAP
} LOGBRUSH;

typedef struct tagEXTLOGPEN {
    DWORD elpPenStyle;
    DWORD elpWidth;
    UINT elpBrushStyle;
    COLORREF elpColor;
    ULONG_PTR elpHatch;
    DWORD elpNumEntries;
    DWORD elpStyleEntry[1];
} EXTLOGPEN;

// GetObjectType results.
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_MEMDC 10
#define OBJ_EXTPEN 11

// GetStockObject.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17
#define DC_BRUSH 18  // a solid brush of the colour SetDCBrushColor gives the device context
#define DC_PEN 19    // a solid pen of the colour SetDCPenColor gives it

// System colours (GetSysColor, GetSysColorBrush): the Windows 2000 classic scheme.
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_DESKTOP COLOR_BACKGROUND
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_BTNSHADOW 16
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_BTNHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
#define COLOR_HOTLIGHT 26
#define COLOR_GRADIENTACTIVECAPTION 27
#define COLOR_GRADIENTINACTIVECAPTION 28
#define COLOR_MENUHILIGHT 29
#define COLOR_MENUBAR 30

// ---- Device context state -----------------------------------------------------------------------
#define TRANSPARENT 1
#define OPAQUE 2

#define TA_LEFT 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24

#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004

// Mapping modes. MM_TEXT: a logical unit is a pixel, y grows downwards, and only the origins
// count (SetWindowExtEx and SetViewportExtEx are ignored, as in the fixed modes); the metric
// and English modes have y growing upwards; MM_ISOTROPIC and MM_ANISOTROPIC scale by the ratio
// of the viewport extent to the window extent.
#define MM_TEXT 1
#define MM_LOMETRIC 2
#define MM_HIMETRIC 3
#define MM_LOENGLISH 4
#define MM_HIENGLISH 5
#define MM_TWIPS 6
#define MM_ISOTROPIC 7
#define MM_ANISOTROPIC 8

// DrawTextW formats.
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_TABSTOP 0x00000080
#define DT_NOCLIP 0x00000100
#define DT_EXTERNALLEADING 0x00000200
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_INTERNAL 0x00001000
#define DT_EDITCONTROL 0x00002000
#define DT_PATH_ELLIPSIS 0x00004000
#define DT_END_ELLIPSIS 0x00008000
#define DT_MODIFYSTRING 0x00010000
#define DT_RTLREADING 0x00020000
#define DT_WORD_ELLIPSIS 0x00040000
#define DT_NOFULLWIDTHCHARBREAK 0x00080000
#define DT_HIDEPREFIX 0x00100000
#define DT_PREFIXONLY 0x00200000

#define ALTERNATE 1
#define WINDING 2

// Raster operations (ROP3 codes with their drawing hints) of the block transfers.
#define SRCCOPY 0x00CC0020
#define SRCPAINT 0x00EE0086
#define SRCAND 0x008800C6
#define SRCINVERT 0x00660046
#define SRCERASE 0x00440328
#define NOTSRCCOPY 0x00330008
#define NOTSRCERASE 0x001100A6
#define MERGECOPY 0x00C000CA
#define MERGEPAINT 0x00BB0226
#define PATCOPY 0x00F00021
#define PATPAINT 0x00FB0A09
#define PATINVERT 0x005A0049
#define DSTINVERT 0x00550009
#define BLACKNESS 0x00000042
#define WHITENESS 0x00FF0062

#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define ERROR 0

// CombineRgn and ExtSelectClipRgn modes.
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5

// GetDeviceCaps indices.
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113

// ---- Documents ----------------------------------------------------------------------------------
typedef struct _DOCINFOW {
    INT cbSize;
    LPCWSTR lpszDocName;
    LPCWSTR lpszOutput;  // a Windows path that takes the job instead of the printer's port
    LPCWSTR lpszDatatype;
    DWORD fwType;
} DOCINFOW, *LPDOCINFOW;

#define SP_ERROR (-1)
#define SP_APPABORT (-2)

// The application's abort procedure: asked between bands whether the job goes on (TRUE).
typedef BOOL (*ABORTPROC)(HDC, INT);

// ExtEscape: the printer escapes an application may pass through to the driver.
#define QUERYESCSUPPORT 8
#define SETCOPYCOUNT 17
#define PASSTHROUGH 19

extern "C" {

// ---- Objects --------------------------------------------------------------------------------
PLATFORM_API HPEN CreatePen(INT style, INT width, COLORREF colour);
PLATFORM_API HPEN CreatePenIndirect(const LOGPEN *pen);
// Solid and hatched brushes of the predefined styles, PS_NULL and PS_USERSTYLE. A user style
// takes 1 to 16 entries (dash, gap, dash ...; an odd count runs twice with the roles swapped):
// pixels for a cosmetic pen, logical units for a geometric one. Entries of 0 are allowed, all
// of them 0 is not; other styles take no entries. Refusals give ERROR_INVALID_PARAMETER.
PLATFORM_API HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH *brush, DWORD styleCount,
                               const DWORD *styles);
PLATFORM_API HBRUSH CreateSolidBrush(COLORREF colour);
PLATFORM_API HBRUSH CreateHatchBrush(INT hatch, COLORREF colour);
// The brush keeps the bitmap alive; the bitmap may be deleted right after the call.
PLATFORM_API HBRUSH CreatePatternBrush(HBITMAP bitmap);
PLATFORM_API HBRUSH CreateBrushIndirect(const LOGBRUSH *brush);
PLATFORM_API HFONT CreateFontIndirectW(const LOGFONTW *font);
// The face name is converted from the ANSI code page.
PLATFORM_API HFONT CreateFontIndirectA(const LOGFONTA *font);
// `bits` receives the pixels; `section` and `offset` must be NULL and 0 (no file mapping).
PLATFORM_API HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO *info, UINT usage, void **bits,
                                      HANDLE section, DWORD offset);
// A bitmap in the device context's own format (a memory device context: that of the bitmap
// selected into it, so a new one gives monochrome; a printer: its colour depth; NULL: the
// screen's 32 bits), with the DIB's pixels converted into it under CBM_INIT. The resolution of
// the header (biXPelsPerMeter, biYPelsPerMeter) stays with the bitmap and GetDIBits reports it.
PLATFORM_API HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER *header, DWORD init,
                                    const void *bits, const BITMAPINFO *info, UINT usage);
// A black bitmap in the device context's format; width or height 0 give the stock 1 x 1
// monochrome bitmap.
PLATFORM_API HBITMAP CreateCompatibleBitmap(HDC dc, INT width, INT height);
// A bitmap of 1, 4, 8, 16, 24 or 32 bits per pixel from rows padded to 2 bytes (or black).
PLATFORM_API HBITMAP CreateBitmap(INT width, INT height, UINT planes, UINT bitCount,
                                  const void *bits);
// Scan lines of a bitmap in the DIB format `info` asks for (rows padded to 4 bytes; biHeight
// < 0 for top-down rows, whose scan 0 is the top; bottom-up counts from the bottom). Returns
// the lines copied. `bits` NULL: biBitCount 0 fills in the bitmap's own header, otherwise the
// colour table and biSizeImage of the format asked for; nonzero on success.
PLATFORM_API INT GetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT scanLines, LPVOID bits,
                           LPBITMAPINFO info, UINT usage);
// The reverse: DIB rows converted into the bitmap. Returns the lines copied, 0 on failure.
PLATFORM_API INT SetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT scanLines, const void *bits,
                           const BITMAPINFO *info, UINT usage);
PLATFORM_API HGDIOBJ GetStockObject(INT object);
// FALSE for an unknown handle and for an object selected into a device context; stock objects
// are never deleted (TRUE).
PLATFORM_API BOOL DeleteObject(HGDIOBJ object);
PLATFORM_API INT GetObjectW(HGDIOBJ object, INT bytes, LPVOID buffer);
PLATFORM_API DWORD GetObjectType(HGDIOBJ object);
// ---- Regions (device coordinates) ------------------------------------------------------------
PLATFORM_API HRGN CreateRectRgn(INT left, INT top, INT right, INT bottom);
PLATFORM_API HRGN CreateRectRgnIndirect(const RECT *rect);
// The pixels whose centres lie inside the polygon (ALTERNATE or WINDING) or the ellipse. At most
// 65536 rows high and 1048576 points; coordinates within +-2^27. NULL (ERROR_INVALID_PARAMETER)
// otherwise.
PLATFORM_API HRGN CreatePolygonRgn(const POINT *points, INT count, INT fillMode);
PLATFORM_API HRGN CreateEllipticRgn(INT left, INT top, INT right, INT bottom);
// `target` = `first` combined with `second` (RGN_COPY ignores `second`); either may be `target`.
// Returns the kind of the result, or ERROR.
PLATFORM_API INT CombineRgn(HRGN target, HRGN first, HRGN second, INT mode);
PLATFORM_API INT GetRgnBox(HRGN region, LPRECT box);
PLATFORM_API BOOL PtInRegion(HRGN region, INT x, INT y);
// Whether any pixel of the rectangle (corners in either order) lies in the region.
PLATFORM_API BOOL RectInRegion(HRGN region, const RECT *rect);
PLATFORM_API BOOL EqualRgn(HRGN first, HRGN second);

// ---- Device contexts ------------------------------------------------------------------------
// A memory device context, with a 1 x 1 bitmap selected until the application selects its own.
PLATFORM_API HDC CreateCompatibleDC(HDC dc);
// L"WINSPOOL" (or NULL) and a printer's name: a printer device context, with the printer's
// graphics driver loaded. `devmode` NULL takes the printer's default settings. The driver's
// device (PDEV) is enabled only when something needs it: GetDeviceCaps, a document, an escape,
// a compatible bitmap in its format. So a device context used to make compatible memory
// contexts and to draw text in them, as a driver may open on its own printer while a page of
// it prints, costs no more than opening the printer and starts no job.
// Fails when the printer or its driver cannot be had.
PLATFORM_API HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW *devmode);
PLATFORM_API BOOL DeleteDC(HDC dc);
PLATFORM_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
PLATFORM_API INT GetDeviceCaps(HDC dc, INT index);
// Colours of the stock objects DC_BRUSH and DC_PEN; CLR_INVALID for a bad handle.
PLATFORM_API COLORREF SetDCBrushColor(HDC dc, COLORREF colour);
PLATFORM_API COLORREF SetDCPenColor(HDC dc, COLORREF colour);
PLATFORM_API INT SaveDC(HDC dc);
PLATFORM_API BOOL RestoreDC(HDC dc, INT saved);

PLATFORM_API INT SetROP2(HDC dc, INT mix);
PLATFORM_API INT GetROP2(HDC dc);
PLATFORM_API INT SetStretchBltMode(HDC dc, INT mode);
PLATFORM_API INT GetStretchBltMode(HDC dc);
PLATFORM_API COLORREF SetTextColor(HDC dc, COLORREF colour);
PLATFORM_API COLORREF SetBkColor(HDC dc, COLORREF colour);
PLATFORM_API INT SetBkMode(HDC dc, INT mode);
PLATFORM_API UINT SetTextAlign(HDC dc, UINT align);
PLATFORM_API COLORREF GetTextColor(HDC dc);
PLATFORM_API COLORREF GetBkColor(HDC dc);
PLATFORM_API INT GetBkMode(HDC dc);
PLATFORM_API UINT GetTextAlign(HDC dc);  // GDI_ERROR for a bad handle
PLATFORM_API INT SetPolyFillMode(HDC dc, INT mode);
PLATFORM_API BOOL MoveToEx(HDC dc, INT x, INT y, LPPOINT previous);

// The clip region of a device context, in device coordinates; without one the whole device
// draws. The region selected is copied, so the application may change or delete it after.
// The rectangles are logical. Each returns the kind of the new clip region, or ERROR. A region
// of NULL removes the clip (with RGN_COPY only); without a clip the other modes combine with
// the device's whole surface.
PLATFORM_API INT IntersectClipRect(HDC dc, INT left, INT top, INT right, INT bottom);
PLATFORM_API INT ExcludeClipRect(HDC dc, INT left, INT top, INT right, INT bottom);
PLATFORM_API INT SelectClipRgn(HDC dc, HRGN region);
PLATFORM_API INT ExtSelectClipRgn(HDC dc, HRGN region, INT mode);
// The logical box around what the device context can draw on (its clip within its surface).
PLATFORM_API INT GetClipBox(HDC dc, LPRECT box);

// ---- Coordinates --------------------------------------------------------------------------
// SetMapMode returns the previous mode, 0 for a bad handle or mode. The Set/Offset forms give
// the previous value through `previous` when it is not NULL.
PLATFORM_API INT SetMapMode(HDC dc, INT mode);
PLATFORM_API INT GetMapMode(HDC dc);
PLATFORM_API BOOL SetWindowOrgEx(HDC dc, INT x, INT y, LPPOINT previous);
PLATFORM_API BOOL SetViewportOrgEx(HDC dc, INT x, INT y, LPPOINT previous);
PLATFORM_API BOOL OffsetWindowOrgEx(HDC dc, INT dx, INT dy, LPPOINT previous);
PLATFORM_API BOOL OffsetViewportOrgEx(HDC dc, INT dx, INT dy, LPPOINT previous);
// Extents of 0 are refused; in modes other than the two scaling ones they are ignored (TRUE).
PLATFORM_API BOOL SetWindowExtEx(HDC dc, INT x, INT y, LPSIZE previous);
PLATFORM_API BOOL SetViewportExtEx(HDC dc, INT x, INT y, LPSIZE previous);
PLATFORM_API BOOL GetWindowOrgEx(HDC dc, LPPOINT origin);
PLATFORM_API BOOL GetViewportOrgEx(HDC dc, LPPOINT origin);
PLATFORM_API BOOL GetWindowExtEx(HDC dc, LPSIZE extent);
PLATFORM_API BOOL GetViewportExtEx(HDC dc, LPSIZE extent);
// Points between logical and device coordinates, in place; a negative count is refused.
PLATFORM_API BOOL LPtoDP(HDC dc, LPPOINT points, INT count);
PLATFORM_API BOOL DPtoLP(HDC dc, LPPOINT points, INT count);

// ---- Drawing --------------------------------------------------------------------------------
PLATFORM_API BOOL PatBlt(HDC dc, INT x, INT y, INT width, INT height, DWORD rop);
PLATFORM_API INT FillRect(HDC dc, const RECT *rect, HBRUSH brush);
// A border one logical unit wide inside the rectangle, painted with the brush.
PLATFORM_API INT FrameRect(HDC dc, const RECT *rect, HBRUSH brush);
// Between monochrome and colour: a monochrome device-dependent bitmap (CreateBitmap,
// CreateCompatibleBitmap on a monochrome context) draws its 0 bits in the destination's text
// colour and its 1 bits in its background colour; a colour source drawn into one gives 1 bits
// where it has the source context's background colour. DIB sections keep their colour tables.
PLATFORM_API BOOL BitBlt(HDC dc, INT x, INT y, INT width, INT height, HDC source, INT sourceX,
                         INT sourceY, DWORD rop);
PLATFORM_API BOOL StretchBlt(HDC dc, INT x, INT y, INT width, INT height, HDC source, INT sourceX,
                             INT sourceY, INT sourceWidth, INT sourceHeight, DWORD rop);
// Returns the number of scan lines drawn, 0 on failure (GDI_ERROR for bad arguments).
PLATFORM_API INT StretchDIBits(HDC dc, INT x, INT y, INT width, INT height, INT sourceX,
                               INT sourceY, INT sourceWidth, INT sourceHeight, const void *bits,
                               const BITMAPINFO *info, UINT usage, DWORD rop);
PLATFORM_API INT SetDIBitsToDevice(HDC dc, INT x, INT y, DWORD width, DWORD height, INT sourceX,
                                   INT sourceY, UINT startScan, UINT scanLines, const void *bits,
                                   const BITMAPINFO *info, UINT usage);
PLATFORM_API BOOL Rectangle(HDC dc, INT left, INT top, INT right, INT bottom);
PLATFORM_API BOOL Ellipse(HDC dc, INT left, INT top, INT right, INT bottom);
PLATFORM_API BOOL Polyline(HDC dc, const POINT *points, INT count);
PLATFORM_API BOOL Polygon(HDC dc, const POINT *points, INT count);
PLATFORM_API BOOL PolyBezier(HDC dc, const POINT *points, DWORD count);
PLATFORM_API BOOL LineTo(HDC dc, INT x, INT y);
PLATFORM_API BOOL TextOutW(HDC dc, INT x, INT y, LPCWSTR text, INT count);
// The reference point (x, y) is where SetTextAlign puts it on the string's cell: its left end,
// middle or right end, and its top, baseline or bottom, turned with the font's escapement.
// ETO_OPAQUE fills `rect` with the background colour first; ETO_CLIPPED keeps the text
// inside `rect`.
PLATFORM_API BOOL ExtTextOutW(HDC dc, INT x, INT y, UINT options, const RECT *rect, LPCWSTR text,
                              UINT count, const INT *advances);
// ANSI text in the ANSI code page; `advances` has one entry per byte, as on Windows.
PLATFORM_API BOOL ExtTextOutA(HDC dc, INT x, INT y, UINT options, const RECT *rect, LPCSTR text,
                              UINT count, const INT *advances);
PLATFORM_API BOOL TextOutA(HDC dc, INT x, INT y, LPCSTR text, INT count);
// Width along the baseline and cell height of a string in the selected font (logical units).
PLATFORM_API BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, INT count, LPSIZE size);
PLATFORM_API BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, INT count, LPSIZE size);
// The same, with how many characters fit `maxExtent` (`fit`) and the extent of the string up to
// the end of each character (`partial`, one per UTF-16 unit); either may be NULL.
PLATFORM_API BOOL GetTextExtentExPointW(HDC dc, LPCWSTR text, INT count, INT maxExtent, LPINT fit,
                                        LPINT partial, LPSIZE size);
PLATFORM_API BOOL GetTextMetricsW(HDC dc, LPTEXTMETRICW metrics);
// Text formatted in a rectangle (the DT_ formats above but DT_PATH_ELLIPSIS, DT_WORD_ELLIPSIS,
// DT_MODIFYSTRING, DT_RTLREADING and DT_EDITCONTROL, which are ignored; tabs expand with
// DT_EXPANDTABS). A count of -1 means up to the NUL.
// Returns the height of the text drawn, or with DT_VCENTER or DT_BOTTOM its bottom's offset
// from the rectangle's top; 0 on failure. DT_CALCRECT sizes the rectangle and draws nothing.
PLATFORM_API INT DrawTextW(HDC dc, LPCWSTR text, INT count, LPRECT rect, UINT format);

// System colours of the classic scheme (Windows 2000 colours: COLOR_BTNFACE RGB(212, 208, 200)).
// Indices 0 to COLOR_MENUBAR (25, unnamed, is the alternate button face RGB(181, 181, 181));
// GetSysColor gives 0 for others, GetSysColorBrush NULL. The brushes belong to the system and
// DeleteObject leaves them alone.
PLATFORM_API DWORD GetSysColor(INT index);
PLATFORM_API HBRUSH GetSysColorBrush(INT index);

// ---- Printing -------------------------------------------------------------------------------
PLATFORM_API INT StartDocW(HDC dc, const DOCINFOW *info);
PLATFORM_API INT StartPage(HDC dc);
PLATFORM_API INT EndPage(HDC dc);
PLATFORM_API INT EndDoc(HDC dc);
PLATFORM_API INT AbortDoc(HDC dc);
PLATFORM_API INT SetAbortProc(HDC dc, ABORTPROC procedure);
// New settings for the pages that follow; inside a document the driver carries the document
// over to them (DrvResetPDEV). Returns the device context, or NULL.
PLATFORM_API HDC ResetDCW(HDC dc, const DEVMODEW *devmode);
PLATFORM_API INT ExtEscape(HDC dc, INT escape, INT inBytes, LPCSTR in, INT outBytes, LPSTR out);

// Not part of the Windows interface: where a printer device context's job stands, for a
// printing program's progress lines (its abort procedure is asked once a band).
typedef struct _PLATFORM_PRINT_PROGRESS {
    DWORD page;           // pages started in the document; the page being ended
    DWORD band;           // 1-based band of the current walk over the page; 0 outside EndPage
    DWORD bands;          // bands of one walk, as the driver's band surface cuts the page
    DWORD pass;           // 1 for the first walk over the page, 2 when the driver walks it again
    ULONGLONG bytesSent;  // bytes of the job that reached the printer's port
} PLATFORM_PRINT_PROGRESS;
PLATFORM_API BOOL PlatformGetPrintProgress(HDC dc, PLATFORM_PRINT_PROGRESS *progress);

}  // extern "C"

// The DDI's pen styles, mixes and stretching modes, and the records the drawing calls share.
#include "platform/ddi.h"
