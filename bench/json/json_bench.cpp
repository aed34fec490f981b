// Throughput of the JSON toolkit on an album-like document of about 5 MB: spreads with
// kind-tagged elements of some thirty keys each, read as records and as a plain value.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <benchmark/benchmark.h>

#include "json/parse.hpp"
#include "json/record.hpp"

namespace bench {

using namespace folio_harbor::json;

// json_enum below spells these names for JSON; a new enumerator needs its own pair there as well.
enum class Fit { fill, fit };

struct Crop {
    double x = 0, y = 0, width = 1, height = 1;
};

// The initial values matter to the generated document: document() sets only some members, and the
// rest, such as rotation_deg and opacity, keep the values given here.
struct Image {
    std::string id;
    double x_mm = 0, y_mm = 0, width_mm = 0, height_mm = 0, rotation_deg = 0;
    std::int32_t z_index = 0;
    bool locked = false;
    double opacity = 1;
    std::optional<std::string> photo_id;
    Crop crop;
    Fit fit_mode = Fit::fill;
    std::uint32_t source_width_px = 0, source_height_px = 0;
    bool visible = true;
    std::optional<std::string> group_id;
    std::optional<std::string> name;
    double corner_radius_mm = 0;
    double straighten_deg = 0;
};

struct Text {
    std::string id;
    double x_mm = 0, y_mm = 0, width_mm = 0, height_mm = 0;
    std::string content;
    std::string font;
    double size_pt = 12;
};

using Element = std::variant<Image, Text>;

struct Spread {
    std::string id;
    std::uint64_t spread_index = 0;
    std::vector<Element> elements;
    bool locked = false;
};

struct Album {
    std::string id;
    std::string name;
    std::vector<Spread> spreads;
};

// The toolkit learns a type's JSON form through overloads like this one, told apart by the Tag
// argument alone. A Tag of a bench type makes bench an associated namespace in argument-dependent
// lookup, so the overloads belong beside the types. The table is a function-local static: built
// once on the first call, then returned by reference for the rest of the run.
const EnumNames<Fit>& json_enum(Tag<Fit>) {
    static const EnumNames<Fit> n{"Fit", {{Fit::fill, "fill"}, {Fit::fit, "fit"}}};
    return n;
}
const Fields<Crop>& json_record(Tag<Crop>) {
    static const Fields<Crop> f{"Crop", field("x", &Crop::x), field("y", &Crop::y), field("width", &Crop::width),
                                field("height", &Crop::height)};
    return f;
}
const Fields<Image>& json_record(Tag<Image>) {
    // Each key is paired with its member by hand, so renaming a member leaves the JSON key as it
    // was. document() leaves name empty and straighten_deg at 0, which brings the two omit rules
    // in this table into play.
    static const Fields<Image> f{
        "Image",
        field("id", &Image::id),
        field("xMm", &Image::x_mm),
        field("yMm", &Image::y_mm),
        field("widthMm", &Image::width_mm),
        field("heightMm", &Image::height_mm),
        field("rotationDeg", &Image::rotation_deg),
        field("zIndex", &Image::z_index),
        field("locked", &Image::locked),
        field("opacity", &Image::opacity),
        field("photoId", &Image::photo_id),
        field("crop", &Image::crop),
        field("fitMode", &Image::fit_mode),
        field("sourceWidthPx", &Image::source_width_px),
        field("sourceHeightPx", &Image::source_height_px),
        field_with_default("visible", &Image::visible, true),
        optional_field("groupId", &Image::group_id),
        optional_field("name", &Image::name).omit_when_none(),
        field_with_default("cornerRadiusMm", &Image::corner_radius_mm),
        field_with_default("straightenDeg", &Image::straighten_deg).omit_when_default(),
    };
    return f;
}
const Fields<Text>& json_record(Tag<Text>) {
    static const Fields<Text> f{"Text",
                                field("id", &Text::id),
                                field("xMm", &Text::x_mm),
                                field("yMm", &Text::y_mm),
                                field("widthMm", &Text::width_mm),
                                field("heightMm", &Text::height_mm),
                                field("content", &Text::content),
                                field("font", &Text::font),
                                field("sizePt", &Text::size_pt)};
    return f;
}
// Tags are matched to the variant's alternatives by position: "image" goes with Image at index 0,
// "text" with Text at index 1. Reordering Element without reordering this list would swap the two.
const TaggedVariants<Element>& json_variant(Tag<Element>) {
    static const TaggedVariants<Element> v{"Element", "kind", {"image", "text"}};
    return v;
}
const Fields<Spread>& json_record(Tag<Spread>) {
    static const Fields<Spread> f{"Spread", field("id", &Spread::id), field("spreadIndex", &Spread::spread_index),
                                  field_with_default("elements", &Spread::elements),
                                  field_with_default("locked", &Spread::locked)};
    return f;
}
const Fields<Album>& json_record(Tag<Album>) {
    static const Fields<Album> f{"Album", field("id", &Album::id), field("name", &Album::name),
                                 field("spreads", &Album::spreads)};
    return f;
}

// The benchmarks below all work from this one text. The first call builds it, and each benchmark
// makes its call before the timed loop, so the building is not measured.
const std::string& document() {
    static const std::string text = [] {
        Album a{"album_1", "Wedding of Anna & Ben", {}};
        // Each pass adds one spread, so s runs from 0 to 2599. With five images and a caption
        // apiece that makes 15,600 elements.
        for (std::uint64_t s = 0; a.spreads.size() < 2600; ++s) {
            // The id counts from 1 and the index from 0: s = 0 gives spread_1 with spread_index 0.
            Spread sp{"spread_" + std::to_string(s + 1), s, {}, false};
            for (int e = 0; e < 5; ++e) {
                Image im;
                im.id = sp.id + "_img_" + std::to_string(e);
                // Steps of 101.25 with a width of 96 leave gaps of 5.25: the images start at 12.5,
                // 113.75, 215, 316.25 and 417.5.
                im.x_mm = 12.5 + e * 101.25;
                // Ten thirds has no finite decimal form, so the document also holds a long
                // fraction beside short numbers such as 96.0.
                im.y_mm = 10.0 / 3.0;
                im.width_mm = 96.0;
                im.height_mm = 64.123456789;
                im.z_index = e;
                // The step of 7 per spread exceeds its five images, so no photo id repeats: spread
                // 0 uses 0 to 4, spread 1 uses 7 to 11.
                im.photo_id = "photo_" + std::to_string(s * 7 + e);
                im.crop = Crop{0.1, 0.05, 0.8, 0.9};
                im.source_width_px = 6000;
                im.source_height_px = 4000;
                sp.elements.emplace_back(std::move(im));
            }
            // JSON must escape the quotes in the content, so each spread has a string whose text
            // differs from its value. The caption id still reads sp.id, so sp may be moved only
            // after this.
            sp.elements.emplace_back(
                Text{sp.id + "_caption", 20, 180, 300, 12, "The first dance \u2014 \"forever\"", "inter", 14});
            a.spreads.push_back(std::move(sp));
        }
        return write_compact(a);
    }();
    return text;
}

// The parsed result is a temporary that dies at the end of each pass, so the time includes freeing
// it as well as building it.
void BM_ParseValue(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) benchmark::DoNotOptimize(parse(text));
    // Decimal megabytes of the input, reported only here since the other benchmarks use the same
    // text.
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ReadRecordsFromText(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) benchmark::DoNotOptimize(read_from_text<Album>(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The same with every tagged element read through its buffered copy (as when the tag is
// not the first key).
void BM_ReadRecordsFromTextBuffered(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) {
        // One pass uses a reader up, so each needs a new one; the fresh Album likewise starts with
        // empty vectors.
        TextReader r(text, TextReader::TaggedPath::always_buffered);
        Album a;
        if (!Codec<Album>::read(r, a) || !r.finish()) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(a);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ReadRecordsFromValue(benchmark::State& state) {
    const std::string& text = document();
    // Parsed ahead of the loop, so only the step from value to records is timed. The dereference
    // relies on the text being valid JSON, as written by the toolkit itself.
    const Value v = *parse(text);
    for (auto _ : state) benchmark::DoNotOptimize(read_from_value<Album>(v));
    // The rate is still per byte of JSON text, though the loop never reads it, so the figure
    // compares directly with those that start from text.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_WriteCompactRecords(benchmark::State& state) {
    const std::string& text = document();
    // Reading the records back is setup and stays outside the timing; the loop measures writing
    // alone.
    const Album a = *read_from_text<Album>(text);
    for (auto _ : state) benchmark::DoNotOptimize(write_compact(a));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_WriteSortedValue(benchmark::State& state) {
    const std::string& text = document();
    const Value v = *parse(text);
    for (auto _ : state) benchmark::DoNotOptimize(write_sorted(v));
    // Bytes are counted by the compact input, not by what write_sorted returns.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Registration runs during static initialisation and builds no document; that waits until a
// benchmark function runs.
BENCHMARK(BM_ParseValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRecordsFromText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRecordsFromTextBuffered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRecordsFromValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteCompactRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSortedValue)->Unit(benchmark::kMillisecond);

}  // namespace bench
