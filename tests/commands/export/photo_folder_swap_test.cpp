// The album's photo folder renamed while an output runs and a link to another folder with the
// same names put in its place: each output, through the real dispatcher (corvane-invoke),
// holds the photos the project linked when it began. The PDF, the spread JPEGs and the
// layered PSD render through different paths; the collected package copies the files.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "domain/album/album.hpp"
#include "image_io/fixtures.hpp"
#include "support/invoke.hpp"
#include "support/process.hpp"
#include "support/test_album.hpp"

namespace folio_harbor::photo_folder_swap_test {
namespace {

namespace fs = std::filesystem;
namespace fx = image_io::fixtures;
using test_support::InvokeHome;

constexpr int kSpreads = 6;

// Numbered spreads s0 … s5 of two 100 × 80 mm pages, spread i almost covered by photo p<i>.
std::string album_json() {
    auto album = test_support::framed_album({.name = "Garden", .spreads = kSpreads, .frame = {5, 5, 190, 70}});
    for (int i = 0; i < kSpreads; ++i)
        std::get<domain::album::ImageElement>(album.spreads[std::size_t(i)].elements.front()).photo_id =
            fmt::format("p{}", i);
    return domain::album::write_album_compact(album);
}

// The colour at the centre of every picture of the file, in order.
std::vector<std::array<int, 3>> centre_colours(const std::string& file) {
    const auto run = test_support::run_process(
        "/usr/bin/python3", {std::string(CORVANE_EXPORT_COMMAND_DATA) + "/centre_colours.py", file}, {"PATH=/usr/bin"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    std::vector<std::array<int, 3>> colours;
    std::istringstream in(run.out);
    for (std::array<int, 3> c{}; in >> c[0] >> c[1] >> c[2];) colours.push_back(c);
    return colours;
}

TEST(PhotoFolderSwap, EveryOutputHoldsThePhotosTheProjectLinkedWhenItBegan) {
    const struct {
        const char* command;
        const char* hold_at;
        // The arguments after the album and the assets, with {} for the output folder.
        const char* args;
        std::size_t files;  // written to the output folder; none for the package
    } cases[] = {
        {"export_pdf", "render-photo-read", R"("path":"{}/album.pdf","options":{{"dpi":150}})", 1},
        {"export_all_spreads_jpeg", "render-photo-read",
         R"("outputDir":"{}","options":{{"dpi":150}},"scope":null,"fileNameTemplate":null)", 6},
        {"export_psd", "render-photo-read", R"("outputDir":"{}","options":{{"dpi":150}},"scope":null)", 6},
        {"collect_assets", "collect-photo-copied", R"("destinationDir":"{}")", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        InvokeHome home;
        const fs::path photos = home.data_dir() / "photos";
        const fs::path shoot = photos / "shoot", other = photos / "other", gate = home.root() / "gate";
        const fs::path out = home.root() / "out";
        for (const auto& folder : {shoot, other, gate, out}) fs::create_directories(folder);
        std::string assets;
        for (int i = 0; i < kSpreads; ++i) {
            const std::string name = fmt::format("p{}.png", i);
            fx::write_png(shoot / name, fx::split(380, 140, {200, 30, 30}, {200, 30, 30}));
            fx::write_png(other / name, fx::split(380, 140, {30, 200, 30}, {30, 200, 30}));
            assets += fmt::format(R"({}["p{}","{}",380,140])", i ? "," : "", i, (shoot / name).string());
        }
        home.set_env("CORVANE_HOLD_AT", std::string(c.hold_at) + ":" + gate.string());
        const std::string args = fmt::format(R"({{"album":{},"assets":[{}],"progress":"__CHANNEL__:3",{}}})",
                                             album_json(), assets, fmt::format(fmt::runtime(c.args), out.string()));

        test_support::InvokeReply reply;
        std::atomic<bool> done = false;
        std::thread exporter([&] {
            reply = home.invoke(c.command, args);
            done = true;
        });
        const fs::path held_file = gate / (std::string(c.hold_at) + ".held");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!done && !fs::exists(held_file) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const bool held = fs::exists(held_file);
        if (held) {
            fs::rename(shoot, photos / "shoot.real");
            fs::create_directory_symlink(other, shoot);
        }
        std::ofstream(gate / (std::string(c.hold_at) + ".go")) << "";
        exporter.join();
        ASSERT_TRUE(held) << "the output never read its first photo: " << reply.out << reply.err;
        ASSERT_TRUE(reply.ok) << reply.out << reply.err;

        if (c.files == 0) {
            // The package holds the bytes of this shoot's photos.
            EXPECT_NE(reply.line.find(R"("missing":[])"), std::string::npos) << reply.line;
            for (int i = 0; i < kSpreads; ++i) {
                bool found = false;
                for (const auto& entry : fs::directory_iterator(out))
                    if (entry.path().filename().string().find(fmt::format("p{}", i)) != std::string::npos) {
                        found = true;
                        EXPECT_EQ(fx::read_bytes(entry.path()),
                                  fx::read_bytes(photos / "shoot.real" / fmt::format("p{}.png", i)))
                            << entry.path();
                    }
                EXPECT_TRUE(found) << "p" << i;
            }
            continue;
        }
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(out)) files.push_back(entry.path().string());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files.size(), c.files) << reply.line;
        std::vector<std::array<int, 3>> colours;
        for (const std::string& file : files)
            for (const auto& colour : centre_colours(file)) colours.push_back(colour);
        ASSERT_GE(colours.size(), std::size_t(kSpreads));
        for (std::size_t i = 0; i < colours.size(); ++i) {
            SCOPED_TRACE(fmt::format("picture {}: {} {} {}", i, colours[i][0], colours[i][1], colours[i][2]));
            EXPECT_GT(colours[i][0], 150);
            EXPECT_LT(colours[i][1], 90);
        }
    }
}

}  // namespace
}  // namespace folio_harbor::photo_folder_swap_test
