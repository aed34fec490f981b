// bench_culling_session_anchor THREADS FILE...: the least work a measuring run can do, the
// anchor of its benchmark (run_bench.sh): every JPEG decoded at a quarter of its size with
// libjpeg's DCT scaling straight to grey, and OpenCV's frontal face cascade (the model file
// the vision backend loads) run once over it, on THREADS workers of one thread each. Prints
// one line: frames, wall ms, CPU ms, peak RSS KiB, faces found.

#include <sys/resource.h>

#include <cstddef>
#include <cstdio>
// After <cstdio>: the header uses FILE and size_t without including them.
#include <jpeglib.h>

#include <atomic>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kCascade = "/usr/share/opencv4/lbpcascades/lbpcascade_frontalface_improved.xml";

struct Failure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void on_error(j_common_ptr info) { std::longjmp(reinterpret_cast<Failure*>(info->err)->jump, 1); }

// The quarter-size grey picture, empty when the file does not decode.
cv::Mat quarter_grey(const std::vector<unsigned char>& bytes) {
    jpeg_decompress_struct info{};
    Failure failure{};
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = on_error;
    cv::Mat out;
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&info);
        return {};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.scale_num = 1;
    info.scale_denom = 4;
    info.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&info);
    out.create(int(info.output_height), int(info.output_width), CV_8UC1);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.ptr<unsigned char>(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return out;
}

double cpu_ms() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_culling_session_anchor THREADS FILE...\n");
        return 2;
    }
    const int threads = std::max(1, std::atoi(argv[1]));
    const std::vector<std::string> files(argv + 2, argv + argc);
    cv::setNumThreads(1);
    const auto start = std::chrono::steady_clock::now();
    std::atomic<std::size_t> next{0}, faces{0}, failed{0};
    {
        std::vector<std::jthread> workers;
        for (int k = 0; k < threads; ++k)
            workers.emplace_back([&] {
                cv::CascadeClassifier cascade(kCascade);
                if (cascade.empty()) std::abort();
                for (std::size_t i; (i = next.fetch_add(1)) < files.size();) {
                    std::ifstream in(files[i], std::ios::binary);
                    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
                    const cv::Mat grey = quarter_grey(bytes);
                    if (grey.empty()) {
                        ++failed;
                        continue;
                    }
                    std::vector<cv::Rect> found;
                    cascade.detectMultiScale(grey, found, 1.1, 5, 0, {24, 24});
                    faces += found.size();
                }
            });
    }
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("frames %zu wall_ms %.0f cpu_ms %.0f peak_kib %ld faces %zu failed %zu\n", files.size(), wall, cpu_ms(),
                usage.ru_maxrss, faces.load(), failed.load());
    return failed.load() == 0 ? 0 : 1;
}
