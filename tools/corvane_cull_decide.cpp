// corvane-cull subcommands over measured frames (a FrameSignals list on standard input):
//
//   decide STRICTNESS-JSON DIST [LEARNED-JSON]   one verdict per frame
//   scenes STRICTNESS-JSON DIST [LEARNED-JSON]   {sceneSharpness, siblingDetail, faces, openTwin} per frame
//   hints STRICTNESS-JSON DIST [LEARNED-JSON]    one list of eye hints per frame (verdicts from decide)
//   learn STRICTNESS-JSON DIST [LEARNED-JSON]    {frames, marks, reviewed?} in; {features, examples,
//                                                model, candidates, vote} out
//   learn-fit STRICTNESS-JSON DIST               an example list in; {weights, bias} or null out

#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "corvane_cull.hpp"
#include "culling_engine/decide.hpp"
#include "culling_engine/hints.hpp"
#include "culling_engine/learn.hpp"
#include "culling_engine/scene.hpp"
#include "culling_engine/signals.hpp"
#include "culling_engine/thresholds.hpp"
#include "json/record.hpp"

namespace {

using namespace folio_harbor;
using namespace folio_harbor::culling_engine;

// A list of booleans (std::vector<bool> has no element references to read into).
struct Flags {
    std::vector<bool> values;
};

// Reads the list element by element through a plain bool. If the value is not an array, out stays
// untouched. If a later element fails, out keeps what was read before it: [true, 3] returns false
// with one value in the list, so callers must use out only when this returns true. An empty array
// gives an empty list.
bool json_read(json::Reader& r, Flags& out) {
    if (!r.begin_array("a sequence")) return false;
    out.values.clear();
    for (;;) {
        const json::Step s = r.next_element();
        if (s == json::Step::end) break;
        bool value = false;
        // A failed step is tested first, so read_bool is not called after it. Both failures give
        // up the open array through abandon_container before returning, whereas the normal end
        // goes through end_array.
        if (s == json::Step::failed || !r.read_bool(value, "a boolean")) {
            r.abandon_container(json::ValueKind::array);
            return false;
        }
        out.values.push_back(value);
    }
    return r.end_array();
}

void json_write(json::Writer& w, const Flags& v) { json::write_json(w, v.values); }

struct LearnInput {
    std::vector<signals::FrameSignals> frames;
    std::vector<learn::Mark> marks;
    // Presence matters, not length: run_learn tests the optional itself, so a list that is present
    // but empty still selects the reviewed way of building examples.
    std::optional<Flags> reviewed;
};

// The Tag parameter lets argument-dependent lookup find this overload, because LearnInput lives in
// the same namespace. The field table is a function-local static, built on the first call, so the
// returned reference stays valid.
const json::Fields<LearnInput>& json_record(json::Tag<LearnInput>) {
    static const json::Fields<LearnInput> fields{
        "LearnInput",
        json::field("frames", &LearnInput::frames),
        json::field("marks", &LearnInput::marks),
        json::optional_field("reviewed", &LearnInput::reviewed),
    };
    return fields;
}

struct LearnOutput {
    std::vector<learn::Features> features;
    std::vector<learn::Example> examples;
    std::optional<learn::Model> model;
    Flags candidates;
    thresholds::Learned vote;
};

const json::Fields<LearnOutput>& json_record(json::Tag<LearnOutput>) {
    static const json::Fields<LearnOutput> fields{
        "LearnOutput",
        json::field("features", &LearnOutput::features),
        json::field("examples", &LearnOutput::examples),
        json::field("model", &LearnOutput::model),
        json::field("candidates", &LearnOutput::candidates),
        json::field("vote", &LearnOutput::vote),
    };
    return fields;
}

// The thresholds of the arguments STRICTNESS-JSON DIST [LEARNED-JSON]; an error text otherwise.
std::optional<std::string> read_thresholds(corvane_cull::Args args, thresholds::Thresholds& out) {
    // Indexes args[0] and args[1] without a check: the caller must already have made sure of two
    // or three arguments, as with_input does.
    const auto strictness = json::read_from_text<thresholds::Strictness>(args[0]);
    if (!strictness) return strictness.error().message();
    double dist = 0;
    const std::string& text = args[1];
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), dist);
    // Both tests are needed. An empty text sets ec, while "1.5x" parses as 1.5 without an error
    // and is caught only because ptr stops at the x. A leading space or plus sign is refused too,
    // since from_chars skips neither.
    if (parsed.ec != std::errc{} || parsed.ptr != text.data() + text.size()) return "DIST must be a number";
    out = thresholds::Thresholds::make(*strictness, dist);
    if (args.size() == 3) {
        const auto learned = json::read_from_text<thresholds::Learned>(args[2]);
        if (!learned) return learned.error().message();
        // The learned values go on top of thresholds already made from strictness and distance, so
        // this has to follow make().
        out = out.with_learned(*learned);
    }
    // An empty result means success here, and a filled one is the error text.
    return std::nullopt;
}

// Reads the thresholds and the standard input as T, then answers with `run`.
template <class T, class Run>
int with_input(std::string_view name, corvane_cull::Args args, bool learned_allowed, Run&& run) {
    // The name of the subcommand is already cut off by main, so only its own arguments are
    // counted. With learned_allowed false, as for learn-fit, a third argument gives the usage line
    // instead of being ignored. Arguments are checked and parsed before standard input is read, so
    // a bad one is reported without waiting for input.
    if (args.size() != 2 && !(learned_allowed && args.size() == 3)) return corvane_cull::usage(name);
    thresholds::Thresholds t;
    if (const auto error = read_thresholds(args, t)) return corvane_cull::fail(*error);
    const auto input = json::read_from_text<T>(corvane_cull::read_stdin());
    if (!input) return corvane_cull::fail(input.error().message());
    // Whatever run returns lives until print has finished, so the view that print takes of a
    // temporary string stays valid.
    return corvane_cull::print(run(*input, t));
}

using Frames = std::vector<signals::FrameSignals>;

int run_decide(corvane_cull::Args args) {
    return with_input<Frames>("decide", args, true, [](const Frames& frames, const thresholds::Thresholds& t) {
        return json::write_compact(decide::decide(frames, t));
    });
}

int run_scenes(corvane_cull::Args args) {
    return with_input<Frames>("scenes", args, true, [](const Frames& frames, const thresholds::Thresholds& t) {
        return json::write_compact(scene::scenes(frames, t));
    });
}

int run_hints(corvane_cull::Args args) {
    return with_input<Frames>("hints", args, true, [](const Frames& frames, const thresholds::Thresholds& t) {
        // The verdicts are computed afresh from the same frames and thresholds, so the input is
        // the same frame list that decide takes, not the output of decide.
        return json::write_compact(hints::eye_hints(frames, decide::decide(frames, t), t));
    });
}

// The steps depend on each other: verdicts feed the features and examples, the examples feed the
// model, and the model feeds the candidates. The vote needs only verdicts, marks and thresholds.
int run_learn(corvane_cull::Args args) {
    return with_input<LearnInput>("learn", args, true, [](const LearnInput& in, const thresholds::Thresholds& t) {
        const auto verdicts = decide::decide(in.frames, t);
        LearnOutput out;
        for (const auto& v : verdicts) out.features.push_back(learn::features(v));
        out.examples = in.reviewed ? learn::examples_reviewed(verdicts, in.marks, in.reviewed->values)
                                   : learn::examples(in.frames, verdicts, in.marks);
        // learn-fit makes this same call, so the printed examples of a run without LEARNED-JSON
        // can be refitted alone under the same thresholds. The model may be empty, and it is
        // handed to candidates() in that state too.
        out.model = learn::Model::fit(out.examples, t);
        out.candidates.values = learn::candidates(verdicts, in.marks, out.model, t);
        out.vote = learn::vote(verdicts, in.marks, t);
        return json::write_compact(out);
    });
}

int run_learn_fit(corvane_cull::Args args) {
    using Examples = std::vector<learn::Example>;
    return with_input<Examples>("learn-fit", args, false,
                                [](const Examples& examples, const thresholds::Thresholds& t) {
                                    return json::write_compact(learn::Model::fit(examples, t));
                                });
}

// Initialising this constant is what adds the rows, before main looks one up. Each name must equal
// the one its function hands to with_input, because usage() finds the row by that name and
// otherwise answers "unknown subcommand".
[[maybe_unused]] const bool registered = corvane_cull::add({
    {"decide", "decide STRICTNESS-JSON DIST [LEARNED-JSON] < FRAMES", run_decide},
    {"scenes", "scenes STRICTNESS-JSON DIST [LEARNED-JSON] < FRAMES", run_scenes},
    {"hints", "hints STRICTNESS-JSON DIST [LEARNED-JSON] < FRAMES", run_hints},
    {"learn", "learn STRICTNESS-JSON DIST [LEARNED-JSON] < {frames, marks, reviewed?}", run_learn},
    {"learn-fit", "learn-fit STRICTNESS-JSON DIST < EXAMPLES", run_learn_fit},
});

}  // namespace
