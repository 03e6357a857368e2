/*
 * Writes a document of facts and tables as Markdown or HTML, and reads the method tables back out
 * of the Markdown. Both writers go through the document in the same order: title, facts, a
 * numbered list of the sections, then each section with its tables. The reader depends on the
 * Markdown writer's layout, namely its "## " headings, its leading pipes and its backslash
 * escapes, so a change to one side needs the matching change to the other.
 */
#include "reference/document.h"

#include <sstream>

namespace reference {
namespace {

// A section's anchor: its title, lower case.
std::string anchor(const std::string& title) {
    // Only A to Z change, so "IView" gives "iview"; other bytes pass as they are. The HTML writer
    // uses this for both the link and the heading's id, which keeps the two equal.
    std::string id;
    for (char c : title) id += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return id;
}

std::string markdown_cell(const std::string& text) {
    std::string out;
    for (char c : text) {
        // A bare pipe would end the cell, and a bare backslash would be taken for an escape by
        // cells_of, so both get a backslash in front.
        if (c == '|' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::string html_text(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Splits a table row and undoes markdown_cell: "| 0x00000001 | 7 | a\|b |" gives "0x00000001", "7"
// and "a|b". A cell is stored when its closing pipe is met, so text after the last pipe is
// dropped.
std::vector<std::string> cells_of(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    // Starts behind the leading pipe, which would otherwise yield an empty first cell.
    for (size_t i = 1; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            cell += line[++i];
        } else if (line[i] == '|') {
            const size_t first = cell.find_first_not_of(' '), last = cell.find_last_not_of(' ');
            // A cell of nothing but spaces has no first character to cut from and becomes an empty
            // string, keeping its column.
            cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
            cell.clear();
        } else {
            cell += line[i];
        }
    }
    return cells;
}

}  // namespace

std::string markdown(const Document& document) {
    std::ostringstream out;
    out << "# " << document.title << "\n\n" << document.introduction << "\n\n";
    for (const auto& [name, value] : document.facts) out << "- " << name << ": " << markdown_cell(value) << "\n";
    out << "\n## Types\n\n";
    for (size_t i = 0; i < document.sections.size(); ++i) {
        const Section& section = document.sections[i];
        out << i + 1 << ". [" << markdown_cell(section.title) << "](#" << anchor(section.title) << "), "
            << section.kind << "\n";
    }
    for (const Section& section : document.sections) {
        // method_rows takes the text behind "## " as the section's name just as it stands, so the
        // title goes out unescaped.
        out << "\n## " << section.title << "\n\n" << "A " << section.kind << ".\n\n";
        for (const auto& [name, value] : section.facts) out << "- " << name << ": " << markdown_cell(value) << "\n";
        for (const Table& table : section.tables) {
            // The line break leaves a blank line before the table, which separates it from the
            // list or table above and makes method_rows forget the table before it.
            out << "\n|";
            for (const std::string& cell : table.header) out << " " << cell << " |";
            out << "\n|";
            // One "---|" per header cell: two columns give "|---|---|", the row that makes
            // Markdown read these lines as a table.
            for (size_t i = 0; i < table.header.size(); ++i) out << "---|";
            out << "\n";
            for (const std::vector<std::string>& row : table.rows) {
                out << "|";
                for (const std::string& cell : row) out << " " << markdown_cell(cell) << " |";
                out << "\n";
            }
        }
    }
    return out.str();
}

std::string html(const Document& document) {
    std::ostringstream out;
    out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>"
        << html_text(document.title) << "</title>\n"
        << "<style>body{font-family:sans-serif;margin:2em}table{border-collapse:collapse;margin:1em 0}"
           "td,th{border:1px solid #aaa;padding:2px 6px;text-align:left;vertical-align:top}"
           "td:nth-child(4){font-family:monospace}</style>\n</head>\n<body>\n"
        << "<h1>" << html_text(document.title) << "</h1>\n<p>" << html_text(document.introduction) << "</p>\n<ul>\n";
    for (const auto& [name, value] : document.facts)
        out << "<li>" << html_text(name) << ": " << html_text(value) << "</li>\n";
    out << "</ul>\n<h2>Types</h2>\n<ol>\n";
    for (const Section& section : document.sections)
        out << "<li><a href=\"#" << anchor(section.title) << "\">" << html_text(section.title) << "</a>, "
            << section.kind << "</li>\n";
    out << "</ol>\n";
    for (const Section& section : document.sections) {
        // The id must be the one that the list of types links to, hence the same anchor call on
        // the same title.
        out << "<h2 id=\"" << anchor(section.title) << "\">" << html_text(section.title) << "</h2>\n<p>A "
            << section.kind << ".</p>\n<ul>\n";
        for (const auto& [name, value] : section.facts)
            out << "<li>" << html_text(name) << ": " << html_text(value) << "</li>\n";
        out << "</ul>\n";
        for (const Table& table : section.tables) {
            out << "<table>\n<tr>";
            for (const std::string& cell : table.header) out << "<th>" << html_text(cell) << "</th>";
            out << "</tr>\n";
            for (const std::vector<std::string>& row : table.rows) {
                out << "<tr>";
                for (const std::string& cell : row) out << "<td>" << html_text(cell) << "</td>";
                out << "</tr>\n";
            }
            out << "</table>\n";
        }
    }
    out << "</body>\n</html>\n";
    return out.str();
}

std::map<std::string, std::map<std::string, std::pair<std::string, std::string>>> method_rows(
    const std::string& markdown_text) {
    std::map<std::string, std::map<std::string, std::pair<std::string, std::string>>> rows;
    std::istringstream in(markdown_text);
    std::string section;
    bool method_table = false;
    // Goes line by line, carrying the current section and whether a method table is open. A
    // section enters the result with its first method row, so one without such rows has no entry.
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("## ", 0) == 0) {
            section = line.substr(3);
            method_table = false;
        } else if (line.rfind("|", 0) == 0) {
            const std::vector<std::string> cells = cells_of(line);
            if (cells.empty()) continue;
            if (cells[0] == "DISPID") method_table = true;
            else if (method_table && cells.size() >= 3 && cells[0].rfind("0x", 0) == 0)
                rows[section][cells[2]] = {cells[0], cells[1]};
        } else {
            // Any line that is neither a section heading nor a table row closes the table, so
            // later rows count only after another DISPID header.
            method_table = false;
        }
    }
    return rows;
}

}  // namespace reference
