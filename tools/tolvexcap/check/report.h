// The check's report: each item's outcome as a line while the run goes on,
// a table per family at the end, and the same as JSON and as an HTML page.
#pragma once

#include <string>
#include <vector>

namespace tolvexcap::check {

enum class Status { Passed, Refused, NotSupported, Skipped, Failed };
const char* status_name(Status status);

struct Outcome {
    Status status;
    std::string detail;
};
Outcome passed(std::string detail = {});
Outcome failed(const std::string& expected, const std::string& came);
Outcome skipped(std::string why);
Outcome not_supported(std::string detail);

struct Item {
    std::string family, name;
    Outcome outcome;
    double milliseconds;
};

// What the report says about the run as a whole.
struct RunFacts {
    std::string tool_version, server_version;
    std::string firmware, fpga, api, driver;  // the SDK's versions, major.minor
    long camera = 0;
    std::string camera_text;  // serial number, sensor, colour filter, bits
    bool quick = false;
    bool interrupted = false;
};

class Report {
public:
    // Prints the item's line, with the count so far of `expected` items.
    void add(Item item, size_t expected);
    const std::vector<Item>& items() const { return items_; }
    bool any_failed() const;

    void print_summary(const RunFacts& facts) const;
    std::string json(const RunFacts& facts) const;
    std::string html(const RunFacts& facts) const;

private:
    std::vector<Item> items_;
};

}  // namespace tolvexcap::check
