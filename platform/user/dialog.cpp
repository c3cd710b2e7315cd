// Dialogs from binary templates (the plain and the extended layout): the template read with
// every length checked, the dialog font made and its dialog units measured as Windows measures
// them, the dialog and its controls created, WM_INITDIALOG and the first focus, the modal loop
// with its disabled owner, EndDialog and the dialog manager's default behaviour (DefDlgProcW).
//
// Dialog units: x and widths in quarters of the dialog font's average character width, y and
// heights in eighths of its cell height; the average width is that of the 52 letters, rounded,
// as Windows computes it, so layouts line up with the same templates on Windows.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/resource.h"
#include "platform/text.h"
#include "user/colours.h"
#include "user/window.h"

namespace platform::user {
namespace {

// A name or an ordinal as templates store them (0x0000 none, 0xFFFF and a WORD, or a string).
struct NameOrOrdinal {
    // Set only in the string case; an ordinal leaves it empty.
    std::u16string name;
    WORD ordinal = 0;
    bool isOrdinal = false;
    // False when the template stored 0x0000, so "nothing given" can be told from an ordinal or a
    // string.
    bool present = false;
};

// One control, filled alike from both layouts. Position and size stay in dialog units until the
// control is created; helpId stays 0 for the plain layout, which has no such field.
struct ItemTemplate {
    DWORD style = 0, exStyle = 0, helpId = 0;
    SHORT x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    NameOrOrdinal windowClass, title;
    std::vector<BYTE> creationData;
};

// The whole template in one form, so that the code creating the dialog need not care which layout
// it came from. The strings and items are copies and do not point into the template's memory.
struct DialogTemplate {
    bool extended = false;
    DWORD style = 0, exStyle = 0;
    SHORT x = 0, y = 0, cx = 0, cy = 0;
    NameOrOrdinal menu, windowClass;
    std::u16string caption;
    // The plain layout stores only the point size and the face; weight, italic and charset then
    // stay 0, and a weight of 0 is later taken as FW_NORMAL.
    WORD pointSize = 0, weight = 0;
    BYTE italic = 0, charset = 0;
    std::u16string face;
    std::vector<ItemTemplate> items;
};

// Reads a template with every step checked against its end.
class Reader {
  public:
    // Borrows the bytes without copying them, so the template must outlive the reader.
    Reader(const BYTE *data, size_t size) : data_(data), size_(size) {}
    bool ok() const { return ok_; }

    // Copies the bytes as they stand, so T must be a plain type laid out exactly as the template
    // stores it. memcpy is used because a field may lie at an address not aligned for T. Past the
    // end the answer is a zeroed T and ok() turns false.
    template <class T>
    T Read() {
        T value{};
        if (!Take(sizeof(T)))
            return value;
        std::memcpy(&value, data_ + at_ - sizeof(T), sizeof(T));
        return value;
    }
    // Reads up to and including the terminating zero. If the data ends first, the part read so far
    // is returned and only ok() tells that it was cut off.
    std::u16string String() {
        std::u16string text;
        for (;;) {
            const WORD unit = Read<WORD>();
            if (!ok_ || unit == 0)
                return text;
            text += static_cast<char16_t>(unit);
        }
    }
    NameOrOrdinal Name() {
        NameOrOrdinal result;
        const WORD first = Read<WORD>();
        if (!ok_ || first == 0)
            return result;
        result.present = true;
        // 0xFFFF can only be the marker here, never the first character of a name: the WORD after
        // it is the ordinal.
        if (first == 0xFFFF) {
            result.isOrdinal = true;
            result.ordinal = Read<WORD>();
            return result;
        }
        // The first WORD was already consumed as a character, so it is put back in front of the
        // rest.
        result.name = static_cast<char16_t>(first);
        result.name += String();
        return result;
    }
    // Leaves out untouched when fewer than count bytes remain.
    void Bytes(size_t count, std::vector<BYTE> &out) {
        if (!Take(count))
            return;
        out.assign(data_ + at_ - count, data_ + at_);
    }
    // Rounds the offset from the template's start, not the memory address, up to the boundary:
    // with 4, offset 18 becomes 20 and 20 stays. When the rounded offset would pass the end, the
    // position stays where it is and the next read decides whether enough is left.
    void AlignTo(size_t boundary) {
        const size_t aligned = (at_ + boundary - 1) / boundary * boundary;
        if (aligned <= size_)
            at_ = aligned;
    }

  private:
    // Every read advances through here. at_ never exceeds size_, so the subtraction cannot wrap,
    // as at_ + count could. A failure sticks: later reads fail too, even small ones that would
    // fit, so callers may read on and check ok() once at the end.
    bool Take(size_t count) {
        if (!ok_ || count > size_ - at_) {
            ok_ = false;
            return false;
        }
        at_ += count;
        return true;
    }
    const BYTE *data_;
    size_t size_;
    size_t at_ = 0;
    bool ok_ = true;
};

// Reads in the order of the layout: header, menu, class, caption, font if any, then the items.
// Each part starts where the one before ended, so no read may be left out or moved, even when its
// value is not used.
bool Parse(const BYTE *data, size_t size, DialogTemplate &out) {
    Reader reader(data, size);
    // Temporary readers peek at the first two WORDs, leaving the main reader at the start for the
    // full header. The size test keeps size - 2 from wrapping on a template shorter than that.
    const WORD version = Reader(data, size).Read<WORD>();
    const WORD signature = size >= 4 ? Reader(data + 2, size - 2).Read<WORD>() : 0;
    out.extended = version == 1 && signature == 0xFFFF;
    WORD count = 0;
    if (out.extended) {
        const auto head = reader.Read<DLGTEMPLATEEX>();
        out.style = head.style;
        out.exStyle = head.exStyle;
        count = head.cDlgItems;
        out.x = head.x, out.y = head.y, out.cx = head.cx, out.cy = head.cy;
    } else {
        const auto head = reader.Read<DLGTEMPLATE>();
        out.style = head.style;
        out.exStyle = head.dwExtendedStyle;
        count = head.cdit;
        out.x = head.x, out.y = head.y, out.cx = head.cx, out.cy = head.cy;
    }
    out.menu = reader.Name();
    out.windowClass = reader.Name();
    out.caption = reader.String();
    // The font fields exist only when the style says so; reading them regardless would take the
    // first item's bytes for a font.
    if (out.style & DS_SETFONT) {
        out.pointSize = reader.Read<WORD>();
        if (out.extended) {
            out.weight = reader.Read<WORD>();
            out.italic = reader.Read<BYTE>();
            out.charset = reader.Read<BYTE>();
        }
        out.face = reader.String();
    }
    // Stops at the first failed read, so a count larger than the data holds does not fill the list
    // with zeroed items.
    for (WORD i = 0; i < count && reader.ok(); ++i) {
        // Items start on a DWORD boundary, while the strings and creation data before them may end
        // anywhere.
        reader.AlignTo(4);
        ItemTemplate item;
        if (out.extended) {
            const auto head = reader.Read<DLGITEMTEMPLATEEX>();
            item.helpId = head.helpID;
            item.style = head.style;
            item.exStyle = head.exStyle;
            item.x = head.x, item.y = head.y, item.cx = head.cx, item.cy = head.cy;
            item.id = head.id;
        } else {
            const auto head = reader.Read<DLGITEMTEMPLATE>();
            item.style = head.style;
            item.exStyle = head.dwExtendedStyle;
            item.x = head.x, item.y = head.y, item.cx = head.cx, item.cy = head.cy;
            item.id = head.id;
        }
        item.windowClass = reader.Name();
        item.title = reader.Name();
        // The extended layout counts the bytes after the count; the plain one counts the
        // count's own WORD too.
        WORD extra = reader.Read<WORD>();
        // A stored 6 in the plain layout therefore means 4 bytes of data, and a stored 2 means
        // none.
        if (!out.extended && extra >= 2)
            extra -= 2;
        if (extra)
            reader.Bytes(extra, item.creationData);
        out.items.push_back(std::move(item));
    }
    // Since a failed read sticks in the reader, this one test covers all the reads above.
    return reader.ok() &&
           !(out.windowClass.present && !out.windowClass.isOrdinal && out.windowClass.name.empty());
}

// The class a control's template names: the predefined ordinals, or a registered name.
std::u16string ControlClass(const NameOrOrdinal &name) {
    // In the order of the ordinals, counted from WC_BUTTON_ATOM; the position is the lookup key,
    // so entries must not be reordered.
    static const char16_t *const kPredefined[] = {u"Button",  u"Edit",      u"Static",
                                                  u"ListBox", u"ScrollBar", u"ComboBox"};
    if (name.isOrdinal) {
        // An ordinal below WC_BUTTON_ATOM wraps to a large WORD, one below giving 0xFFFF, so the
        // single upper bound rejects both sides. An unknown ordinal gives an empty name.
        const WORD index = static_cast<WORD>(name.ordinal - WC_BUTTON_ATOM);
        return index < std::size(kPredefined) ? kPredefined[index] : u"";
    }
    return name.name;
}

// Sets owned only when a font was created here and must be deleted later. The default GUI font,
// used when the template names none or creation fails, is shared and must not be deleted.
HFONT MakeDialogFont(const DialogTemplate &dialog, bool &owned) {
    owned = false;
    if (!(dialog.style & DS_SETFONT) || dialog.pointSize == 0x7FFF)
        return DefaultGuiFont();
    // The negative height asks for character height rather than cell height. For 8 points: (8 * 96
    // + 36) / 72 = 804 / 72 = 11, so lfHeight is -11.
    LOGFONTW logical{};
    // Points at 96 dots per inch, rounded as MulDiv rounds.
    logical.lfHeight = -static_cast<LONG>((dialog.pointSize * 96 + 36) / 72);
    logical.lfWeight = dialog.weight ? dialog.weight : FW_NORMAL;
    logical.lfItalic = dialog.italic;
    logical.lfCharSet = dialog.charset;
    // A longer face name is cut to LF_FACESIZE - 1 characters; the zeroed structure supplies the
    // terminator.
    const size_t length = std::min<size_t>(dialog.face.size(), LF_FACESIZE - 1);
    std::copy_n(dialog.face.data(), length, logical.lfFaceName);
    HFONT font = CreateFontIndirectW(&logical);
    owned = font != nullptr;
    return font ? font : DefaultGuiFont();
}

// Turns dialog units into pixels, with divisor 4 for x and 8 for y. With a base of 6, 7 units
// across are 42 / 4 = 10.5 and give 11, and -7 gives -11. The product is taken in 64 bits so that
// it cannot overflow before the division.
LONG Scale(LONG units, LONG base, LONG divisor) {
    const LONGLONG product = static_cast<LONGLONG>(units) * base;
    // Rounded half away from zero, as MulDiv does.
    return static_cast<LONG>(product >= 0 ? (product + divisor / 2) / divisor
                                          : -((-product + divisor / 2) / divisor));
}

// Climbs from a child window to the first ancestor that is not a child, since a child window
// cannot own a top-level one. Null stays null.
HWND TopLevelOwner(HWND owner) {
    while (owner && (GetWindowLongPtrW(owner, GWL_STYLE) & WS_CHILD))
        owner = GetParent(owner);
    return owner;
}

// Shared by the modal and modeless entry points. Returns null if the template is malformed, a
// window cannot be created, or the dialog is destroyed on the way. modal only makes the dialog
// show even without WS_VISIBLE; disabling the owner and running the loop are left to RunModal.
HWND CreateFromTemplate(HINSTANCE instance, const BYTE *data, size_t size, HWND parent,
                        DLGPROC procedure, LPARAM parameter, bool modal) {
    DialogTemplate dialog;
    if (!data || !Parse(data, size, dialog)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool ownsFont = false;
    HFONT font = MakeDialogFont(dialog, ownsFont);
    // The units must come from the font the controls will use, or their texts would not fit the
    // rectangles laid out for them. Without a template font the system units apply, packed as x in
    // the low word and y in the high word.
    LONG unitX = 0, unitY = 0;
    if (dialog.style & DS_SETFONT) {
        FontBaseUnits(font, unitX, unitY);
    } else {
        const LONG units = GetDialogBaseUnits();
        unitX = LOWORD(units);
        unitY = HIWORD(units);
    }

    // The window is created hidden and shown at the end, once its controls exist and WM_INITDIALOG
    // has run. dialog.style keeps the template's WS_VISIBLE for that decision.
    DWORD style = dialog.style & ~WS_VISIBLE;
    DWORD exStyle = dialog.exStyle;
    if (style & DS_MODALFRAME)
        exStyle |= WS_EX_DLGMODALFRAME;
    if (style & DS_CONTEXTHELP)
        exStyle |= WS_EX_CONTEXTHELP;
    // A dialog meant to sit inside another one gets no caption of its own, and WS_EX_CONTROLPARENT
    // lets keyboard navigation reach its controls.
    if (style & DS_CONTROL) {
        style &= ~(WS_CAPTION | WS_SYSMENU);
        exStyle |= WS_EX_CONTROLPARENT;
    }
    // The template gives the client area's size, which AdjustWindowRectEx grows by the border and
    // caption; left and top become zero or negative. With units of 6 and 13, 200 x 100 becomes 300
    // x 163 pixels. The styles must be final by now, as the frame depends on them.
    RECT frame{0, 0, Scale(dialog.cx, unitX, 4), Scale(dialog.cy, unitY, 8)};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    LONG x = Scale(dialog.x, unitX, 4), y = Scale(dialog.y, unitY, 8);
    // A child dialog keeps its parent as it is, and its position stays relative to that parent's
    // client area, so the placement below is skipped.
    const bool child = style & WS_CHILD;
    HWND owner = child ? parent : TopLevelOwner(parent);
    if (!child) {
        // A top-level dialog is placed from its owner's client area unless DS_ABSALIGN.
        if (owner && !(style & DS_ABSALIGN)) {
            POINT origin{0, 0};
            ClientToScreen(owner, &origin);
            x += origin.x;
            y += origin.y;
        }
        // frame.left and frame.top are at most zero, so this moves the window out until its client
        // area, not its border, starts at the template's point.
        x += frame.left;
        y += frame.top;
        // Replaces the position worked out above. In a work area 1920 wide, a window 306 wide
        // starts at (1920 - 306) / 2 = 807 from its left edge.
        if (style & DS_CENTER) {
            RECT work;
            SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
            x = work.left + (work.right - work.left - (frame.right - frame.left)) / 2;
            y = work.top + (work.bottom - work.top - (frame.bottom - frame.top)) / 2;
        }
    }
    // No class, or an ordinal ControlClass doesn't know, leaves this empty and selects the
    // standard dialog class.
    std::u16string className =
        dialog.windowClass.present ? ControlClass(dialog.windowClass) : std::u16string();
    HWND handle = CreateWindowExW(exStyle, className.empty() ? WC_DIALOG : className.c_str(),
                                  dialog.caption.c_str(), style, x, y, frame.right - frame.left,
                                  frame.bottom - frame.top, owner, nullptr, instance, nullptr);
    // No window has taken over the font yet, so it is deleted here. Once ownsDialogFont is stored
    // below, DefDlgProcW deletes it on WM_NCDESTROY instead.
    if (!handle) {
        if (ownsFont)
            DeleteObject(font);
        return nullptr;
    }
    {
        // Stored before any control or WM_INITDIALOG gets to run code that may ask for it:
        // MapDialogRect and EndDialog refuse a window without the dialog flag. modalEnded has to
        // be cleared before WM_INITDIALOG, whose handler may already call EndDialog.
        WindowRef window = Find(handle);
        std::lock_guard<std::recursive_mutex> hold(TreeLock());
        window->dialog = true;
        window->dialogFont = font;
        window->ownsDialogFont = ownsFont;
        window->baseUnitX = unitX;
        window->baseUnitY = unitY;
        window->modalEnded = false;
    }
    // DefDlgProcW fetches the procedure from this slot, so messages sent during CreateWindowExW
    // did not reach it. With a template font, WM_SETFONT comes before WM_INITDIALOG.
    SetWindowLongPtrW(handle, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(procedure));
    if (dialog.style & DS_SETFONT)
        SendMessageW(handle, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

    for (const ItemTemplate &item : dialog.items) {
        const std::u16string itemClass = ControlClass(item.windowClass);
        // A title given as an ordinal (an icon's resource id) reaches the control as Windows
        // passes it: 0xFFFF and the id.
        WORD ordinalTitle[3] = {0xFFFF, item.title.ordinal, 0};
        LPCWSTR title = item.title.isOrdinal ? reinterpret_cast<LPCWSTR>(ordinalTitle)
                                             : item.title.name.c_str();
        // For a child window the menu argument carries the control's id. The creation data belongs
        // to the local template copy, so a control that needs it after this function returns has
        // to copy it.
        HWND control = CreateWindowExW(
            item.exStyle | WS_EX_NOPARENTNOTIFY, itemClass.c_str(), title, item.style | WS_CHILD,
            Scale(item.x, unitX, 4), Scale(item.y, unitY, 8), Scale(item.cx, unitX, 4),
            Scale(item.cy, unitY, 8), handle,
            reinterpret_cast<HMENU>(static_cast<UINT_PTR>(item.id)), instance,
            item.creationData.empty() ? nullptr : const_cast<BYTE *>(item.creationData.data()));
        // One missing control fails the whole dialog unless DS_NOFAILCREATE allows gaps.
        if (!control) {
            if (dialog.style & DS_NOFAILCREATE)
                continue;
            DestroyWindow(handle);
            return nullptr;
        }
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    // Creating the controls and sending them messages runs other code, which may have destroyed
    // the dialog.
    if (!IsWindow(handle))
        return nullptr;

    // A nonzero answer to WM_INITDIALOG asks for the default focus; zero means the procedure has
    // set it itself. The first tab item is looked up again because the handler may have disabled
    // or hidden controls, and focus is set only if it is still the one announced in wParam.
    HWND first = GetNextDlgTabItem(handle, nullptr, FALSE);
    if (SendMessageW(handle, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), parameter) &&
        IsWindow(handle)) {
        HWND focus = GetNextDlgTabItem(handle, nullptr, FALSE);
        if (focus && focus == first)
            SetFocus(focus);
    }
    if (!IsWindow(handle))
        return nullptr;
    // If the handler already called EndDialog, the dialog is not shown at all. Its handle is still
    // returned so that RunModal can collect the result and destroy it.
    bool ended;
    {
        WindowRef window = Find(handle);
        std::lock_guard<std::recursive_mutex> hold(TreeLock());
        ended = window && window->modalEnded;
    }
    if (!ended && ((dialog.style & WS_VISIBLE) || modal))
        ShowWindow(handle, SW_SHOWNORMAL);
    return handle;
}

// Dialog templates are read up to their own end; this is the bound for a template handed over
// without its size.
constexpr size_t kIndirectTemplateLimit = 0x100000;

// The condition on which RunModalLoop stops: EndDialog was called, or the dialog is gone or being
// destroyed by other means.
bool ModalDone(HWND dialog) {
    std::lock_guard<std::recursive_mutex> hold(TreeLock());
    Window *window = Peek(dialog);
    return !window || window->destroying || window->modalEnded;
}

// Returns the value given to EndDialog, or -1 if the dialog no longer exists at the start. The
// reference is taken before the loop so that modalResult can still be read after the handle has
// died.
INT_PTR RunModal(HWND dialog, HWND owner) {
    WindowRef window = Find(dialog);
    if (!window)
        return -1;
    // An owner that was already disabled, for instance by another modal dialog, is not enabled
    // again afterwards.
    const bool disableOwner = owner && IsWindowEnabled(owner);
    if (disableOwner)
        EnableWindow(owner, FALSE);
    RunModalLoop(dialog, ModalDone);
    INT_PTR result;
    {
        std::lock_guard<std::recursive_mutex> hold(TreeLock());
        result = window->modalResult;
    }
    // The owner is enabled before the dialog is destroyed. A disabled window cannot be activated,
    // so in the other order the activation could go to some unrelated window.
    if (disableOwner && IsWindow(owner))
        EnableWindow(owner, TRUE);
    if (IsWindow(dialog))
        DestroyWindow(dialog);
    return result;
}

// The default push button of a dialog: the one DM_SETDEFID named, else the first button that
// says it is the default.
LRESULT DefaultId(const WindowRef &window) {
    LONG_PTR stored;
    {
        std::lock_guard<std::recursive_mutex> hold(TreeLock());
        stored = window->defaultId;
    }
    // The id goes in the low word and the marker DC_HASDEFID in the high word, so a caller can
    // tell an answer from the plain 0 that means no default. A stored 0 counts as not set.
    if (stored)
        return MAKELONG(stored, DC_HASDEFID);
    // The list is copied so that the messages are sent without the lock; a handler may change the
    // children while the loop runs.
    std::vector<HWND> children;
    {
        std::lock_guard<std::recursive_mutex> hold(TreeLock());
        children = window->children;
    }
    for (HWND child : children)
        if (SendMessageW(child, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)
            return MAKELONG(GetDlgCtrlID(child), DC_HASDEFID);
    return 0;
}

// The previous default has to be asked for before the new id is stored, since DefaultId would then
// answer the new one.
void SetDefaultId(HWND dialog, const WindowRef &window, WPARAM id) {
    const LRESULT previous = DefaultId(window);
    {
        std::lock_guard<std::recursive_mutex> hold(TreeLock());
        window->defaultId = static_cast<LONG_PTR>(id);
    }
    // The old default button loses its heavy frame, the new one gets it.
    if (HIWORD(previous) == DC_HASDEFID && LOWORD(previous) != id)
        if (HWND old = GetDlgItem(dialog, LOWORD(previous)))
            if (SendMessageW(old, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)
                SendMessageW(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    // Only a control that reports itself as a non-default push button is restyled; an id naming
    // another kind of control, or none, is stored all the same.
    if (HWND button = GetDlgItem(dialog, static_cast<INT>(id)))
        if (SendMessageW(button, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON)
            SendMessageW(button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

// Returns the focus to the control that had it when the dialog was deactivated. If that one is
// gone, disabled or no longer in this dialog, the first tab item gets it; with no tab item the
// focus stays put.
void RestoreFocus(HWND dialog, const WindowRef &window) {
    HWND last;
    {
        std::lock_guard<std::recursive_mutex> hold(TreeLock());
        last = window->lastFocus;
    }
    if (!last || !IsWindow(last) || !IsChild(dialog, last) || !IsWindowEnabled(last))
        last = GetNextDlgTabItem(dialog, nullptr, FALSE);
    if (last)
        SetFocus(last);
}

// Messages whose answer is the dialog procedure's return value itself, not DWLP_MSGRESULT.
bool AnswersDirectly(UINT message) {
    // For WM_CTLCOLOREDIT, say, the returned value is the brush itself. For a message not listed,
    // such as WM_COMMAND, a nonzero return only means "handled" and the sender gets
    // DWLP_MSGRESULT.
    switch (message) {
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
        case WM_COMPAREITEM:
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
        case WM_INITDIALOG:
            return true;
        default:
            return false;
    }
}

}  // namespace
}  // namespace platform::user

using namespace platform::user;

extern "C" {

// The modeless form: it returns as soon as the dialog is set up, shows it only if the template has
// WS_VISIBLE, and leaves the message loop to the caller.
PLATFORM_API HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate,
                                             HWND parent, DLGPROC procedure, LPARAM parameter) {
    return CreateFromTemplate(instance, reinterpret_cast<const BYTE *>(dialogTemplate),
                              kIndirectTemplateLimit, parent, procedure, parameter, false);
}

// The owner is resolved here once, so that the window owning the dialog is the same one RunModal
// disables.
PLATFORM_API INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate,
                                             HWND parent, DLGPROC procedure, LPARAM parameter) {
    HWND owner = TopLevelOwner(parent);
    HWND dialog = CreateFromTemplate(instance, reinterpret_cast<const BYTE *>(dialogTemplate),
                                     kIndirectTemplateLimit, owner, procedure, parameter, true);
    if (!dialog)
        return -1;
    return RunModal(dialog, owner);
}

// The RT_DIALOG resource of a module, with its size; null with the resource lookup's own last
// error (ERROR_RESOURCE_NAME_NOT_FOUND …) when there is none.
static const BYTE *FindTemplate(HINSTANCE instance, LPCWSTR name, size_t &size) {
    HRSRC resource = FindResourceW(instance, name, RT_DIALOG);
    HGLOBAL loaded = resource ? LoadResource(instance, resource) : nullptr;
    const BYTE *data = loaded ? static_cast<const BYTE *>(LockResource(loaded)) : nullptr;
    // The size is 0 whenever the pointer is null; callers test the pointer.
    size = data ? SizeofResource(instance, resource) : 0;
    return data;
}

PLATFORM_API HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND parent,
                                     DLGPROC procedure, LPARAM parameter) {
    size_t size = 0;
    const BYTE *data = FindTemplate(instance, name, size);
    return data ? CreateFromTemplate(instance, data, size, parent, procedure, parameter, false)
                : nullptr;
}

// Gives -1 when the template is not found or the dialog cannot be created. EndDialog may pass -1
// as well, so a procedure should keep that value free if its caller must tell the cases apart.
PLATFORM_API INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND parent,
                                     DLGPROC procedure, LPARAM parameter) {
    size_t size = 0;
    const BYTE *data = FindTemplate(instance, name, size);
    if (!data)
        return -1;
    HWND owner = TopLevelOwner(parent);
    HWND dialog = CreateFromTemplate(instance, data, size, owner, procedure, parameter, true);
    return dialog ? RunModal(dialog, owner) : -1;
}

// Only marks the dialog as ended and hides it; RunModal destroys it after the loop stops. A
// modeless dialog therefore stays alive, hidden, until its owner calls DestroyWindow.
PLATFORM_API BOOL EndDialog(HWND dialog, INT_PTR result) {
    WindowRef window = Find(dialog);
    if (!window)
        return FALSE;
    {
        std::lock_guard<std::recursive_mutex> hold(TreeLock());
        if (!window->dialog) {
            SetLastError(ERROR_WINDOW_NOT_DIALOG);
            return FALSE;
        }
        // Flag and result change under one lock, so whoever sees modalEnded set also finds the
        // matching result.
        window->modalEnded = true;
        window->modalResult = result;
    }
    ShowWindow(dialog, SW_HIDE);
    // Wakes the modal loop when EndDialog came from outside its own messages.
    PostMessageW(dialog, WM_NULL, 0, 0);
    return TRUE;
}

// The dialog procedure sees each message first. A nonzero return ends the handling; zero lets the
// defaults below run, and what they don't cover goes on to DefWindowProcW. The reference keeps the
// window's state reachable even if the procedure destroys the dialog.
PLATFORM_API LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRef window = Find(dialog);
    if (!window)
        return 0;
    auto procedure = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(dialog, DWLP_DLGPROC));
    if (procedure) {
        // Cleared for each message, so a handler that sets no result answers 0 and not a leftover
        // from an earlier message.
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
        const INT_PTR handled = procedure(dialog, message, wParam, lParam);
        // Once the dialog is destroyed its DWLP_MSGRESULT can't be read and no default may act on
        // it, so the raw return value is passed back.
        if (handled || !IsWindow(dialog)) {
            if (AnswersDirectly(message) || !IsWindow(dialog))
                return handled;
            return GetWindowLongPtrW(dialog, DWLP_MSGRESULT);
        }
    }
    switch (message) {
        case WM_ERASEBKGND: {
            RECT client;
            GetClientRect(dialog, &client);
            // Sent to the dialog itself, so its procedure may choose the background; if it
            // declines, DefWindowProcW answers with the button face brush.
            HBRUSH brush = reinterpret_cast<HBRUSH>(
                SendMessageW(dialog, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(dialog)));
            FillRect(reinterpret_cast<HDC>(wParam), &client,
                     brush ? ResolveBrush(brush) : SystemBrush(kButtonFace));
            return 1;
        }
        // Unlike DefWindowProcW, this doesn't destroy the window but acts as a click on Cancel, so
        // the procedure decides how to end. A disabled Cancel button blocks closing; without such
        // a button the command is still posted, with a null control.
        case WM_CLOSE: {
            HWND cancel = GetDlgItem(dialog, IDCANCEL);
            if (!cancel || IsWindowEnabled(cancel))
                PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                             reinterpret_cast<LPARAM>(cancel));
            return 0;
        }
        case DM_GETDEFID:
            return DefaultId(window);
        case DM_SETDEFID:
            SetDefaultId(dialog, window, wParam);
            return TRUE;
        case WM_GETFONT: {
            std::lock_guard<std::recursive_mutex> hold(TreeLock());
            return reinterpret_cast<LRESULT>(window->dialogFont);
        }
        // On deactivation the focused control is remembered, but only if it lies inside this
        // dialog. On activation the focus is left alone when it is already inside.
        case WM_ACTIVATE:
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focus = GetFocus();
                if (focus && IsChild(dialog, focus)) {
                    std::lock_guard<std::recursive_mutex> hold(TreeLock());
                    window->lastFocus = focus;
                }
            } else if (!IsChild(dialog, GetFocus())) {
                RestoreFocus(dialog, window);
            }
            return 0;
        // The dialog hands the focus on to one of its controls rather than keeping it.
        case WM_SETFOCUS:
            RestoreFocus(dialog, window);
            return 0;
        case WM_NCDESTROY: {
            std::lock_guard<std::recursive_mutex> hold(TreeLock());
            // Only a font made for this dialog is deleted, not the shared default one. Clearing
            // both fields keeps it from being deleted twice.
            if (window->ownsDialogFont && window->dialogFont)
                DeleteObject(window->dialogFont);
            window->dialogFont = nullptr;
            window->ownsDialogFont = false;
            return 0;
        }
        // The 0 for WM_INITDIALOG tells CreateFromTemplate to leave the focus alone.
        case WM_INITDIALOG:
        case WM_SETFONT:
            return 0;
        default:
            return DefWindowProcW(dialog, message, wParam, lParam);
    }
}

// Converts with the units the dialog was created with, so the results line up with its template
// controls. With units of 8 x 16, a rectangle 50 wide and 14 high from the origin becomes 100 x 28
// pixels. On failure the rectangle is left unchanged.
PLATFORM_API BOOL MapDialogRect(HWND dialog, LPRECT rect) {
    WindowRef window = Find(dialog);
    if (!window || !rect)
        return FALSE;
    LONG unitX, unitY;
    {
        std::lock_guard<std::recursive_mutex> hold(TreeLock());
        if (!window->dialog) {
            SetLastError(ERROR_WINDOW_NOT_DIALOG);
            return FALSE;
        }
        unitX = window->baseUnitX;
        unitY = window->baseUnitY;
    }
    rect->left = Scale(rect->left, unitX, 4);
    rect->right = Scale(rect->right, unitX, 4);
    rect->top = Scale(rect->top, unitY, 8);
    rect->bottom = Scale(rect->bottom, unitY, 8);
    return TRUE;
}

// The system font's units: 8 x 16 on the classic desktop at 96 dots per inch.
PLATFORM_API LONG GetDialogBaseUnits(void) {
    // Packed with x in the low word: 0x00100008.
    return MAKELONG(8, 16);
}

}  // extern "C"
