// desktop_launcher NAME PROGRAM [ARGS...]
// Runs PROGRAM on a desktop of its own and exits with its exit code. Under
// Wine each desktop has a desktop process of its own, started by its first
// user with that user's display: a program that needs the virtual X display
// its test started must not share the default desktop with programs that run
// without one.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// One argument quoted as the C runtime of the program reads it back.
std::wstring quoted(const wchar_t* argument) {
    std::wstring result = L"\"";
    size_t backslashes = 0;
    for (const wchar_t* c = argument; *c; ++c) {
        if (*c == L'\\') {
            ++backslashes;
            continue;
        }
        result.append(*c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        result += *c;
    }
    result.append(backslashes * 2, L'\\');
    return result + L"\"";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: desktop_launcher NAME PROGRAM [ARGS...]\n");
        return 2;
    }
    std::wstring command_line;
    for (int i = 2; i < argc; ++i) command_line += (i > 2 ? L" " : L"") + quoted(argv[i]);
    std::wstring desktop = argv[1];
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.lpDesktop = desktop.data();
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::fprintf(stderr, "desktop_launcher: cannot start the program: error %lu\n", GetLastError());
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 2;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return int(code);
}
