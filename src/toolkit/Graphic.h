#pragma once
// The graphic family: an abstract graphic that knows its size and draws itself into a rectangle,
// and TPicture, the container that holds one graphic by copying whatever it is given.
#include <QRect>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

class QPainter;

namespace toolkit {

class TGraphic {
public:
    TGraphic() = default;
    virtual ~TGraphic() = default;
    TGraphic(const TGraphic&) = delete;
    TGraphic& operator=(const TGraphic&) = delete;

    // Fired with the graphic as sender whenever its content changes.
    std::function<void(TGraphic* sender)> OnChange;

    // The virtual constructor: a fresh, empty graphic of this object's own class, so that a
    // container can copy any graphic without knowing its class.
    virtual std::unique_ptr<TGraphic> NewInstance() const = 0;

    virtual bool Empty() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual void SetWidth(int width) = 0;
    virtual void SetHeight(int height) = 0;

    // Draws the graphic stretched over `rect` (in the painter's coordinates).
    virtual void Draw(QPainter& painter, const QRect& rect) = 0;
    // Copies `source` (nullptr for none) into this graphic.
    virtual void Assign(const TGraphic* source) = 0;

    // Reads the file at the byte path `filename` through LoadFromStream.
    virtual void LoadFromFile(const std::string& filename);
    // Writes what SaveToStream writes to the file at the byte path `filename`.
    virtual void SaveToFile(const std::string& filename) const;
    // A null stream stands for none.
    virtual void LoadFromStream(std::istream* stream) = 0;
    virtual void SaveToStream(std::ostream* stream) const = 0;
    // The graphic's stored form, as a component keeps it.
    virtual void ReadData(std::istream* stream) = 0;
    virtual void WriteData(std::ostream* stream) const = 0;

    // Same class, and both empty or both holding the same stored bytes.
    virtual bool Equals(const TGraphic& other) const;

protected:
    void Changed() {
        if (OnChange) OnChange(this);
    }
};

// Holds one graphic of any class. Assigning a graphic makes a fresh one of the source's class and
// copies the source into it; only when that copy succeeds is the old graphic released.
class TPicture {
public:
    TPicture() = default;
    ~TPicture();
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    TGraphic* Graphic() const { return FGraphic.get(); }
    void SetGraphic(const TGraphic* source);
    void Assign(const TPicture* source) { SetGraphic(source ? source->Graphic() : nullptr); }

    int Width() const { return FGraphic ? FGraphic->Width() : 0; }
    int Height() const { return FGraphic ? FGraphic->Height() : 0; }

    // Fired when the held graphic is replaced or announces a change of its own.
    std::function<void(TPicture* sender)> OnChange;

private:
    void Changed() {
        if (OnChange) OnChange(this);
    }

    std::unique_ptr<TGraphic> FGraphic;
};

} // namespace toolkit
