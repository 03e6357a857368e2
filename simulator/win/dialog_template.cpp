/*
 * Builds a dialog template as a growing run of 16-bit words. The constructor writes the head,
 * title and font, after which each add pads to the boundary, appends one control and raises the
 * count in the head.
 */
#include "simulator/win/dialog_template.h"

#include <cwchar>

namespace tolvexsim {

DialogTemplate::DialogTemplate(const wchar_t* title, short width, short height) {
    DLGTEMPLATE head{};
    head.style = DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    head.cx = width;
    head.cy = height;
    add_words(&head, sizeof head);
    const WORD no_menu_no_class[] = {0, 0};
    add_words(no_menu_no_class, sizeof no_menu_no_class);
    add_text(title);
    // DS_SETFONT in the style makes the dialog expect this size and the typeface right after the
    // title.
    const WORD point_size = 8;
    add_words(&point_size, sizeof point_size);
    add_text(L"MS Shell Dlg");
}

void DialogTemplate::add(ControlClass control, DWORD style, short x, short y, short width, short height, WORD id,
                         const wchar_t* text) {
    align();
    DLGITEMTEMPLATE item{};
    item.style = style | WS_CHILD | WS_VISIBLE;
    item.x = x;
    item.y = y;
    item.cx = width;
    item.cy = height;
    item.id = id;
    add_words(&item, sizeof item);
    const WORD by_atom[] = {0xFFFF, static_cast<WORD>(control)};
    add_words(by_atom, sizeof by_atom);
    add_text(text);
    const WORD no_creation_data = 0;
    add_words(&no_creation_data, sizeof no_creation_data);
    // The count lives in the head, which moves with the vector.
    reinterpret_cast<DLGTEMPLATE*>(words_.data())->cdit++;
}

void DialogTemplate::add_words(const void* data, size_t bytes) {
    const WORD* first = static_cast<const WORD*>(data);
    words_.insert(words_.end(), first, first + bytes / sizeof(WORD));
}

void DialogTemplate::add_text(const wchar_t* text) {
    if (!text) text = L"";
    // The terminating zero is part of the template: "OK" takes three words, and a null text
    // becomes a single zero word.
    add_words(text, (std::wcslen(text) + 1) * sizeof(wchar_t));
}

void DialogTemplate::align() {
    // An odd count of words is off the 4-byte boundary: 33 words (66 bytes) become 34 (68 bytes).
    if (words_.size() % 2) words_.push_back(0);
}

}  // namespace tolvexsim
