#pragma once
// TIPicture: a picture held as its file's bytes, exactly as read, and decoded by the picture
// decoder. For an animated GIF it shows one chosen frame: the frames ahead of it are cut out of
// the bytes before decoding, so that the decoder's first image is the chosen frame.
//
// The bytes live in the byte store, which may let them go while the picture is not in use and
// reads them again from the file when they are needed. Once the file is no longer the one loaded,
// the picture turns empty, as a file that cannot be read does.
#include "engine/ByteStore.h"
#include "engine/PictureDecoder.h"
#include "toolkit/Graphic.h"

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <memory>

// What reading a picture file gives: its bytes in the store and its header. Made on any thread (a
// worker, since the read may wait on the disk), then taken into a picture on the window's thread.
struct TLoadedFile {
    std::shared_ptr<engine::TPictureBytes> Bytes;    // null when the file could not be read
    engine::TBytePin Pin;                            // keeps the bytes until the picture has them
    std::unique_ptr<engine::PictureDecoder> Decoder; // null when the bytes are no picture
    uint16_t FrameLeft = 0, FrameTop = 0;
    uint16_t ScreenWidth = 0, ScreenHeight = 0;
};

class TIPicture : public toolkit::TGraphic {
public:
    TIPicture();
    ~TIPicture() override;

    std::unique_ptr<toolkit::TGraphic> NewInstance() const override;

    bool Empty() const override { return FEmpty; }
    int Width() const override;
    int Height() const override;
    void SetWidth(int) override {}  // the size cannot be set
    void SetHeight(int) override {} // the size cannot be set

    void Draw(QPainter& painter, const QRect& rect) override;
    // Draws only from the bitmap already decoded, scaled if it was made for another size; returns
    // false when that is not the picture as it should be, with the decode to ask for in `wanted`.
    bool DrawKept(QPainter& painter, const QRect& rect, engine::DecodeJob* wanted);
    // Shares the source's bytes and what its header said, reading nothing: a step's copy into the
    // image control must never wait on the disk. Raises for a source that is no picture.
    void Assign(const toolkit::TGraphic* source) override;

    // Never raises: a file that cannot be read or decoded leaves the picture empty. Reads the file
    // here and now: the window's thread loads through ReadFile on a worker and TakeFile instead.
    void LoadFromFile(const std::string& filename) override;
    // Reads a picture file and its header; thread-safe, never raises. A file larger than a picture
    // can be (PictureFileLimitMB, or what the header's pixels could take) is refused unread.
    static TLoadedFile ReadFile(const std::string& filename);
    // Becomes the picture that ReadFile read: empty when it read none. Reads nothing.
    void TakeFile(TLoadedFile file);
    void LoadFromStream(std::istream* stream) override;
    void SaveToStream(std::ostream* stream) const override;
    void ReadData(std::istream* stream) override;
    void WriteData(std::ostream* stream) const override;

    // The number of the GIF frame to show, counted from 1; 0 or 1 show the whole file.
    int Frame() const { return FFrame; }
    void SetFrame(int frame);
    std::function<void(TIPicture* sender)> OnFrameChange;

    bool Stretch = false; // kept with the picture; nothing consults it

    // The size to lay the picture out by: an animated GIF's logical screen, else Width x Height.
    int LogicalWidth() const;
    int LogicalHeight() const;

    // What the last decode found: the chosen frame's offset and the GIF's logical screen.
    uint16_t FrameLeft() const { return FFrameLeft; }
    uint16_t FrameTop() const { return FFrameTop; }
    uint16_t ScreenWidth() const { return FScreenWidth; }
    uint16_t ScreenHeight() const { return FScreenHeight; }

    // The bytes as loaded, read again from the file if the store let them go (empty when that
    // fails); shared, never written in place, so copies cost nothing.
    QByteArray Data() const;
    // The store's hold on the bytes; null when the picture has none.
    const std::shared_ptr<engine::TPictureBytes>& Bytes() const { return FBytes; }
    // Keeps this picture's bytes held while the pin lives: for the shown picture and the ones
    // decoded ahead.
    engine::TBytePin PinBytes() const { return engine::TBytePin(FBytes); }
    // The decoded picture, or null; for handing it bitmaps decoded ahead.
    engine::PictureDecoder* Decoder() const { return FDecoder.get(); }

    bool IsGIF() const { return IsGIF(Data()); }
    int GetFrameCount() const { return GetFrameCount(Data()); }

    static bool IsGIF(const QByteArray& data);
    // -1 when not a GIF, else the number of frame markers: a graphic control extension
    // immediately followed by an image descriptor.
    static int GetFrameCount(const QByteArray& data);
    struct FrameCut {
        QByteArray Kept;
        uint16_t Left = 0, Top = 0;
    };
    // The bytes the decoder is to see for `frame`, and that frame's offset.
    static FrameCut CutFrames(const QByteArray& data, int frame);

private:
    struct Opened {
        std::unique_ptr<engine::PictureDecoder> Decoder;
        uint16_t FrameLeft = 0, FrameTop = 0;
        uint16_t ScreenWidth = 0, ScreenHeight = 0;
    };
    // The header of `raw`, the bytes of `bytes`, for `frame`; throws when they are no picture.
    static Opened OpenBytes(const std::shared_ptr<engine::TPictureBytes>& bytes, const QByteArray& raw,
                            int frame);
    void LoadPicture();
    void ForgetIfLost();
    // The decoder's buffer for `frame`: the raw bytes, or for an animated GIF the cut ones,
    // padded with zeros to the raw length. Fills in the GIF's screen and frame offset.
    static QByteArray DecoderBuffer(const QByteArray& raw, int frame, FrameCut* cut, uint16_t* screenWidth,
                                    uint16_t* screenHeight);

    std::unique_ptr<engine::PictureDecoder> FDecoder;
    std::shared_ptr<engine::TPictureBytes> FBytes;
    bool FEmpty = true;
    int FFrame = 0;
    uint16_t FFrameLeft = 0, FFrameTop = 0;
    uint16_t FScreenWidth = 0, FScreenHeight = 0;
};
