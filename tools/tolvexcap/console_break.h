// Ctrl+C (or Ctrl+Break) ends a long command early but cleanly: a stream
// stops, a file is completed, a check puts the camera's settings back, and
// the report still comes.
#pragma once

namespace tolvexcap {

// Whether Ctrl+C came while a BreakHandler lived.
bool break_requested();

// Takes Ctrl+C over for as long as it lives.
class BreakHandler {
public:
    BreakHandler();
    ~BreakHandler();
    BreakHandler(const BreakHandler&) = delete;
    BreakHandler& operator=(const BreakHandler&) = delete;
};

}  // namespace tolvexcap
