#include "tools/tolvexcap/console_break.h"

#include <windows.h>

#include <atomic>

namespace tolvexcap {

namespace {

std::atomic<bool> requested{false};

BOOL WINAPI on_console_break(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    requested.store(true, std::memory_order_relaxed);
    return TRUE;
}

}  // namespace

bool break_requested() { return requested.load(std::memory_order_relaxed); }

BreakHandler::BreakHandler() { SetConsoleCtrlHandler(on_console_break, TRUE); }
BreakHandler::~BreakHandler() { SetConsoleCtrlHandler(on_console_break, FALSE); }

}  // namespace tolvexcap
