#include "reference/sdk_calls.h"

#include <regex>
#include <set>
#include <stdexcept>

namespace reference {
namespace {

// The text from `start` to the brace that closes the first block after it.
std::string block_from(const std::string& text, size_t start) {
    const size_t open = text.find('{', start);
    if (open == std::string::npos) return {};
    int depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        if (text[i] == '{') ++depth;
        else if (text[i] == '}' && --depth == 0) return text.substr(start, i + 1 - start);
    }
    return text.substr(start);
}

// The distinct SDK functions a piece of code names, in order; with a verb,
// only those that begin with Tolvex + verb.
std::vector<std::string> sdk_names(const std::string& code, const std::string& verb = "") {
    static const std::regex name(R"(\bTolvex[A-Z]\w*)");
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (auto it = std::sregex_iterator(code.begin(), code.end(), name); it != std::sregex_iterator(); ++it) {
        const std::string found = it->str();
        if (found.rfind("Tolvex" + verb, 0) == 0 && seen.insert(found).second) names.push_back(found);
    }
    return names;
}

// Where `name` is defined in `text`: a line that begins with a type, then the
// name and its parameters, then a body.
std::string definition_of(const std::string& text, const std::string& name) {
    const std::regex head("\\n[A-Za-z][\\w:<>, ]*[ *&]" + name + "\\(");
    std::smatch match;
    if (!std::regex_search(text, match, head)) return {};
    return block_from(text, static_cast<size_t>(match.position(0)));
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

}  // namespace

SdkCalls::SdkCalls(const std::vector<std::string>& sources) {
    static const std::regex method(R"(STDMETHODIMP CtolvexCOM::(\w+)\()");
    static const std::regex call(R"(\b([a-z_][a-z0-9_]*)\s*(<[^>]*>)?\s*\()");
    static const std::regex kind(R"(tolvex::([A-Z]\w*))");
    for (const std::string& source : sources) {
        for (auto it = std::sregex_iterator(source.begin(), source.end(), method); it != std::sregex_iterator();
             ++it) {
            const std::string name = (*it)[1];
            const std::string body = block_from(source, static_cast<size_t>(it->position(0)));
            std::vector<std::string> names = sdk_names(body);
            // Helpers of the same file that the body calls.
            for (auto c = std::sregex_iterator(body.begin(), body.end(), call);
                 names.empty() && c != std::sregex_iterator(); ++c)
                names = sdk_names(definition_of(source, (*c)[1]));
            // The callback kind's row, by the method's verb.
            const std::string verb = name.substr(0, name.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1));
            for (auto k = std::sregex_iterator(body.begin(), body.end(), kind);
                 names.empty() && k != std::sregex_iterator(); ++k)
                for (const std::string& other : sources) {
                    const std::smatch& found = *k;
                    const size_t row = other.find("struct " + found[1].str() + " {");
                    if (row != std::string::npos) names = sdk_names(block_from(other, row), verb);
                    if (!names.empty()) break;
                }
            if (names.empty() && body.find("empty_frame()") != std::string::npos) names = {"none"};
            functions_[name] = joined(names);
        }
    }
}

std::string SdkCalls::function_of(const std::string& method) const {
    const auto found = functions_.find(method);
    if (found == functions_.end()) throw std::runtime_error("no source defines the method " + method);
    if (found->second.empty()) throw std::runtime_error("no SDK function found for the method " + method);
    return found->second;
}

}  // namespace reference
