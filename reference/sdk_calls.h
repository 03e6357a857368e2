#pragma once
// Which camera SDK function each method of the server calls, read from the
// server's own sources, so that no second list is kept: the SDK functions
// (Tolvex...) that a method's body names; failing that, those that the
// helpers it calls from its own file name; failing that, those of the
// callback kind it names (tolvex::Kind, a row of callbacks/callback_kinds.h)
// whose name begins with the method's verb (Add, Remove). A method that
// calls nothing is one that answers with tolvex::empty_frame(). Free of
// Windows calls.

#include <map>
#include <string>
#include <vector>

namespace reference {

class SdkCalls {
public:
    // The text of every method and callback source.
    explicit SdkCalls(const std::vector<std::string>& sources);

    // The SDK functions of the method, separated by commas; "none" for a
    // method that calls none. Throws std::runtime_error for a method that the
    // sources do not define or whose calls are not found.
    std::string function_of(const std::string& method) const;

private:
    std::map<std::string, std::string> functions_;
};

}  // namespace reference
