#include "Picture.h"

#include "toolkit/Exception.h"

#include <QPainter>
#include <filesystem>
#include <fstream>
#include <istream>
#include <iterator>
#include <ostream>

namespace {

uint16_t word(const QByteArray& d, qsizetype at) {
    return uint16_t(uint8_t(d[at]) | uint8_t(d[at + 1]) << 8);
}

bool isFrameMarker(const QByteArray& d, qsizetype j) {
    return uint8_t(d[j]) == 0x21 && j + 9 < d.size() && uint8_t(d[j + 1]) == 0xF9 &&
           uint8_t(d[j + 2]) == 0x04 && uint8_t(d[j + 8]) == 0x2C;
}

// The whole content of a stream, from its beginning whatever its position.
QByteArray readAll(std::istream& in) {
    in.clear();
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    QByteArray data;
    if (size >= 0 && in) {
        data.resize(qsizetype(size));
        in.read(data.data(), size);
        data.resize(qsizetype(in.gcount()));
    } else { // not seekable
        in.clear();
        std::string s{std::istreambuf_iterator<char>(in), {}};
        data = QByteArray(s.data(), qsizetype(s.size()));
    }
    return data;
}

QByteArray readFile(const std::string& filename) {
    std::error_code ec;
    const auto path = std::filesystem::path(filename);
    if (!std::filesystem::is_regular_file(path, ec)) throw Exception("Cannot open file " + filename);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Exception("Cannot open file " + filename);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0 || !in) throw Exception("Cannot read file " + filename);
    QByteArray data(qsizetype(size), Qt::Uninitialized);
    in.read(data.data(), size);
    if (in.gcount() != size) throw Exception("Cannot read file " + filename);
    return data;
}

} // namespace

TIPicture::TIPicture() = default;
TIPicture::~TIPicture() = default;

std::unique_ptr<toolkit::TGraphic> TIPicture::NewInstance() const {
    return std::make_unique<TIPicture>();
}

bool TIPicture::IsGIF(const QByteArray& d) {
    return d.size() >= 5 && d.startsWith("GIF8");
}

int TIPicture::GetFrameCount(const QByteArray& d) {
    if (!IsGIF(d)) return -1;
    int n = 0;
    for (qsizetype j = 0; j < d.size(); ++j)
        if (isFrameMarker(d, j)) ++n;
    return n;
}

TIPicture::FrameCut TIPicture::CutFrames(const QByteArray& d, int frame) {
    FrameCut cut;
    cut.Kept.reserve(d.size());
    int counter = 1;
    bool dropping = false;
    // Runs of kept bytes are appended whole; the switch falls on a marker's own first byte.
    qsizetype runStart = 0;
    for (qsizetype j = 0; j < d.size(); ++j) {
        if (!isFrameMarker(d, j)) continue;
        if (counter == frame) {
            cut.Left = word(d, j + 9);
            cut.Top = word(d, j + 11);
        }
        ++counter;
        const bool drop = counter <= frame;
        if (drop != dropping) {
            if (drop)
                cut.Kept.append(d.constData() + runStart, j - runStart);
            else
                runStart = j;
            dropping = drop;
        }
    }
    if (!dropping) cut.Kept.append(d.constData() + runStart, d.size() - runStart);
    return cut;
}

void TIPicture::LoadPicture() {
    QByteArray buffer;
    FFrameLeft = FFrameTop = 0;
    FScreenWidth = FScreenHeight = 0;
    try {
        if (IsGIF() && GetFrameCount() > 0) {
            FScreenWidth = word(FData, 6);
            FScreenHeight = word(FData, 8);
            FrameCut cut = CutFrames(FData, FFrame);
            FFrameLeft = cut.Left;
            FFrameTop = cut.Top;
            if (cut.Kept.size() == FData.size()) {
                buffer = FData;
            } else {
                // The decoder is told the whole file's length; what follows the kept bytes is zeros.
                buffer = std::move(cut.Kept);
                buffer.append(QByteArray(FData.size() - buffer.size(), '\0'));
            }
        } else {
            buffer = FData; // shared, not copied
        }
    } catch (const std::bad_alloc&) {
        throw Exception("Could not allocate memory for image");
    }
    FDecoder.reset();
    FDecoder = toolkit::PictureDecoder::Open(buffer, FData.size());
    if (!FDecoder) throw Exception("Could not load image. Invalid format");
}

void TIPicture::LoadFromFile(const std::string& filename) {
    try {
        FData = readFile(filename);
        FEmpty = false;
        FFrame = 1;
        FScreenWidth = FScreenHeight = 0;
        LoadPicture();
        Changed();
    } catch (...) {
        FEmpty = true;
    }
}

void TIPicture::LoadFromStream(std::istream* stream) {
    if (!stream) return;
    FData = readAll(*stream);
    FEmpty = false;
    FFrame = 1;
    FScreenWidth = FScreenHeight = 0;
    LoadPicture();
    Changed();
}

void TIPicture::SaveToStream(std::ostream* stream) const {
    if (stream) stream->write(FData.constData(), FData.size());
}

void TIPicture::WriteData(std::ostream* stream) const {
    SaveToStream(stream);
}

void TIPicture::ReadData(std::istream* stream) {
    if (!stream) return;
    FData = readAll(*stream);
    FEmpty = false;
    LoadPicture();
}

void TIPicture::Assign(const toolkit::TGraphic* source) {
    FEmpty = true;
    FDecoder.reset();
    if (!source) {
        FData.clear();
        Changed();
        return;
    }
    if (auto* picture = dynamic_cast<const TIPicture*>(source)) {
        FData = picture->FData; // shared: a copy costs no more than a reference count
        FEmpty = false;
        LoadPicture();
        Changed();
    }
}

void TIPicture::SetFrame(int frame) {
    FFrame = frame;
    if (FData.isEmpty()) return;
    LoadPicture();
    if (OnFrameChange) OnFrameChange(this);
}

// The decoder reports pixels (at 96 per inch) directly.
int TIPicture::Width() const {
    return FDecoder ? FDecoder->Size().width() : 0;
}

int TIPicture::Height() const {
    return FDecoder ? FDecoder->Size().height() : 0;
}

int TIPicture::LogicalWidth() const {
    if (!FDecoder) return 0;
    return FScreenWidth ? FScreenWidth : Width();
}

int TIPicture::LogicalHeight() const {
    if (!FDecoder) return 0;
    return FScreenHeight ? FScreenHeight : Height();
}

void TIPicture::Draw(QPainter& painter, const QRect& rect) {
    if (Empty() || !FDecoder) return;
    // The decoder already places a GIF's first image at its offset within the logical screen,
    // so the frame offset is not added again here.
    FDecoder->Draw(painter, QRectF(rect));
}

bool TIPicture::DrawKept(QPainter& painter, const QRect& rect, toolkit::DecodeJob* wanted) {
    if (wanted) *wanted = {};
    if (Empty() || !FDecoder) return true;
    return FDecoder->Draw(painter, QRectF(rect), toolkit::PictureDecoder::DrawMode::KeptOnly, wanted);
}
