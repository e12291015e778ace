#include "engine/JpegDecode.h"

#include "Tunables.h"
#include "engine/DecodeCancel.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio> // before jpeglib.h, which uses FILE
#include <cstring>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define SORVEL_SSE2 1
#else
#define SORVEL_SSE2 0
#endif

#include <jerror.h>
#include <jpeglib.h>

namespace engine {

namespace {

// libjpeg is handed the file 64 KB at a time, and a cancelled decode stops at the next hand-out:
// some 1.5 ms of a 24 MP photo's entropy decoding, which a skip does without a row in between.
constexpr size_t SourceChunk = 64 << 10;
// A progressive file may hold any number of scans, each a pass over every block of the picture;
// real ones have about ten. Past this many the file is taken for no picture (libjpeg-turbo's own
// tools draw the line at the same place).
constexpr int MostScans = 500;

// The reduction's fixed point: each axis's weights add up to 1 << WeightBits.
constexpr int WeightBits = 14;

struct Errors {
    jpeg_error_mgr Pub;
    std::jmp_buf Jump;
};

[[noreturn]] void errorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<Errors*>(info->err)->Jump, 1);
}

// Warnings (a file cut short, corrupt data) are counted, as libjpeg does, and never printed: the
// decode goes on.
void emitMessage(j_common_ptr info, int level) {
    if (level < 0) ++info->err->num_warnings;
}

void outputMessage(j_common_ptr) {}

struct Source {
    jpeg_source_mgr Pub;
    const JOCTET* Data;
    size_t Size;
    size_t Next; // the first byte not yet handed to libjpeg
    const DecodeCancel* Cancel;
};

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr info) {
    auto* source = reinterpret_cast<Source*>(info->src);
    if (source->Cancel && source->Cancel->Cancelled()) errorExit(reinterpret_cast<j_common_ptr>(info));
    if (source->Next >= source->Size) {
        // The file ends early: an end marker is made up, as libjpeg's own sources do, so that what
        // was read is shown and the rest is grey.
        static const JOCTET end[2] = {0xFF, JPEG_EOI};
        WARNMS(info, JWRN_JPEG_EOF);
        source->Pub.next_input_byte = end;
        source->Pub.bytes_in_buffer = 2;
        return TRUE;
    }
    const size_t n = std::min(SourceChunk, source->Size - source->Next);
    source->Pub.next_input_byte = source->Data + source->Next;
    source->Pub.bytes_in_buffer = n;
    source->Next += n;
    return TRUE;
}

void skipInput(j_decompress_ptr info, long count) {
    if (count <= 0) return;
    auto* source = reinterpret_cast<Source*>(info->src);
    if (size_t(count) <= source->Pub.bytes_in_buffer) {
        source->Pub.next_input_byte += count;
        source->Pub.bytes_in_buffer -= size_t(count);
        return;
    }
    const size_t beyond = size_t(count) - source->Pub.bytes_in_buffer;
    source->Next = source->Size - source->Next < beyond ? source->Size : source->Next + beyond;
    source->Pub.bytes_in_buffer = 0;
    fillInput(info);
}

struct Progress {
    jpeg_progress_mgr Pub;
    const DecodeCancel* Cancel;
};

// Called by libjpeg at every row of input while it reads the scans of a progressive file, and at
// every call for rows.
void progressMonitor(j_common_ptr info) {
    const auto* progress = reinterpret_cast<Progress*>(info->progress);
    if (progress->Cancel && progress->Cancel->Cancelled()) errorExit(info);
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > MostScans) errorExit(info);
}

// What libjpeg may allocate for one decode (see JpegMemoryPerFileByte).
long memoryLimit(qsizetype fileBytes) {
    const int64_t base = int64_t(ImageAllocationLimitMB) << 20;
    const int64_t most = JpegMemoryMaxMB << 20;
    return long(std::clamp<int64_t>(JpegMemoryPerFileByte * fileBytes, base, most));
}

// One libjpeg decompressor over the bytes. Its calls that may fail run inside functions that set
// the jump of its error exit and hold no object with a destructor.
struct Session {
    jpeg_decompress_struct Info{};
    Errors Error{};
    Source Input{};
    Progress Monitor{};
    bool Created = false;

    Session(const QByteArray& bytes, const DecodeCancel* cancel) {
        Info.err = jpeg_std_error(&Error.Pub);
        Error.Pub.error_exit = errorExit;
        Error.Pub.emit_message = emitMessage;
        Error.Pub.output_message = outputMessage;
        Input.Pub.init_source = initSource;
        Input.Pub.fill_input_buffer = fillInput;
        Input.Pub.skip_input_data = skipInput;
        Input.Pub.resync_to_restart = jpeg_resync_to_restart;
        Input.Pub.term_source = termSource;
        Input.Data = reinterpret_cast<const JOCTET*>(bytes.constData());
        Input.Size = size_t(bytes.size());
        Input.Cancel = cancel;
        Monitor.Pub.progress_monitor = progressMonitor;
        Monitor.Cancel = cancel;
    }
    ~Session() {
        if (Created) jpeg_destroy_decompress(&Info);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
};

bool readHeader(Session& s, JpegHeader& h) {
    if (setjmp(s.Error.Jump)) return false;
    jpeg_create_decompress(&s.Info);
    s.Created = true;
    s.Info.mem->max_memory_to_use = memoryLimit(qsizetype(s.Input.Size));
    s.Info.src = &s.Input.Pub;
    s.Info.progress = &s.Monitor.Pub;
    jpeg_read_header(&s.Info, TRUE);
    const J_COLOR_SPACE colours = s.Info.jpeg_color_space;
    const int components = s.Info.num_components;
    h.Size = QSize(int(s.Info.image_width), int(s.Info.image_height));
    h.Grey = colours == JCS_GRAYSCALE && components == 1;
    h.Streamed = h.Grey || ((colours == JCS_YCbCr || colours == JCS_RGB) && components == 3);
    h.SingleScan = !jpeg_has_multiple_scans(&s.Info);
    h.Progressive = !h.SingleScan;
    return true;
}

// Sets the least reduction M/8 that keeps the picture at least `size`; false when there is none.
bool chooseScale(Session& s, QSize size, bool grey) {
    if (setjmp(s.Error.Jump)) return false;
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
    s.Info.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_XRGB;
#else
    s.Info.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGRX; // QImage::Format_RGB32 in memory
#endif
    s.Info.scale_denom = 8;
    for (unsigned m = 1; m <= 8; ++m) {
        s.Info.scale_num = m;
        jpeg_calc_output_dimensions(&s.Info);
        if (int(s.Info.output_width) >= size.width() && int(s.Info.output_height) >= size.height())
            return true;
    }
    return false;
}

// The weights of an area-averaging reduction of `n` samples to `m` (n >= m), for the results
// [from, to): result i covers source samples i n / m to (i + 1) n / m, each weighed by how much of
// it lies inside. In fixed point, each result's weights adding up to exactly 1 << WeightBits; they
// depend only on i, n and m, so that a band of results is computed as in the whole.
struct Weights {
    std::vector<int> First, Count, Offset; // by result - from
    std::vector<uint16_t> Of;              // the weights of result i from Of[Offset[i]] on

    Weights(int n, int m, int from, int to) {
        for (int i = from; i < to; ++i) {
            const int64_t lo = int64_t(i) * n, hi = int64_t(i + 1) * n; // in units of 1 / m sample
            const int first = int(lo / m), end = int((hi + m - 1) / m);
            First.push_back(first);
            Count.push_back(end - first);
            Offset.push_back(int(Of.size()));
            int64_t given = 0;
            size_t largest = Of.size();
            int64_t largestOverlap = 0;
            for (int k = first; k < end; ++k) {
                const int64_t overlap =
                    std::min<int64_t>(int64_t(k + 1) * m, hi) - std::max<int64_t>(int64_t(k) * m, lo);
                const int64_t w = (overlap << WeightBits) / n;
                if (overlap > largestOverlap) {
                    largestOverlap = overlap;
                    largest = Of.size();
                }
                Of.push_back(uint16_t(w));
                given += w;
            }
            Of[largest] = uint16_t(Of[largest] + ((int64_t(1) << WeightBits) - given));
        }
    }
};

// Reduces rows of `channels` bytes a pixel (1: grey, 4: B, G, R and X) to the result's size,
// writing each result row of the band [y0, y1) as soon as its last source row has come. Each source
// row is first reduced across into values scaled by 128, then added into the result rows it
// overlaps, weighed; all in integers, so that the same sums come out whichever way they are made
// (with SSE2 where the processor has it, 8 values at a time).
class BoxReduce {
public:
    // The source rows handed to Add need this many bytes of padding after their last pixel.
    static constexpr int Padding = 8 * 4;

    BoxReduce(int channels, QSize source, QSize result, int y0, int y1, uchar* first, qsizetype bytesPerLine)
        : FChannels(channels), FSourceWidth(source.width()), FWidth(result.width()), FY0(y0), FNext(y0),
          FFirst(first), FBytesPerLine(bytesPerLine),
          FColumns(source.width(), result.width(), 0, result.width()),
          FRows(source.height(), result.height(), y0, y1),
          FReduced(size_t(result.width()) * size_t(channels)) {
        for (auto& sum : FSums)
            sum.assign(FReduced.size(), 0);
        // Most reductions take at most three source pixels a result pixel (libjpeg's M/8 leaves
        // less than twice the size): their weights are laid out three by three for SSE2.
        FThreeTaps = channels == 4 && *std::max_element(FColumns.Count.begin(), FColumns.Count.end()) <= 3;
        if (FThreeTaps)
            for (int x = 0; x < FWidth; ++x) {
                const uint16_t* w = FColumns.Of.data() + FColumns.Offset[size_t(x)];
                const int n = FColumns.Count[size_t(x)];
                const uint32_t w0 = w[0], w1 = n > 1 ? w[1] : 0, w2 = n > 2 ? w[2] : 0;
                FPairs.push_back(int32_t(w0 | w1 << 16));
                FPairs.push_back(int32_t(w2));
            }
    }

    int FirstSourceRow() const { return FRows.First.front(); }
    int EndSourceRow() const { return FRows.First.back() + FRows.Count.back(); }

    // Source row `j`, given in order from FirstSourceRow to EndSourceRow.
    void Add(int j, const uchar* row) {
        if (FSourceWidth == FWidth)
            for (size_t i = 0; i < FReduced.size(); ++i)
                FReduced[i] = int16_t(row[i] << 7);
        else if (FThreeTaps)
            ReduceThree(row);
        else if (FChannels == 4)
            ReduceColumns<4>(row);
        else
            ReduceColumns<1>(row);
        for (int y = FNext, end = FY0 + int(FRows.First.size()); y < end && y <= FNext + 1; ++y) {
            const int at = y - FY0, first = FRows.First[size_t(at)];
            if (j < first || j >= first + FRows.Count[size_t(at)]) continue;
            Accumulate(FSums[size_t(y & 1)].data(), FRows.Of[size_t(FRows.Offset[size_t(at)] + j - first)]);
        }
        const int at = FNext - FY0;
        if (at < int(FRows.First.size()) && j == FRows.First[size_t(at)] + FRows.Count[size_t(at)] - 1) {
            Emit(FSums[size_t(FNext & 1)].data(), FFirst + qsizetype(at) * FBytesPerLine);
            ++FNext;
        }
    }

private:
    // The sums are scaled by both axes' weights and by the 128 of the row reduced across.
    static constexpr int Shift = WeightBits + 7;
    static constexpr int32_t Half = int32_t(1) << (Shift - 1);

    template <int C> void ReduceColumns(const uchar* row) {
        int16_t* out = FReduced.data();
        const uint16_t* weights = FColumns.Of.data();
        for (int x = 0; x < FWidth; ++x) {
            const uchar* p = row + size_t(FColumns.First[size_t(x)]) * C;
            const uint16_t* w = weights + FColumns.Offset[size_t(x)];
            int32_t sum[C] = {};
            for (int k = 0, n = FColumns.Count[size_t(x)]; k < n; ++k, p += C)
                for (int c = 0; c < C; ++c)
                    sum[c] += int32_t(w[k]) * p[c];
            for (int c = 0; c < C; ++c)
                out[x * C + c] = int16_t((sum[c] + 64) >> (WeightBits - 7));
        }
    }

    void ReduceThree(const uchar* row) {
        int16_t* out = FReduced.data();
        const int32_t* pairs = FPairs.data();
#if SORVEL_SSE2
        const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi32(64);
        for (int x = 0; x < FWidth; ++x, out += 4, pairs += 2) {
            const uchar* p = row + size_t(FColumns.First[size_t(x)]) * 4;
            int32_t third;
            std::memcpy(&third, p + 8, 4);
            const __m128i p01 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
            const __m128i p2 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(third), zero);
            // Each channel's first two pixels side by side against the first two weights, then the
            // third against the third.
            const __m128i a =
                _mm_madd_epi16(_mm_unpacklo_epi16(p01, _mm_srli_si128(p01, 8)), _mm_set1_epi32(pairs[0]));
            const __m128i b = _mm_madd_epi16(_mm_unpacklo_epi16(p2, zero), _mm_set1_epi32(pairs[1]));
            const __m128i sum = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(a, b), round), WeightBits - 7);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(sum, sum));
        }
#else
        for (int x = 0; x < FWidth; ++x, out += 4, pairs += 2) {
            const uchar* p = row + size_t(FColumns.First[size_t(x)]) * 4;
            const int32_t w0 = pairs[0] & 0xFFFF, w1 = (pairs[0] >> 16) & 0xFFFF, w2 = pairs[1];
            for (int c = 0; c < 4; ++c)
                out[c] = int16_t((w0 * p[c] + w1 * p[4 + c] + w2 * p[8 + c] + 64) >> (WeightBits - 7));
        }
#endif
    }

    void Accumulate(int32_t* sum, int32_t w) const {
        const int16_t* h = FReduced.data();
        const size_t n = FReduced.size();
        size_t i = 0;
#if SORVEL_SSE2
        const __m128i zero = _mm_setzero_si128(), weight = _mm_set1_epi32(w);
        for (; i + 8 <= n; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i));
            auto* s = reinterpret_cast<__m128i*>(sum + i);
            _mm_storeu_si128(
                s, _mm_add_epi32(_mm_loadu_si128(s), _mm_madd_epi16(_mm_unpacklo_epi16(v, zero), weight)));
            _mm_storeu_si128(s + 1, _mm_add_epi32(_mm_loadu_si128(s + 1),
                                                  _mm_madd_epi16(_mm_unpackhi_epi16(v, zero), weight)));
        }
#endif
        for (; i < n; ++i)
            sum[i] += w * h[i];
    }

    void Emit(int32_t* sum, uchar* out) const {
        const size_t n = FReduced.size();
        size_t i = 0;
#if SORVEL_SSE2
        const __m128i half = _mm_set1_epi32(Half), zero = _mm_setzero_si128();
        for (; i + 8 <= n; i += 8) {
            auto* s = reinterpret_cast<__m128i*>(sum + i);
            const __m128i lo = _mm_srai_epi32(_mm_add_epi32(_mm_loadu_si128(s), half), Shift);
            const __m128i hi = _mm_srai_epi32(_mm_add_epi32(_mm_loadu_si128(s + 1), half), Shift);
            const __m128i words = _mm_packs_epi32(lo, hi);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(words, words));
            _mm_storeu_si128(s, zero);
            _mm_storeu_si128(s + 1, zero);
        }
#endif
        for (; i < n; ++i) {
            out[i] = uchar((sum[i] + Half) >> Shift);
            sum[i] = 0;
        }
    }

    const int FChannels, FSourceWidth, FWidth, FY0;
    int FNext; // the first result row not yet written
    uchar* const FFirst;
    const qsizetype FBytesPerLine;
    const Weights FColumns, FRows;
    bool FThreeTaps = false;
    std::vector<int32_t> FPairs;   // with three taps: the first two weights packed, then the third
    std::vector<int16_t> FReduced; // the source row reduced across
    std::vector<int32_t> FSums[2]; // by result row, alternately
};

bool readRows(Session& s, BoxReduce& reduce, JSAMPARRAY buffer, JDIMENSION bufferRows) {
    if (setjmp(s.Error.Jump)) return false;
    const auto cancelled = [&] { return s.Input.Cancel && s.Input.Cancel->Cancelled(); };
    jpeg_start_decompress(&s.Info);
    const auto first = JDIMENSION(reduce.FirstSourceRow()), end = JDIMENSION(reduce.EndSourceRow());
    if (first > 0) jpeg_skip_scanlines(&s.Info, first);
    while (s.Info.output_scanline < end) {
        if (cancelled()) return false;
        const JDIMENSION at = s.Info.output_scanline;
        const JDIMENSION n = jpeg_read_scanlines(&s.Info, buffer, bufferRows);
        if (n == 0) return false;
        for (JDIMENSION i = 0; i < n && at + i < end; ++i)
            reduce.Add(int(at + i), buffer[i]);
    }
    return !cancelled();
}

} // namespace

JpegHeader readJpegHeader(const QByteArray& bytes) {
    Session s(bytes, nullptr);
    JpegHeader header;
    return readHeader(s, header) ? header : JpegHeader();
}

int jpegScale(QSize stored, QSize size) {
    if (stored.isEmpty() || size.isEmpty()) return 0;
    for (int m = 1; m <= 8; ++m)
        if ((qint64(stored.width()) * m + 7) / 8 >= size.width() &&
            (qint64(stored.height()) * m + 7) / 8 >= size.height())
            return m;
    return 0;
}

bool decodeJpegRows(const QByteArray& bytes, QSize size, int y0, int y1, uchar* first, qsizetype bytesPerLine,
                    const DecodeCancel* cancel) {
    if (size.isEmpty() || y0 < 0 || y1 > size.height() || y0 >= y1) return false;
    Session s(bytes, cancel);
    JpegHeader header;
    if (!readHeader(s, header) || !header.Streamed || !chooseScale(s, size, header.Grey)) return false;
    const QSize scaled(int(s.Info.output_width), int(s.Info.output_height));
    const int channels = header.Grey ? 1 : 4;
    BoxReduce reduce(channels, scaled, size, y0, y1, first, bytesPerLine);
    const JDIMENSION bufferRows = JDIMENSION(std::max(s.Info.rec_outbuf_height, 1));
    const size_t rowBytes = size_t(scaled.width()) * size_t(channels) + BoxReduce::Padding;
    std::vector<uchar> rows(rowBytes * bufferRows);
    std::vector<JSAMPROW> pointers(bufferRows);
    for (JDIMENSION i = 0; i < bufferRows; ++i)
        pointers[i] = rows.data() + size_t(i) * rowBytes;
    return readRows(s, reduce, pointers.data(), bufferRows);
}

QImage decodeJpeg(const QByteArray& bytes, QSize size, const DecodeCancel* cancel) {
    const JpegHeader header = readJpegHeader(bytes);
    if (!header.Streamed || !jpegScale(header.Size, size)) return {};
    const qint64 pixelBytes = header.Grey ? 1 : 4;
    if (pixelBytes * size.width() * size.height() > (qint64(ImageAllocationLimitMB) << 20)) return {};
    QImage image(size, jpegFormat(header));
    if (image.isNull()) return {};
    if (!decodeJpegRows(bytes, size, 0, size.height(), image.bits(), image.bytesPerLine(), cancel)) return {};
    return image;
}

} // namespace engine
