// The capture tool's commands. Each runs on the server, prints what it did
// and returns an exit code; a failure ends it by throwing ToolError.
#pragma once

#include "tools/tolvexcap/arguments.h"
#include "tools/tolvexcap/server.h"

namespace tolvexcap {

int list_cameras(const Server& server, const Arguments& args);
int show_properties(const Server& server, const Arguments& args);
int set_property(const Server& server, const Arguments& args);
int take_snapshot(const Server& server, const Arguments& args);
int stream_frames(const Server& server, const Arguments& args);
int record_video(const Server& server, const Arguments& args);
int convert_video(const Server& server, const Arguments& args);

// An output file's folder must exist and the name must not be a folder;
// otherwise a kExitFile error before any capture starts.
void check_writable(const std::wstring& file);
// The file must exist; otherwise a kExitFile error.
void check_readable(const std::wstring& file);
// The extension in lower case, with its dot ("" for none).
std::wstring extension_of(const std::wstring& file);

}  // namespace tolvexcap
