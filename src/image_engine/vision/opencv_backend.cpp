// The backend of this computer: dlib's HOG face detector merged with OpenCV's frontal and
// profile cascades (a box one cascade alone finds is a face once HOG finds it too on the
// face its landmarks place, set level: so a tilted head HOG misses is found, and a
// cascade's false box is not; a box HOG scores just short of a face is one once the frontal
// cascade finds it there too), dlib's 68-point landmarks fitted on the face set level, the
// pose from the landmarks, a capture quality from BRISQUE and sharpness, a hand-made
// feature print, and fine-grained static saliency. Built as a module of its own (see
// backend.hpp); every exception of the two libraries stops here, and a detector that fails
// leaves the others looking.
//
// Quality of a face (0..1): from the grey face crop at 128 px wide,
//     q = 0.5 × (1 − clamp(brisque, 0, 100) / 100) + 0.5 × min(1, laplacian variance / 300),
// so a sharp, clean frontal face lands well above 0.15 and a blurred one below it.
//
// Feature print, version 2 (324 float32), made on the whole picture reduced to 64 × 64
// and smoothed (σ 1 px) so that sensor noise moves nothing:
//   - 36 DCT coefficients (the 6 × 6 lowest, the mean left out) of the grey picture at 32 × 32;
//   - a 6 × 6 × 6 OKLab histogram (L 0..1, a and b −0.2..0.2, each pixel shared between its
//     neighbouring bins) of the picture at 32 × 32, its colours divided by the picture's mean
//     lightness so that an exposure step of a burst fills the same bins, less its mean;
//   - 3 × 3 cells × 8 orientation bins of the gradients weighted by their magnitude, each
//     shared between its nearest cells and orientations.
// Each part is L2-normalised and weighted (0.4, 0.8, 0.4), then the whole is L2-normalised
// (distances 0..2). The weights are set on generated bursts: frames of one moment (shake,
// noise, a sixth of a stop, a small move) lie below 0.2, recomposed or zoomed frames of one
// scene between 0.2 and 0.35, other scenes beyond 0.8.

#include <sys/stat.h>

#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/opencv/cv_image.h>
#include <dlib/revision.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#include <opencv2/quality.hpp>
#include <opencv2/saliency.hpp>
#include <optional>
#include <string>
#include <vector>

#include "image_engine/vision/backend.hpp"
#include "image_engine/vision/head_pose.hpp"
#include "image_engine/vision/horizon_lines.hpp"

namespace folio_harbor::image_engine::vision {
namespace {

constexpr const char* kPredictorPath = "/usr/share/dlib/shape_predictor_68_face_landmarks.dat";
constexpr const char* kFrontalCascadePath = "/usr/share/opencv4/lbpcascades/lbpcascade_frontalface_improved.xml";
constexpr const char* kProfileCascadePath = "/usr/share/opencv4/haarcascades/haarcascade_profileface.xml";
// Optional: without it the eye detector is left out (find_eyes fails).
constexpr const char* kEyeCascadePath = "/usr/share/opencv4/haarcascades/haarcascade_eye.xml";
constexpr const char* kBrisqueModelPath = "/usr/share/opencv4/quality/brisque_model_live.yml";
constexpr const char* kBrisqueRangePath = "/usr/share/opencv4/quality/brisque_range_live.yml";
// A second frontal cascade, of Haar features: over the picture turned a fifth of a right angle
// it finds the tilted heads of 300-560 px of group frames, side-lit and warm, beside a hand,
// that the LBP cascade misses there and HOG sees too small or too tilted at the whole frame's
// size. Its boxes are faces only once a second detector agrees on the face set level and
// their middle has a skin's colour (skin_coloured).
constexpr const char* kHaarFrontalPath = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml";
constexpr std::array kModelPaths = {kPredictorPath,   kFrontalCascadePath, kProfileCascadePath,
                                    kHaarFrontalPath, kBrisqueModelPath,   kBrisqueRangePath};
// Without these the backend still works (HOG finds the faces): their sizes read 0.
constexpr std::array kOptionalModels = {kFrontalCascadePath, kProfileCascadePath, kHaarFrontalPath};

constexpr double kMergeOverlap = 0.3;
// Detection pictures with a longer edge than this leave the detectors' buffers behind them
// (see ThreadTools).
constexpr int kShedLongEdge = 1200;
constexpr float kCascadeConfidence = 0.55f;
// The profile cascade's smallest window, in pixels of the picture it scans.
constexpr int kProfileWindow = 28;
// The HOG detector's window (the smallest face it finds) and the step between the sizes of
// its picture pyramid.
constexpr double kHogWindow = 80;
constexpr double kHogStep = 1.2;
// A fit whose eyes lie further off level than this is fitted again on the face turned
// upright: the landmark model is trained on heads near level. Fitted upright, the open eyes of
// a head leaning 12-14 degrees read half closed; under 12, the second fit read one open eye of
// a head rolled 30 degrees closed.
constexpr double kRefitDegrees = 12;
// HOG's score threshold when it checks a face a cascade found (below its own 0: the crop is
// known to hold a face-like pattern where the landmarks fit).
constexpr double kConfirmThreshold = -0.4;
// HOG boxes scoring from here up to its own 0 (a face partly hidden or softened, a head held
// at a tilt) are faces once the frontal cascade finds them too on the face their landmarks
// place, set level at the cascade's best size: two detectors of other features agreeing.
// Set on the pictures without faces among opencv-doc's and scikit-image's (about 500 such HOG
// boxes down to -1 at 1,000 and 1,616 px: none confirmed with 4 neighbours, 2 with 3) and on
// the labelled set's faces pasted on other pictures, softened, tilted ±22° and half hidden.
constexpr double kWeakHogScore = -0.8;
// The face's widths in the levelled crops the cascade checks (each crop twice as wide), and
// the neighbours its boxes need.
constexpr std::array kCheckFaces = {96.0, 72.0};
constexpr int kCheckNeighbours = 4;
// Else HOG itself, on the face set level at 1.2 windows wide from the larger picture, must
// score it clearly a face (on the same pictures without faces: 3 of the boxes above reach 0,
// none 0.2).
constexpr double kLevelSize = 1.2;
constexpr double kLevelScore = 0.2;
// Where the caller expects a face (the frames beside it in a burst hold one there), a head
// the Haar cascade found need only score on its face set level what HOG asks of a face a
// cascade found: the burst stands for the second detector. (A weak HOG box there needs no
// such check: its landmarks fitting where the face is expected suffice.) The groom of a
// burst whose other frames find him, turned a little or softened, scores -0.2 to -0.4 there.
constexpr double kExpectedLevelScore = kConfirmThreshold;
// A weak box lies where a face is expected when it overlaps the expected box this much.
constexpr double kExpectedOverlap = 0.3;
// There HOG's boxes are taken from this score up (a guest smeared by 60 px of motion scores
// -1 to -1.2 where the frames beside find her); elsewhere from kWeakHogScore as always.
constexpr double kExpectedHogScore = -1.5;

// Part of the provider version: cached prints of another version are not compared, and
// cached faces of another box form are found again.
constexpr const char* kPrintVersion = "|print-2|box-2|level-1|weak-1|turned-1|beside-1|lone-1|refit-12|face-1|pose-3";
// The Haar cascade looks over the picture turned this many degrees each way, in steps of
// kTurnedStep between its sizes, for heads kBesideSmaller to kBesideLarger times as wide as
// the faces HOG found (the people beside them).
constexpr double kTurnedScan = 20;
constexpr double kTurnedStep = 1.15;
constexpr double kBesideSmaller = 0.6;
constexpr double kBesideLarger = 1.6;
// Where HOG finds no face, the turned scan looks for a lone head around HOG's kLoneSeeds
// best boxes from kLoneSeedScore up, over kLoneSurround times their width; the eyes' tilt
// of a head it finds may lie kLoneTilt degrees from the turn it was found at.
constexpr double kLoneSeedScore = -1.2;
constexpr std::size_t kLoneSeeds = 3;
constexpr double kLoneSurround = 2.5;
constexpr double kLoneTilt = 10;
// The least red-difference chroma of a turned head's middle (skin_coloured).
constexpr double kSkinChroma = 125;
constexpr int kDctSide = 6;
constexpr int kCells = 3;
constexpr int kBins = 6;
constexpr std::size_t kPrintLength = kDctSide * kDctSide + kBins * kBins * kBins + kCells * kCells * 8;
constexpr float kDctWeight = 0.4f;
constexpr float kHistogramWeight = 0.8f;
constexpr float kGradientWeight = 0.4f;

// dlib's detector, decoded from its compressed form once per process (about a quarter of
// a second) and copied for each thread; with `levels` above 0, the same detector over that
// many sizes of its pyramid only (the finest first), for faces up to kHogWindow ×
// kHogStep^(levels − 1).
const dlib::frontal_face_detector& hog_prototype(unsigned long levels = 0) {
    static const dlib::frontal_face_detector whole = dlib::get_frontal_face_detector();
    if (levels == 0) return whole;
    static std::mutex mutex;
    static std::map<unsigned long, std::unique_ptr<const dlib::frontal_face_detector>> limited;
    const std::lock_guard lock(mutex);
    auto& detector = limited[levels];
    if (!detector) {
        dlib::frontal_face_detector::image_scanner_type scanner;
        scanner.copy_configuration(whole.get_scanner());
        scanner.set_max_pyramid_levels(levels);
        std::vector<dlib::frontal_face_detector::feature_vector_type> weights;
        for (unsigned long i = 0; i < whole.num_detectors(); ++i) weights.push_back(whole.get_w(i));
        detector = std::make_unique<const dlib::frontal_face_detector>(scanner, whole.get_overlap_tester(), weights);
    }
    return *detector;
}

// The pyramid sizes HOG needs for faces up to `largest` px, 0 for all of them.
unsigned long hog_levels(double largest) {
    if (!(largest > 0) || !std::isfinite(largest)) return 0;
    if (largest <= kHogWindow) return 1;
    return 1 + static_cast<unsigned long>(std::ceil(std::log(largest / kHogWindow) / std::log(kHogStep)));
}

// A cascade from its model file, read from disk and parsed once per process, and made from
// those parsed nodes for every set made after (parsing the text again took 1.7 % of a
// measuring run, whose sets are made afresh after each large picture); empty when the file
// cannot be read or parsed.
cv::CascadeClassifier cascade_of(const char* path) {
    struct Model {
        std::mutex mutex;  // the nodes are read by one set at a time
        std::string text;  // kept for the storage parsed from it
        std::optional<cv::FileStorage> storage;
    };
    static std::mutex mutex;
    static std::map<std::string, Model> models;
    Model* model = nullptr;
    {
        const std::lock_guard lock(mutex);
        auto [it, added] = models.try_emplace(path);
        if (added) {
            std::ifstream in(path, std::ios::binary);
            std::string& text = it->second.text;
            text.assign(std::istreambuf_iterator<char>(in), {});
            if ((in.good() || in.eof()) && !text.empty())
                if (cv::FileStorage storage(text, cv::FileStorage::READ | cv::FileStorage::MEMORY); storage.isOpened())
                    it->second.storage = std::move(storage);
        }
        model = &it->second;  // map nodes stay put; a storage is never changed once made
    }
    cv::CascadeClassifier cascade;
    if (!model->storage) return cascade;
    const std::lock_guard lock(model->mutex);
    (void)cascade.read(model->storage->getFirstTopLevelNode());
    return cascade;
}

// The tools that may not be shared between threads. They are made when no free set is at
// hand and given back after each call, so threads that come and go (a measuring run's
// workers) reuse the sets loaded before instead of reading the model files again.
struct ThreadTools {
    dlib::frontal_face_detector hog = hog_prototype();
    cv::CascadeClassifier frontal = cascade_of(kFrontalCascadePath);
    cv::CascadeClassifier profile = cascade_of(kProfileCascadePath);
    cv::CascadeClassifier haar = cascade_of(kHaarFrontalPath);
    cv::CascadeClassifier eye = cascade_of(kEyeCascadePath);
    cv::Ptr<cv::quality::QualityBRISQUE> brisque =
        cv::quality::QualityBRISQUE::create(kBrisqueModelPath, kBrisqueRangePath);

    // The detectors keep their working buffers, sized for the largest picture they have
    // scanned, until they go: the cascades about 30 MB and HOG's feature pyramid about 20 MB
    // after a 2,000 px picture, held by every thread's set between frames. After such a
    // picture each detector is made afresh as soon as it is done, so its buffers go before
    // the next one fills its own; a cascade that cannot be made again keeps the one in use.
    void shed_hog() { hog = hog_prototype(); }

    // The detector over the first `levels` sizes of its pyramid (all for 0), made from its
    // prototype when this set has none for that count.
    dlib::frontal_face_detector& hog_over(unsigned long levels) {
        if (levels == 0) return hog;
        if (!limited_hog || limited_levels != levels) {
            limited_hog = hog_prototype(levels);
            limited_levels = levels;
        }
        return *limited_hog;
    }
    void shed_hog(unsigned long levels) {
        if (levels == 0)
            shed_hog();
        else
            limited_hog.reset();
    }
    std::optional<dlib::frontal_face_detector> limited_hog;
    unsigned long limited_levels = 0;
    static void shed(cv::CascadeClassifier& cascade, const char* path) {
        cv::CascadeClassifier fresh = cascade_of(path);
        if (!fresh.empty()) cascade = std::move(fresh);
    }
};

class ToolLease {
public:
    // A lease inside another on the same thread shares its set.
    ToolLease() : outer_(held()) {
        if (outer_) return;
        {
            const std::lock_guard lock(mutex());
            if (!free_sets().empty()) {
                tools_ = std::move(free_sets().back());
                free_sets().pop_back();
            }
        }
        if (!tools_) tools_ = std::make_unique<ThreadTools>();
        held() = tools_.get();
    }
    ~ToolLease() {
        if (outer_) return;
        held() = nullptr;
        const std::lock_guard lock(mutex());
        free_sets().push_back(std::move(tools_));
    }
    ToolLease(const ToolLease&) = delete;
    ToolLease& operator=(const ToolLease&) = delete;
    ThreadTools* operator->() const { return outer_ ? outer_ : tools_.get(); }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    // Never destroyed: a detached thread may give its set back while the process exits.
    static std::vector<std::unique_ptr<ThreadTools>>& free_sets() {
        static auto& sets = *new std::vector<std::unique_ptr<ThreadTools>>();
        return sets;
    }
    static ThreadTools*& held() {
        thread_local ThreadTools* tools = nullptr;
        return tools;
    }
    ThreadTools* outer_;
    std::unique_ptr<ThreadTools> tools_;
};

// Runs one detector: false when it throws (a model that could not be read, a failure inside
// the library), so that the other detectors still look.
template <class Call>
bool guarded(Call&& call) noexcept {
    try {
        call();
        return true;
    } catch (...) {
        return false;
    }
}

double overlap(const cv::Rect2d& a, const cv::Rect2d& b) {
    const double inter = (a & b).area();
    const double uni = a.area() + b.area() - inter;
    return uni > 0 ? inter / uni : 0;
}

std::vector<BackendPoint> points(const dlib::full_object_detection& shape, int from, int to, double dx, double dy) {
    std::vector<BackendPoint> out;
    for (int i = from; i <= to; ++i) {
        const dlib::point p = shape.part(static_cast<unsigned long>(i));
        out.push_back({double(p.x()) + dx, double(p.y()) + dy});
    }
    return out;
}

BackendPoint mean(const std::vector<BackendPoint>& list) {
    BackendPoint m;
    for (const auto& p : list) {
        m.x += p.x;
        m.y += p.y;
    }
    const double n = list.empty() ? 1.0 : double(list.size());
    return {m.x / n, m.y / n};
}

dlib::array2d<unsigned char> to_dlib(const cv::Mat& grey) {
    dlib::array2d<unsigned char> image(grey.rows, grey.cols);
    for (int y = 0; y < grey.rows; ++y) std::copy_n(grey.ptr<unsigned char>(y), grey.cols, &image[y][0]);
    return image;
}

std::optional<double> finite(double v) { return std::isfinite(v) ? std::optional<double>(v) : std::nullopt; }

void oklab(std::uint8_t r8, std::uint8_t g8, std::uint8_t b8, float& L, float& A, float& B) {
    const auto lin = [](std::uint8_t c) {
        const float v = float(c) / 255.0f;
        return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
    };
    const float r = lin(r8), g = lin(g8), b = lin(b8);
    const float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
    const float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
    const float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
    L = 0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s;
    A = 1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s;
    B = 0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s;
}

// The part less its mean, so that the parts of unrelated pictures are near orthogonal.
void centre(std::vector<float>& part) {
    double sum = 0;
    for (float v : part) sum += v;
    const float mean = part.empty() ? 0.0f : float(sum / double(part.size()));
    for (float& v : part) v -= mean;
}

void normalise_into(std::vector<float>& part, float weight, std::vector<float>& out) {
    double sum = 0;
    for (float v : part) sum += double(v) * v;
    const double norm = std::sqrt(sum);
    for (float v : part) out.push_back(norm > 0 ? float(v / norm * weight) : 0.0f);
}

std::vector<float> feature_print(const cv::Mat& rgb, const cv::Mat& grey) {
    std::vector<float> out;
    out.reserve(kPrintLength);
    // Grey at 64 × 64, lightly smoothed so that sensor noise moves nothing.
    cv::Mat g64;
    cv::resize(grey, g64, {64, 64}, 0, 0, cv::INTER_AREA);
    g64.convertTo(g64, CV_32F, 1.0 / 255.0);
    cv::GaussianBlur(g64, g64, {0, 0}, 1.0);

    cv::Mat g32, f;
    cv::resize(g64, g32, {32, 32}, 0, 0, cv::INTER_AREA);
    cv::dct(g32, f);
    std::vector<float> dct;
    for (int y = 0; y < kDctSide; ++y)
        for (int x = 0; x < kDctSide; ++x) dct.push_back(y == 0 && x == 0 ? 0.0f : f.at<float>(y, x));
    normalise_into(dct, kDctWeight, out);

    // OKLab histogram with each pixel shared between its neighbouring bins.
    cv::Mat colour;
    cv::resize(rgb, colour, {32, 32}, 0, 0, cv::INTER_AREA);
    std::vector<float> hist(std::size_t(kBins * kBins * kBins), 0.0f);
    std::vector<std::array<float, 3>> lab(32 * 32);
    double mean_l = 0;
    for (int y = 0; y < 32; ++y) {
        const auto* row = colour.ptr<std::uint8_t>(y);
        for (int x = 0; x < 32; ++x) {
            auto& p = lab[std::size_t(y * 32 + x)];
            oklab(row[3 * x], row[3 * x + 1], row[3 * x + 2], p[0], p[1], p[2]);
            mean_l += p[0];
        }
    }
    // Colours relative to the picture's mean lightness (a brighter exposure scales L, a and
    // b alike), so that a slightly brighter frame of the same moment fills the same bins.
    const float l_scale = mean_l > 0 ? float(0.5 / (mean_l / (32 * 32))) : 1.0f;
    const auto split = [](float v, float lo, float hi, int& bin, float& weight) {
        const float t = std::clamp((v - lo) / (hi - lo) * kBins - 0.5f, 0.0f, float(kBins - 1));
        bin = std::min(kBins - 2, int(t));
        weight = t - float(bin);  // share of bin + 1
    };
    for (const auto& [L, A, B] : lab) {
        {
            int bl = 0, ba = 0, bb = 0;
            float wl = 0, wa = 0, wb = 0;
            split(L * l_scale, 0, 1, bl, wl);
            split(A * l_scale, -0.2f, 0.2f, ba, wa);
            split(B * l_scale, -0.2f, 0.2f, bb, wb);
            for (int i = 0; i < 8; ++i) {
                const int dl = i & 1, da = (i >> 1) & 1, db = (i >> 2) & 1;
                const float w = (dl ? wl : 1 - wl) * (da ? wa : 1 - wa) * (db ? wb : 1 - wb);
                hist[std::size_t(((bl + dl) * kBins + ba + da) * kBins + bb + db)] += w;
            }
        }
    }
    centre(hist);
    normalise_into(hist, kHistogramWeight, out);

    // Gradient orientations in 4 × 4 cells, each gradient shared between its two nearest
    // orientation bins.
    cv::Mat gx, gy;
    cv::Sobel(g64, gx, CV_32F, 1, 0);
    cv::Sobel(g64, gy, CV_32F, 0, 1);
    std::vector<float> orient(std::size_t(kCells * kCells * 8), 0.0f);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float dx = gx.at<float>(y, x), dy = gy.at<float>(y, x);
            const float magnitude = std::hypot(dx, dy);
            if (magnitude <= 0) continue;
            double angle = std::atan2(dy, dx);
            if (angle < 0) angle += M_PI;  // orientation, not direction
            const double t = angle / M_PI * 8 - 0.5;
            const int low = int(std::floor(t));
            const float share = float(t - low);
            // The cell position, shared between the nearest cells' centres.
            const float cx = std::clamp((float(x) + 0.5f) / 64.0f * kCells - 0.5f, 0.0f, float(kCells - 1));
            const float cy = std::clamp((float(y) + 0.5f) / 64.0f * kCells - 0.5f, 0.0f, float(kCells - 1));
            const int x0 = std::min(kCells - 2, int(cx)), y0 = std::min(kCells - 2, int(cy));
            const float fx = cx - float(x0), fy = cy - float(y0);
            for (int k = 0; k < 4; ++k) {
                const int ix = x0 + (k & 1), iy = y0 + (k >> 1);
                const float w = ((k & 1) ? fx : 1 - fx) * ((k >> 1) ? fy : 1 - fy) * magnitude;
                const std::size_t cell = std::size_t((iy * kCells + ix) * 8);
                orient[cell + std::size_t((low + 8) % 8)] += w * (1 - share);
                orient[cell + std::size_t((low + 9) % 8)] += w * share;
            }
        }
    normalise_into(orient, kGradientWeight, out);
    std::vector<float> whole;
    whole.reserve(out.size());
    normalise_into(out, 1.0f, whole);
    return whole;
}

// Face print, version 1 (496 float32): who a face is, for telling the people of a shoot
// apart whatever the frame around them. The face is cut out set level by its eyes' tilt, its
// box 96 px wide, and its middle (0.8 of the box) reduced to 32 × 32 and smoothed (σ 1.2 px,
// so that grain and a mild blur move little). Its local binary patterns (each pixel against
// its 8 neighbours) are counted in 4 × 4 cells over 31 bins: uniform patterns by their number
// of brighter neighbours and, for 1 to 7, their turn in four steps; all darker; all brighter;
// and the rest. The root of each cell's shares, L2-normalised over the whole (distances
// 0..2). Patterns compare grey values with each other only, so the print holds under
// exposure, white balance and most of a side light. On our development shoots (seven people
// each, 176 faces of 300-640 px): 1 in 100 pairs of two people's faces lies nearer than
// 0.62-0.68, so 0.6 parts people (the same-person distance); one person's faces across a
// shoot lie 0.29-0.31 apart at the tenth percentile and 0.42-0.43 at the median, within a
// burst 0.32-0.36 at the median and 0.50 at the ninetieth percentile (its blurred and
// covered frames); a patch of background lies 0.77 and more from every face.
constexpr int kFaceCut = 96;
constexpr int kFaceSide = 32;
constexpr double kFaceSmoothing = 1.2;
constexpr double kSmallFaceSmoothing = 2.0;
constexpr int kFaceCells = 4;
constexpr int kPatternBins = 31;

// The bin of each 8-neighbour pattern (bit k: neighbour k, clockwise from the top left, as
// bright as the middle or brighter).
const std::array<std::uint8_t, 256>& pattern_bins() {
    static const std::array<std::uint8_t, 256> bins = [] {
        std::array<std::uint8_t, 256> out{};
        for (int v = 0; v < 256; ++v) {
            int ones = 0, changes = 0, start = 0;
            for (int k = 0; k < 8; ++k) {
                const int bit = (v >> k) & 1, previous = (v >> ((k + 7) % 8)) & 1;
                ones += bit;
                changes += bit != previous;
                if (bit == 1 && previous == 0) start = k;
            }
            out[std::size_t(v)] = changes > 2 ? std::uint8_t(30)
                                  : ones == 0 ? std::uint8_t(0)
                                  : ones == 8 ? std::uint8_t(1)
                                              : std::uint8_t(2 + (ones - 1) * 4 + start / 2);
        }
        return out;
    }();
    return bins;
}

// A `side` square of `grey` centred on `box`, turned by `upright` degrees and scaled by `scale`.
cv::Mat levelled_crop(const cv::Mat& grey, const cv::Rect2d& box, double upright, double scale, int side) {
    const cv::Point2d centre(box.x + box.width / 2, box.y + box.height / 2);
    cv::Mat turn = cv::getRotationMatrix2D(centre, upright, scale);
    turn.at<double>(0, 2) += side / 2.0 - centre.x;
    turn.at<double>(1, 2) += side / 2.0 - centre.y;
    cv::Mat crop;
    cv::warpAffine(grey, crop, turn, {side, side}, scale < 1 ? cv::INTER_AREA : cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return crop;
}

std::vector<float> face_print(const cv::Mat& grey, const cv::Rect2d& face, double upright_degrees) {
    // Reduced by area first where the face is larger than the cut, so the turn resamples
    // no finer detail than the cut keeps.
    cv::Mat source = grey;
    cv::Rect2d box = face;
    const double reduce = kFaceCut / std::max(face.width, 1.0);
    if (reduce < 1) {
        cv::resize(
            grey, source,
            {std::max(1, int(std::lround(grey.cols * reduce))), std::max(1, int(std::lround(grey.rows * reduce)))}, 0,
            0, cv::INTER_AREA);
        box = cv::Rect2d(face.x * reduce, face.y * reduce, face.width * reduce, face.height * reduce);
    }
    const cv::Mat cut = levelled_crop(source, box, upright_degrees, kFaceCut / std::max(box.width, 1.0), kFaceCut);
    const int margin = kFaceCut / 10;
    cv::Mat middle;
    cv::resize(cut(cv::Rect(margin, margin, kFaceCut - 2 * margin, kFaceCut - 2 * margin)), middle,
               {kFaceSide, kFaceSide}, 0, 0, cv::INTER_AREA);
    middle.convertTo(middle, CV_32F);
    // Smoothed over kFaceSmoothing of the print's pixels, and over kSmallFaceSmoothing of the
    // picture's own for a face so small (under about 70 px) that its finest detail is the
    // sensor's and the JPEG's.
    const double own_pixel = double(kFaceSide) * kFaceCut / (double(kFaceCut - 2 * margin) * std::max(face.width, 1.0));
    cv::GaussianBlur(middle, middle, {0, 0}, std::max(kFaceSmoothing, kSmallFaceSmoothing * own_pixel));

    const auto& bins = pattern_bins();
    constexpr int kCoded = kFaceSide - 2;
    std::vector<float> hist(std::size_t(kFaceCells * kFaceCells * kPatternBins), 0.0f);
    static constexpr int kDy[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
    static constexpr int kDx[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
    for (int y = 0; y < kCoded; ++y) {
        const int cy = y * kFaceCells / kCoded;
        for (int x = 0; x < kCoded; ++x) {
            const float c = middle.at<float>(y + 1, x + 1);
            int code = 0;
            for (int k = 0; k < 8; ++k) code |= int(middle.at<float>(y + 1 + kDy[k], x + 1 + kDx[k]) >= c) << k;
            const int cx = x * kFaceCells / kCoded;
            hist[std::size_t((cy * kFaceCells + cx) * kPatternBins + bins[std::size_t(code)])] += 1;
        }
    }
    for (int cell = 0; cell < kFaceCells * kFaceCells; ++cell) {
        float total = 0;
        for (int b = 0; b < kPatternBins; ++b) total += hist[std::size_t(cell * kPatternBins + b)];
        for (int b = 0; b < kPatternBins; ++b) {
            float& v = hist[std::size_t(cell * kPatternBins + b)];
            v = total > 0 ? std::sqrt(v / total) : 0.0f;
        }
    }
    std::vector<float> print;
    print.reserve(hist.size());
    normalise_into(hist, 1.0f, print);
    // Three decimals keep the distances within 0.002 and the stored signals short.
    for (float& v : print) v = std::round(v * 1000.0f) / 1000.0f;
    return print;
}

class OpenCvBackend final : public VisionBackend {
public:
    explicit OpenCvBackend(std::string sizes) : sizes_(std::move(sizes)) {}

    [[nodiscard]] std::string id() const override { return "opencv-dlib"; }
    [[nodiscard]] std::string version_text() const override {
        return std::string(CV_VERSION) + " " + std::to_string(DLIB_MAJOR_VERSION) + "." +
               std::to_string(DLIB_MINOR_VERSION) + "." + std::to_string(DLIB_PATCH_VERSION) + "|" + sizes_ +
               kPrintVersion;
    }

    [[nodiscard]] BackendOutcome analyse(const RgbView& picture, const BackendRequest& request) const override {
        try {
            return analyse_unchecked(picture, request);
        } catch (const std::exception& e) {
            return std::unexpected(
                BackendFailure{BackendFailureKind::RequestFailed, std::string("vision backend: ") + e.what()});
        }
    }

    [[nodiscard]] HorizonOutcome horizon(const RgbView& picture) const override { return find_horizon_lines(picture); }

    [[nodiscard]] std::expected<std::vector<BackendBox>, BackendFailure> find_eyes(const std::uint8_t* grey,
                                                                                   std::size_t width,
                                                                                   std::size_t height,
                                                                                   std::size_t stride) const override {
        try {
            if (grey == nullptr || width < 24 || height < 24 || stride < width || width > 4096 || height > 4096)
                return std::unexpected(BackendFailure{BackendFailureKind::BadImage, "eye picture too small"});
            const cv::Mat picture(int(height), int(width), CV_8UC1, const_cast<std::uint8_t*>(grey), stride);
            const ToolLease tools;
            if (tools->eye.empty())
                return std::unexpected(BackendFailure{BackendFailureKind::Unavailable, "no eye cascade"});
            std::vector<cv::Rect> rects;
            const int side = int(std::min(width, height));
            tools->eye.detectMultiScale(picture, rects, 1.1, 3, 0, {std::max(20, side / 3), std::max(20, side / 3)},
                                        {side, side});
            std::vector<BackendBox> out;
            for (const cv::Rect& r : rects)
                out.push_back({double(r.x) / double(width), double(r.y) / double(height),
                               double(r.width) / double(width), double(r.height) / double(height)});
            return out;
        } catch (const std::exception& e) {
            return std::unexpected(
                BackendFailure{BackendFailureKind::RequestFailed, std::string("vision backend: ") + e.what()});
        }
    }

    [[nodiscard]] BackendOutcome closeup(const RgbView& picture, const BackendBox& face, bool print) const override {
        try {
            const cv::Mat rgb = wrap(picture);
            if (rgb.empty()) return std::unexpected(BackendFailure{BackendFailureKind::BadImage, "empty picture"});
            cv::Mat grey;
            cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
            BackendResult result;
            const cv::Rect2d box(face.x * grey.cols, face.y * grey.rows, face.width * grey.cols,
                                 face.height * grey.rows);
            if (box.width >= 4 && box.height >= 4) {
                BackendFace found;
                found.box = face;
                found.confidence = 1;
                const auto fitted = measure_face(grey, box, found);
                // The face's print, cut out by the box its landmarks give and set level by its eyes.
                if (print)
                    result.print = face_print(grey, fitted.value_or(box),
                                              found.left_eye.empty() ? 0.0 : found.roll.value_or(0.0) * 180 / M_PI);
                if (!found.left_eye.empty()) result.faces.push_back(std::move(found));
            }
            return result;
        } catch (const std::exception& e) {
            return std::unexpected(
                BackendFailure{BackendFailureKind::RequestFailed, std::string("vision backend: ") + e.what()});
        }
    }

private:
    static cv::Mat wrap(const RgbView& picture) {
        if (picture.pixels == nullptr || picture.width == 0 || picture.height == 0) return {};
        return cv::Mat(int(picture.height), int(picture.width), CV_8UC3, const_cast<std::uint8_t*>(picture.pixels),
                       picture.stride);
    }

    BackendOutcome analyse_unchecked(const RgbView& picture, const BackendRequest& request) const {
        const cv::Mat rgb = wrap(picture);
        if (rgb.empty()) return std::unexpected(BackendFailure{BackendFailureKind::BadImage, "empty picture"});
        cv::Mat grey;
        cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
        BackendResult result;
        if (request.faces && request.max_faces > 0) result.faces = find_faces(grey, rgb, request);
        if (request.print) result.print = feature_print(rgb, grey);
        if (request.saliency) result.saliency = salient_box(rgb);
        return result;
    }

    std::vector<BackendFace> find_faces(const cv::Mat& grey, const cv::Mat& rgb, const BackendRequest& request) const {
        cv::Rect region(0, 0, grey.cols, grey.rows);
        if (request.region) {
            const auto& r = *request.region;
            const int left = std::clamp(int(std::floor(r.x * grey.cols)), 0, grey.cols);
            const int top = std::clamp(int(std::floor(r.y * grey.rows)), 0, grey.rows);
            const int right = std::clamp(int(std::ceil((r.x + r.width) * grey.cols)), left, grey.cols);
            const int bottom = std::clamp(int(std::ceil((r.y + r.height) * grey.rows)), top, grey.rows);
            region = cv::Rect(left, top, right - left, bottom - top);
        }
        if (region.width < 16 || region.height < 16) return {};
        const cv::Mat area = grey(region);
        // Detection runs at the requested long edge (about 1,000 px by default): larger
        // pictures are reduced, small ones enlarged up to twice, since HOG finds no face
        // under 80 px.
        const double scale = std::min(2.0, request.detect_long_edge / std::max(area.cols, area.rows));
        cv::Mat small;
        if (scale < 1)
            cv::resize(area, small, {}, scale, scale, cv::INTER_AREA);
        else if (scale > 1.05)
            cv::resize(area, small, {}, scale, scale, cv::INTER_LINEAR);
        else
            small = area;

        const ToolLease tools;
        const bool large = std::max(small.cols, small.rows) > kShedLongEdge;
        // The largest face HOG looks for, in pixels of `small`; 0 for any.
        const double largest =
            request.largest_hog_face > 0 ? request.largest_hog_face * std::max(small.cols, small.rows) : 0;
        const unsigned long levels = hog_levels(largest);
        struct Found {
            cv::Rect2d rect;  // pixels of `small`
            float confidence;
            // Found by one cascade alone: a face only once the landmarks confirm it.
            bool unconfirmed = false;
            // Found on the picture turned by this many degrees (counter-clockwise): the head's
            // tilt its landmarks are first fitted at.
            double turn = 0;
            // Found by the Haar frontal cascade beside a face HOG found (upright or turned).
            bool haar = false;
            // Found by it turned, in a frame where HOG found no face.
            bool lone = false;
        };
        // A box of `small` in pixels of the whole picture, clamped to it.
        const auto in_picture = [&](const cv::Rect2d& r) {
            cv::Rect2d px(region.x + r.x / scale, region.y + r.y / scale, r.width / scale, r.height / scale);
            return px & cv::Rect2d(0, 0, grey.cols, grey.rows);
        };
        // A box (pixels of the picture) overlapping a face the caller expects.
        const auto expected_at = [&](const cv::Rect2d& box) {
            return std::any_of(request.expected_faces.begin(), request.expected_faces.end(), [&](const BackendBox& b) {
                const cv::Rect2d at(b.x * grey.cols, b.y * grey.rows, b.width * grey.cols, b.height * grey.rows);
                return overlap(at, box) >= kExpectedOverlap;
            });
        };
        std::vector<Found> found;
        // HOG's boxes short of a face (pixels of `small`, and their scores): where a lone
        // tilted head is looked for when HOG finds no face.
        std::vector<std::pair<cv::Rect2d, double>> seeds;
        {
            // HOG reads the detection picture where it lies: a copy would be megabytes a frame.
            const dlib::cv_image<unsigned char> image(small);
            std::vector<dlib::rect_detection> detections;
            const double lowest = request.expected_faces.empty() ? kWeakHogScore : kExpectedHogScore;
            (void)guarded([&] { tools->hog_over(levels)(image, detections, std::min(lowest, kLoneSeedScore)); });
            if (large) tools->shed_hog(levels);
            std::vector<cv::Rect2d> strong;
            for (const auto& d : detections)
                if (d.detection_confidence >= 0)
                    strong.emplace_back(double(d.rect.left()), double(d.rect.top()), double(d.rect.width()),
                                        double(d.rect.height()));
            for (const auto& d : detections) {
                const cv::Rect2d rect(double(d.rect.left()), double(d.rect.top()), double(d.rect.width()),
                                      double(d.rect.height()));
                if (d.detection_confidence < 0) {
                    // Not a face already found, nor a box straddling one (a quarter of either in the other).
                    if (std::any_of(strong.begin(), strong.end(), [&](const cv::Rect2d& b) {
                            return (b & rect).area() >= 0.25 * std::min(b.area(), rect.area());
                        }))
                        continue;
                    const cv::Rect2d px = in_picture(rect);
                    seeds.push_back({rect, d.detection_confidence});
                    if (d.detection_confidence < kWeakHogScore && !expected_at(px)) continue;
                    // The landmarks must place the face where HOG saw it, and the cascade find it there.
                    const auto placed = px.width > 0 && px.height > 0 ? level_fit(grey, px) : std::nullopt;
                    if (!placed || overlap(placed->first, px) < kMergeOverlap) continue;
                    const bool expected = expected_at(placed->first);
                    if (d.detection_confidence < kWeakHogScore && !expected) continue;
                    // Where the caller expects a face, the landmarks fitting there stand for the rest:
                    // the burst is the second detector, and the second look keeps the face only when
                    // its print is that person's (measure.cpp, second_look_kept). A face smeared by
                    // 60 px of shake fits there but fails the checks of its face set level.
                    if (!expected && !cascade_confirmed(tools->frontal, grey, placed->first, placed->second) &&
                        !confirmed(grey, placed->first, placed->second, kLevelSize, kLevelScore, 2 * kLevelSize))
                        continue;
                }
                const float confidence = float(1.0 / (1.0 + std::exp(-3.0 * (d.detection_confidence + 0.5))));
                found.push_back({rect, confidence});
            }
        }
        // Without a HOG face the caller looks again, with every detector, over a larger picture.
        if (request.cascades_with_hog_face && found.empty()) return {};
        std::vector<double> hog_sizes;  // pixels of `small`
        for (const Found& f : found) hog_sizes.push_back(f.rect.width);
        // The cascades look for what HOG misses (small and turned faces) at half the
        // detection size, which costs a quarter of the work; boxes are scaled back.
        cv::Mat half;
        const double cascade_scale = small.cols > 600 || small.rows > 600 ? 0.5 : 1.0;
        if (cascade_scale < 1)
            cv::resize(small, half, {}, cascade_scale, cascade_scale, cv::INTER_AREA);
        else
            half = small;
        const auto add_cascade = [&](const std::vector<cv::Rect>& rects, bool mirrored) {
            for (cv::Rect r : rects) {
                if (mirrored) r.x = half.cols - r.x - r.width;
                const cv::Rect2d rect(r.x / cascade_scale, r.y / cascade_scale, r.width / cascade_scale,
                                      r.height / cascade_scale);
                const bool repeat = std::any_of(found.begin(), found.end(),
                                                [&](const Found& f) { return overlap(f.rect, rect) >= kMergeOverlap; });
                if (!repeat) found.push_back({rect, kCascadeConfidence, true});
            }
        };
        std::vector<cv::Rect> rects;
        int profile_window = kProfileWindow;
        if (request.smallest_profile_face > 0 && std::isfinite(request.smallest_profile_face))
            profile_window = std::max(profile_window, int(std::floor(std::min(1.0, request.smallest_profile_face) *
                                                                     std::max(half.cols, half.rows))));
        const cv::Size profile_size(profile_window, profile_window);
        // A cascade whose model could not be read is left out.
        const auto scan = [&](cv::CascadeClassifier& cascade, const cv::Mat& picture, double step, int neighbours,
                              cv::Size smallest, cv::Size largest = {}) {
            rects.clear();
            if (cascade.empty() ||
                !guarded([&] { cascade.detectMultiScale(picture, rects, step, neighbours, 0, smallest, largest); }))
                rects.clear();
        };
        scan(tools->frontal, half, 1.1, 5, {24, 24});
        if (large) ThreadTools::shed(tools->frontal, kFrontalCascadePath);
        add_cascade(rects, false);
        scan(tools->profile, half, 1.2, 6, profile_size);
        add_cascade(rects, false);
        if (!tools->profile.empty()) {
            cv::Mat flipped;
            cv::flip(half, flipped, 1);
            scan(tools->profile, flipped, 1.2, 6, profile_size);
            if (large) ThreadTools::shed(tools->profile, kProfileCascadePath);
            add_cascade(rects, true);
        }
        // The Haar cascade over `picture` (a part of `half` from `origin`) turned by each of
        // `angles`, for heads of `least` to `most` px; its boxes go to `found`, in pixels of
        // `small`, only where no other detector boxed a head (a box straddling one, a quarter
        // of either in the other, is that face seen tilted, and its fit from the turn would
        // move it).
        const auto haar_turned = [&](const cv::Mat& picture, cv::Point2d origin, std::initializer_list<double> angles,
                                     int least, int most, bool lone) {
            for (const double degrees : angles) {
                const cv::Point2f centre(float(picture.cols) / 2, float(picture.rows) / 2);
                const cv::Mat turn = cv::getRotationMatrix2D(centre, degrees, 1);
                cv::Mat turned;
                if (degrees == 0)
                    turned = picture;
                else
                    cv::warpAffine(picture, turned, turn, picture.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
                scan(tools->haar, turned, kTurnedStep, 4, {least, least}, {most, most});
                cv::Mat back;
                cv::invertAffineTransform(turn, back);
                for (const cv::Rect& r : rects) {
                    const double x = r.x + r.width / 2.0, y = r.y + r.height / 2.0;
                    const double ux = back.at<double>(0, 0) * x + back.at<double>(0, 1) * y + back.at<double>(0, 2);
                    const double uy = back.at<double>(1, 0) * x + back.at<double>(1, 1) * y + back.at<double>(1, 2);
                    const double side = r.width / cascade_scale;
                    const cv::Rect2d rect((origin.x + ux) / cascade_scale - side / 2,
                                          (origin.y + uy) / cascade_scale - side / 2, side, side);
                    const bool boxed = std::any_of(found.begin(), found.end(), [&](const Found& f) {
                        return (f.rect & rect).area() >= 0.25 * std::min(f.rect.area(), rect.area());
                    });
                    if (!boxed) found.push_back({rect, kCascadeConfidence, true, degrees, true, lone});
                }
            }
        };
        // Heads beside a face HOG found that HOG and the LBP cascade miss (the guests of a group
        // frame): the Haar frontal cascade, for heads of kBesideSmaller to kBesideLarger times the
        // size of HOG's faces, upright and over the picture turned each way. Upright it finds the
        // heads too small for HOG's window at this size (a guest behind the couple, 300-480 px of
        // a 6,000 px frame), which the LBP cascade misses at the few pixels they have here; turned,
        // heads tilted past what the frontal cascades find (the LBP one finds few of them there).
        // After every other detector, whose boxes these never displace. Not over the small-face
        // pass's larger picture, where it would cost a third of the pass.
        if (!large && !hog_sizes.empty()) {
            const auto [smallest, largest] = std::minmax_element(hog_sizes.begin(), hog_sizes.end());
            const int least = std::max({24, profile_window, int(*smallest * cascade_scale * kBesideSmaller)});
            const int most = std::max(least + 1, int(std::ceil(*largest * cascade_scale * kBesideLarger)));
            haar_turned(half, {0, 0}, {0.0, kTurnedScan, -kTurnedScan}, least, most, false);
        } else if (hog_sizes.empty()) {
            // No face HOG found: a lone head tilted past every detector (a bride leaning 14-18
            // degrees beside her hand, side-lit and warm), which HOG scores short of a face. The
            // turned Haar scan looks around HOG's best such boxes, for heads of their size: over
            // the whole picture it would cost a frame without faces a third of its analysis.
            std::sort(seeds.begin(), seeds.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
            if (seeds.size() > kLoneSeeds) seeds.resize(kLoneSeeds);
            for (const auto& seed : seeds) {
                const cv::Rect2d& box = seed.first;
                const double width = box.width * cascade_scale;
                const double side = width * kLoneSurround;
                const cv::Rect around =
                    cv::Rect(cv::Rect2d((box.x + box.width / 2) * cascade_scale - side / 2,
                                        (box.y + box.height / 2) * cascade_scale - side / 2, side, side)) &
                    cv::Rect(0, 0, half.cols, half.rows);
                const int least = std::max({24, profile_window, int(width * kBesideSmaller)});
                const int most = std::max(least + 1, int(std::ceil(width * kBesideLarger)));
                if (around.width <= least || around.height <= least) continue;
                haar_turned(half(around), around.tl(), {kTurnedScan, -kTurnedScan}, least, most, true);
            }
        }

        // HOG's faces first, then the boxes a cascade alone found, each by size: a cascade's
        // false boxes (larger, mostly) are checked only while faces are wanted, and never take
        // the place of a face HOG found. At most twice the faces wanted are checked.
        std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
            if (a.unconfirmed != b.unconfirmed) return !a.unconfirmed;
            return a.rect.area() > b.rect.area();
        });

        std::vector<BackendFace> faces;
        std::vector<cv::Rect2d> placed_boxes;
        std::size_t checked = 0;
        for (const Found& f : found) {
            if (faces.size() >= request.max_faces) break;
            if (f.unconfirmed && ++checked > 2 * request.max_faces) break;
            cv::Rect2d px = in_picture(f.rect);
            if (px.width <= 0 || px.height <= 0) continue;
            // A box one cascade alone found is a face when HOG finds it too, given the face its
            // landmarks place, set level at about HOG's window size. A head the Haar cascade found
            // beside a HOG face (it also takes blotched backgrounds for faces, and HOG then scores
            // some of them a face) needs what a weak HOG box needs: the LBP cascade too, or
            // HOG clearly, on the face set level.
            if (f.unconfirmed) {
                const auto shape = fit(grey, px, f.turn);
                const auto placed = shape ? landmark_box(*shape, 0, 0) : std::nullopt;
                if (!placed) continue;
                const double tilt = eye_tilt(*shape);
                // A lone head whose eyes lie at about the turn it was found at (the cascade saw it
                // upright there) is a cascade's face like any other: HOG need only find it as
                // it finds a face a cascade found. A blotch the cascade took for a head fits
                // eyes at any tilt (a background of a picture without faces: 17 degrees off).
                const bool lone_head = f.lone && std::abs(tilt - f.turn) <= kLoneTilt;
                const bool face =
                    !f.haar || lone_head
                        ? confirmed(grey, *placed, tilt)
                        : cascade_confirmed(tools->frontal, grey, *placed, tilt) ||
                              confirmed(grey, *placed, tilt, kLevelSize,
                                        expected_at(*placed) ? kExpectedLevelScore : kLevelScore, 2 * kLevelSize);
                if (!face || (f.haar && !skin_coloured(rgb, *placed))) continue;
            }
            BackendFace face;
            face.confidence = f.confidence;
            if (request.landmarks) {
                const auto fitted = measure_face(grey, px, face, f.turn);
                if (fitted) {
                    const cv::Rect2d refit = *fitted & cv::Rect2d(0, 0, grey.cols, grey.rows);
                    if (refit.width > 0 && refit.height > 0) px = refit;
                }
            }
            // Two boxes of one face (each detector's) that the landmarks place alike are one face.
            if (std::any_of(placed_boxes.begin(), placed_boxes.end(),
                            [&](const cv::Rect2d& b) { return overlap(b, px) >= kMergeOverlap; }))
                continue;
            placed_boxes.push_back(px);
            face.box = {px.x / grey.cols, px.y / grey.rows, px.width / grey.cols, px.height / grey.rows};
            faces.push_back(std::move(face));
        }
        return faces;
    }

    // Whether the middle of a box (its central half each way) has a skin's colour: its mean's
    // red-difference chroma (YCrCb, 0-255) at least kSkinChroma. The faces of our development
    // renderings, in warm and side light, read 133-175 there; a leaf's texture beside a face,
    // which the Haar cascade on the turned picture took for a tilted head, 102. A picture
    // without colour (chroma 128) passes: its heads are judged by the detectors alone.
    static bool skin_coloured(const cv::Mat& rgb, const cv::Rect2d& box) {
        const cv::Rect middle =
            cv::Rect(cv::Rect2d(box.x + box.width / 4, box.y + box.height / 4, box.width / 2, box.height / 2)) &
            cv::Rect(0, 0, rgb.cols, rgb.rows);
        if (middle.width < 2 || middle.height < 2) return false;
        const cv::Scalar mean = cv::mean(rgb(middle));
        const double r = mean[0], g = mean[1], b = mean[2];
        const double y = 0.299 * r + 0.587 * g + 0.114 * b;
        return (r - y) * 0.713 + 128 >= kSkinChroma;
    }

    // The 68 landmarks of the face in `box` (pixels of `grey`), in pixels of `grey`, fitted on
    // a crop around it turned by `upright` degrees (counter-clockwise), which sets a tilted
    // head level for the model; none when the crop is too small.
    std::optional<dlib::full_object_detection> fit(const cv::Mat& grey, const cv::Rect2d& box, double upright) const {
        if (upright == 0) {
            // The predictor sees a crop around the face, so a large picture is not copied whole.
            const cv::Rect2d around(box.x - box.width * 0.5, box.y - box.height * 0.5, box.width * 2, box.height * 2);
            const cv::Rect crop = cv::Rect(around) & cv::Rect(0, 0, grey.cols, grey.rows);
            if (crop.width < 8 || crop.height < 8) return std::nullopt;
            const dlib::array2d<unsigned char> image = to_dlib(grey(crop));
            const dlib::rectangle rect(long(std::lround(box.x - crop.x)), long(std::lround(box.y - crop.y)),
                                       long(std::lround(box.x - crop.x + box.width)) - 1,
                                       long(std::lround(box.y - crop.y + box.height)) - 1);
            dlib::full_object_detection shape = predictor()(image, rect);
            if (shape.num_parts() != 68) return std::nullopt;
            for (unsigned long i = 0; i < 68; ++i) shape.part(i) += dlib::point(crop.x, crop.y);
            return shape;
        }
        const int side = int(std::ceil(std::max(box.width, box.height) * 2));
        if (side < 8 || side > 8192) return std::nullopt;
        const cv::Point2d centre(box.x + box.width / 2, box.y + box.height / 2);
        cv::Mat turn = cv::getRotationMatrix2D(centre, upright, 1);
        turn.at<double>(0, 2) += side / 2.0 - centre.x;
        turn.at<double>(1, 2) += side / 2.0 - centre.y;
        cv::Mat crop;
        cv::warpAffine(grey, crop, turn, {side, side}, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        cv::Mat back;
        cv::invertAffineTransform(turn, back);
        const double left = side / 2.0 - box.width / 2, top = side / 2.0 - box.height / 2;
        const dlib::rectangle rect(long(std::lround(left)), long(std::lround(top)),
                                   long(std::lround(left + box.width)) - 1, long(std::lround(top + box.height)) - 1);
        const dlib::full_object_detection level = predictor()(to_dlib(crop), rect);
        if (level.num_parts() != 68) return std::nullopt;
        std::vector<dlib::point> parts;
        for (unsigned long i = 0; i < 68; ++i) {
            const double x = double(level.part(i).x()), y = double(level.part(i).y());
            parts.emplace_back(
                std::lround(back.at<double>(0, 0) * x + back.at<double>(0, 1) * y + back.at<double>(0, 2)),
                std::lround(back.at<double>(1, 0) * x + back.at<double>(1, 1) * y + back.at<double>(1, 2)));
        }
        const dlib::rectangle whole(long(std::lround(box.x)), long(std::lround(box.y)),
                                    long(std::lround(box.x + box.width)) - 1,
                                    long(std::lround(box.y + box.height)) - 1);
        return dlib::full_object_detection(whole, parts);
    }

    // The box the landmarks of the face in `box` give and their eyes' tilt (degrees), fitted
    // again on the face turned level when the first fit's eyes lie off level.
    std::optional<std::pair<cv::Rect2d, double>> level_fit(const cv::Mat& grey, const cv::Rect2d& box) const {
        auto shape = fit(grey, box, 0);
        if (!shape) return std::nullopt;
        if (const double tilt = eye_tilt(*shape); std::abs(tilt) > kRefitDegrees && std::abs(tilt) < 45)
            if (auto level = fit(grey, box, tilt)) shape = std::move(level);
        const auto placed = landmark_box(*shape, 0, 0);
        if (!placed) return std::nullopt;
        return std::pair{*placed, eye_tilt(*shape)};
    }

    // Whether the frontal cascade finds the face whose landmarks give `box`, turned by
    // `upright` degrees (its eyes' tilt) and scaled to the cascade's best size, else to a
    // smaller one (resampled apart, the cascade's features fall on other pixels).
    static bool cascade_confirmed(cv::CascadeClassifier& cascade, const cv::Mat& grey, const cv::Rect2d& box,
                                  double upright) {
        if (cascade.empty()) return false;
        for (const double face : kCheckFaces) {
            const int side = int(std::lround(2 * face));
            const cv::Mat crop = levelled_crop(grey, box, upright, face / std::max(box.width, 1.0), side);
            std::vector<cv::Rect> rects;
            const int least = int(face / 2), most = int(face * 5 / 3);
            if (!guarded([&] {
                    cascade.detectMultiScale(crop, rects, 1.1, kCheckNeighbours, 0, {least, least}, {most, most});
                }))
                return false;
            const cv::Rect2d expected(side / 2.0 - face / 2, side / 2.0 - face / 2, face, face);
            if (std::any_of(rects.begin(), rects.end(),
                            [&](const cv::Rect& r) { return overlap(cv::Rect2d(r), expected) >= kMergeOverlap; }))
                return true;
        }
        return false;
    }

    // The eyes' tilt of a fit, in degrees (clockwise on the picture).
    static double eye_tilt(const dlib::full_object_detection& shape) {
        double lx = 0, ly = 0, rx = 0, ry = 0;
        for (unsigned long i = 36; i < 42; ++i) lx += double(shape.part(i).x()), ly += double(shape.part(i).y());
        for (unsigned long i = 42; i < 48; ++i) rx += double(shape.part(i).x()), ry += double(shape.part(i).y());
        return std::atan2(ry - ly, rx - lx) * 180 / M_PI;
    }

    // Landmarks, pose and quality of the face in `box` (pixels of `grey`), fitted with the
    // face turned by `upright` degrees and, when its eyes still lie off level, fitted again
    // turned by their tilt; the result is the box the landmarks give (landmark_box), none
    // without landmarks.
    std::optional<cv::Rect2d> measure_face(const cv::Mat& grey, const cv::Rect2d& box, BackendFace& face,
                                           double upright = 0) const {
        auto shape = fit(grey, box, upright);
        if (!shape) return std::nullopt;
        if (const double tilt = eye_tilt(*shape); std::abs(tilt - upright) > kRefitDegrees && std::abs(tilt) < 45)
            if (auto level = fit(grey, box, tilt)) shape = std::move(level);
        face.left_eye = points(*shape, 36, 41, 0, 0);
        face.right_eye = points(*shape, 42, 47, 0, 0);
        face.outer_lips = points(*shape, 48, 59, 0, 0);
        face.inner_lips = points(*shape, 60, 67, 0, 0);
        const BackendPoint l = mean(face.left_eye), r = mean(face.right_eye);
        face.roll = finite(std::atan2(r.y - l.y, r.x - l.x));
        pose(*shape, 0, 0, grey.cols, grey.rows, face);
        face.quality = quality(grey, box);
        return landmark_box(*shape, 0, 0);
    }

    // Whether HOG finds the face whose landmarks give `box`, with the face turned by `upright`
    // degrees (its eyes' tilt) and `size` times HOG's window wide, in a crop `windows` windows
    // wide, scoring at least `threshold`.
    bool confirmed(const cv::Mat& grey, const cv::Rect2d& box, double upright, double size = 1.5,
                   double threshold = kConfirmThreshold, double windows = 3) const {
        const int side = int(std::ceil(windows * kHogWindow));
        const cv::Mat crop = levelled_crop(grey, box, upright, size * kHogWindow / std::max(box.width, 1.0), side);
        std::vector<dlib::rect_detection> detections;
        const ToolLease tools;
        if (!guarded([&] { tools->hog(to_dlib(crop), detections, threshold); })) return false;
        const double face = size * kHogWindow;
        const cv::Rect2d expected(side / 2.0 - face / 2, side / 2.0 - face / 2, face, face);
        return std::any_of(detections.begin(), detections.end(), [&](const dlib::rect_detection& d) {
            const cv::Rect2d r(double(d.rect.left()), double(d.rect.top()), double(d.rect.width()),
                               double(d.rect.height()));
            return overlap(r, expected) >= kMergeOverlap;
        });
    }

    // The face's box from its 68 landmarks, in the form of the HOG detector's boxes: square,
    // its side the points' spread (root mean square distance from their centre) over 0.325,
    // their centre at 0.504 of its width and 0.542 of its height (means over the HOG boxes
    // of the labelled culling set). The detector's boxes come in steps of a fifth of their
    // size and the cascades' boxes in other proportions, so one face measured in a burst
    // could jump between sizes further apart than a burst's faces are allowed to differ;
    // the landmarks' box follows the face continuously, whichever detector found it.
    static std::optional<cv::Rect2d> landmark_box(const dlib::full_object_detection& shape, double dx, double dy) {
        double sx = 0, sy = 0;
        for (unsigned long i = 0; i < 68; ++i) {
            sx += double(shape.part(i).x());
            sy += double(shape.part(i).y());
        }
        sx /= 68;
        sy /= 68;
        double spread = 0;
        for (unsigned long i = 0; i < 68; ++i) {
            const double ax = double(shape.part(i).x()) - sx, ay = double(shape.part(i).y()) - sy;
            spread += ax * ax + ay * ay;
        }
        const double side = std::sqrt(spread / 68) / 0.325;
        if (!std::isfinite(side) || side < 4) return std::nullopt;
        return cv::Rect2d(sx + dx - 0.504 * side, sy + dy - 0.542 * side, side, side);
    }

    static void pose(const dlib::full_object_detection& shape, double dx, double dy, int width, int height,
                     BackendFace& face) {
        std::array<BackendPoint, 6> points;
        std::size_t k = 0;
        for (const int i : {30, 8, 36, 45, 48, 54}) {
            const dlib::point p = shape.part(static_cast<unsigned long>(i));
            points[k++] = {double(p.x()) + dx, double(p.y()) + dy};
        }
        if (const auto found = head_pose(points, width, height)) {
            face.pitch = found->pitch;
            face.yaw = found->yaw;
        }
    }

    static std::optional<double> quality(const cv::Mat& grey, const cv::Rect2d& box) {
        const cv::Rect crop = cv::Rect(box) & cv::Rect(0, 0, grey.cols, grey.rows);
        if (crop.width < 16 || crop.height < 16) return std::nullopt;
        cv::Mat face;
        const double s = 128.0 / crop.width;
        cv::resize(grey(crop), face, {128, std::max(16, int(std::lround(crop.height * s)))}, 0, 0,
                   s < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
        cv::Mat lap;
        cv::Laplacian(face, lap, CV_64F);
        cv::Scalar m, sd;
        cv::meanStdDev(lap, m, sd);
        const double variance = sd[0] * sd[0];
        const double brisque = ToolLease()->brisque->compute(face)[0];
        const double q = 0.5 * (1 - std::clamp(std::isfinite(brisque) ? brisque : 100.0, 0.0, 100.0) / 100) +
                         0.5 * std::min(1.0, variance / 300);
        return finite(std::clamp(q, 0.0, 1.0));
    }

    static std::optional<BackendBox> salient_box(const cv::Mat& rgb) {
        const double scale = std::min(1.0, 256.0 / std::max(rgb.cols, rgb.rows));
        cv::Mat small;
        cv::resize(rgb, small,
                   {std::max(1, int(std::lround(rgb.cols * scale))), std::max(1, int(std::lround(rgb.rows * scale)))},
                   0, 0, cv::INTER_AREA);
        cv::Mat bgr;
        cv::cvtColor(small, bgr, cv::COLOR_RGB2BGR);
        auto saliency = cv::saliency::StaticSaliencyFineGrained::create();
        cv::Mat map;
        if (!saliency->computeSaliency(bgr, map)) return std::nullopt;
        cv::Mat map8;
        if (map.type() != CV_8U)
            cv::normalize(map, map8, 0, 255, cv::NORM_MINMAX, CV_8U);
        else
            map8 = map;
        cv::Mat mask, labels, stats, centroids;
        cv::threshold(map8, mask, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
        const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids);
        int best = -1;
        int best_area = 0;
        for (int i = 1; i < n; ++i) {
            const int area = stats.at<int>(i, cv::CC_STAT_AREA);
            if (area > best_area) {
                best_area = area;
                best = i;
            }
        }
        if (best < 0) return std::nullopt;
        const double w = map8.cols, h = map8.rows;
        return BackendBox{stats.at<int>(best, cv::CC_STAT_LEFT) / w, stats.at<int>(best, cv::CC_STAT_TOP) / h,
                          stats.at<int>(best, cv::CC_STAT_WIDTH) / w, stats.at<int>(best, cv::CC_STAT_HEIGHT) / h};
    }

    // The 68-point model (a tenth of the process's start when read at once) is read at the
    // first face, once per process; a failed read throws to the caller and is tried again.
    const dlib::shape_predictor& predictor() const {
        std::call_once(predictor_once_, [this] { dlib::deserialize(kPredictorPath) >> predictor_; });
        return predictor_;
    }

    mutable std::once_flag predictor_once_;
    mutable dlib::shape_predictor predictor_;
    std::string sizes_;
};

}  // namespace
}  // namespace folio_harbor::image_engine::vision

extern "C" __attribute__((visibility("default"))) folio_harbor::image_engine::vision::VisionBackend*
corvane_create_vision_backend(std::string* failure) {
    using namespace folio_harbor::image_engine::vision;
    std::string sizes;
    for (const char* path : kModelPaths) {
        struct stat status {};
        if (::stat(path, &status) != 0 || !S_ISREG(status.st_mode)) {
            if (std::find(kOptionalModels.begin(), kOptionalModels.end(), path) != kOptionalModels.end()) {
                status.st_size = 0;
            } else {
                if (failure) *failure = std::string("missing model file ") + path;
                return nullptr;
            }
        }
        if (!sizes.empty()) sizes += ",";
        sizes += std::to_string(status.st_size);
    }
    try {
        // Every caller runs the backend on worker threads of its own (one picture each), so
        // OpenCV's pool would only add threads that wait and spin beside them; the calls run
        // on the caller's thread.
        cv::setNumThreads(0);
        // A first set of tools checks the quality model loads on this system (a cascade that
        // does not is left out of every search); the landmark model is read at the first face.
        const ToolLease tools;
        return new OpenCvBackend(std::move(sizes));
    } catch (const std::exception& e) {
        if (failure) *failure = std::string("vision models could not be loaded: ") + e.what();
        return nullptr;
    }
}
