// Figures of the gallery paths, each beside an outside tool doing the same work in the same run:
//   list    Store::list over 200 records of 1,500 items, beside python3's json.load of the
//           same files (the interpreter's start-up subtracted)
//   upload  1,500 copies of 400 kB sent to the fake service with six workers, beside
//           curl --parallel --parallel-max 6 -T of the same files to the same service
//   copies  web copies (2048 px, WebP q75) of generated 24 MP camera JPEGs through the gallery's
//           preparation at 1, 4 and 8 threads (photos/s, the run's peak RSS), beside
//           vipsthumbnail --size 2048 -o %s.webp[Q=75] under xargs -P of the same count;
//           "copies N" makes N frames (300 by default; fewer on a loaded machine)
// The generated files live under /tmp and are removed afterwards.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "commands/service_errors.hpp"
#include "gallery/send.hpp"
#include "gallery/store.hpp"
#include "gallery/upload.hpp"
#include "image_io/jpeg_encode.hpp"
#include "platform/keychain/memory_keychain.hpp"

namespace fs = std::filesystem;
using namespace folio_harbor;
using Clock = std::chrono::steady_clock;

namespace {

// The steady clock never jumps when the wall clock is set, so a difference of two readings is a
// true span.
double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The command goes through a shell, so the time holds the start of the shell and of the program as
// well as the work. A failing command is named on stderr, yet its time is still returned; the
// message is the sign that the figure beside it means nothing.
double run_shell(const std::string& command) {
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
    return seconds_since(start);
}

// Each call of f returns the seconds it measured itself, so work outside f's own clock is not
// counted. The middle of the sorted times is taken, index 2 of five, so one slow first run doesn't
// shift the figure. n must be at least 1; an even n gives the upper of the two middle values.
template <class F>
double median_of(int n, F&& f) {
    std::vector<double> times;
    for (int i = 0; i < n; ++i) times.push_back(f());
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Writes n in base 32 into the last six of 26 characters, lowest digit at the end, the rest
// staying 'a'. For 199, 199 % 32 = 7 gives 'h' and then 6 gives 'g', so the id ends in "gh"; 0 is
// all 'a'. Different n below 32^6 give different ids, so no record overwrites another.
std::string gallery_id(int n) {
    std::string id(26, 'a');
    for (int i = 25; i >= 20 && n > 0; --i, n /= 32)
        id[static_cast<std::size_t>(i)] = "abcdefghijklmnopqrstuvwxyz234567"[n % 32];
    return id;
}

void bench_list() {
    // The process id in the name keeps two runs at the same time out of each other's folder.
    const fs::path root = fs::temp_directory_path() / fmt::format("corvane-gallery-list-{}", ::getpid());
    auto keychain = std::make_shared<platform::keychain::MemoryKeychain>();
    gallery::Store store(root / "galleries", keychain);
    for (int g = 0; g < 200; ++g) {
        gallery::GalleryRecord r;
        r.id = gallery_id(g);
        r.server = "https://galleries.example.com";
        r.title = fmt::format("Wedding {}", g);
        r.url = "https://g.example.com/" + r.id;
        r.created_at = g;
        r.expires_at = 1'900'000'000'000;
        r.state = gallery::RecordState::open;
        for (int i = 0; i < 1500; ++i)
            r.items.push_back({fmt::format("item{:06d}abcdefghij", i),
                               gallery::wire::ItemKind::photo,
                               fmt::format("DSC_{:05d}.jpg", i),
                               fmt::format("DSC_{:05d}", i),
                               std::nullopt,
                               {},
                               std::nullopt});
        (void)store.save(r);
    }
    // Only the sizes are read here, for the printed total. The records were written a moment ago,
    // so both readers will mostly find them in the page cache and the figures compare parsing
    // rather than the disk.
    std::uint64_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(root / "galleries")) bytes += entry.file_size();
    // The return value is computed before `records` is destroyed, so freeing 200 records is not
    // part of the time. The count check catches a listing that is fast only because it skipped
    // records.
    const double ours = median_of(5, [&] {
        const auto start = Clock::now();
        const auto records = store.list();
        if (records.size() != 200) std::fprintf(stderr, "listed %zu\n", records.size());
        return seconds_since(start);
    });
    // An empty program pays for the shell and the interpreter just as the real one does, so the
    // difference below leaves the imports, the glob and the parsing.
    const double startup = median_of(5, [] { return run_shell("python3 -c pass"); });
    const double python = median_of(5, [&] {
        return run_shell(
            fmt::format("python3 -c \"import json,glob; [json.load(open(f)) for f in glob.glob('{}/*.json')]\"",
                        (root / "galleries").string()));
    });
    // The ratio is our time over python's, so below 1 means Store::list is faster. The floor of
    // 1e-9 keeps the divisor positive should noise make the start-up median the larger one.
    std::printf(
        "list: 200 records x 1500 items (%.1f MB): Store::list %.1f ms; python3 json.load %.1f ms "
        "(start-up %.1f ms taken off); ratio %.2fx\n",
        static_cast<double>(bytes) / 1e6, ours * 1e3, (python - startup) * 1e3, startup * 1e3,
        ours / std::max(python - startup, 1e-9));
    fs::remove_all(root);
}

// Runs the fake service as a child process and learns its address from the first line it prints.
// The object has to stay alive as long as anything talks to `base`, since its end stops the
// service.
struct Fake {
    pid_t pid = -1;
    std::string base;
    Fake() {
        int out[2];
        if (::pipe(out) != 0) return;
        pid = ::fork();
        // In the child, stdout becomes the pipe before the program is replaced. If that fails,
        // _exit leaves without flushing the stdio buffers copied from the parent, which would
        // otherwise print earlier output twice.
        if (pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            const std::string program = std::string(CORVANE_BINARY_DIR) + "/bin/corvane-fake-service";
            ::execl(program.c_str(), program.c_str(), "--port", "0", nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        // The parent has closed its own write end by now; with it open, a child that died silently
        // would leave fgets waiting for ever instead of seeing the end of the stream.
        char line[256] = {};
        FILE* stream = ::fdopen(out[0], "r");
        // Waits until the service has printed its line, then cuts ten characters of prefix and the
        // closing newline: a line of 32 characters leaves 21. The cut depends on that exact
        // wording of the service. If nothing arrives, base stays empty.
        if (std::fgets(line, sizeof line, stream) != nullptr) base = std::string(line + 10, std::strlen(line) - 11);
        std::fclose(stream);
    }
    ~Fake() {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
};

// A gallery on the fake with the items declared; the record is saved with its permits.
gallery::GalleryRecord declare(const gallery::api::Api& api, const gallery::Store& store, const std::string& token,
                               int count, std::uint64_t size) {
    auto created = api.send("POST", api.path_url("/v1/galleries").value(), token, R"({"title":"Bench"})",
                            gallery::api::Retry::NonRepeatable, gallery::api::NEVER);
    auto body = gallery::wire::read<gallery::wire::CreatedGallery>(created->body).value();
    gallery::GalleryRecord r;
    r.id = body.id;
    r.server = api.base();
    r.title = "Bench";
    r.url = body.url;
    r.expires_at = body.expires_at;
    r.state = gallery::RecordState::uploading;
    // Items are declared in batches of at most 500, so 1,500 take three requests starting at 0,
    // 500 and 1000.
    for (int start = 0; start < count; start += 500) {
        std::string decls = R"({"items":[)";
        // The doubled braces are fmt's escape for a single one, and the comma goes before each
        // entry but the batch's first. Item 0 becomes
        // {"kind":"photo","name":"p0.jpg","bytes":400000}.
        for (int i = start; i < std::min(count, start + 500); ++i)
            decls += fmt::format(R"({}{{"kind":"photo","name":"p{}.jpg","bytes":{}}})", i == start ? "" : ",", i, size);
        decls += "]}";
        auto declared = api.send("POST", api.gallery_url(r.id, "/items").value(), token, decls,
                                 gallery::api::Retry::NonRepeatable, gallery::api::NEVER);
        auto permits = gallery::wire::read<gallery::wire::Permits>(declared->body).value();
        // The file name follows from the position over all batches: k = 3 in the second batch is
        // 500 + 3, "00503.webp". bench_upload writes its files under the same pattern, and the two
        // must stay alike. Its copies all hold the same bytes, so it doesn't matter which permit
        // meets which file.
        for (std::size_t k = 0; k < permits.items.size(); ++k) {
            const auto& p = permits.items[k];
            r.items.push_back({p.id,
                               gallery::wire::ItemKind::photo,
                               p.name,
                               std::nullopt,
                               std::nullopt,
                               {},
                               gallery::PendingUpload{fmt::format("{:05d}.webp", start + static_cast<int>(k)), size,
                                                      p.upload_url, p.expires_at}});
        }
    }
    (void)store.save(r);
    return r;
}

void bench_upload() {
    constexpr int kCount = 1500;
    constexpr std::uint64_t kSize = 400'000;
    const fs::path root = fs::temp_directory_path() / fmt::format("corvane-gallery-upload-{}", ::getpid());
    const fs::path copies = root / "copies";
    fs::create_directories(copies);
    std::string bytes(kSize, '\0');
    // Repeatable filler instead of real WebP data: byte 0 is 0, and byte 1 is 2654435761 >> 13 =
    // 324027, whose low eight bits are 187. The upload only needs the right number of bytes.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    // The stream is a temporary, so each file is flushed and closed at the end of its statement.
    for (int i = 0; i < kCount; ++i) std::ofstream(copies / fmt::format("{:05d}.webp", i), std::ios::binary) << bytes;

    Fake fake;
    const std::string token(52, 'a');
    auto api = gallery::api::Api::create(fake.base).value();
    auto keychain = std::make_shared<platform::keychain::MemoryKeychain>();
    gallery::Store store(root / "galleries", keychain);

    // Declaring the items happens before the clock starts, here and for curl, so both times cover
    // the sending and not the requests for permits.
    const auto ours_record = declare(api, store, token, kCount, kSize);
    const auto start = Clock::now();
    auto pushed =
        gallery::send::push(api, token, store, ours_record, copies, gallery::api::NEVER, [](const json::Value&) {});
    const double ours = seconds_since(start);
    if (!pushed) std::fprintf(stderr, "push: %s\n", commands::reply_text(pushed.error()).c_str());

    // curl with the same files and fresh permits of a second gallery, six at a time.
    const auto curl_record = declare(api, store, token, kCount, kSize);
    {
        // Three config lines for each file pair one upload with its own permit URL and drop the
        // reply. The block closes the stream, so the whole config is on disk before curl reads it.
        std::ofstream config(root / "curl.cfg");
        for (const auto& item : curl_record.items)
            config << "upload-file = \"" << (copies / item.pending->file).string() << "\"\nurl = \""
                   << item.pending->url << "\"\noutput = \"/dev/null\"\n";
    }
    const double curl = run_shell(
        fmt::format("curl --silent --no-progress-meter --parallel --parallel-max 6 -H 'Content-Type: image/webp' -K {}",
                    (root / "curl.cfg").string()));
    // 1,500 x 400,000 bytes is 600 MB. The speed printed last is curl's time over ours, so above 1
    // means push is faster.
    const double megabytes = static_cast<double>(kCount * kSize) / 1e6;
    std::printf(
        "upload: %d x %.0f kB to the fake: push %.2f s (%.0f MB/s); curl --parallel-max 6 %.2f s (%.0f MB/s); "
        "ours/curl speed %.2fx\n",
        kCount, kSize / 1e3, ours, megabytes / ours, curl, megabytes / curl, curl / ours);
    fs::remove_all(root);
}

// One preparation of every JPEG of `folder` at `threads` threads; prints photos/s and RSS.
int copies_run(const fs::path& folder, std::size_t threads) {
    // The body of the child process that spawn_copies_run starts. It exits with 0 only when every
    // photo got its copy.
    gallery::upload::Job job;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".jpg") continue;
        job.photos.push_back({entry.path().stem().string(), std::nullopt, entry.path()});
    }
    // A directory is listed in no fixed order; sorting gives each thread count the same sequence
    // of work.
    std::sort(job.photos.begin(), job.photos.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    const fs::path out = folder / fmt::format("out-{}", threads);
    fs::create_directories(out);
    const auto start = Clock::now();
    auto prepared = gallery::upload::prepare(job, out, threads, 100000, UINT64_MAX, gallery::api::NEVER, {});
    const double took = seconds_since(start);
    // Stays 0 when the preparation fails or ends in another alternative than Copies, so a broken
    // run shows as "0 made".
    std::size_t made = 0;
    if (prepared && std::holds_alternative<gallery::upload::Copies>(*prepared))
        made = std::get<gallery::upload::Copies>(*prepared).made.size();
    // spawn_copies_run parses exactly this, a count and then seconds, as the first thing on
    // stdout. Change both together, and print nothing before it.
    std::printf("%zu %.3f\n", made, took);
    fs::remove_all(out);
    return made == job.photos.size() ? 0 : 1;
}

// The zeros are what the caller sees when the pipe or the child could not be made.
struct Measured {
    double seconds = 0;
    double rss_mb = 0;
    std::size_t made = 0;
};

// This program again with "copies-run", so that each thread count has a peak RSS of its own.
Measured spawn_copies_run(const fs::path& folder, std::size_t threads) {
    // The link leads to the running binary whatever argv[0] or the working directory say.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string count = std::to_string(threads);
    const std::string dir = folder.string();
    // These pointers borrow from the three strings above, which must live until the spawn. The
    // vector gives the child an argc of 4, which main demands for "copies-run".
    char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>("copies-run"), const_cast<char*>(dir.c_str()),
                    const_cast<char*>(count.c_str()), nullptr};
    int out[2];
    Measured m;
    if (::pipe(out) != 0) return m;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = -1;
    if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ) != 0) return m;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    FILE* stream = ::fdopen(out[0], "r");
    // Blocks until the child prints its result near its end. Anything but two numbers counts as no
    // copies made.
    if (std::fscanf(stream, "%zu %lf", &m.made, &m.seconds) != 2) m.made = 0;
    std::fclose(stream);
    // wait4 reports the usage of this one child, where RUSAGE_CHILDREN would give the largest of
    // all children so far. Linux counts ru_maxrss in KiB, hence the division by 1024.
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    m.rss_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return m;
}

void bench_copies(int frames) {
    constexpr std::uint32_t kWidth = 6000, kHeight = 4000;  // 24 MP
    const fs::path root = fs::temp_directory_path() / fmt::format("corvane-gallery-copies-{}", ::getpid());
    fs::create_directories(root);
    // Eight different pictures (gradients with detail), each written frames/8 times.
    std::vector<std::vector<std::uint8_t>> jpegs;
    for (int k = 0; k < 8; ++k) {
        std::vector<std::uint8_t> rgb(std::size_t{kWidth} * kHeight * 3);
        for (std::uint32_t y = 0; y < kHeight; ++y)
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                std::uint8_t* p = &rgb[(std::size_t{y} * kWidth + x) * 3];
                // The cast wraps on purpose or not at all: at x = 5999 the gradient is 254, and
                // with k = 7 the sum 394 is stored as 138, which puts a hard edge into the later
                // pictures.
                p[0] = static_cast<std::uint8_t>(x * 255 / kWidth + k * 20);
                p[1] = static_cast<std::uint8_t>(y * 255 / kHeight);
                // Cells of 7 x 5 pixels with changing values give the codecs detail to work on; a
                // plain gradient would compress unusually fast.
                p[2] = static_cast<std::uint8_t>(((x / 7) ^ (y / 5)) * (k + 3));
            }
        jpegs.push_back(image_io::encode_jpeg_rgb(rgb, kWidth, kHeight, {.quality = 90}).value());
    }
    std::uint64_t bytes = 0;
    for (int i = 0; i < frames; ++i) {
        const auto& jpeg = jpegs[static_cast<std::size_t>(i % 8)];
        std::ofstream(root / fmt::format("DSC_{:05d}.jpg", i), std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
        bytes += jpeg.size();
    }
    std::printf("copies: %d generated %ux%u JPEGs (%.0f MB), WebP q75 at most 2048 px\n", frames, kWidth, kHeight,
                static_cast<double>(bytes) / 1e6);
    // Both tools work on the same files at the same count, one after the other, so they don't
    // compete for the cores.
    for (const std::size_t threads : {1u, 4u, 8u}) {
        const Measured ours = spawn_copies_run(root, threads);
        const fs::path out = root / fmt::format("vips-{}", threads);
        fs::create_directories(out);
        // xargs runs up to the given number of processes with two files each, so 300 frames take
        // 150 process starts, which are part of this time.
        const double vips = run_shell(
            fmt::format("cd {} && ls *.jpg | xargs -P {} -n 2 vipsthumbnail --size 2048 -o '{}/%s.webp[Q=75]'",
                        root.string(), threads, out.string()));
        // Counting the files written shows failures that the time alone would hide. The rates
        // below divide these counts by the time, while the speed ratio compares the times only.
        std::size_t vips_made = 0;
        for (const auto& entry : fs::directory_iterator(out)) vips_made += entry.path().extension() == ".webp";
        fs::remove_all(out);
        std::printf(
            "  %zu threads: ours %.2f s, %.1f photos/s, peak RSS %.0f MB (%zu made); vipsthumbnail xargs -P %zu "
            "%.2f s, %.1f photos/s (%zu made); ours/vips speed %.2fx\n",
            threads, ours.seconds, static_cast<double>(ours.made) / ours.seconds, ours.rss_mb, ours.made, threads, vips,
            static_cast<double>(vips_made) / vips, vips_made, vips / ours.seconds);
    }
    fs::remove_all(root);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string which = argc > 1 ? argv[1] : "all";
    // Returns before the closing peak RSS line, so the child's stdout carries only its result.
    if (which == "copies-run" && argc == 4) return copies_run(argv[2], std::stoul(argv[3]));
    if (which == "copies") {
        // At least eight frames, so that each of the eight different pictures is used.
        bench_copies(argc > 2 ? std::max(8, std::stoi(argv[2])) : 300);
        return 0;
    }
    // "all" covers list and upload; the copies run only when asked for by name.
    if (which == "list" || which == "all") bench_list();
    if (which == "upload" || which == "all") bench_upload();
    // RUSAGE_SELF leaves out python3, curl and the fake service, which run as processes of their
    // own.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("peak RSS %.0f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
