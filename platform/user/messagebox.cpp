// Message boxes, headless: each box is recorded (owner, caption, text, type) and answered by
// the policy a program or a test has set, so programs run on and tests see what was shown.
#include <mutex>

#include "user/window.h"

namespace platform {
namespace {

struct Boxes {
    std::mutex lock;
    std::vector<MessageBoxRecord> records;
    MessageBoxPolicy policy;
};

Boxes &TheBoxes() {
    static Boxes *boxes = new Boxes;  // lives until the process ends
    return *boxes;
}

// The buttons of each MB_ type, in their order on the box.
struct ButtonSet {
    INT buttons[3];
    int count;
};
constexpr ButtonSet kButtonSets[] = {
    {{IDOK}, 1},                             // MB_OK
    {{IDOK, IDCANCEL}, 2},                   // MB_OKCANCEL
    {{IDABORT, IDRETRY, IDIGNORE}, 3},       // MB_ABORTRETRYIGNORE
    {{IDYES, IDNO, IDCANCEL}, 3},            // MB_YESNOCANCEL
    {{IDYES, IDNO}, 2},                      // MB_YESNO
    {{IDRETRY, IDCANCEL}, 2},                // MB_RETRYCANCEL
    {{IDCANCEL, IDTRYAGAIN, IDCONTINUE}, 3}  // MB_CANCELTRYCONTINUE
};

}  // namespace

void SetMessageBoxPolicy(MessageBoxPolicy policy) {
    std::lock_guard<std::mutex> hold(TheBoxes().lock);
    TheBoxes().policy = std::move(policy);
}

std::vector<MessageBoxRecord> MessageBoxRecords() {
    std::lock_guard<std::mutex> hold(TheBoxes().lock);
    return TheBoxes().records;
}

void ClearMessageBoxRecords() {
    std::lock_guard<std::mutex> hold(TheBoxes().lock);
    TheBoxes().records.clear();
}

}  // namespace platform

extern "C" {

PLATFORM_API INT MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    using namespace platform;
    const UINT kind = type & MB_TYPEMASK;
    if (kind >= std::size(kButtonSets) || (owner && !IsWindow(owner))) {
        SetLastError(kind >= std::size(kButtonSets) ? ERROR_INVALID_PARAMETER
                                                    : ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    const ButtonSet &set = kButtonSets[kind];
    const int defaultIndex = static_cast<int>((type & MB_DEFMASK) >> 8);
    const INT fallback = set.buttons[defaultIndex < set.count ? defaultIndex : 0];
    MessageBoxRecord record;
    record.owner = owner;
    record.caption = caption ? caption : u"Error";
    record.text = text ? text : u"";
    record.type = type;
    MessageBoxPolicy policy;
    {
        std::lock_guard<std::mutex> hold(TheBoxes().lock);
        policy = TheBoxes().policy;
    }
    INT answer = policy ? policy(record) : fallback;
    bool offered = false;
    for (int i = 0; i < set.count; ++i)
        offered |= set.buttons[i] == answer;
    record.answer = offered ? answer : fallback;
    std::lock_guard<std::mutex> hold(TheBoxes().lock);
    TheBoxes().records.push_back(record);
    return record.answer;
}

PLATFORM_API BOOL MessageBeep(UINT) {
    return TRUE;
}

}  // extern "C"
