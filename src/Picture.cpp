#include "Picture.h"

#include "Tunables.h"
#include "toolkit/Exception.h"
#include "toolkit/Files.h"

#include <QPainter>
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

QByteArray TIPicture::DecoderBuffer(const QByteArray& raw, int frame, FrameCut* cut, uint16_t* screenWidth,
                                    uint16_t* screenHeight) {
    if (!IsGIF(raw) || GetFrameCount(raw) <= 0) return raw; // shared, not copied
    *screenWidth = word(raw, 6);
    *screenHeight = word(raw, 8);
    *cut = CutFrames(raw, frame);
    if (cut->Kept.size() == raw.size()) return raw;
    // The decoder is told the whole file's length; what follows the kept bytes is zeros.
    QByteArray buffer = std::move(cut->Kept);
    buffer.append(QByteArray(raw.size() - buffer.size(), '\0'));
    return buffer;
}

TIPicture::Opened TIPicture::OpenBytes(const std::shared_ptr<engine::TPictureBytes>& bytes,
                                       const QByteArray& raw, int frame) {
    Opened opened;
    QByteArray buffer;
    try {
        FrameCut cut;
        buffer = DecoderBuffer(raw, frame, &cut, &opened.ScreenWidth, &opened.ScreenHeight);
        opened.FrameLeft = cut.Left;
        opened.FrameTop = cut.Top;
    } catch (const std::bad_alloc&) {
        throw Exception("Could not allocate memory for image");
    }
    // Bytes that the store may let go are fetched again at each decode; others stay with the
    // decoder, which shares them.
    engine::PictureDecoder::Fetch fetch;
    if (bytes && bytes->Rereadable())
        fetch = [bytes, frame](bool read) -> QByteArray {
            try {
                FrameCut cut;
                uint16_t w = 0, h = 0;
                return DecoderBuffer(read ? bytes->Fetch() : bytes->Peek(), frame, &cut, &w, &h);
            } catch (const std::bad_alloc&) {
                return {};
            }
        };
    opened.Decoder = engine::PictureDecoder::Open(buffer, raw.size(), std::move(fetch));
    if (!opened.Decoder) throw Exception("Could not load image. Invalid format");
    return opened;
}

void TIPicture::LoadPicture() {
    FFrameLeft = FFrameTop = 0;
    FScreenWidth = FScreenHeight = 0;
    FDecoder.reset();
    Opened opened = OpenBytes(FBytes, Data(), FFrame);
    FDecoder = std::move(opened.Decoder);
    FFrameLeft = opened.FrameLeft;
    FFrameTop = opened.FrameTop;
    FScreenWidth = opened.ScreenWidth;
    FScreenHeight = opened.ScreenHeight;
}

QByteArray TIPicture::Data() const {
    return FBytes ? FBytes->Fetch() : QByteArray();
}

TLoadedFile TIPicture::ReadFile(const std::string& filename) {
    TLoadedFile file;
    try {
        toolkit::ReadLimits limits;
        limits.MaxSize = int64_t(PictureFileLimitMB) << 20;
        // What follows the most a picture's pixels could take (a phone's video after its photo,
        // or plain junk) is never read.
        limits.Useful = [](const QByteArray& head, int64_t size) -> int64_t {
            const qint64 most = engine::PictureDecoder::LargestUsefulFile(head);
            return most < 0 ? size : std::min<int64_t>(size, most);
        };
        toolkit::FileStamp stamp;
        QByteArray data = toolkit::readFileBytes(filename, &stamp, limits);
        // By its full path: a relative one would be read again against whatever folder is
        // current by then.
        file.Bytes =
            engine::TByteStore::Instance().Add(std::move(data), toolkit::expandFileName(filename), stamp);
        file.Pin = engine::TBytePin(file.Bytes);
        Opened opened = OpenBytes(file.Bytes, file.Bytes->Fetch(), 1);
        file.Decoder = std::move(opened.Decoder);
        // Looked for while the bytes are surely here: the store may let them go once loaded.
        file.Decoder->ExifThumbnailSize();
        file.FrameLeft = opened.FrameLeft;
        file.FrameTop = opened.FrameTop;
        file.ScreenWidth = opened.ScreenWidth;
        file.ScreenHeight = opened.ScreenHeight;
    } catch (...) {
        file.Decoder.reset(); // no picture: the bytes, if read, stay for the empty picture
    }
    return file;
}

void TIPicture::TakeFile(TLoadedFile file) {
    if (!file.Bytes) { // the file could not be read: what the picture held stays, empty
        FEmpty = true;
        return;
    }
    FBytes = std::move(file.Bytes);
    FFrame = 1;
    FFrameLeft = file.FrameLeft;
    FFrameTop = file.FrameTop;
    FScreenWidth = file.ScreenWidth;
    FScreenHeight = file.ScreenHeight;
    FDecoder = std::move(file.Decoder);
    FEmpty = !FDecoder; // bytes that are no picture are held, undecoded
    if (!FEmpty) Changed();
}

void TIPicture::LoadFromFile(const std::string& filename) {
    TakeFile(ReadFile(filename));
}

void TIPicture::LoadFromStream(std::istream* stream) {
    if (!stream) return;
    FBytes = engine::TByteStore::Instance().Add(readAll(*stream));
    FEmpty = false;
    FFrame = 1;
    FScreenWidth = FScreenHeight = 0;
    LoadPicture();
    Changed();
}

void TIPicture::SaveToStream(std::ostream* stream) const {
    if (!stream) return;
    const QByteArray data = Data();
    stream->write(data.constData(), data.size());
}

void TIPicture::WriteData(std::ostream* stream) const {
    SaveToStream(stream);
}

void TIPicture::ReadData(std::istream* stream) {
    if (!stream) return;
    FBytes = engine::TByteStore::Instance().Add(readAll(*stream));
    FEmpty = false;
    LoadPicture();
}

void TIPicture::Assign(const toolkit::TGraphic* source) {
    FEmpty = true;
    FDecoder.reset();
    if (!source) {
        FBytes.reset();
        Changed();
        return;
    }
    if (auto* picture = dynamic_cast<const TIPicture*>(source)) {
        FBytes = picture->FBytes; // shared: a copy costs no more than a reference count
        FEmpty = false;
        if (std::max(FFrame, 1) != std::max(picture->FFrame, 1)) {
            LoadPicture(); // another GIF frame: cut from the bytes
        } else {
            // A file found changed since its bytes were let go is a file that cannot be read, and a
            // picture whose pixels failed to decode once fails again at once.
            if (!picture->FDecoder || (FBytes && FBytes->Lost()) || picture->FDecoder->Undecodable())
                throw Exception("Could not load image. Invalid format");
            FDecoder = picture->FDecoder->Copy();
            FFrameLeft = picture->FFrameLeft;
            FFrameTop = picture->FFrameTop;
            FScreenWidth = picture->FScreenWidth;
            FScreenHeight = picture->FScreenHeight;
        }
        FEmpty = false;
        Changed();
    }
}

void TIPicture::SetFrame(int frame) {
    FFrame = frame;
    if (!FBytes || FBytes->Size() == 0) return;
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
    ForgetIfLost();
    if (Empty() || !FDecoder) return;
    // The decoder already places a GIF's first image at its offset within the logical screen,
    // so the frame offset is not added again here.
    FDecoder->Draw(painter, QRectF(rect));
    ForgetIfLost(); // this very draw may have found the file changed
}

void TIPicture::ForgetIfLost() {
    // Bytes let go whose file changed since: the picture is now what a file that cannot be read
    // makes, an empty one.
    if (FBytes && FDecoder && FBytes->Lost()) {
        FEmpty = true;
        FDecoder.reset();
    }
}

bool TIPicture::DrawKept(QPainter& painter, const QRect& rect, engine::DecodeJob* wanted) {
    if (wanted) *wanted = {};
    ForgetIfLost(); // a worker's decode may have found the file changed
    if (Empty() || !FDecoder) return true;
    return FDecoder->Draw(painter, QRectF(rect), engine::PictureDecoder::DrawMode::KeptOnly, wanted);
}
