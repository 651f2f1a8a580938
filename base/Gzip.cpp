/*
 * Unpacks and packs gzip data in memory through zlib. gunzip walks the members of a file one after
 * another: readHeader finds where the deflate data starts, inflateMember unpacks it and checks its
 * trailer, and the end it returns is where the next header is read. All members append to one
 * buffer, whose fill level is carried in produced. GzipWriter keeps one zlib stream across calls,
 * so add may be called repeatedly before a single finish.
 */
#include "base/Gzip.h"

#include <algorithm>
#include <climits>

#define ZLIB_CONST
#include <zlib.h>

namespace Tarvelin {
namespace {

constexpr uint8_t Magic1 = 0x1F, Magic2 = 0x8B, Deflate = 8;
constexpr uint8_t FlagHeaderCrc = 2, FlagExtra = 4, FlagName = 8, FlagComment = 16, FlagsReserved = 0xE0;
constexpr size_t FixedHeaderBytes = 10, TrailerBytes = 8;
constexpr size_t OutputChunk = 64 * 1024;

uint32_t littleEndian32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

uint32_t crc32Of(const uint8_t* data, size_t size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib counts in uInt; an image is far below that, but a span need not be.
    for (size_t done = 0; done < size;) {
        const size_t piece = std::min<size_t>(size - done, UINT_MAX);
        crc = crc32(crc, data + done, uInt(piece));
        done += piece;
    }
    return uint32_t(crc);
}

// dataAt counts from the start of the file, not of the member, and means something only when
// result is Ok.
struct Header {
    GunzipResult result = GunzipResult::Ok;
    size_t dataAt = 0;
};

// The header of the member at `at`: where its deflate data starts.
Header readHeader(std::span<const uint8_t> file, size_t at) {
    const uint8_t* p = file.data() + at;
    const size_t left = file.size() - at;
    const uint8_t start[3] = {Magic1, Magic2, Deflate};
    // Only the bytes present are compared, so a file ending after 1F 8B passes here and is told as
    // CutOff by the next line, not as NotGzip.
    if (!std::equal(p, p + std::min<size_t>(left, 3), start)) return {GunzipResult::NotGzip};
    if (left < FixedHeaderBytes) return {GunzipResult::CutOff};
    const uint8_t flags = p[3];
    if (flags & FlagsReserved) return {GunzipResult::NotGzip};
    size_t pos = FixedHeaderBytes;
    if (flags & FlagExtra) {
        if (left - pos < 2) return {GunzipResult::CutOff};
        // Low byte first: 05 01 gives 5 + 256 = 261 bytes to skip.
        const size_t extra = size_t(p[pos]) | size_t(p[pos + 1]) << 8;
        pos += 2;
        if (left - pos < extra) return {GunzipResult::CutOff};
        pos += extra;
    }
    // The name lies before the comment, each ended by a zero byte, so this order must stay.
    for (uint8_t text : {FlagName, FlagComment}) {
        if (!(flags & text)) continue;
        const uint8_t* end = std::find(p + pos, p + left, uint8_t(0));
        if (end == p + left) return {GunzipResult::CutOff};
        pos = size_t(end - p) + 1;
    }
    if (flags & FlagHeaderCrc) {
        if (left - pos < 2) return {GunzipResult::CutOff};
        const uint32_t stored = uint32_t(p[pos]) | uint32_t(p[pos + 1]) << 8;
        // The sum covers the header up to here, so it is taken before pos moves past the stored
        // value.
        if ((crc32Of(p, pos) & 0xFFFF) != stored) return {GunzipResult::Damaged};
        pos += 2;
    }
    return {GunzipResult::Ok, at + pos};
}

// Owns one raw inflate stream: negative window bits make zlib expect no header or trailer, which
// readHeader and inflateMember handle instead. Copying is barred because two objects would end the
// same zlib state.
class Inflater {
public:
    Inflater() { started_ = inflateInit2(&z_, -MAX_WBITS) == Z_OK; }
    ~Inflater() {
        if (started_) inflateEnd(&z_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool started() const { return started_; }
    z_stream& stream() { return z_; }

private:
    z_stream z_{};
    bool started_ = false;
};

struct Member {
    GunzipResult result = GunzipResult::Ok;
    size_t end = 0;  // the offset after its trailer
};

// Inflates the member whose deflate data starts at dataAt into out from `produced`; out has
// room for one byte more than the caller takes, so a byte there means the data is too long.
Member inflateMember(std::span<const uint8_t> file, size_t dataAt, std::vector<uint8_t>& out, size_t& produced) {
    Inflater inflater;
    if (!inflater.started()) return {GunzipResult::InflateFailed};
    z_stream& z = inflater.stream();
    const size_t start = produced;
    // The file is read no larger than a few megabytes, well within zlib's counts.
    z.next_in = file.data() + dataAt;
    z.avail_in = uInt(file.size() - dataAt);
    z.next_out = out.data() + produced;
    z.avail_out = uInt(out.size() - produced);
    for (;;) {
        const int result = inflate(&z, Z_NO_FLUSH);
        produced = out.size() - z.avail_out;
        if (result == Z_STREAM_END && z.avail_out > 0) break;
        if (result == Z_DATA_ERROR || result == Z_NEED_DICT) return {GunzipResult::Damaged};
        if (result == Z_MEM_ERROR || result == Z_STREAM_ERROR) return {GunzipResult::InflateFailed};
        // Full output is tested before missing input, so data that fills the buffer and is also
        // cut off counts as TooLarge.
        if (z.avail_out == 0) return {GunzipResult::TooLarge};
        if (result == Z_BUF_ERROR || z.avail_in == 0) return {GunzipResult::CutOff};
    }
    // total_in counts only the deflate bytes used, so this holds even when more members follow.
    const size_t trailerAt = dataAt + size_t(z.total_in);
    if (file.size() - trailerAt < TrailerBytes) return {GunzipResult::CutOff};
    const size_t length = produced - start;
    const uint8_t* trailer = file.data() + trailerAt;
    if (littleEndian32(trailer) != crc32Of(out.data() + start, length) ||
        littleEndian32(trailer + 4) != uint32_t(length))
        return {GunzipResult::BadChecksum};
    return {GunzipResult::Ok, trailerAt + TrailerBytes};
}

}  // namespace

GunzipResult gunzip(std::span<const uint8_t> file, size_t largest, std::vector<uint8_t>& data) {
    data.clear();
    if (file.empty()) return GunzipResult::Empty;
    // With largest 100 the buffer has 101 bytes: 100 unpacked bytes leave one free and pass, 101
    // leave none and give TooLarge. The limit is for all members together.
    std::vector<uint8_t> out(largest + 1);
    size_t produced = 0;
    size_t at = 0;
    do {
        const Header header = readHeader(file, at);
        // After a whole member, bytes that do not start another are not part of the file's data.
        if (header.result == GunzipResult::NotGzip && at > 0) return GunzipResult::TrailingData;
        if (header.result != GunzipResult::Ok) return header.result;
        const Member member = inflateMember(file, header.dataAt, out, produced);
        if (member.result != GunzipResult::Ok) return member.result;
        at = member.end;
    } while (at < file.size());
    out.resize(produced);
    data = std::move(out);
    return GunzipResult::Ok;
}

struct GzipWriter::Stream {
    z_stream z{};
};

GzipWriter::GzipWriter() : stream_(std::make_unique<Stream>()) {
    // 16 more window bits: zlib writes the gzip header and trailer itself.
    ready_ = deflateInit2(&stream_->z, Z_BEST_COMPRESSION, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    // Without a stream the destructor skips deflateEnd.
    if (!ready_) stream_.reset();
}

GzipWriter::~GzipWriter() {
    if (stream_) deflateEnd(&stream_->z);
}

bool GzipWriter::deflateInto(std::span<const uint8_t> data, int flush, std::vector<uint8_t>& out) {
    if (!ready_) return false;
    z_stream& z = stream_->z;
    z.next_in = data.data();
    z.avail_in = uInt(data.size());
    for (;;) {
        const size_t old = out.size();
        out.resize(old + OutputChunk);
        z.next_out = out.data() + old;
        z.avail_out = uInt(OutputChunk);
        const int result = deflate(&z, flush);
        out.resize(out.size() - z.avail_out);
        if (result == Z_STREAM_ERROR) return ready_ = false;
        // Finishing is done only at Z_STREAM_END; for other flushes, room left in the chunk shows
        // that zlib has nothing more to give. A chunk filled exactly costs one more round.
        if (flush == Z_FINISH ? result == Z_STREAM_END : z.avail_out != 0) return true;
    }
}

bool GzipWriter::add(std::span<const uint8_t> data, std::vector<uint8_t>& out) {
    // The sync flush brings out everything given so far, so a reader can unpack up to here before
    // finish.
    return deflateInto(data, Z_SYNC_FLUSH, out);
}

bool GzipWriter::finish(std::vector<uint8_t>& out, std::span<const uint8_t> last) {
    const bool finished = deflateInto(last, Z_FINISH, out);
    ready_ = false;
    return finished;
}

std::vector<uint8_t> gzipped(std::span<const uint8_t> data) {
    GzipWriter writer;
    std::vector<uint8_t> out;
    // Even empty input yields a header and trailer, so an empty result means failure.
    if (!writer.finish(out, data)) out.clear();
    return out;
}

}  // namespace Tarvelin
