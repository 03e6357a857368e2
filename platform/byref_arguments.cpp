#include "platform/byref_arguments.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

#include "platform/com_ptr.h"
#include "platform/record_view.h"
#include "platform/type_info_parts.h"

namespace platform {

namespace {

// Frees the names that ITypeInfo::GetNames hands out.
class Names {
public:
    Names() = default;
    Names(const Names&) = delete;
    Names& operator=(const Names&) = delete;
    ~Names() {
        for (UINT i = 0; i < count; ++i) SysFreeString(names[i]);
    }
    BSTR names[64] = {};
    UINT count = 0;
};

bool is_scalar(VARTYPE type) {
    switch (type) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_INT: case VT_UINT:
    case VT_I8: case VT_UI8: case VT_R4: case VT_R8: case VT_BOOL: case VT_BSTR: case VT_CY: case VT_DATE:
        return true;
    default:
        return false;
    }
}

// A type as the type information's Invoke passes it: VT_I4 for an
// enumeration, VT_RECORD (with its type) for a record; VT_EMPTY where a
// VARIANT does not stand in (a VARIANT, an interface, a pointer).
VARTYPE variant_type(ITypeInfo* info, const TYPEDESC& desc, ComPtr<ITypeInfo>& record) {
    FieldType field = field_type(info, desc);
    if (field.type == VT_RECORD) {
        record = std::move(field.record);
        return VT_RECORD;
    }
    if (!is_scalar(field.type)) return VT_EMPTY;
    return field.type;
}

bool listed(const UnconvertedParameter* unconverted, const wchar_t* method, const wchar_t* parameter) {
    for (; unconverted && unconverted->method; ++unconverted)
        if (!_wcsicmp(unconverted->method, method) && !_wcsicmp(unconverted->parameter, parameter)) return true;
    return false;
}

// A 64-bit integer within 2^53 either way, which a double holds exactly.
bool exact_as_double(const VARIANT& value) {
    constexpr ULONGLONG kExact = 1ULL << 53;
    if (V_VT(&value) == VT_UI8) return V_UI8(&value) <= kExact;
    if (V_VT(&value) != VT_I8) return false;
    const LONGLONG v = V_I8(&value);
    return v >= -static_cast<LONGLONG>(kExact) && v <= static_cast<LONGLONG>(kExact);
}

// Where the caller keeps a by-reference value: the variable it passed by
// reference (VBScript, VBA with variants), or the `value` property of an
// object it passed (JScript passes nothing by reference). A record view
// passed as it is stands for the record itself, to be read only.
class CallerVariable {
public:
    CallerVariable() = default;
    CallerVariable(CallerVariable&& other) noexcept
        : variable_(std::exchange(other.variable_, nullptr)),
          holder_(std::move(other.holder_)),
          property_(other.property_),
          passed_(std::exchange(other.passed_, VARIANT{})) {}
    CallerVariable& operator=(CallerVariable&& other) noexcept {
        std::swap(variable_, other.variable_);
        std::swap(holder_, other.holder_);
        std::swap(property_, other.property_);
        std::swap(passed_, other.passed_);
        return *this;
    }
    CallerVariable(const CallerVariable&) = delete;
    CallerVariable& operator=(const CallerVariable&) = delete;
    ~CallerVariable() {
        if (V_VT(&passed_) != VT_EMPTY) VariantClear(&passed_);
    }

    // S_FALSE when the argument is neither: it goes on as it came.
    HRESULT bind(const VARIANT& argument) {
        if (V_VT(&argument) == (VT_BYREF | VT_VARIANT)) {
            variable_ = V_VARIANTREF(&argument);
            while (variable_ && V_VT(variable_) == (VT_BYREF | VT_VARIANT)) variable_ = V_VARIANTREF(variable_);
            return variable_ ? S_OK : DISP_E_TYPEMISMATCH;
        }
        if (V_VT(&argument) != VT_DISPATCH || !V_DISPATCH(&argument)) return S_FALSE;
        if (is_record_view(V_DISPATCH(&argument))) return VariantCopy(&passed_, const_cast<VARIANT*>(&argument));
        LPOLESTR name = const_cast<LPOLESTR>(L"value");
        if (FAILED(V_DISPATCH(&argument)->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &property_)))
            return DISP_E_TYPEMISMATCH;
        V_DISPATCH(&argument)->AddRef();
        holder_.reset(V_DISPATCH(&argument));
        return S_OK;
    }

    // A copy of what the caller holds.
    HRESULT read(VARIANT& value) const {
        if (variable_) return VariantCopyInd(&value, variable_);
        if (!holder_) return VariantCopy(&value, const_cast<VARIANT*>(&passed_));
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        return holder_->Invoke(property_, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &value,
                               nullptr, nullptr);
    }

    // Takes `value`.
    void write(VARIANT& value) {
        if (variable_) {
            // VBScript has no 64-bit integer subtype: a value that a double
            // holds exactly goes back as one; VBA and .NET read either.
            if (exact_as_double(value)) VariantChangeType(&value, &value, 0, VT_R8);
            VariantClear(variable_);
            *variable_ = std::exchange(value, VARIANT{});
        } else if (holder_) {
            // JScript, whose numbers are doubles, holds no 64-bit integer.
            if (V_VT(&value) == VT_I8 || V_VT(&value) == VT_UI8) VariantChangeType(&value, &value, 0, VT_R8);
            DISPID put = DISPID_PROPERTYPUT;
            DISPPARAMS params{&value, &put, 1, 1};
            holder_->Invoke(property_, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr,
                            nullptr);
        }
        VariantClear(&value);
    }

private:
    VARIANT* variable_ = nullptr;
    ComPtr<IDispatch> holder_;
    DISPID property_ = DISPID_UNKNOWN;
    VARIANT passed_{};
};

// A value of the declared type that stands in for the caller's value for
// the call, and is written back to the caller afterwards for an [out]
// parameter. A record goes back as a view of its fields: no script host
// reads a VT_RECORD.
class StandIn {
public:
    StandIn() = default;
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;
    ~StandIn() {
        if (V_VT(&value_) != VT_EMPTY) VariantClear(&value_);
    }

    void bind(const ByRefParameter& parameter, CallerVariable variable) {
        parameter_ = &parameter;
        variable_ = std::move(variable);
    }
    bool is_record() const { return parameter_->type == VT_RECORD; }

    HRESULT convert_in() {
        if (is_record()) return make_record();
        if (!parameter_->in) {
            V_VT(&value_) = parameter_->type;
            return S_OK;
        }
        VARIANT held{};
        HRESULT hr = variable_.read(held);
        if (SUCCEEDED(hr)) hr = VariantChangeType(&value_, &held, 0, parameter_->type);
        VariantClear(&held);
        return hr == DISP_E_OVERFLOW || SUCCEEDED(hr) ? hr : DISP_E_TYPEMISMATCH;
    }

    // The argument the method receives: a reference to the stand-in.
    VARIANT reference() {
        VARIANT reference{};
        if (is_record()) {
            // Without record information: tells the stand-in from a caller's own VT_RECORD.
            V_VT(&reference) = VT_BYREF | VT_RECORD;
            V_RECORD(&reference) = record_.get();
        } else {
            V_VT(&reference) = VT_BYREF | parameter_->type;
            V_BYREF(&reference) = &V_UI1(&value_);  // every scalar starts where the union starts
        }
        return reference;
    }

    void write_back() {
        if (!parameter_->out) return;
        VARIANT value = std::exchange(value_, VARIANT{});
        if (is_record()) {
            IDispatch* view = nullptr;
            if (FAILED(make_record_view(parameter_->record, record_.get(), &view))) return;
            V_VT(&value) = VT_DISPATCH;
            V_DISPATCH(&value) = view;
        }
        variable_.write(value);
    }

private:
    HRESULT make_record() {
        const ULONG size = record_size(parameter_->record);
        record_.reset(new (std::nothrow) BYTE[size ? size : 1]());
        if (!record_) return E_OUTOFMEMORY;
        if (!parameter_->in) return S_OK;
        VARIANT held{};
        HRESULT hr = variable_.read(held);
        if (SUCCEEDED(hr))
            hr = V_VT(&held) == VT_DISPATCH ? copy_from_record_view(V_DISPATCH(&held), parameter_->record, record_.get())
                                            : DISP_E_TYPEMISMATCH;
        VariantClear(&held);
        return hr;
    }

    const ByRefParameter* parameter_ = nullptr;
    CallerVariable variable_;
    VARIANT value_{};
    std::unique_ptr<BYTE[]> record_;
};

// A call's arguments, up to N in place and more on the heap.
template <size_t N>
class Arguments {
public:
    explicit Arguments(const DISPPARAMS& params)
        : heap_(params.cArgs > N ? std::make_unique<VARIANT[]>(params.cArgs) : nullptr),
          data_(heap_ ? heap_.get() : in_place_) {
        std::copy(params.rgvarg, params.rgvarg + params.cArgs, data_);
    }
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;
    VARIANT* data() { return data_; }
    VARIANT& operator[](size_t index) { return data_[index]; }

private:
    VARIANT in_place_[N];  // the first cArgs are copied in
    std::unique_ptr<VARIANT[]> heap_;
    VARIANT* data_;
};

// The stand-ins of one call, up to N in place and more on the heap, each
// made when an argument needs one and never moved: the arguments point
// into them.
template <size_t N>
class StandIns {
public:
    explicit StandIns(size_t most)
        : heap_(most > N ? std::make_unique<Storage[]>(most) : nullptr), base_(heap_ ? heap_.get() : in_place_) {}
    StandIns(const StandIns&) = delete;
    StandIns& operator=(const StandIns&) = delete;
    ~StandIns() {
        while (count_) (*this)[--count_].~StandIn();
    }
    StandIn& add() { return *new (&base_[count_++]) StandIn; }
    StandIn& operator[](size_t index) { return *std::launder(reinterpret_cast<StandIn*>(&base_[index])); }
    size_t size() const { return count_; }

private:
    struct alignas(StandIn) Storage {
        unsigned char bytes[sizeof(StandIn)];
    };
    Storage in_place_[N];
    std::unique_ptr<Storage[]> heap_;
    Storage* base_;
    size_t count_ = 0;
};

constexpr size_t kInlineArguments = 16;

// Fills the exception from the object's error information, as the type
// information's Invoke does for a failed method.
HRESULT exception_from(HRESULT failure, EXCEPINFO* exception) {
    if (!exception) return DISP_E_EXCEPTION;
    *exception = EXCEPINFO{};
    exception->scode = failure;
    ComPtr<IErrorInfo> error;
    if (GetErrorInfo(0, error.put()) == S_OK && error) {
        error->GetSource(&exception->bstrSource);
        error->GetDescription(&exception->bstrDescription);
        error->GetHelpFile(&exception->bstrHelpFile);
        error->GetHelpContext(&exception->dwHelpContext);
    }
    return DISP_E_EXCEPTION;
}

// The method's own description in the interface's virtual table, for a dual
// interface the one behind its dispatch description.
HRESULT vtable_type(ITypeInfo* info, ComPtr<ITypeInfo>& vtable) {
    HREFTYPE reference = 0;
    if (SUCCEEDED(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &reference)) &&
        SUCCEEDED(info->GetRefTypeInfo(reference, vtable.put())))
        return S_OK;
    info->AddRef();
    vtable.reset(info);
    return S_OK;
}

// Calls a method through its slot of the virtual table: for a record, which
// the type information's Invoke does not pass on every version of the
// platform. The arguments are positional, converted by value to each
// declared type or passed on as the references they are.
HRESULT call_through_vtable(ITypeInfo* info, IDispatch* object, DISPID id, DISPPARAMS& params, VARIANT* result,
                            EXCEPINFO* exception, UINT* arg_error) {
    if (params.cNamedArgs) return DISP_E_NONAMEDARGS;
    ComPtr<ITypeInfo> vtable;
    vtable_type(info, vtable);
    ComPtr<ITypeInfo2> vtable2;
    HRESULT hr = vtable->QueryInterface(IID_ITypeInfo2, reinterpret_cast<void**>(vtable2.put()));
    if (FAILED(hr)) return hr;
    UINT index = 0;
    hr = vtable2->GetFuncIndexOfMemId(id, INVOKE_FUNC, &index);
    if (FAILED(hr)) return DISP_E_MEMBERNOTFOUND;
    FuncDesc function(vtable.get(), index);
    if (FAILED(function.hr)) return function.hr;
    const FUNCDESC& desc = *function.part;

    const UINT count = static_cast<UINT>(desc.cParams);
    const bool has_retval = count && (desc.lprgelemdescParam[count - 1].paramdesc.wParamFlags & PARAMFLAG_FRETVAL);
    const UINT given = count - (has_retval ? 1 : 0);
    if (params.cArgs != given) return DISP_E_BADPARAMCOUNT;

    std::unique_ptr<VARIANT[]> values(new (std::nothrow) VARIANT[count ? count : 1]());
    std::unique_ptr<VARIANTARG*[]> pointers(new (std::nothrow) VARIANTARG*[count ? count : 1]());
    std::unique_ptr<VARTYPE[]> types(new (std::nothrow) VARTYPE[count ? count : 1]());
    if (!values || !pointers || !types) return E_OUTOFMEMORY;
    struct Owned {  // the values converted here, freed on every exit
        VARIANT* values;
        UINT count;
        ~Owned() {
            for (UINT i = 0; i < count; ++i)
                if (!(V_VT(&values[i]) & VT_BYREF)) VariantClear(&values[i]);
        }
    } owned{values.get(), count};

    for (UINT position = 0; position < given; ++position) {
        const UINT slot = given - 1 - position;
        VARIANT& argument = params.rgvarg[slot];
        const TYPEDESC& declared = desc.lprgelemdescParam[position].tdesc;
        ComPtr<ITypeInfo> record;
        if (declared.vt == VT_PTR) {
            // A reference goes on as it is, when it refers to the declared type.
            const VARTYPE pointee = variant_type(vtable.get(), *declared.lptdesc, record);
            const bool ours = pointee != VT_RECORD || !V_RECORDINFO(&argument);
            hr = pointee != VT_EMPTY && ours && V_VT(&argument) == (VT_BYREF | pointee) ? S_OK : DISP_E_TYPEMISMATCH;
            if (SUCCEEDED(hr)) values[position] = argument;  // not owned
        } else {
            const VARTYPE type = variant_type(vtable.get(), declared, record);
            hr = type == VT_EMPTY || type == VT_RECORD ? DISP_E_TYPEMISMATCH
                                                       : VariantChangeType(&values[position], &argument, 0, type);
        }
        if (FAILED(hr)) {
            if (arg_error) *arg_error = slot;
            return hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH;
        }
        types[position] = V_VT(&values[position]);
        pointers[position] = &values[position];
    }
    VARIANT returned{};
    ComPtr<ITypeInfo> record;
    if (has_retval) {
        const VARTYPE returned_type =
            variant_type(vtable.get(), *desc.lprgelemdescParam[count - 1].tdesc.lptdesc, record);
        if (returned_type == VT_EMPTY || returned_type == VT_RECORD) return DISP_E_TYPEMISMATCH;
        V_VT(&values[given]) = VT_BYREF | returned_type;
        V_BYREF(&values[given]) = &V_UI1(&returned);
        types[given] = V_VT(&values[given]);
        pointers[given] = &values[given];
    }

    VARIANT status{};
    hr = DispCallFunc(object, desc.oVft, desc.callconv, VT_ERROR, count, types.get(), pointers.get(), &status);
    if (FAILED(hr)) return hr;
    if (FAILED(V_ERROR(&status))) return exception_from(V_ERROR(&status), exception);
    if (has_retval) {
        V_VT(&returned) = V_VT(&values[given]) & ~VT_BYREF;
        if (result)
            *result = returned;
        else
            VariantClear(&returned);
    }
    return S_OK;
}

}  // namespace

ByRefPlan::~ByRefPlan() {
    for (Function& function : functions_)
        for (ByRefParameter& parameter : function.parameters)
            if (parameter.record) parameter.record->Release();
}

HRESULT ByRefPlan::build(ITypeInfo* info, const UnconvertedParameter* unconverted) {
    UINT count = 0;
    {
        TypeAttr attributes(info);
        if (FAILED(attributes.hr)) return attributes.hr;
        count = attributes.part->cFuncs;
    }
    HRESULT hr = S_OK;

    for (UINT index = 0; index < count; ++index) {
        FuncDesc function(info, index);
        if (FAILED(function.hr)) return function.hr;
        const FUNCDESC& desc = *function.part;
        Names names;
        hr = info->GetNames(desc.memid, names.names, static_cast<UINT>(std::size(names.names)), &names.count);
        if (FAILED(hr)) return hr;

        Function entry{desc.memid, {}};
        for (UINT position = 0; position < static_cast<UINT>(desc.cParams); ++position) {
            const ELEMDESC& element = desc.lprgelemdescParam[position];
            const USHORT flags = element.paramdesc.wParamFlags;
            if (element.tdesc.vt != VT_PTR || (flags & PARAMFLAG_FRETVAL)) continue;
            ComPtr<ITypeInfo> record;
            const VARTYPE type = variant_type(info, *element.tdesc.lptdesc, record);
            if (type == VT_EMPTY) continue;
            const wchar_t* method = names.count ? names.names[0] : L"";
            const wchar_t* name = position + 1 < names.count ? names.names[position + 1] : L"";
            const bool out = (flags & PARAMFLAG_FOUT) != 0;
            entry.parameters.push_back({position, type, (flags & PARAMFLAG_FIN) != 0 || !out, out,
                                        !listed(unconverted, method, name), record.detach()});
        }
        if (!entry.parameters.empty()) functions_.push_back(std::move(entry));
    }
    std::sort(functions_.begin(), functions_.end(),
              [](const Function& a, const Function& b) { return a.id < b.id; });
    return S_OK;
}

const std::vector<ByRefParameter>* ByRefPlan::find(DISPID id) const {
    auto found = std::lower_bound(functions_.begin(), functions_.end(), id,
                                  [](const Function& function, DISPID id) { return function.id < id; });
    return found != functions_.end() && found->id == id ? &found->parameters : nullptr;
}

bool may_stand_in(const DISPPARAMS* params) {
    if (!params || !params->rgvarg) return false;
    for (UINT i = 0; i < params->cArgs; ++i) {
        const VARTYPE type = V_VT(&params->rgvarg[i]);
        if (type == (VT_BYREF | VT_VARIANT) || type == VT_DISPATCH) return true;
    }
    return false;
}

HRESULT invoke_converting(ITypeInfo* info, const ByRefPlan& plan, IDispatch* object, DISPID id, WORD flags,
                          DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, UINT* arg_error) {
    const std::vector<ByRefParameter>* parameters = plan.find(id);
    if (!parameters) return info->Invoke(object, id, flags, params, result, exception, arg_error);

    // On the stack for the calls of every method here.
    Arguments<kInlineArguments> arguments(*params);
    StandIns<kInlineArguments> stand_ins(params->cArgs);
    bool records = false;
    for (UINT i = 0; i < params->cArgs; ++i) {
        if (V_VT(&arguments[i]) != (VT_BYREF | VT_VARIANT) && V_VT(&arguments[i]) != VT_DISPATCH) continue;
        // Named arguments come first; the positional ones follow, the last first.
        const UINT position = i < params->cNamedArgs ? static_cast<UINT>(params->rgdispidNamedArgs[i])
                                                     : params->cArgs - 1 - i;
        auto parameter = std::find_if(parameters->begin(), parameters->end(),
                                      [&](const ByRefParameter& p) { return p.position == position; });
        if (parameter == parameters->end()) continue;
        CallerVariable variable;
        HRESULT hr = variable.bind(arguments[i]);
        if (hr == S_FALSE) continue;
        if (SUCCEEDED(hr) && !parameter->convertible) hr = DISP_E_TYPEMISMATCH;
        StandIn& stand_in = stand_ins.add();
        if (SUCCEEDED(hr)) {
            stand_in.bind(*parameter, std::move(variable));
            hr = stand_in.convert_in();
        }
        if (FAILED(hr)) {
            if (arg_error) *arg_error = i;
            return hr;
        }
        records |= stand_in.is_record();
        arguments[i] = stand_in.reference();
    }

    DISPPARAMS converted{arguments.data(), params->rgdispidNamedArgs, params->cArgs, params->cNamedArgs};
    const HRESULT hr = records ? call_through_vtable(info, object, id, converted, result, exception, arg_error)
                               : info->Invoke(object, id, flags, &converted, result, exception, arg_error);
    if (SUCCEEDED(hr))
        for (size_t i = 0; i < stand_ins.size(); ++i) stand_ins[i].write_back();
    return hr;
}

}  // namespace platform
