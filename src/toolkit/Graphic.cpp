/*
 * Gives graphic classes their file and comparison defaults, built on each class's own stream
 * methods, and lets a picture swap in a copied graphic.
 */
#include "toolkit/Graphic.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <typeinfo>

namespace toolkit {

void TGraphic::LoadFromFile(const std::string& filename) {
    std::ifstream in(std::filesystem::path(filename), std::ios::binary);
    if (!in) throw std::ios_base::failure("Cannot open file " + filename);
    LoadFromStream(&in);
}

void TGraphic::SaveToFile(const std::string& filename) const {
    std::ofstream out(std::filesystem::path(filename), std::ios::binary | std::ios::trunc);
    if (!out) throw std::ios_base::failure("Cannot create file " + filename);
    SaveToStream(&out);
}

bool TGraphic::Equals(const TGraphic& other) const {
    if (typeid(*this) != typeid(other)) return false;
    // One empty and one filled graphic differ; two empty ones are equal without writing any stored
    // bytes.
    if (Empty() || other.Empty()) return Empty() && other.Empty();
    std::ostringstream a, b;
    WriteData(&a);
    other.WriteData(&b);
    return a.view() == b.view();
}

TPicture::~TPicture() {
    // The graphic goes first, without announcing anything to an owner that is going too.
    if (FGraphic) FGraphic->OnChange = nullptr;
}

void TPicture::SetGraphic(const TGraphic* source) {
    std::unique_ptr<TGraphic> fresh;
    if (source) {
        fresh = source->NewInstance();
        fresh->Assign(source); // may raise; the graphic held so far then stays
        // Hooked up only after the copy, so that changes Assign announces do not reach the owner;
        // the one Changed at the end reports the replacement.
        fresh->OnChange = [this](TGraphic*) { Changed(); };
    }
    // The old graphic is let go only after the copy, so `source` may be the very graphic held
    // here.
    if (FGraphic) FGraphic->OnChange = nullptr;
    FGraphic = std::move(fresh);
    Changed();
}

} // namespace toolkit
