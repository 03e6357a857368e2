#pragma once
// By-reference arguments from callers that hold every value in a VARIANT.
// VBScript passes a variable as VT_BYREF|VT_VARIANT, which the type
// information's Invoke refuses for a pointer to any other type; JScript
// passes nothing by reference, so it passes an object whose `value` property
// holds the value. Where the type library declares such a pointer, the value
// is converted in, passed by reference as the declared type, and written
// back into the caller's variable (or the object's `value`).

#include <windows.h>
#include <oaidl.h>

#include <vector>

namespace platform {

// A pointer parameter that one VARIANT cannot stand in for: the method reads
// or writes an array through it, or keeps it beyond the call.
struct UnconvertedParameter {
    const wchar_t* method;
    const wchar_t* parameter;
};

// One pointer parameter that a VARIANT may stand in for.
struct ByRefParameter {
    UINT position;          // among the function's parameters, from the left
    VARTYPE type;           // of the value pointed to: VT_I4 for an enumeration, VT_RECORD for a record
    bool in;                // converted in from the caller's value
    bool out;               // written back into the caller's VARIANT
    bool convertible;       // false for an UnconvertedParameter
    ITypeInfo* record;      // for VT_RECORD, owned
};

// The pointer parameters of every function of one interface, read once from
// its type information.
class ByRefPlan {
public:
    ByRefPlan() = default;
    ByRefPlan(const ByRefPlan&) = delete;
    ByRefPlan& operator=(const ByRefPlan&) = delete;
    ~ByRefPlan();

    HRESULT build(ITypeInfo* info, const UnconvertedParameter* unconverted);
    // The function's pointer parameters, or nullptr when it has none.
    const std::vector<ByRefParameter>* find(DISPID id) const;

private:
    struct Function {
        DISPID id;
        std::vector<ByRefParameter> parameters;
    };
    std::vector<Function> functions_;  // sorted by DISPID
};

// Invoke through the type information, standing a value of the declared type
// in for each VT_BYREF|VT_VARIANT or object argument of a pointer parameter. A value
// that does not convert gives DISP_E_TYPEMISMATCH and its index in rgvarg.
HRESULT invoke_converting(ITypeInfo* info, const ByRefPlan& plan, IDispatch* object, DISPID id, WORD flags,
                          DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, UINT* arg_error);

// True when some argument is VT_BYREF|VT_VARIANT or an object: only then may
// a value stand in, and other calls go straight to the type information.
bool may_stand_in(const DISPPARAMS* params);

}  // namespace platform
