// Times the conversion pipeline on one 12-megapixel RGGB frame (8 and 16
// bits) for every demosaicing method and output format, beside OpenCV's
// bilinear and edge-aware demosaicing of the same frame and a plain copy of
// the output's bytes (the memory-bandwidth floor); first on one thread on
// both sides, then on every core. Prints a table and the ratios; the best
// of a few runs counts, and a row compared with OpenCV is timed in turns
// with it.
//
//   build/native/pipeline_bench [--small] [--repeats N] [--only TEXT]
//   build/native/pipeline_bench --peer [--repeats N] --size WxH...
//
// --only times only our rows whose name holds TEXT (the peers and the copy
// floor always). --peer times only OpenCV on 8-bit frames of each size on
// every core, for bench/pipeline_server/compare.sh.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/pipeline_native/bayer_scene.h"
#include "simulator/pixels/convert.h"

#ifdef TOLVEX_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using namespace tolvexsim::pixels;

int repeats = 5;
const char* only = "";

// The best of `repeats` runs of each, taken in turns, so that all of them
// meet the same load of a shared machine.
std::vector<double> best_ms(const std::vector<std::function<void()>>& runs) {
    std::vector<double> best(runs.size(), 1e300);
    for (int i = 0; i < repeats; ++i)
        for (size_t k = 0; k < runs.size(); ++k) {
            const auto start = std::chrono::steady_clock::now();
            runs[k]();
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            best[k] = std::min(best[k], took.count());
        }
    return best;
}

double best_ms(const std::function<void()>& run) { return best_ms(std::vector<std::function<void()>>{run})[0]; }

template <class T>
std::vector<T> mosaic(int w, int h, int max_value) {
    std::vector<T> samples(static_cast<size_t>(w) * h);
    bench::fill_bayer_scene(samples.data(), w, h, max_value);
    return samples;
}

const char* method_name(DemosaicMethod m) {
    switch (m) {
        case DemosaicMethod::None:
            return "none";
        case DemosaicMethod::Fast:
            return "nearest";
        case DemosaicMethod::HighQuality:
            return "bilinear";
        case DemosaicMethod::HigherQuality:
            return "edge-aware";
        case DemosaicMethod::Simple:
            return "superpixel";
    }
    return "?";
}

const char* format_name(OutputFormat f) {
    switch (f) {
        case OutputFormat::Grey8:
            return "GREY8";
        case OutputFormat::Grey16:
            return "GREY16";
        case OutputFormat::Bgr24:
            return "BGR24";
        case OutputFormat::Bgr32:
            return "BGR32";
        case OutputFormat::Bgr48:
            return "BGR48";
    }
    return "?";
}

#ifdef TOLVEX_HAVE_OPENCV
// OpenCV names a Bayer pattern by the second row's second and third
// samples; rather than trust the naming, find the code that reads a frame
// lit only at our red sites as red.
int opencv_bilinear_code_for_rggb() {
    cv::Mat raw(8, 8, CV_8U, cv::Scalar(0));
    for (int y = 0; y < 8; y += 2)
        for (int x = 0; x < 8; x += 2) raw.at<uint8_t>(y, x) = 200;
    for (int code : {cv::COLOR_BayerBG2BGR, cv::COLOR_BayerGB2BGR, cv::COLOR_BayerRG2BGR, cv::COLOR_BayerGR2BGR}) {
        cv::Mat bgr;
        cv::cvtColor(raw, bgr, code);
        const cv::Vec3b p = bgr.at<cv::Vec3b>(4, 4);
        if (p[2] == 200 && p[0] == 0) return code;
    }
    return -1;
}

const char* code_name(int code) {
    switch (code) {
        case cv::COLOR_BayerBG2BGR:
            return "COLOR_BayerBG2BGR";
        case cv::COLOR_BayerGB2BGR:
            return "COLOR_BayerGB2BGR";
        case cv::COLOR_BayerRG2BGR:
            return "COLOR_BayerRG2BGR";
        case cv::COLOR_BayerGR2BGR:
            return "COLOR_BayerGR2BGR";
    }
    return "none";
}

int edge_aware_code(int bilinear) {
    switch (bilinear) {
        case cv::COLOR_BayerBG2BGR:
            return cv::COLOR_BayerBG2BGR_EA;
        case cv::COLOR_BayerGB2BGR:
            return cv::COLOR_BayerGB2BGR_EA;
        case cv::COLOR_BayerRG2BGR:
            return cv::COLOR_BayerRG2BGR_EA;
        default:
            return cv::COLOR_BayerGR2BGR_EA;
    }
}
#endif

struct Row {
    std::string name;
    double ms;
};

void run(int w, int h, bool all_cores) {
    const int threads = all_cores ? 0 : 1;
    std::printf("\n%s, %d x %d RGGB\n", all_cores ? "every core" : "one thread", w, h);
    std::printf("%-34s %10s %10s %10s\n", "conversion", "ms", "x peer", "x copy");
#ifdef TOLVEX_HAVE_OPENCV
    cv::setNumThreads(all_cores ? -1 : 1);
    const int bilinear_code = opencv_bilinear_code_for_rggb();
#endif
    for (int bytes : {1, 2}) {
        const std::vector<uint8_t> s8 = mosaic<uint8_t>(w, h, 255);
        const std::vector<uint16_t> s16 = mosaic<uint16_t>(w, h, 65535);
        const void* samples = bytes == 1 ? static_cast<const void*>(s8.data()) : s16.data();
        RawFrame raw;
        raw.data = samples;
        raw.width = w;
        raw.height = h;
        raw.pixel_format = bytes == 1 ? PF_8 : PF_16;
        raw.filter = ColourFilter::RGGB;
        raw.significant_bits = 8 * bytes;
        const size_t bgr_bytes = static_cast<size_t>(w) * h * 3 * bytes;
        // The output aligned as the camera's frame buffers and OpenCV's
        // images are (a page, 64 bytes).
        std::vector<uint8_t> out_bytes(static_cast<size_t>(w) * h * 6 + 64), copy_source(bgr_bytes, 1);
        uint8_t* const out = out_bytes.data() + (64 - reinterpret_cast<uintptr_t>(out_bytes.data()) % 64) % 64;
        const double copy_ms = best_ms([&] { std::memcpy(out, copy_source.data(), bgr_bytes); });
        double peer_bilinear = 0, peer_edge = 0;
        std::function<void()> run_peer_bilinear, run_peer_edge;
#ifdef TOLVEX_HAVE_OPENCV
        cv::Mat in(h, w, bytes == 1 ? CV_8U : CV_16U, const_cast<void*>(samples)), bgr;
        cv::cvtColor(in, bgr, bilinear_code);  // allocates once, outside the timing
        run_peer_bilinear = [&] { cv::cvtColor(in, bgr, bilinear_code); };
        peer_bilinear = best_ms(run_peer_bilinear);
        try {
            cv::cvtColor(in, bgr, edge_aware_code(bilinear_code));
            run_peer_edge = [&] { cv::cvtColor(in, bgr, edge_aware_code(bilinear_code)); };
            peer_edge = best_ms(run_peer_edge);
        } catch (const cv::Exception&) {
            peer_edge = 0;  // no edge-aware path at this depth
        }
#endif
        const char* bgr_name = bytes == 1 ? "BGR24" : "BGR48";
        auto print = [&](const std::string& name, double ms, double peer) {
            char peer_text[16] = "-";
            if (peer > 0) std::snprintf(peer_text, sizeof peer_text, "%.2f", ms / peer);
            std::printf("%-34s %10.2f %10s %10.2f\n", name.c_str(), ms, peer_text, ms / copy_ms);
        };
        print(std::string("copy floor, ") + bgr_name + " bytes, " + std::to_string(bytes * 8) + "-bit", copy_ms, 0);
        if (peer_bilinear > 0) {
            print(std::string("OpenCV bilinear ") + std::to_string(bytes * 8) + "-bit to " + bgr_name, peer_bilinear,
                  peer_bilinear);
            if (peer_edge > 0)
                print(std::string("OpenCV edge-aware ") + std::to_string(bytes * 8) + "-bit to " + bgr_name, peer_edge,
                      peer_edge);
        }
        for (DemosaicMethod method : {DemosaicMethod::None, DemosaicMethod::Fast, DemosaicMethod::Simple,
                                      DemosaicMethod::HighQuality, DemosaicMethod::HigherQuality})
            for (OutputFormat format : {OutputFormat::Bgr24, OutputFormat::Bgr32, OutputFormat::Bgr48,
                                        OutputFormat::Grey8, OutputFormat::Grey16}) {
                const std::string name = std::string(method_name(method)) + " " + std::to_string(bytes * 8) +
                                         "-bit to " + format_name(format);
                if (name.find(only) == std::string::npos) continue;
                ColourSettings s;
                s.method = method;
                s.threads = threads;
                const std::function<void()> run_ours = [&] { convert_frame(raw, format, out, s); };
                const bool same_output =
                    (bytes == 1) == (format == OutputFormat::Bgr24) || ((bytes == 2) && format == OutputFormat::Bgr48);
                const bool compare = same_output && (format == OutputFormat::Bgr24 || format == OutputFormat::Bgr48);
                const std::function<void()>* run_peer = !compare                                  ? nullptr
                                                        : method == DemosaicMethod::HighQuality   ? &run_peer_bilinear
                                                        : method == DemosaicMethod::HigherQuality ? &run_peer_edge
                                                                                                  : nullptr;
                if (!run_peer || !*run_peer) {
                    print(name, best_ms(run_ours), 0);
                    continue;
                }
                // Compared rows are timed in turns with the peer, whose time
                // beside them is the one their ratio takes.
                const std::vector<double> both = best_ms({run_ours, *run_peer});
                print(name, both[0], both[1]);
                print(std::string("  OpenCV ") + method_name(method) + " timed alongside", both[1], both[1]);
            }
    }
}

#ifdef TOLVEX_HAVE_OPENCV
// OpenCV alone on 8-bit frames on every core, one line a case, for
// compare.sh to set beside the conversion through the server.
void run_peer(const std::vector<std::pair<int, int>>& sizes) {
    cv::setNumThreads(-1);
    const int bilinear = opencv_bilinear_code_for_rggb();
    for (auto [w, h] : sizes) {
        std::vector<uint8_t> samples = mosaic<uint8_t>(w, h, 255);
        cv::Mat in(h, w, CV_8U, samples.data()), bgr;
        for (auto [method_code, name] :
             {std::pair{bilinear, "bilinear"}, std::pair{edge_aware_code(bilinear), "edge-aware"}}) {
            const int code = method_code;
            cv::cvtColor(in, bgr, code);
            std::printf("peer %dx%d %s %.3f\n", w, h, name, best_ms([&] { cv::cvtColor(in, bgr, code); }));
        }
    }
}
#endif

}  // namespace

int main(int argc, char** argv) {
    int w = 4000, h = 3000;
    bool peer = false;
    std::vector<std::pair<int, int>> peer_sizes;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--peer")) peer = true;
        if (!std::strcmp(argv[i], "--size") && i + 1 < argc && std::sscanf(argv[++i], "%dx%d", &w, &h) == 2)
            peer_sizes.emplace_back(w, h);
        if (!std::strcmp(argv[i], "--small")) w = 400, h = 300;
        if (!std::strcmp(argv[i], "--repeats") && i + 1 < argc) repeats = std::max(1, std::atoi(argv[++i]));
        if (!std::strcmp(argv[i], "--only") && i + 1 < argc) only = argv[++i];
    }
    if (peer) {
#ifdef TOLVEX_HAVE_OPENCV
        run_peer(peer_sizes);
        return 0;
#else
        std::printf("without OpenCV\n");
        return 1;
#endif
    }
    std::printf("pipeline benchmark: best of %d runs, %u cores", repeats, std::thread::hardware_concurrency());
#ifdef TOLVEX_HAVE_OPENCV
    std::printf(", OpenCV %s (%s for RGGB)\n", CV_VERSION, code_name(opencv_bilinear_code_for_rggb()));
#else
    std::printf(", without OpenCV\n");
#endif
    run(w, h, false);
    run(w, h, true);
    return 0;
}
