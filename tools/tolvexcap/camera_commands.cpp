// list, props and set: what the cameras are and how they are adjusted.

#include <algorithm>
#include <cstdio>
#include <set>

#include "simulator/tolvexsim_errors.h"
#include "tolvex_version.h"
#include "tools/tolvexcap/commands.h"

namespace tolvexcap {

namespace {

// A camera's version word: the major version in the high 16 bits, the minor in the low.
std::string version_text(long word) {
    // Unsigned, so that the shift brings in zeros and not a sign. 0x00010002 gives 1.2.
    const auto w = static_cast<unsigned long>(word);
    char text[24];
    std::snprintf(text, sizeof text, "%lu.%lu", w >> 16, w & 0xFFFF);
    return text;
}

// The server's version word: one byte a component, the most significant first.
std::string server_version_text(long word) {
    const auto w = static_cast<unsigned long>(word);
    char text[24];
    // 0x01020304 gives 1.2.3.4. The masks keep each lower component within 0 to 255.
    std::snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", w >> 24, (w >> 16) & 0xFF, (w >> 8) & 0xFF, w & 0xFF);
    return text;
}

}  // namespace

// Reads the property's current value and drops its flags. A refused call goes to camera.check with
// `what` as the name of the step, so callers use the result without a test of their own.
float property_value(const Server& server, const Camera& camera, TOLVEX_PROPERTY property, const char* what) {
    float value = 0;
    long flags = 0;
    VARIANT_BOOL ok = 0;
    server->GetProperty(camera.handle(), property, &value, &flags, &ok);
    camera.check(ok, what);
    return value;
}

namespace {

// What the configuration file (TOLVEX_SIM_CONFIG) names as camera n's source.
std::string configured_source(long n) {
    wchar_t name[MAX_PATH], path[MAX_PATH], source[MAX_PATH] = L"";
    const DWORD length = GetEnvironmentVariableW(L"TOLVEX_SIM_CONFIG", name, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || !GetFullPathNameW(name, MAX_PATH, path, nullptr)) return {};
    GetPrivateProfileStringW((L"Camera" + std::to_wstring(n)).c_str(), L"Source", L"", source, MAX_PATH, path);
    return utf8(source);
}

// A simulated camera's source: the scene, or the file or folder it plays
// back (the SDK counts its frames in property 4101). Nothing for a camera
// without the property.
void print_source(const Server& server, const Camera& camera, long n) {
    float frames = 0;
    long flags = 0;
    VARIANT_BOOL ok = 0;
    server->GetProperty(camera.handle(), static_cast<TOLVEX_PROPERTY>(4101), &frames, &flags, &ok);
    if (!ok) return;
    if (frames == 0)
        std::printf("  source: the scene\n");
    else
        std::printf("  source: %s, %.0f frame%s\n", configured_source(n).c_str(), frames, frames == 1 ? "" : "s");
}

}  // namespace

int list_cameras(const Server& server, const Arguments&) {
    long count = 0;
    server->NumCameras(&count);
    if (count <= 0) {
        if (server.last_error(0)) server.fail("counting the cameras", 0);
        std::printf("no cameras\n");
        return kExitOk;
    }
    std::vector<TOLVEX_VERSION_COM> versions(std::min(count, 100L));
    long listed = 0;
    server->EnumCameras(versions.data(), static_cast<long>(versions.size()), &listed);
    const Enumeration filters = server.enumeration(L"TOLVEX_COLOR_FORMAT");
    std::printf("%ld camera%s\n", count, count == 1 ? "" : "s");
    for (long i = 0; i < count; ++i) {
        const Camera camera(server, std::to_wstring(i));
        TOLVEX_VERSION_COM version{};
        VARIANT_BOOL ok = 0;
        server->QueryVersion(camera.handle(), &version, &ok);
        camera.check(ok, "QueryVersion");
        const float width = property_value(server, camera, MAX_WIDTH, "reading MAX_WIDTH");
        const float height = property_value(server, camera, MAX_HEIGHT, "reading MAX_HEIGHT");
        TOLVEX_COLOR_FORMAT filter = CF_MONO;
        long flags = 0;
        server->GetColorFormat(camera.handle(), &filter, &flags, &ok);
        camera.check(ok, "GetColorFormat");
        long bits = 0;
        server->GetTruePixelDepth(camera.handle(), &bits, &ok);
        camera.check(ok, "GetTruePixelDepth");
        long id = 0;
        server->GetCameraId(camera.handle(), &id, &ok);
        camera.check(ok, "GetCameraId");
        std::printf("camera %ld: serial number %ld, id %ld, sensor %.0f x %.0f, colour filter %s, %ld bits\n", i,
                    version.serialnumber, id, width, height, filters.name_of(filter).c_str(), bits);
        std::printf("  model: %s camera, id 0x%lX; formats: windows of the sensor, binning 1, 2 or 4, 8 or 16 bits "
                    "a pixel; rates %s\n",
                    filter == CF_MONO ? "monochrome" : "colour", static_cast<unsigned long>(id),
                    frame_rates(server, camera).c_str());
        std::printf("  versions: firmware %s, FPGA %s, API %s, driver %s, server %s\n",
                    version_text(version.firmware).c_str(), version_text(version.fpga).c_str(),
                    version_text(version.api).c_str(), version_text(version.driver).c_str(),
                    server_version_text(version.COM).c_str());
        print_source(server, camera, i);
    }
    return kExitOk;
}

namespace {

// A loaded module's full path and its file version ("2.1.0.192"), or "" for each it lacks.
std::pair<std::string, std::string> module_facts(const wchar_t* module_name) {
    const HMODULE module = GetModuleHandleW(module_name);
    if (!module) return {};
    wchar_t path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH * 4);
    if (!length || length >= MAX_PATH * 4) return {};
    std::string version;
    DWORD ignored = 0;
    std::vector<char> block(GetFileVersionInfoSizeW(path, &ignored));
    VS_FIXEDFILEINFO* info = nullptr;
    UINT size = 0;
    if (!block.empty() && GetFileVersionInfoW(path, 0, static_cast<DWORD>(block.size()), block.data()) &&
        VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &size) && info)
        version = std::to_string(HIWORD(info->dwFileVersionMS)) + "." + std::to_string(LOWORD(info->dwFileVersionMS)) +
                  "." + std::to_string(HIWORD(info->dwFileVersionLS)) + "." + std::to_string(LOWORD(info->dwFileVersionLS));
    return {utf8(std::wstring_view(path, length)), version};
}

}  // namespace

int print_versions(const Server& server) {
    std::printf("tolvexcap %s\n", TOLVEX_VERSION_TEXT);
    const auto [server_path, server_file] = module_facts(L"tolvexAPICOM.dll");
    const auto [sdk_path, sdk_file] = module_facts(L"tolvexapi.dll");
    // The server's own word and the SDK's API version come with each camera's record.
    TOLVEX_VERSION_COM record{};
    long listed = 0;
    server->EnumCameras(&record, 1, &listed);
    const std::string reported = listed > 0 ? ", reports " + server_version_text(record.COM) : "";
    std::printf("server %s%s (%s)\n", server_file.empty() ? "of unknown file version" : server_file.c_str(),
                reported.c_str(), server_path.c_str());
    std::printf("camera SDK %s%s (%s)\n", sdk_file.empty() ? "without a file version" : sdk_file.c_str(),
                listed > 0 ? (", API " + version_text(record.api)).c_str() : ", no camera to ask its API version",
                sdk_path.c_str());
    return kExitOk;
}

int show_properties(const Server& server, const Arguments& args) {
    const Camera camera(server, args[0]);
    const Enumeration properties = server.enumeration(L"TOLVEX_PROPERTY");
    std::printf("%-24s %12s %12s %12s %12s  %-10s  %s\n", "property", "value", "minimum", "maximum", "default", "flags",
                "range flags");
    std::set<long> shown;  // several names share a value: each property once, by its first name
    for (const auto& [name, number] : properties.members()) {
        if (!shown.insert(number).second) continue;
        const auto property = static_cast<TOLVEX_PROPERTY>(number);
        float min = 0, max = 0, fallback = 0, value = 0;
        long range_flags = 0, flags = 0;
        VARIANT_BOOL ok = 0;
        server->PropertyRange(camera.handle(), property, &min, &max, &fallback, &range_flags, &ok);
        if (!ok) {
            // The cameras lack most of the list; only other failures end the command.
            if (server.last_error(camera.handle()) == tolvexsim::ERR_UNSUPPORTED_PROPERTY) continue;
            camera.check(ok, ("PropertyRange for " + name).c_str());
        }
        server->GetProperty(camera.handle(), property, &value, &flags, &ok);
        camera.check(ok, ("GetProperty for " + name).c_str());
        std::printf("%-24s %12s %12s %12s %12s  0x%08lX  0x%08lX\n", name.c_str(), number_text(value).c_str(),
                    number_text(min).c_str(), number_text(max).c_str(), number_text(fallback).c_str(),
                    static_cast<unsigned long>(flags), static_cast<unsigned long>(range_flags));
    }
    return kExitOk;
}

int set_property(const Server& server, const Arguments& args) {
    const Enumeration properties = server.enumeration(L"TOLVEX_PROPERTY");
    long number = 0;
    const std::string name = utf8(args[1]);
    if (!properties.find(name, &number))
        usage_error("unknown property '" + name + "'; the properties are " + properties.listing());
    const float value = static_cast<float>(parse_number(args[2], "the value", -3.4e38, 3.4e38));
    const long flags =
        args.has("flags") ? parse_integer(args.value("flags"), "--flags", -0x7FFFFFFF - 1, 0x7FFFFFFF) : 0;
    const Camera camera(server, args[0]);
    const auto property = static_cast<TOLVEX_PROPERTY>(number);
    camera.check_in_range(property, properties.name_of(number), value, "the value");
    const float before = property_value(server, camera, property, ("GetProperty for " + name).c_str());
    VARIANT_BOOL ok = 0;
    server->SetProperty(camera.handle(), property, value, static_cast<TOLVEX_PROP_FLAG>(flags), &ok);
    camera.check(ok, ("SetProperty " + name).c_str());
    const float after = property_value(server, camera, property, ("GetProperty for " + name).c_str());
    std::printf("camera %ld: %s = %s (was %s)\n", camera.number(), properties.name_of(number).c_str(),
                number_text(after).c_str(), number_text(before).c_str());
    return kExitOk;
}

}  // namespace tolvexcap
