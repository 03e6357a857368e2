// The C++ declarations of the automation interface, its records and its
// enumerations, as widl generates them from tolvexAPICOM.idl. Include this
// header, not the generated tolvexAPICOM.h.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

// Three enumeration members of the type library are also macros of platform
// headers that the Windows and OLE headers above do not pull in:
// LITTLE_ENDIAN (TOLVEX_PROP_FLAG) of <sys/param.h>, NONE
// (TOLVEX_DEMOSAIC_METHOD) of <ntddpar.h> and POLARITY (TOLVEX_PROP_FLAG) of
// <polarity.h>. The type library's names are fixed, so the enumeration wins:
// a translation unit that included one of those headers first loses the
// macro here. Include them after this header and the macro would silently
// replace the enumeration member, so don't.
#undef LITTLE_ENDIAN
#undef NONE
#undef POLARITY

#include "tolvexAPICOM.h"
