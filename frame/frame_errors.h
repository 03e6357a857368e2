#pragma once
// The companion's failures as COM errors: an HRESULT and a description that
// the caller's Err.Description (or the exception's message) shows.

#include <windows.h>

#include <string>

#include "idl/tolvexAPICOM_idl.h"

namespace frame {

// An SDK error code as an HRESULT: 0x80040200 plus the code.
inline HRESULT sdk_hresult(long code) { return MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x200 + (code & 0xFF)); }

// Sets the thread's error information to `description` and returns `hr`.
HRESULT fail(HRESULT hr, const std::wstring& description) noexcept;

// A server call that answered false: the SDK's last error for the camera
// (else the overall one), by its code, name and meaning.
HRESULT sdk_failure(ItolvexCOM* api, long camera, const wchar_t* what) noexcept;

}  // namespace frame
