/*
 * Collects the outcomes of the check's items and presents them four ways: a line on the console as
 * each is added, a summary table, a JSON document and an HTML page. The small functions passed,
 * failed, skipped and not_supported build outcomes; Report::add stores the items in the order they
 * come, and the three final forms are derived from that list without changing it. Counting,
 * escaping and status words are shared helpers, so the forms agree with one another.
 */
#include "tools/tolvexcap/check/report.h"

#include <cstdio>
#include <map>

namespace tolvexcap::check {

namespace {

// The order of the columns in the HTML summary and of the keys in the JSON one. Passed must stay
// first: json() leaves out the comma before that status only.
constexpr Status kStatuses[] = {Status::Passed, Status::Refused, Status::NotSupported, Status::Skipped, Status::Failed};

// Families in the order their first item came.
std::vector<std::string> families_of(const std::vector<Item>& items) {
    std::vector<std::string> families;
    for (const Item& item : items) {
        // A linear search keeps the order of first appearance, which a set would lose, and the
        // items of a family need not stand together.
        bool seen = false;
        for (const std::string& f : families) seen |= f == item.family;
        if (!seen) families.push_back(item.family);
    }
    return families;
}

// An empty family name counts all items. A status that did not occur has no entry in the map, so
// readers use operator[], which adds a zero, or test with count() first.
std::map<Status, int> counts(const std::vector<Item>& items, const std::string& family) {
    std::map<Status, int> n;
    for (const Item& item : items)
        if (family.empty() || item.family == family) ++n[item.outcome.status];
    return n;
}

// Returns the text with its quotes. Bytes from 0x20 up, other than the quote and the backslash,
// pass unchanged, so UTF-8 text stays UTF-8.
std::string json_string(const std::string& text) {
    std::string out = "\"";
    // Must be unsigned: as a signed char, the bytes of a UTF-8 sequence would be negative and be
    // taken for control characters below 0x20.
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Works character by character, so the ampersands it inserts are not escaped again.
std::string html_text(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The default format rounds to whole numbers, 12.6 to "13". It has no decimal separator, so the
// locale cannot turn it into something JSON does not accept.
std::string number(double value, const char* format = "%.0f") {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The status words as a key: "passed", "not_supported", ...
std::string key_of(Status status) {
    // The result serves as a JSON key and as the class of an HTML table row. In a class attribute
    // a space would split "not supported" into two classes, and the style rule would not match.
    std::string key = status_name(status);
    for (char& c : key)
        if (c == ' ') c = '_';
    return key;
}

}  // namespace

// These words reach further than the console: key_of derives the JSON summary keys and the CSS
// classes from them, and the style sheet in html() spells those classes out. A changed word has to
// be changed there too.
const char* status_name(Status status) {
    switch (status) {
        case Status::Passed:
            return "passed";
        case Status::Refused:
            return "refused";
        case Status::NotSupported:
            return "not supported";
        case Status::Skipped:
            return "skipped";
        case Status::Failed:
            return "failed";
    }
    return "?";
}

Outcome passed(std::string detail) { return {Status::Passed, std::move(detail)}; }
// Gives every failure the same shape: failed("800 bytes", "640") reads "expected 800 bytes; came
// 640".
Outcome failed(const std::string& expected, const std::string& came) {
    return {Status::Failed, "expected " + expected + "; came " + came};
}
Outcome skipped(std::string why) { return {Status::Skipped, std::move(why)}; }
Outcome not_supported(std::string detail) { return {Status::NotSupported, std::move(detail)}; }

void Report::add(Item item, size_t expected) {
    // The item is moved into the list first; from here on only `it` may be read, as the parameter
    // has been emptied.
    items_.push_back(std::move(item));
    const Item& it = items_.back();
    const std::string title = it.family + ": " + it.name;
    // The larger number is printed as the total, so a run with more items than expected shows
    // [12/12] and not [12/10].
    std::printf("[%3zu/%zu] %-52s %-13s %6.0f ms%s%s\n", items_.size(), std::max(expected, items_.size()),
                title.c_str(), status_name(it.outcome.status), it.milliseconds, it.outcome.detail.empty() ? "" : "  ",
                it.outcome.detail.c_str());
    // Without the flush, a redirected output would hold lines back, and a crash in the next item
    // would lose them.
    std::fflush(stdout);
}

// Refused, unsupported and skipped items do not count as failures.
bool Report::any_failed() const {
    for (const Item& item : items_)
        if (item.outcome.status == Status::Failed) return true;
    return false;
}

void Report::print_summary(const RunFacts& facts) const {
    std::printf("\ncamera %ld: %s\n", facts.camera, facts.camera_text.c_str());
    std::printf("%-14s %7s %8s %14s %8s %7s %9s\n", "family", "passed", "refused", "not supported", "skipped", "failed",
                "ms");
    for (const std::string& family : families_of(items_)) {
        // Not const, because n[...] inserts a zero for a status the family does not have.
        auto n = counts(items_, family);
        double ms = 0;
        for (const Item& item : items_)
            if (item.family == family) ms += item.milliseconds;
        std::printf("%-14s %7d %8d %14d %8d %7d %9.0f\n", family.c_str(), n[Status::Passed], n[Status::Refused],
                    n[Status::NotSupported], n[Status::Skipped], n[Status::Failed], ms);
    }
    auto all = counts(items_, {});
    std::printf("%-14s %7d %8d %14d %8d %7d\n", "all", all[Status::Passed], all[Status::Refused],
                all[Status::NotSupported], all[Status::Skipped], all[Status::Failed]);
    if (facts.interrupted) std::printf("interrupted with Ctrl+C: the items after it were skipped\n");
    // When nothing failed, the format has no place for the count; printf ignores surplus
    // arguments.
    std::printf(all[Status::Failed] ? "%d item(s) failed\n" : "nothing failed\n", all[Status::Failed]);
}

// Builds the document by hand. Text that comes from outside goes through json_string; the keys and
// fixed words are written as they are.
std::string Report::json(const RunFacts& facts) const {
    std::string out = "{\n";
    out += "  \"tool\": {\"name\": \"tolvexcap check\", \"version\": " + json_string(facts.tool_version) + "},\n";
    out += "  \"server\": {\"progid\": \"TolvexAPICOM.tolvexCOM\", \"version\": " + json_string(facts.server_version) +
           "},\n";
    out += "  \"sdk\": {\"firmware\": " + json_string(facts.firmware) + ", \"fpga\": " + json_string(facts.fpga) +
           ", \"api\": " + json_string(facts.api) + ", \"driver\": " + json_string(facts.driver) + "},\n";
    out += "  \"camera\": {\"number\": " + std::to_string(facts.camera) +
           ", \"description\": " + json_string(facts.camera_text) + "},\n";
    out += std::string("  \"quick\": ") + (facts.quick ? "true" : "false") + ",\n";
    out += std::string("  \"interrupted\": ") + (facts.interrupted ? "true" : "false") + ",\n";
    out += "  \"items\": [";
    for (size_t i = 0; i < items_.size(); ++i) {
        const Item& it = items_[i];
        // The comma goes before each item but the first, since JSON allows none after the last.
        // With no items the array is simply empty.
        out += std::string(i ? ",\n" : "\n") + "    {\"family\": " + json_string(it.family) +
               ", \"name\": " + json_string(it.name) + ", \"status\": " + json_string(status_name(it.outcome.status)) +
               ", \"detail\": " + json_string(it.outcome.detail) + ", \"milliseconds\": " + number(it.milliseconds) +
               "}";
    }
    out += "\n  ],\n  \"summary\": {";
    const auto all = counts(items_, {});
    // Every status gets a key, with 0 when it did not occur. The map is const here, so count() and
    // at() stand in for operator[].
    for (Status s : kStatuses)
        out += std::string(s == Status::Passed ? "" : ", ") + "\"" + key_of(s) +
               "\": " + std::to_string(all.count(s) ? all.at(s) : 0);
    out += "}\n}\n";
    return out;
}

// The page carries its own style and loads nothing. Facts, names and details pass through
// html_text, so a "<" in an error message cannot break the table.
std::string Report::html(const RunFacts& facts) const {
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>tolvexcap check: camera " +
        std::to_string(facts.camera) +
        "</title>\n"
        "<style>body{font-family:sans-serif}table{border-collapse:collapse}td,th{border:1px solid #999;"
        "padding:2px 6px;text-align:left}.failed{background:#f6c6c6}.passed{background:#d8f0d8}"
        ".skipped,.not_supported{background:#eee}.refused{background:#f6ecc6}</style>\n</head>\n<body>\n";
    out += "<h1>tolvexcap check: camera " + std::to_string(facts.camera) + "</h1>\n<p>" + html_text(facts.camera_text) +
           "</p>\n<p>tool " + html_text(facts.tool_version) + ", server " + html_text(facts.server_version) +
           ", SDK firmware " + html_text(facts.firmware) + ", FPGA " + html_text(facts.fpga) + ", API " +
           html_text(facts.api) + ", driver " + html_text(facts.driver) + (facts.quick ? ", quick run" : "") +
           (facts.interrupted ? ", <b>interrupted</b>" : "") + "</p>\n";
    out += "<h2>Summary</h2>\n<table id=\"summary\">\n<tr><th>family</th>";
    for (Status s : kStatuses) out += std::string("<th>") + status_name(s) + "</th>";
    out += "</tr>\n";
    // The map is taken by value: n[s] may add zero entries, and these stay in the copy.
    auto row = [&](const std::string& name, std::map<Status, int> n) {
        out += "<tr><td>" + html_text(name) + "</td>";
        for (Status s : kStatuses) out += "<td>" + std::to_string(n[s]) + "</td>";
        out += "</tr>\n";
    };
    for (const std::string& family : families_of(items_)) row(family, counts(items_, family));
    row("all", counts(items_, {}));
    out +=
        "</table>\n<h2>Items</h2>\n<table id=\"items\">\n"
        "<tr><th>#</th><th>family</th><th>item</th><th>status</th><th>ms</th><th>detail</th></tr>\n";
    for (size_t i = 0; i < items_.size(); ++i) {
        const Item& it = items_[i];
        // The class colours the row by status. Numbering from 1 gives an item the same number as
        // its console line in add().
        out += "<tr class=\"" + key_of(it.outcome.status) + "\"><td>" + std::to_string(i + 1) + "</td><td>" +
               html_text(it.family) + "</td><td>" + html_text(it.name) + "</td><td>" + status_name(it.outcome.status) +
               "</td><td>" + number(it.milliseconds) + "</td><td>" + html_text(it.outcome.detail) + "</td></tr>\n";
    }
    out += "</table>\n</body>\n</html>\n";
    return out;
}

}  // namespace tolvexcap::check
