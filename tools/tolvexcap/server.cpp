/*
 * Connects the tool to the COM server and turns failures into ToolError exceptions that carry an
 * exit code. A Server enters the COM apartment, creates the object and then serves calls, the type
 * library's enumeration names and the SDK's last error. A Camera is built on a Server: it checks
 * the number against the SDK's count, opens the camera and closes it on destruction, so the Server
 * must outlive it. The SDK keeps the last error as state of its own, so it has to be read right
 * after the call that failed, before another call is made.
 */
#include "tools/tolvexcap/server.h"

#include <cstdarg>
#include <cstdio>

#include "simulator/tolvexsim_errors.h"
#include "tools/tolvexcap/arguments.h"

namespace tolvexcap {

void usage_error(std::string message) { throw ToolError{kExitUsage, std::move(message)}; }

// Converts in two passes: the first call only counts the bytes, the second fills the string.
// Lengths are passed explicitly, so the view needs no terminator and none is counted. Empty text
// returns early because the API treats a zero length as an error. One é, for instance, makes n 2.
std::string utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// The mirror of utf8, with the same two passes and the same early return for empty text.
std::wstring wide(std::string_view text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// The result is cut at 511 characters; vsnprintf still terminates the line, so longer text is
// shortened rather than overrunning the buffer.
std::string text(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return line;
}

// The sizes are compared first because _strnicmp looks only at the given number of characters:
// without that test, GAIN would match a longer name that begins with it. On failure *value is left
// alone.
bool Enumeration::find(std::string_view name, long* value) const {
    for (const auto& [member, number] : members_)
        if (member.size() == name.size() && _strnicmp(member.c_str(), name.data(), name.size()) == 0) {
            *value = number;
            return true;
        }
    return false;
}

std::string Enumeration::name_of(long value) const {
    for (const auto& [member, number] : members_)
        if (number == value) return member;
    return std::to_string(value);
}

std::string Enumeration::listing() const {
    std::string out;
    for (const auto& member : members_) out += (out.empty() ? "" : ", ") + member.first;
    return out;
}

// Multithreaded: the frames of a stream arrive on the SDK's threads, and the
// server calls the tool's callback there directly.
Apartment::Apartment() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
// Server declares apartment_ before object_, so the interface is released before this runs. In the
// other order the release could call into a DLL that COM has already unloaded.
Apartment::~Apartment() { CoUninitialize(); }

namespace {

// Always 0x and eight digits, such as 0x80040154, which with the terminator fits the 16 bytes.
std::string hresult_text(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

}  // namespace

// Both steps, finding the class and creating the object, end with exit code 3 but name different
// remedies. When the body throws, the apartment member is already built and is still destroyed.
Server::Server() {
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(L"TolvexAPICOM.tolvexCOM", &clsid);
    if (FAILED(hr))
        throw ToolError{kExitNoServer, "the server TolvexAPICOM.tolvexCOM is not registered (" + hresult_text(hr) +
                                           "): run regsvr32 tolvexAPICOM.dll, or use the registration-free "
                                           "manifests (see the README)"};
    hr =
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ItolvexCOM, reinterpret_cast<void**>(object_.put()));
    if (FAILED(hr))
        throw ToolError{kExitNoServer, "the server TolvexAPICOM.tolvexCOM cannot be created (" + hresult_text(hr) +
                                           "): tolvexAPICOM.dll and tolvexapi.dll must lie side by side"};
}

// Walks from the object's type information to its library and searches that for the named type. An
// unknown name gives an empty Enumeration, not an error. The walk is repeated on each call, so
// keep the result where it is needed often.
Enumeration Server::enumeration(const wchar_t* type_name) const {
    platform::ComPtr<ITypeInfo> object_info;
    platform::ComPtr<ITypeLib> library;
    UINT index = 0;
    if (FAILED(object_->GetTypeInfo(0, LOCALE_USER_DEFAULT, object_info.put())) ||
        FAILED(object_info->GetContainingTypeLib(library.put(), &index)))
        throw ToolError{kExitNoServer, "the server's type library cannot be loaded"};
    std::vector<std::pair<std::string, long>> members;
    for (UINT t = 0; t < library->GetTypeInfoCount(); ++t) {
        BSTR name = nullptr;
        if (FAILED(library->GetDocumentation(t, &name, nullptr, nullptr, nullptr))) continue;
        const bool wanted = name && wcscmp(name, type_name) == 0;
        SysFreeString(name);
        platform::ComPtr<ITypeInfo> info;
        TYPEATTR* attributes = nullptr;
        // The tests run from left to right and the attributes are fetched last, so a skipped type
        // leaves nothing to release.
        if (!wanted || FAILED(library->GetTypeInfo(t, info.put())) || FAILED(info->GetTypeAttr(&attributes))) continue;
        for (WORD v = 0; v < attributes->cVars; ++v) {
            VARDESC* var = nullptr;
            if (FAILED(info->GetVarDesc(v, &var))) continue;
            BSTR member = nullptr;
            // Only a constant carries lpvarValue; for other kinds of variable that field of the
            // union holds something else.
            if (var->varkind == VAR_CONST &&
                SUCCEEDED(info->GetDocumentation(var->memid, &member, nullptr, nullptr, nullptr))) {
                VARIANT value;
                VariantInit(&value);
                // The value is converted into a VARIANT of its own, since the original belongs to
                // the type library. A constant that does not fit a long is left out.
                if (SUCCEEDED(VariantChangeType(&value, var->lpvarValue, 0, VT_I4)))
                    members.emplace_back(utf8(member), V_I4(&value));
                SysFreeString(member);
            }
            // The description was allocated by info and must go back through it, as must the
            // attributes after the loop.
            info->ReleaseVarDesc(var);
        }
        info->ReleaseTypeAttr(attributes);
    }
    return Enumeration(std::move(members));
}

// A camera of 0 means that no handle is at hand, and only the overall code is read. If the second
// call gives nothing, own stays 0 and the overall code stands.
long Server::last_error(long camera) const {
    long overall = 0, own = 0;
    object_->GetLastError(&overall);
    if (camera) object_->GetLastErrorForCamera(camera, &own);
    return own ? own : overall;
}

void Server::fail(const std::string& what, long camera) const {
    throw ToolError{kExitSdkFailure, what + " failed: " + describe_sdk_error(last_error(camera))};
}

std::string describe_sdk_error(long code) {
    std::string text = tolvexsim::describe_error(code);
    // The simulated SDK gives its reason itself, on the line above.
    if (code == tolvexsim::ERR_CONFIGURATION)
        text += "; the reason is above, and in %LOCALAPPDATA%\\Tolvex\\Simulator\\configuration-error.txt";
    return text;
}

namespace {

// A zero handle is the sign of failure. There is no camera to ask for its error yet, so 0 is
// passed and the overall code is reported.
long open_camera(const Server& server, long number) {
    long handle = 0;
    server->CameraOpen(number, &handle);
    if (!handle) server.fail("opening camera " + std::to_string(number), 0);
    return handle;
}

long camera_number(const Server& server, std::wstring_view text) {
    long count = 0;
    server->NumCameras(&count);
    const long number = parse_integer(text, "the camera number", 0, 0x7FFFFFFF);
    // No cameras together with an SDK error means that the counting failed, exit code 1. Otherwise
    // a number too high is the user's mistake, exit code 2; the parser has already refused
    // negative ones.
    if (count <= 0 && server.last_error(0)) server.fail("counting the cameras", 0);
    if (number >= count)
        usage_error("there is no camera " + utf8(text) + ": the SDK has " + std::to_string(count) +
                    (count == 1 ? " camera (0)" : " cameras (0 to " + std::to_string(count - 1) + ")"));
    return number;
}

}  // namespace

// The members are initialised in the order the class declares them, and handle_ needs number_, so
// that order must stay. If either step throws, the destructor does not run and nothing is closed.
Camera::Camera(const Server& server, std::wstring_view number)
    : server_(server), number_(camera_number(server, number)), handle_(open_camera(server, number_)) {}

Camera::~Camera() {
    // The result is ignored because the destructor may run while a ToolError is unwinding, where a
    // second exception would end the program.
    VARIANT_BOOL closed = 0;
    server_->CameraClose(handle_, &closed);
}

void Camera::check(VARIANT_BOOL ok, const char* what) const {
    if (!ok) server_.fail(std::string(what) + " on camera " + std::to_string(number_), handle_);
}

// This makes SDK calls of its own, so read last_error before calling it, as check_in_range does.
// The calls are not checked: a failed one leaves 0 or CF_MONO in the text.
std::string Camera::description() const {
    float width = 0, height = 0;
    long flags = 0;
    VARIANT_BOOL ok = 0;
    server_->GetProperty(handle_, MAX_WIDTH, &width, &flags, &ok);
    server_->GetProperty(handle_, MAX_HEIGHT, &height, &flags, &ok);
    TOLVEX_COLOR_FORMAT filter = CF_MONO;
    server_->GetColorFormat(handle_, &filter, &flags, &ok);
    return "camera " + std::to_string(number_) + ", a " + (filter == CF_MONO ? "monochrome" : "colour") +
           " camera of " + number_text(width) + " x " + number_text(height) + " (" +
           server_.enumeration(L"TOLVEX_COLOR_FORMAT").name_of(filter) + ")";
}

void Camera::check_in_range(TOLVEX_PROPERTY property, const std::string& name, double value,
                            const std::string& option) const {
    float min = 0, max = 0, fallback = 0;
    long flags = 0;
    VARIANT_BOOL ok = 0;
    server_->PropertyRange(handle_, property, &min, &max, &fallback, &flags, &ok);
    // Lacking the property is the command line's fault, exit code 2; another failure falls to
    // check below and exits with 1.
    if (!ok && server_.last_error(handle_) == tolvexsim::ERR_UNSUPPORTED_PROPERTY)
        usage_error(description() + ", has no property " + name + "; tolvexcap props " + std::to_string(number_) +
                    " lists those it has");
    check(ok, ("PropertyRange for " + name).c_str());
    if (flags & READONLY)
        usage_error(name + " is read-only on " + description() + "; it is " + number_text(min) +
                    (min == max ? std::string() : " to " + number_text(max)));
    // Both ends of the range are allowed. This comes after the read-only test, so a read-only
    // property is reported as such even for a value within its range.
    if (value < min || value > max)
        usage_error(option + " " + number_text(value) + " is outside the range of " + name + " on camera " +
                    std::to_string(number_) + ": " + number_text(min) + " to " + number_text(max) + " (default " +
                    number_text(fallback) + ")");
}

}  // namespace tolvexcap
