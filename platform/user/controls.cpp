// The standard control classes and the dialog class every process has, registered at the first
// use of the window system under their documented atoms.
#include "user/controls/control.h"

namespace platform::user {

// Walks a fixed table and passes a class description and a fixed atom for each row to
// RegisterSystemClass. ListBox and ComboLBox share ListBoxProc and differ in name, atom and style;
// the dialog class alone asks for extra window bytes and a background.
void RegisterStandardControls() {
    struct Standard {
        const char16_t *name;
        ATOM atom;
        WNDPROC procedure;
        INT extra;
        UINT style;
    };
    static const Standard kClasses[] = {
        {u"Button", WC_BUTTON_ATOM, ButtonProc, 0, CS_DBLCLKS | CS_PARENTDC},
        {u"Edit", WC_EDIT_ATOM, EditProc, 0, CS_DBLCLKS | CS_PARENTDC},
        {u"Static", WC_STATIC_ATOM, StaticProc, 0, CS_DBLCLKS | CS_PARENTDC},
        {u"ListBox", WC_LISTBOX_ATOM, ListBoxProc, 0, CS_DBLCLKS | CS_PARENTDC},
        {u"ScrollBar", WC_SCROLLBAR_ATOM, ScrollBarProc, 0, CS_DBLCLKS | CS_PARENTDC},
        {u"ComboBox", WC_COMBOBOX_ATOM, ComboBoxProc, 0, CS_DBLCLKS | CS_PARENTDC},
        {u"ComboLBox", 0x8003, ListBoxProc, 0, CS_DBLCLKS | CS_SAVEBITS},
        {u"#32770", 0x8002, DefDlgProcW, DLGWINDOWEXTRA, CS_SAVEBITS | CS_DBLCLKS},
    };
    for (const Standard &standard : kClasses) {
        WNDCLASSEXW description{sizeof(WNDCLASSEXW)};
        description.style = standard.style;
        description.lpfnWndProc = standard.procedure;
        description.cbWndExtra = standard.extra;
        description.lpszClassName = standard.name;
        // The background is a colour index plus one, not a real brush: COLOR_BTNFACE is 15, so 16
        // is stored, and ResolveBrush subtracts the one again. The offset keeps colour 0 distinct
        // from a null brush.
        description.hbrBackground =
            standard.atom == 0x8002 ? reinterpret_cast<HBRUSH>(kButtonFace + 1) : nullptr;
        RegisterSystemClass(description, standard.atom);
    }
}

}  // namespace platform::user
