#pragma once
// The type information of one interface, loaded once from the registered type
// library and kept until the module terminates.

#include <windows.h>
#include <oaidl.h>

#include <atomic>

#include "platform/byref_arguments.h"

namespace platform {

class TypeInfoHolder {
public:
    constexpr TypeInfoHolder(const GUID* iid, const GUID* libid, WORD major, WORD minor,
                             const UnconvertedParameter* unconverted = nullptr)
        : iid_(iid), libid_(libid), major_(major), minor_(minor), unconverted_(unconverted) {}

    // The type information, with a reference added for the caller. A failed
    // load is returned as it is and tried again by the next call.
    HRESULT get(LCID lcid, ITypeInfo** info);

    HRESULT get_ids_of_names(LPOLESTR* names, UINT count, LCID lcid, DISPID* ids);
    HRESULT invoke(IDispatch* object, DISPID id, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* arg_error);

private:
    HRESULT load(LCID lcid);
    // The type information without a reference of the caller's: it stays
    // until the module terminates, which no call in progress outlives.
    HRESULT lent(LCID lcid, ITypeInfo*& info);
    static void release(void* holder);

    const GUID* iid_;
    const GUID* libid_;
    WORD major_;
    WORD minor_;
    const UnconvertedParameter* unconverted_;  // ends with a null method
    std::atomic<ITypeInfo*> info_{nullptr};    // the ITypeInfo2 form when the library offers it
    ByRefPlan* plan_ = nullptr;                // set before info_ is published
};

}  // namespace platform
