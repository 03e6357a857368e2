// The capture tool's view of the server: the object created by its ProgID,
// as users' programs create it, the names of the type library's
// enumerations, the SDK's last error turned into a message, and open cameras
// that close themselves.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "idl/tolvexAPICOM_idl.h"
#include "platform/com_ptr.h"

namespace tolvexcap {

// The exit codes a script can test; the help text and the README list them.
enum ExitCode : int {
    kExitOk = 0,
    kExitSdkFailure = 1,  // the camera SDK refused a call: its code and meaning are printed
    kExitUsage = 2,       // the command line is wrong: unknown command, camera, option or a bad number
    kExitNoServer = 3,    // the server cannot be created (not registered, or its DLLs missing)
    kExitFile = 4,        // a file cannot be read or written
    kExitFramesDropped = 5,  // a recording left frames out (record without --allow-drops)
};

// What ends a command: the message printed and the exit code.
struct ToolError {
    int exit_code;
    std::string message;
};

[[noreturn]] void usage_error(std::string message);

// UTF-16 to UTF-8 and back, for names that leave the console.
std::string utf8(std::wstring_view text);
std::wstring wide(std::string_view text);

// An automation string made from a file name, freed when it goes.
class Bstr {
public:
    explicit Bstr(std::wstring_view text) : string_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    ~Bstr() { SysFreeString(string_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return string_; }

private:
    BSTR string_;
};

// The members of one enumeration of the type library, in declaration order.
class Enumeration {
public:
    Enumeration() = default;
    explicit Enumeration(std::vector<std::pair<std::string, long>> members) : members_(std::move(members)) {}

    // The value of a member named case-insensitively; false when none has the name.
    bool find(std::string_view name, long* value) const;
    // The first member declared with this value, or the number itself.
    std::string name_of(long value) const;
    const std::vector<std::pair<std::string, long>>& members() const { return members_; }
    // The names, comma-separated, for help texts and messages.
    std::string listing() const;

private:
    std::vector<std::pair<std::string, long>> members_;
};

// Holds the thread's apartment for as long as the object lives.
class Apartment {
public:
    Apartment();
    ~Apartment();
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;
};

class Server {
public:
    // Creates the object by ProgID; a ToolError with kExitNoServer when COM cannot.
    Server();

    ItolvexCOM* operator->() const { return object_.get(); }

    // An enumeration of the type library by name (TOLVEX_PROPERTY and the like).
    Enumeration enumeration(const wchar_t* type_name) const;

    // The SDK's code for the latest failure: the camera's when it has one,
    // else the overall one. Reads the overall code first, since a call that
    // fails sets it.
    long last_error(long camera) const;
    // Ends the command with the SDK's code and meaning for a failed call.
    [[noreturn]] void fail(const std::string& what, long camera) const;

private:
    Apartment apartment_;
    platform::ComPtr<ItolvexCOM> object_;
};

// The message for an SDK error code, from the simulated SDK's table:
// "SDK error 10 (ERR_TIMEOUT: the time-out passed before the frame or event came)".
// For ERR_CONFIGURATION it says where the simulated SDK gives its reason:
// on the standard error, before, and in its report file.
std::string describe_sdk_error(long code);

// An open camera, chosen by its number on the command line; closed again
// when the command ends.
class Camera {
public:
    Camera(const Server& server, std::wstring_view number);
    ~Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    long handle() const { return handle_; }
    long number() const { return number_; }
    // Ends the command unless the SDK's boolean says success.
    void check(VARIANT_BOOL ok, const char* what) const;
    // What kind of camera it is, for messages: "camera 1, a monochrome camera
    // of 1280 x 1024 (CF_MONO)".
    std::string description() const;
    // Ends the command with a usage error that names the option and the
    // camera's range for the property when the value lies outside it, or
    // says that the camera lacks the property.
    void check_in_range(TOLVEX_PROPERTY property, const std::string& name, double value,
                        const std::string& option) const;

private:
    const Server& server_;
    long number_;
    long handle_;
};

}  // namespace tolvexcap
