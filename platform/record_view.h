#pragma once
// A record as an automation object whose properties are its fields, for the
// callers that cannot hold a VT_RECORD: no script host reads one. The fields
// come from the record's type information, so a record without a GUID works
// as well. A view owns a copy of the record; a record inside it is a view of
// the same copy, so `snapshot.format.width = 512` changes the whole.

#include <windows.h>
#include <oaidl.h>

#include "platform/com_ptr.h"

namespace platform {

// What a declared type holds: its VARTYPE, VT_I4 for an enumeration, what an
// alias names, or VT_RECORD with the record's type; VT_EMPTY for another
// user-defined type.
struct FieldType {
    VARTYPE type = VT_EMPTY;
    ComPtr<ITypeInfo> record;  // for VT_RECORD
};
FieldType field_type(ITypeInfo* owner, const TYPEDESC& desc);

// The size of the record that `type` (a TKIND_RECORD) describes; 0 for another kind.
ULONG record_size(ITypeInfo* type);

// A view of a copy of `data`, a record of the type `type`.
HRESULT make_record_view(ITypeInfo* type, const void* data, IDispatch** view);

// True when `object` is a record view.
bool is_record_view(IUnknown* object);

// Copies the record that `object` views into `data`, when `object` is a view
// of a record of the type `type`; DISP_E_TYPEMISMATCH otherwise.
HRESULT copy_from_record_view(IUnknown* object, ITypeInfo* type, void* data);

}  // namespace platform
