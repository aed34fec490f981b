/*
 * Finds the JPEG pictures stored in a camera file and reads its capture facts through an open
 * descriptor. read_container loads the head of the file once and branches on its first two bytes:
 * a JPEG is its own single preview, and other input is tried as TIFF. read_tiff then follows the
 * IFD chain, the SubIFDs and the Exif IFD, with reads served from the head bytes where they reach
 * and from the descriptor beyond them. Offsets found inside a TIFF structure count from its base,
 * which is not zero when the structure sits in a JPEG's Exif segment. Missing or malformed data
 * gives an absent value or a shorter list, not an error. The other functions check, load and
 * re-tag the JPEG streams.
 */
#include "culling_engine/embedded.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "image_io/culling_image.hpp"
#include "platform/blake3_hash.hpp"
#include "platform/civil_time.hpp"
#include "platform/fs/file_system.hpp"
#include "platform/fs/read.hpp"

namespace folio_harbor::culling_engine::embedded {

namespace {

namespace pfs = platform::fs;

constexpr std::uint16_t kTagModel = 0x0110;
constexpr std::uint16_t kTagOrientation = 0x0112;
constexpr std::uint16_t kTagSubIfds = 0x014A;
constexpr std::uint16_t kTagExif = 0x8769;
constexpr std::uint16_t kTagCompression = 0x0103;
constexpr std::uint16_t kTagStripOffsets = 0x0111;
constexpr std::uint16_t kTagStripByteCounts = 0x0117;
constexpr std::uint16_t kTagJpegOffset = 0x0201;
constexpr std::uint16_t kTagJpegLength = 0x0202;
constexpr std::uint16_t kTagIso = 0x8827;
constexpr std::uint16_t kTagFocal35mm = 0xA405;
constexpr std::uint16_t kTagSubSecOriginal = 0x9291;
constexpr std::uint16_t kTagDateTimeOriginal = 0x9003;
constexpr std::uint16_t kTagBodySerial = 0xA431;
constexpr std::uint16_t kTagOwnerName = 0xA430;
// The bound also ends a chain whose next offset points back to an IFD already visited.
constexpr std::size_t kMaxChainIfds = 8;
constexpr std::size_t kMaxSubIfds = 8;
// Longer text values are refused whole by Tiff::ascii, not cut to this length.
constexpr std::uint32_t kMaxAsciiBytes = 64;

// Fills `out` from the offset until it is full or the file ends; a failed read gives nothing.
std::size_t pread_full(int fd, std::uint8_t* out, std::size_t count, std::uint64_t offset) {
    return pfs::read_up_to_at(fd, std::as_writable_bytes(std::span(out, count)), offset).value_or(0);
}

// None when the status call fails. read_up_to then reads without a size limit of its own, and
// read_container records a size of 0.
std::optional<std::uint64_t> file_size(int fd) {
    const auto status = pfs::default_file_system().status_of(fd);
    if (!status) return std::nullopt;
    return status->size;
}

// base + offset, or none when it does not fit.
std::optional<std::uint64_t> at(std::uint64_t base, std::uint64_t offset) {
    // Compared by subtraction because base + offset would already have wrapped. With base two
    // below the maximum, an offset of 2 fits and an offset of 3 gives none.
    if (offset > std::numeric_limits<std::uint64_t>::max() - base) return std::nullopt;
    return base + offset;
}

// JPEG segment fields are big-endian whatever the byte order of a TIFF structure around or inside
// them, so this stays apart from Tiff::u16.
std::uint16_t be16(const std::uint8_t* b) { return static_cast<std::uint16_t>((b[0] << 8) | b[1]); }

bool is_space_latin1(std::uint8_t b) { return (b >= 0x09 && b <= 0x0D) || b == 0x20 || b == 0x85 || b == 0xA0; }

// The bytes up to the first NUL, trimmed, as UTF-8 from Latin-1.
std::string latin1_text(std::span<const std::uint8_t> bytes) {
    // Without a NUL this is the end of the span, so an unterminated value is used in full.
    const auto nul = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    auto first = bytes.begin();
    auto last = nul;
    while (first != last && is_space_latin1(*first)) ++first;
    while (last != first && is_space_latin1(*(last - 1))) --last;
    std::string text;
    text.reserve(static_cast<std::size_t>(last - first) * 2);
    for (auto it = first; it != last; ++it) {
        const std::uint8_t b = *it;
        if (b < 0x80) {
            text.push_back(static_cast<char>(b));
        } else {
            // A Latin-1 byte from 0x80 up is its own code point and takes two bytes in UTF-8: 0xE9
            // gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
            text.push_back(static_cast<char>(0xC0 | (b >> 6)));
            text.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return text;
}

// The frame headers of JPEG. C4, C8 and CC lie in the same range but are Huffman tables, a
// reserved marker and arithmetic coding conditions, which carry no picture size.
bool is_frame_marker(std::uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

// The marker walk: calls look(p, m) for each segment with a length until it answers true;
// stops at a start of scan, a length below 2, a byte that is not a marker or the end.
template <class Look>
void walk_markers(std::span<const std::uint8_t> b, Look&& look) {
    // From here p stands on the FF of a marker at each turn. The size check also lets callbacks
    // rely on at least 6 bytes, and the loop condition on p + 4 <= n.
    const std::size_t n = b.size();
    if (n < 6 || b[0] != 0xFF || b[1] != 0xD8) return;
    std::size_t p = 2;
    while (p + 4 <= n) {
        if (b[p] != 0xFF) return;
        const std::uint8_t m = b[p + 1];
        // These markers stand alone with no length field, so only their two bytes are skipped.
        // Reading a length here would jump to an arbitrary place.
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD8)) {
            p += 2;
            continue;
        }
        // An FF may be repeated as padding before a marker. Moving one byte makes the second FF
        // the possible start of the marker.
        if (m == 0xFF) {
            p += 1;
            continue;
        }
        const std::size_t length = be16(&b[p + 2]);
        // The callback runs before the length is judged and before the scan stops the walk, so it
        // may see a segment that runs past the end of the data. It has to check its own reads
        // beyond p + 4.
        if (look(p, m)) return;
        if (m == 0xDA || length < 2) return;
        // The length counts its own two bytes but not the marker: a segment at 2 with length 16 is
        // followed by one at 2 + 2 + 16 = 20.
        p = p + 2 + length;
    }
}

// Reads up to max_digits digits and leaves pos after them, also when there were too few. A digit
// beyond the maximum stays in the text, where the caller's next expect or end check refuses it.
// The callers ask for at most 4 digits, so the value cannot overflow.
std::optional<unsigned> parse_digits(std::string_view text, std::size_t& pos, std::size_t min_digits,
                                     std::size_t max_digits) {
    unsigned value = 0;
    std::size_t used = 0;
    while (pos < text.size() && used < max_digits && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + static_cast<unsigned>(text[pos] - '0');
        ++pos;
        ++used;
    }
    if (used < min_digits) return std::nullopt;
    return value;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

}  // namespace

// A 16-bit value (type 3) fills the first two of the four value bytes in either byte order. Read
// as 32 bits, a big-endian 00 06 00 00 would be 393216 instead of 6. For other types the result is
// the value itself or, when the data does not fit in four bytes, its offset.
std::uint32_t entry_value(bool little_endian, const IfdEntry& entry) {
    const auto& v = entry.value;
    if (entry.type == 3) {
        return little_endian ? static_cast<std::uint32_t>(v[0] | (v[1] << 8))
                             : static_cast<std::uint32_t>((v[0] << 8) | v[1]);
    }
    return little_endian ? (std::uint32_t{v[0]} | (std::uint32_t{v[1]} << 8) | (std::uint32_t{v[2]} << 16) |
                            (std::uint32_t{v[3]} << 24))
                         : ((std::uint32_t{v[0]} << 24) | (std::uint32_t{v[1]} << 16) | (std::uint32_t{v[2]} << 8) |
                            std::uint32_t{v[3]});
}

// The first entry wins when a tag is repeated. The pointer refers into entries and lasts only as
// long as they stay unchanged.
const IfdEntry* Ifd::find(std::uint16_t tag) const {
    for (const IfdEntry& entry : entries)
        if (entry.tag == tag) return &entry;
    return nullptr;
}

std::uint16_t Tiff::u16(const std::uint8_t* b) const {
    return little_endian ? static_cast<std::uint16_t>(b[0] | (b[1] << 8))
                         : static_cast<std::uint16_t>((b[0] << 8) | b[1]);
}

std::uint32_t Tiff::u32(const std::uint8_t* b) const {
    return little_endian ? (std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
                            (std::uint32_t{b[3]} << 24))
                         : ((std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
                            std::uint32_t{b[3]});
}

std::size_t Tiff::read(std::uint64_t offset, std::uint8_t* out, std::size_t count) const {
    if (head.empty()) return pread_full(fd, out, count, offset);
    // The head is filled with up to kHeadBytes from the start of the file, so a shorter one means
    // the file ended there and the descriptor has nothing to add.
    const bool whole_file = head.size() < kHeadBytes;
    if (offset >= head.size()) return whole_file ? 0 : pread_full(fd, out, count, offset);
    // The check above keeps this subtraction from wrapping. A read of 12 bytes that starts 4
    // before the end of a full head copies 4 and takes the other 8 from the descriptor.
    const std::size_t have = std::min<std::uint64_t>(count, head.size() - offset);
    std::copy_n(head.begin() + static_cast<std::ptrdiff_t>(offset), have, out);
    if (have == count || whole_file) return have;
    return have + pread_full(fd, out + have, count - have, offset + have);
}

std::optional<Tiff> Tiff::open(int fd, std::uint64_t base, std::span<const std::uint8_t> head) {
    Tiff tiff;
    tiff.fd = fd;
    tiff.base = base;
    tiff.head = head;
    // The header is read as raw bytes because the byte order is known only after its first four
    // are compared. The u32 below depends on little_endian being set by then.
    std::array<std::uint8_t, 8> header{};
    if (tiff.read(base, header.data(), header.size()) < header.size()) return std::nullopt;
    if (header[0] == 0x49 && header[1] == 0x49 && header[2] == 0x2A && header[3] == 0x00)
        tiff.little_endian = true;
    else if (header[0] == 0x4D && header[1] == 0x4D && header[2] == 0x00 && header[3] == 0x2A)
        tiff.little_endian = false;
    else
        return std::nullopt;
    tiff.first_ifd = tiff.u32(&header[4]);
    return tiff;
}

// An IFD is a two-byte count, 12 bytes per entry and a four-byte offset of the next IFD. A count
// of zero or above kMaxIfdEntries gives none, which also keeps the reads within the fixed buffer.
std::optional<Ifd> Tiff::ifd(std::uint64_t offset) const {
    const auto start = at(base, offset);
    if (!start) return std::nullopt;
    std::array<std::uint8_t, 2> count_bytes{};
    if (read(*start, count_bytes.data(), 2) < 2) return std::nullopt;
    const std::uint16_t count = u16(count_bytes.data());
    if (count == 0 || count > kMaxIfdEntries) return std::nullopt;
    const auto entries_at = at(*start, 2);
    if (!entries_at) return std::nullopt;
    std::array<std::uint8_t, kMaxIfdEntries * 12 + 4> bytes;
    const std::size_t wanted = std::size_t{count} * 12 + 4;
    const std::size_t got = read(*entries_at, bytes.data(), wanted);
    // Only the entries are required. With 3 entries 40 bytes are wanted but 36 are enough, and a
    // cut next offset then counts as the end of the chain.
    if (got < std::size_t{count} * 12) return std::nullopt;
    Ifd ifd;
    ifd.entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* e = &bytes[i * 12];
        IfdEntry entry;
        entry.tag = u16(e);
        entry.type = u16(e + 2);
        entry.count = u32(e + 4);
        // The value bytes stay in file order, since their meaning depends on the type and on the
        // byte order, which entry_value applies later.
        std::copy_n(e + 8, 4, entry.value.begin());
        ifd.entries.push_back(entry);
    }
    ifd.next = got == wanted ? u32(&bytes[std::size_t{count} * 12]) : 0;
    return ifd;
}

std::optional<std::string> Tiff::ascii(const IfdEntry& entry) const {
    if (entry.type != 2 || entry.count == 0 || entry.count > kMaxAsciiBytes) return std::nullopt;
    // Up to four bytes of text sit in the entry itself. Longer text is at an offset from base.
    if (entry.count <= 4) return latin1_text(std::span(entry.value.data(), entry.count));
    std::array<std::uint8_t, kMaxAsciiBytes> bytes{};
    const auto where = at(base, value(entry));
    const std::size_t got = where ? read(*where, bytes.data(), entry.count) : 0;
    // A short or failed read still gives a text, possibly an empty one, so callers test for empty
    // as well as for none.
    return latin1_text(std::span(bytes.data(), got));
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> ifd_jpeg(bool little_endian, std::span<const IfdEntry> entries) {
    const auto first = [&](std::uint16_t tag) -> const IfdEntry* {
        for (const IfdEntry& entry : entries)
            if (entry.tag == tag) return &entry;
        return nullptr;
    };
    const IfdEntry* jpeg_offset = first(kTagJpegOffset);
    const IfdEntry* jpeg_length = first(kTagJpegLength);
    // The explicit offset and length pair takes precedence over strips. Neither value is checked
    // here: decodable_jpeg refuses zeros and offsets that overflow.
    if (jpeg_offset && jpeg_length)
        return std::pair<std::uint64_t, std::uint64_t>{entry_value(little_endian, *jpeg_offset),
                                                       entry_value(little_endian, *jpeg_length)};
    const IfdEntry* compression = first(kTagCompression);
    const IfdEntry* strip_offsets = first(kTagStripOffsets);
    const IfdEntry* strip_counts = first(kTagStripByteCounts);
    if (!compression || !strip_offsets || !strip_counts) return std::nullopt;
    const std::uint32_t scheme = entry_value(little_endian, *compression);
    // Schemes 6 and 7 are the two JPEG compressions of TIFF. Strips of other schemes hold no JPEG
    // stream.
    if (scheme != 6 && scheme != 7) return std::nullopt;
    // With a single strip the entry holds the offset and the byte count directly. With more, the
    // value would normally point to an array instead.
    if (strip_offsets->count != 1 || strip_counts->count != 1) return std::nullopt;
    return std::pair<std::uint64_t, std::uint64_t>{entry_value(little_endian, *strip_offsets),
                                                   entry_value(little_endian, *strip_counts)};
}

std::optional<EmbeddedJpeg> decodable_jpeg(int fd, std::uint64_t base, std::uint64_t offset, std::uint64_t length,
                                           std::span<const std::uint8_t> head) {
    if (offset == 0 || length == 0) return std::nullopt;
    const auto start = at(base, offset);
    if (!start) return std::nullopt;
    const std::uint64_t wanted = std::min<std::uint64_t>(length, kHeadBytes);
    std::optional<JpegFrame> frame;
    // The head serves if it holds all wanted bytes, or if it is the whole file and the stream is
    // merely cut short. When a short head ends before the start, neither branch runs and the
    // result is none.
    if (*start < head.size() && (wanted <= head.size() - *start || head.size() < kHeadBytes)) {
        // Inside the bytes read already (or the whole file is in them).
        frame =
            jpeg_frame(head.subspan(static_cast<std::size_t>(*start),
                                    static_cast<std::size_t>(std::min<std::uint64_t>(wanted, head.size() - *start))));
    } else if (head.empty() || head.size() == kHeadBytes) {
        frame = jpeg_frame(read_up_to(fd, *start, wanted));
    }
    // C0 to C2 are baseline, extended sequential and progressive frames. Lossless C3, common for
    // raw sensor data, and the later kinds are not taken as previews.
    if (!frame || frame->marker > 0xC2) return std::nullopt;
    return EmbeddedJpeg{*start, length, frame->width, frame->height};
}

std::optional<JpegFrame> jpeg_frame(std::span<const std::uint8_t> b) {
    std::optional<JpegFrame> found;
    walk_markers(b, [&](std::size_t p, std::uint8_t m) {
        // After the marker come two length bytes, one of precision, two of height and two of
        // width, so the width ends at p + 8. A header cut before that gives no frame.
        if (!is_frame_marker(m) || p + 2 + 7 > b.size()) return false;
        found = JpegFrame{be16(&b[p + 7]), be16(&b[p + 5]), m};
        return true;
    });
    return found;
}

std::optional<std::size_t> exif_offset(std::span<const std::uint8_t> b) {
    static constexpr std::array<std::uint8_t, 6> kExif{'E', 'x', 'i', 'f', 0, 0};
    std::optional<std::size_t> found;
    walk_markers(b, [&](std::size_t p, std::uint8_t m) {
        // Requires the length, the six signature bytes and at least one byte after them. The walk
        // ensures p + 4 <= size, so the subtraction cannot wrap.
        if (m != 0xE1 || b.size() - (p + 2) <= 8) return false;
        if (!std::equal(kExif.begin(), kExif.end(), b.begin() + static_cast<std::ptrdiff_t>(p + 4))) return false;
        // Skips the marker (2), the length (2) and the signature (6) to the TIFF header.
        // read_container passes this position as the base, which works because its head starts at
        // file offset 0.
        found = p + 10;
        return true;
    });
    return found;
}

bool is_whole_jpeg(std::span<const std::uint8_t> b) {
    const std::size_t n = b.size();
    bool whole = false;
    walk_markers(b, [&](std::size_t p, std::uint8_t m) {
        if (!is_frame_marker(m)) return false;
        // The usual case, an end marker in the last two bytes, avoids the search. The search
        // serves files with extra bytes after the picture.
        if (b[n - 2] == 0xFF && b[n - 1] == 0xD9) {
            whole = true;
        } else if (n - p >= 5) {
            // FF D9 at some position p + 2 .. n - 3, looked for from the end.
            for (std::size_t i = n - 3; i >= p + 2; --i) {
                // With n = 100 and the frame header at 20, i runs from 97 down to 22. The check on
                // n - p makes the start valid, and since p is at least 2 the unsigned index stops
                // before it could wrap.
                if (b[i] == 0xFF && b[i + 1] == 0xD9) {
                    whole = true;
                    break;
                }
            }
        }
        // The first frame header settles the answer. Without one before the scan, whole stays
        // false even if an end marker exists.
        return true;
    });
    return whole;
}

// The marker check comes first so that data without a frame header or end marker is refused
// without the cost of decoding.
bool is_sound_jpeg(std::span<const std::uint8_t> b) { return is_whole_jpeg(b) && image_io::jpeg_decodes_whole(b); }

// Expects the Exif form year:month:day hour:minute:second. No time zone is applied, so the result
// follows the camera's own clock and is meant for comparing times, not as a UTC instant.
std::optional<double> capture_seconds(std::string_view text, std::optional<std::string_view> subseconds) {
    std::size_t pos = 0;
    const auto year = parse_digits(text, pos, 4, 4);
    if (!year || !expect(text, pos, ':')) return std::nullopt;
    const auto month = parse_digits(text, pos, 1, 2);
    if (!month || !expect(text, pos, ':')) return std::nullopt;
    const auto day = parse_digits(text, pos, 1, 2);
    if (!day || !expect(text, pos, ' ')) return std::nullopt;
    const auto hour = parse_digits(text, pos, 1, 2);
    if (!hour || !expect(text, pos, ':')) return std::nullopt;
    const auto minute = parse_digits(text, pos, 1, 2);
    if (!minute || !expect(text, pos, ':')) return std::nullopt;
    const auto second = parse_digits(text, pos, 1, 2);
    // The text must end with the seconds. Anything after them makes the whole time absent.
    if (!second || pos != text.size()) return std::nullopt;
    if (*hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
    const auto days = platform::days_from_civil({*year, *month, *day});
    if (!days) return std::nullopt;
    double seconds = static_cast<double>(*days * 86400 + *hour * 3600 + *minute * 60 + *second);
    // Subseconds are the digits after the decimal point, so leading zeros count: "5" adds 0.5 and
    // "05" adds 0.05. Text with any other character is ignored and the whole-second time stays.
    if (subseconds && !subseconds->empty() &&
        std::all_of(subseconds->begin(), subseconds->end(), [](char c) { return c >= '0' && c <= '9'; })) {
        const std::string fraction = "0." + std::string(*subseconds);
        double value = 0;
        const auto parsed = std::from_chars(fraction.data(), fraction.data() + fraction.size(), value);
        if (parsed.ec == std::errc{}) seconds += value;
    }
    return seconds;
}

// A stable id for the camera body: the serial number if present, otherwise model and owner
// together. Two bodies of one model with the same owner and no serial share an id.
std::optional<std::string> CaptureInfo::body() const {
    std::string key;
    if (serial) {
        key = "serial";
        key.push_back('\0');
        key += *serial;
    } else if (model || owner) {
        // The leading word and the NULs keep different inputs apart: model "AB" with owner "C"
        // would otherwise join to the same key as "A" with "BC". Text from latin1_text contains no
        // NUL itself.
        key = "model";
        key.push_back('\0');
        key += model.value_or("");
        key.push_back('\0');
        key += owner.value_or("");
    } else {
        return std::nullopt;
    }
    const platform::Blake3Digest digest = platform::blake3_digest(std::string_view(key));
    // The first 8 digest bytes give 16 hex digits.
    return platform::to_hex(std::span(digest.data(), 8));
}

std::vector<std::uint8_t> with_orientation(std::vector<std::uint8_t> b, std::uint8_t orientation) {
    // Orientation 1 needs no tag, and values outside 2 to 8 are ignored. A stream that already has
    // an Exif segment is returned as it is, so it never gets a second one.
    if (orientation < 2 || orientation > 8 || b.size() < 2 || b[0] != 0xFF || b[1] != 0xD8 || exif_offset(b)) return b;
    const std::uint8_t block[38] = {
        0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x22,        'E',  'x',  'i',  'f',  0x00, 0x00, 0x4D,
        0x4D, 0x00, 0x2A, 0x00, 0x00, 0x00,        0x08, 0x00, 0x01, 0x01, 0x12, 0x00, 0x03,
        0x00, 0x00, 0x00, 0x01, 0x00, orientation, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    };
    std::vector<std::uint8_t> out;
    // The block begins with its own FF D8, so the input's first two bytes are dropped: 38 - 2 = 36
    // bytes are added.
    out.reserve(b.size() + 36);
    out.insert(out.end(), std::begin(block), std::end(block));
    out.insert(out.end(), b.begin() + 2, b.end());
    return out;
}

std::vector<std::uint8_t> read_up_to(int fd, std::uint64_t offset, std::uint64_t count) {
    // Never allocate past the end of the file: counts come from the file itself.
    if (const auto size = file_size(fd)) count = std::min(count, *size > offset ? *size - offset : 0);
    std::vector<std::uint8_t> out;
    // Larger reads grow the buffer one MiB at a time, so memory follows the bytes that really
    // arrive even if the file size is unknown. Counts up to kHeadBytes are read in one piece.
    constexpr std::uint64_t kPiece = 1u << 20;
    std::uint64_t done = 0;
    while (done < count) {
        const auto piece = static_cast<std::size_t>(std::min(count - done, count <= kHeadBytes ? count : kPiece));
        out.resize(static_cast<std::size_t>(done) + piece);
        const std::size_t got = pread_full(fd, out.data() + done, piece, offset + done);
        done += got;
        // A short piece means the end of the file or a failed read. The resize below then drops
        // the unfilled part of the buffer.
        if (got < piece) break;
    }
    out.resize(static_cast<std::size_t>(done));
    return out;
}

// The result can be shorter than preview.length, because the length is the file's own claim and
// read_up_to stops at the end of the file. is_whole_jpeg tells whether the end marker is there.
std::optional<std::vector<std::uint8_t>> read_preview(int fd, const EmbeddedJpeg& preview) {
    if (preview.length == 0 || preview.length > kMaxPreviewBytes) return std::nullopt;
    return read_up_to(fd, preview.offset, preview.length);
}

std::optional<Container> read_tiff(int fd, std::uint64_t base, bool want_previews, std::span<const std::uint8_t> head) {
    const auto tiff = Tiff::open(fd, base, head);
    if (!tiff) return std::nullopt;
    Container container;
    CaptureInfo& info = container.info;
    std::vector<std::uint32_t> sub_ifds;
    std::optional<std::uint32_t> exif_ifd;
    const auto add_preview = [&](const Ifd& ifd) {
        if (!want_previews) return;
        const auto stream = ifd_jpeg(tiff->little_endian, ifd.entries);
        if (!stream) return;
        if (auto jpeg = decodable_jpeg(fd, base, stream->first, stream->second, head))
            container.previews.push_back(*jpeg);
    };

    std::uint64_t offset = tiff->first_ifd;
    for (std::size_t index = 0; index < kMaxChainIfds && offset != 0; ++index) {
        const auto ifd = tiff->ifd(offset);
        // A broken IFD ends the chain but keeps what earlier ones gave.
        if (!ifd) break;
        if (index == 0) {
            for (const IfdEntry& entry : ifd->entries) {
                switch (entry.tag) {
                    case kTagModel:
                        if (auto text = tiff->ascii(entry); text && !text->empty()) info.model = std::move(*text);
                        break;
                    case kTagOrientation: {
                        const std::uint32_t value = tiff->value(entry);
                        // Checked before the cast, which would turn 256 into 0. Values from 9 to
                        // 255 pass through, and with_orientation ignores them.
                        info.orientation = value < 256 ? static_cast<std::uint8_t>(value) : 1;
                        break;
                    }
                    case kTagSubIfds: {
                        // A repeated tag replaces the earlier list instead of adding to it.
                        sub_ifds.clear();
                        if (entry.type != 4 && entry.type != 13) break;
                        const std::uint32_t count = std::min<std::uint32_t>(entry.count, kMaxSubIfds);
                        // One offset is stored in the entry itself, while several are stored
                        // elsewhere and the entry holds their position.
                        if (count == 1) {
                            sub_ifds.push_back(tiff->value(entry));
                        } else if (count > 1) {
                            std::array<std::uint8_t, kMaxSubIfds * 4> bytes{};
                            const auto where = at(base, tiff->value(entry));
                            const std::size_t got = where ? tiff->read(*where, bytes.data(), count * 4) : 0;
                            // Only complete offsets are taken: if 10 of 12 bytes arrive, two are
                            // kept.
                            for (std::size_t i = 0; i + 4 <= got; i += 4) sub_ifds.push_back(tiff->u32(&bytes[i]));
                        }
                        break;
                    }
                    case kTagExif: exif_ifd = tiff->value(entry); break;
                    default: break;
                }
            }
        }
        add_preview(*ifd);
        offset = ifd->next;
    }
    if (want_previews) {
        for (const std::uint32_t sub : sub_ifds)
            if (const auto ifd = tiff->ifd(sub)) add_preview(*ifd);
    }
    // The Exif offset was only noted during the chain walk and is followed here, also when
    // previews are not wanted. Zero means no Exif IFD.
    if (exif_ifd && *exif_ifd != 0) {
        if (const auto exif = tiff->ifd(*exif_ifd)) {
            // A zero ISO or focal length stands for an unknown value and leaves the field absent.
            if (const IfdEntry* e = exif->find(kTagIso); e && tiff->value(*e) != 0) info.iso = tiff->value(*e);
            if (const IfdEntry* e = exif->find(kTagFocal35mm); e && tiff->value(*e) != 0)
                info.focal_35mm = tiff->value(*e);
            std::optional<std::string> subseconds;
            // Read before the capture time, which needs the subseconds, whatever the order of the
            // entries in the file.
            if (const IfdEntry* e = exif->find(kTagSubSecOriginal)) subseconds = tiff->ascii(*e);
            info.has_subseconds = subseconds && !subseconds->empty();
            if (const IfdEntry* e = exif->find(kTagDateTimeOriginal))
                if (const auto text = tiff->ascii(*e)) info.capture_time = capture_seconds(*text, subseconds);
            if (const IfdEntry* e = exif->find(kTagBodySerial))
                if (auto text = tiff->ascii(*e); text && !text->empty()) info.serial = std::move(*text);
            if (const IfdEntry* e = exif->find(kTagOwnerName))
                if (auto text = tiff->ascii(*e); text && !text->empty()) info.owner = std::move(*text);
        }
    }
    // Narrowest first, so the widest preview is last. Previews of equal width keep the order
    // found: the chain before the SubIFDs.
    std::stable_sort(container.previews.begin(), container.previews.end(),
                     [](const EmbeddedJpeg& a, const EmbeddedJpeg& b) { return a.width < b.width; });
    return container;
}

Container read_container(int fd) {
    const std::vector<std::uint8_t> head = read_up_to(fd, 0, kHeadBytes);
    if (head.size() >= 2 && head[0] == 0xFF && head[1] == 0xD8) {
        Container container;
        // If the size is unknown the preview gets length 0, which read_preview refuses.
        const std::uint64_t size = file_size(fd).value_or(0);
        const auto frame = jpeg_frame(head);
        // Previews are not asked for here, so a thumbnail inside the Exif data is not listed
        // beside the picture itself.
        if (const auto exif = exif_offset(head))
            if (auto tiff = read_tiff(fd, *exif, false, head)) container.info = std::move(tiff->info);
        // The picture is listed even when the head shows no frame header, with width and height 0.
        container.previews.push_back(EmbeddedJpeg{0, size, frame ? frame->width : 0, frame ? frame->height : 0});
        return container;
    }
    if (auto tiff = read_tiff(fd, 0, true, head)) return std::move(*tiff);
    return {};
}

}  // namespace folio_harbor::culling_engine::embedded
