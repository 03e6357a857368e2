#pragma once
// What an ITypeInfo lends out (its attributes, a function's or a variable's
// description), held for a scope and given back.

#include <windows.h>
#include <oaidl.h>

namespace platform {

template <class Part, void (STDMETHODCALLTYPE ITypeInfo::*Release)(Part*)>
class LentPart {
public:
    LentPart(const LentPart&) = delete;
    LentPart& operator=(const LentPart&) = delete;
    ~LentPart() {
        if (part) (info_->*Release)(part);
    }

    Part* part = nullptr;
    HRESULT hr = E_FAIL;

protected:
    explicit LentPart(ITypeInfo* info) : info_(info) {}

private:
    ITypeInfo* info_;
};

struct TypeAttr : LentPart<TYPEATTR, &ITypeInfo::ReleaseTypeAttr> {
    explicit TypeAttr(ITypeInfo* info) : LentPart(info) { hr = info->GetTypeAttr(&part); }
};
struct FuncDesc : LentPart<FUNCDESC, &ITypeInfo::ReleaseFuncDesc> {
    FuncDesc(ITypeInfo* info, UINT index) : LentPart(info) { hr = info->GetFuncDesc(index, &part); }
};
struct VarDesc : LentPart<VARDESC, &ITypeInfo::ReleaseVarDesc> {
    VarDesc(ITypeInfo* info, UINT index) : LentPart(info) { hr = info->GetVarDesc(index, &part); }
};

}  // namespace platform
