#include "platform/record_view.h"

#include <cstring>
#include <memory>

#include "platform/com_object.h"
#include "platform/com_ptr.h"
#include "platform/type_info_parts.h"

namespace platform {

namespace {

// Only a view answers this, with itself: it tells our views from other objects.
constexpr IID kIidRecordView = {0xcc785ba0, 0x5402, 0x49b1, {0xa0, 0xbb, 0x24, 0xd3, 0xad, 0x58, 0x93, 0xa5}};

// Reads and writes one scalar at `at`. Unsigned types go out widened to a
// signed one that every script host holds.
HRESULT read_scalar(VARTYPE type, const BYTE* at, VARIANT* value) {
    switch (type) {
    case VT_I1: V_VT(value) = VT_I2; V_I2(value) = *reinterpret_cast<const signed char*>(at); return S_OK;
    case VT_UI1: V_VT(value) = VT_UI1; V_UI1(value) = *at; return S_OK;
    case VT_I2: V_VT(value) = VT_I2; std::memcpy(&V_I2(value), at, 2); return S_OK;
    case VT_UI2: {
        USHORT word;
        std::memcpy(&word, at, 2);
        V_VT(value) = VT_I4;
        V_I4(value) = word;
        return S_OK;
    }
    case VT_I4: case VT_INT: V_VT(value) = VT_I4; std::memcpy(&V_I4(value), at, 4); return S_OK;
    case VT_UI4: case VT_UINT: {
        ULONG word;
        std::memcpy(&word, at, 4);
        V_VT(value) = VT_R8;
        V_R8(value) = word;
        return S_OK;
    }
    case VT_R4: V_VT(value) = VT_R4; std::memcpy(&V_R4(value), at, 4); return S_OK;
    case VT_R8: V_VT(value) = VT_R8; std::memcpy(&V_R8(value), at, 8); return S_OK;
    case VT_BOOL: V_VT(value) = VT_BOOL; std::memcpy(&V_BOOL(value), at, 2); return S_OK;
    default: return DISP_E_BADVARTYPE;
    }
}

HRESULT write_scalar(VARTYPE type, VARIANT* value, BYTE* at) {
    VARTYPE as = type;
    if (type == VT_INT) as = VT_I4;
    if (type == VT_UINT) as = VT_UI4;
    VARIANT converted{};
    HRESULT hr = VariantChangeType(&converted, value, 0, as);
    if (FAILED(hr)) return hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH;
    static constexpr struct { VARTYPE type; size_t bytes; } sizes[] = {
        {VT_I1, 1}, {VT_UI1, 1}, {VT_I2, 2}, {VT_UI2, 2}, {VT_I4, 4}, {VT_UI4, 4}, {VT_R4, 4}, {VT_R8, 8}, {VT_BOOL, 2}};
    for (const auto& size : sizes)
        if (size.type == as) {
            std::memcpy(at, &V_UI1(&converted), size.bytes);
            return S_OK;
        }
    return DISP_E_BADVARTYPE;
}

bool same_type(ITypeInfo* a, ITypeInfo* b) {
    if (a == b) return true;
    BSTR name_a = nullptr, name_b = nullptr;
    const bool same = SUCCEEDED(a->GetDocumentation(MEMBERID_NIL, &name_a, nullptr, nullptr, nullptr)) &&
                      SUCCEEDED(b->GetDocumentation(MEMBERID_NIL, &name_b, nullptr, nullptr, nullptr)) &&
                      name_a && name_b && !wcscmp(name_a, name_b) && record_size(a) == record_size(b);
    SysFreeString(name_a);
    SysFreeString(name_b);
    return same;
}

class RecordView : public ComObjectRoot, public IDispatch {
public:
    static const InterfaceEntry* interface_map() {
        static constexpr InterfaceEntry map[] = {
            {&IID_IDispatch, &interface_of<RecordView, IDispatch>},
            {&kIidRecordView, &interface_of<RecordView, IDispatch>},
            {nullptr, nullptr},
        };
        return map;
    }

    // A view of its own copy of `data`.
    HRESULT init_copy(ITypeInfo* type, const void* data) {
        const ULONG size = record_size(type);
        if (!size) return DISP_E_TYPEMISMATCH;
        own_.reset(new (std::nothrow) BYTE[size]);
        if (!own_) return E_OUTOFMEMORY;
        std::memcpy(own_.get(), data, size);
        type->AddRef();
        type_.reset(type);
        data_ = own_.get();
        return S_OK;
    }
    // A view of a record inside the record that `parent` views.
    void init_inner(ITypeInfo* type, IDispatch* parent, BYTE* data) {
        type->AddRef();
        type_.reset(type);
        parent->AddRef();
        parent_.reset(parent);
        data_ = data;
    }

    ITypeInfo* type() const { return type_.get(); }
    const BYTE* data() const { return data_; }

    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return DISP_E_BADINDEX;
    }
    // A field's DISPID is its index plus one.
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (!names || !ids) return E_POINTER;
        for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
        TypeAttr attributes(type_.get());
        if (FAILED(attributes.hr)) return attributes.hr;
        for (UINT index = 0; count && index < attributes.part->cVars; ++index) {
            VarDesc field(type_.get(), index);
            if (FAILED(field.hr)) return field.hr;
            BSTR name = nullptr;
            if (FAILED(type_->GetDocumentation(field.part->memid, &name, nullptr, nullptr, nullptr))) continue;
            if (name && !_wcsicmp(name, names[0])) ids[0] = static_cast<DISPID>(index + 1);
            SysFreeString(name);
        }
        return count == 1 && ids[0] != DISPID_UNKNOWN ? S_OK : DISP_E_UNKNOWNNAME;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                        UINT* arg_error) override {
        if (!params) return E_INVALIDARG;
        TypeAttr attributes(type_.get());
        if (FAILED(attributes.hr)) return attributes.hr;
        if (id < 1 || id > attributes.part->cVars) return DISP_E_MEMBERNOTFOUND;
        VarDesc field(type_.get(), static_cast<UINT>(id - 1));
        if (FAILED(field.hr)) return field.hr;
        if (field.part->varkind != VAR_PERINSTANCE) return DISP_E_MEMBERNOTFOUND;
        const FieldType kind = field_type(type_.get(), field.part->elemdescVar.tdesc);
        BYTE* at = data_ + field.part->oInst;

        if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
            if (params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
            const HRESULT hr = kind.type == VT_RECORD ? copy_from_record_view(value_object(&params->rgvarg[0]),
                                                                               kind.record.get(), at)
                                                      : write_scalar(kind.type, &params->rgvarg[0], at);
            if (FAILED(hr) && arg_error) *arg_error = 0;
            return hr;
        }
        if (params->cArgs) return DISP_E_BADPARAMCOUNT;
        VARIANT value{};
        if (kind.type == VT_RECORD) {
            auto* inner = new (std::nothrow) ComObject<RecordView>;
            if (!inner) return E_OUTOFMEMORY;
            inner->init_inner(kind.record.get(), this, at);
            V_VT(&value) = VT_DISPATCH;
            V_DISPATCH(&value) = inner;
            inner->AddRef();
        } else {
            const HRESULT hr = read_scalar(kind.type, at, &value);
            if (FAILED(hr)) return hr;
        }
        if (result)
            *result = value;
        else
            VariantClear(&value);
        return S_OK;
    }

private:
    static IUnknown* value_object(VARIANT* value) {
        while (V_VT(value) == (VT_BYREF | VT_VARIANT)) value = V_VARIANTREF(value);
        return V_VT(value) == VT_DISPATCH || V_VT(value) == VT_UNKNOWN ? V_UNKNOWN(value) : nullptr;
    }

    ComPtr<ITypeInfo> type_;
    ComPtr<IDispatch> parent_;  // the view whose copy holds this record, if any
    std::unique_ptr<BYTE[]> own_;
    BYTE* data_ = nullptr;
};

}  // namespace

FieldType field_type(ITypeInfo* owner, const TYPEDESC& desc) {
    FieldType field;
    if (desc.vt != VT_USERDEFINED) {
        field.type = desc.vt;
        return field;
    }
    ComPtr<ITypeInfo> referenced;
    if (FAILED(owner->GetRefTypeInfo(desc.hreftype, referenced.put()))) return field;
    TypeAttr attributes(referenced.get());
    if (FAILED(attributes.hr)) return field;
    if (attributes.part->typekind == TKIND_ENUM) field.type = VT_I4;
    if (attributes.part->typekind == TKIND_ALIAS) return field_type(referenced.get(), attributes.part->tdescAlias);
    if (attributes.part->typekind == TKIND_RECORD) {
        field.type = VT_RECORD;
        field.record = std::move(referenced);
    }
    return field;
}

ULONG record_size(ITypeInfo* type) {
    TypeAttr attributes(type);
    return SUCCEEDED(attributes.hr) && attributes.part->typekind == TKIND_RECORD ? attributes.part->cbSizeInstance : 0;
}

HRESULT make_record_view(ITypeInfo* type, const void* data, IDispatch** view) {
    if (!view) return E_POINTER;
    *view = nullptr;
    auto* object = new (std::nothrow) ComObject<RecordView>;
    if (!object) return E_OUTOFMEMORY;
    object->AddRef();
    HRESULT hr = object->init_copy(type, data);
    if (SUCCEEDED(hr)) hr = object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(view));
    object->Release();
    return hr;
}

bool is_record_view(IUnknown* object) {
    ComPtr<IDispatch> view;
    return object && SUCCEEDED(object->QueryInterface(kIidRecordView, reinterpret_cast<void**>(view.put())));
}

HRESULT copy_from_record_view(IUnknown* object, ITypeInfo* type, void* data) {
    if (!object) return DISP_E_TYPEMISMATCH;
    ComPtr<IDispatch> dispatch;
    if (FAILED(object->QueryInterface(kIidRecordView, reinterpret_cast<void**>(dispatch.put()))))
        return DISP_E_TYPEMISMATCH;
    auto* view = static_cast<RecordView*>(dispatch.get());
    if (!same_type(view->type(), type)) return DISP_E_TYPEMISMATCH;
    std::memmove(data, view->data(), record_size(type));
    return S_OK;
}

}  // namespace platform
