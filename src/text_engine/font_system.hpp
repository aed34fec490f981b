#pragma once

// A font system: a database of faces read from memory, each with its HarfBuzz font (and a
// FreeType face made on first use for drawing), behind one mutex. It names no fallback
// families of its own: a character the requested face lacks may be taken from another face of
// the same system, and a character no face has is drawn with glyph 0.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct hb_font_t;
struct FT_FaceRec_;
struct FT_LibraryRec_;

namespace folio_harbor::text_engine {

// Where a face's bytes live: the program image (no owner) or a shared copy.
struct FaceSource {
    std::string_view bytes;
    std::shared_ptr<const std::string> owner;
};

struct FontFace {
    std::uint32_t key = 0;  // index in the database
    std::vector<std::string> family_names;
    std::string post_script_name;
    std::uint16_t weight = 400;
    bool italic = false;
    FaceSource source;
    std::uint32_t face_index = 0;
    hb_font_t* hb = nullptr;  // scale = units per em
    std::uint32_t units_per_em = 1000;
    // Drawing only: made by ft_face() under the system's lock.
    FT_FaceRec_* ft = nullptr;
};

// One face registered directly, without reading names from its data.
struct ExtraFace {
    std::string family;
    std::uint16_t weight = 400;
    FaceSource source;
};

class FontSystem {
public:
    FontSystem();
    ~FontSystem();
    FontSystem(const FontSystem&) = delete;
    FontSystem& operator=(const FontSystem&) = delete;

    // Reads every face of the file from its own name and OS/2 tables; a file that does not
    // load is skipped. Returns the number of faces added.
    std::size_t load_source(const FaceSource& source);
    // Registers one face (slot 0) under the given family and weight, style normal.
    bool add_face(const ExtraFace& face);

    [[nodiscard]] const std::vector<std::unique_ptr<FontFace>>& faces() const { return faces_; }
    [[nodiscard]] const FontFace* face(std::uint32_t key) const;

    // The face layout uses for a family at a weight and slant: the catalog's face choice over
    // the family's faces (italic faces first when asked, else the nearest weight to 400 or
    // 700, the lighter one at equal distance); nothing when the family has no face.
    [[nodiscard]] const FontFace* match(std::string_view family, std::uint16_t weight, bool italic) const;

    // The FreeType face of a database face, made on first use; the caller holds the lock.
    FT_FaceRec_* ft_face(const FontFace& face);

    // The lock callers hold for one layout (and its drawing).
    [[nodiscard]] std::mutex& mutex() { return mutex_; }

    // The language shaping uses; set by each layout before it shapes.
    void set_language(std::optional<std::string> tag) { language_ = std::move(tag); }
    [[nodiscard]] const std::optional<std::string>& language() const { return language_; }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<FontFace>> faces_;
    FT_LibraryRec_* ft_library_ = nullptr;
    std::optional<std::string> language_;
};

// The catalog's choice among faces given as (weight, italic) in order: italic asked and an
// italic face present gives the first such; otherwise target 400 below 600 and 700 from it,
// the exact weight first, else the smallest 2 x |weight - target| + (weight > target). Nothing
// for an empty list.
struct FaceTraits {
    std::uint16_t weight = 400;
    bool italic = false;
};
[[nodiscard]] std::optional<std::size_t> choose_face(const std::vector<FaceTraits>& faces, std::uint16_t weight,
                                                     bool italic);

}  // namespace folio_harbor::text_engine
