#pragma once
// The reference as a document: sections of facts and tables, written as
// Markdown or as HTML by one walk each; and the method rows read back from
// the Markdown, for the check. Free of Windows calls.

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace reference {

struct Table {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
};

using Facts = std::vector<std::pair<std::string, std::string>>;

struct Section {
    std::string title, kind;
    Facts facts;
    std::vector<Table> tables;
};

struct Document {
    std::string title, introduction;
    Facts facts;
    std::vector<Section> sections;
};

std::string markdown(const Document& document);
std::string html(const Document& document);

// interface name -> method name -> (DISPID, slot), from the Markdown's
// method tables (those whose first column is DISPID).
std::map<std::string, std::map<std::string, std::pair<std::string, std::string>>> method_rows(
    const std::string& markdown_text);

}  // namespace reference
