#pragma once
// IDispatch for a dual interface, answered from the interface's type
// information in the registered type library.

#include <windows.h>
#include <oaidl.h>

#include "platform/type_info_holder.h"

namespace platform {

// unconverted lists the pointer parameters that a VARIANT may not stand in for
// (see byref_arguments.h), ending with a null method.
template <class DualInterface, const IID* iid, const GUID* libid, WORD major, WORD minor,
          const UnconvertedParameter* unconverted = nullptr>
class DispatchImpl : public DualInterface {
public:
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 1;
        return S_OK;
    }
    // There is one type information; the index is not examined.
    STDMETHODIMP GetTypeInfo(UINT, LCID lcid, ITypeInfo** info) override { return type_info_.get(lcid, info); }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
        return type_info_.get_ids_of_names(names, count, lcid, ids);
    }
    // The type information calls the method through its slot of the virtual table.
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* arg_error) override {
        return type_info_.invoke(static_cast<DualInterface*>(this), id, lcid, flags, params, result, exception,
                                 arg_error);
    }

private:
    static inline TypeInfoHolder type_info_{iid, libid, major, minor, unconverted};
};

}  // namespace platform
