// A dialog template built in memory, for dialogs whose controls depend on
// the camera. Coordinates are dialog units.
//
//   DLGTEMPLATE, menu 0, class 0, title, point size, typeface
//   then for each control, on a 4-byte boundary:
//   DLGITEMTEMPLATE, 0xFFFF + class atom, text, 0 bytes of creation data
#pragma once

#include <windows.h>

#include <vector>

namespace tolvexsim {

// The predefined classes by their atoms.
enum class ControlClass : WORD { Button = 0x0080, Edit = 0x0081, Static = 0x0082, ComboBox = 0x0085 };

class DialogTemplate {
public:
    // A modal, centred dialog with a caption and the shell's dialog font.
    DialogTemplate(const wchar_t* title, short width, short height);

    void add(ControlClass control, DWORD style, short x, short y, short width, short height, WORD id,
             const wchar_t* text);

    // Valid until the next add.
    const DLGTEMPLATE* get() const noexcept { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    void add_words(const void* data, size_t bytes);
    void add_text(const wchar_t* text);
    void align();

    std::vector<WORD> words_;
};

}  // namespace tolvexsim
