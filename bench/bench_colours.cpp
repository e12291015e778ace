// What showing colours as the photo means them costs: decodes of 24 MP photos under a ProPhoto
// profile, converted to the screen's colour space (sRGB), against the very same decodes left as
// decoded, interleaved in one run; and photos without a profile, which must cost nothing more.
// Fitted to a 1920 x 1080 view, and to a strip cell. Run bench/make_data.sh first; see
// bench/README.md.
#include "BenchSupport.h"
#include "Picture.h"
#include "toolkit/ColourSpace.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>
#include <memory>
#include <vector>

using bench::medianOf;
using bench::timeMs;

namespace {

const int Rounds = 5;

struct Figures {
    double Converted, AsDecoded, Conversion; // the last: converting the decoded bitmap alone
};

// Median decode times of the files' pictures for a target of `target`, fitted: each decode once
// with the conversion and once without, alternately, so that both meet the same machine.
Figures decodes(const QStringList& files, QSize target) {
    std::vector<double> converted, asDecoded, conversion;
    for (const QString& file : files) {
        TIPicture picture;
        picture.LoadFromFile(QFile::encodeName(file).toStdString());
        if (!picture.Decoder()) continue;
        const QSize fit = QSize(picture.Width(), picture.Height()).scaled(target, Qt::KeepAspectRatio);
        toolkit::DecodeJob job = picture.Decoder()->JobFor(fit);
        toolkit::DecodeJob plain = job;
        job.ColourSpace = QColorSpace::SRgb;
        plain.ColourSpace = QColorSpace();
        QImage bitmap;
        for (int i = 0; i < Rounds; ++i) {
            converted.push_back(timeMs([&] { job.Run(); }));
            asDecoded.push_back(timeMs([&] { bitmap = plain.Run(); }));
            conversion.push_back(timeMs([&] { toolkit::toColourSpace(std::move(bitmap), job.ColourSpace); }));
        }
    }
    return {medianOf(converted), medianOf(asDecoded), medianOf(conversion)};
}

} // namespace

// For counting instructions under callgrind, where time cannot be had: loads the file and, unless
// `mode` is "load", makes its fitted decode once, "converted" or "plain".
int countOne(const char* mode, const QString& file) {
    TIPicture picture;
    picture.LoadFromFile(QFile::encodeName(file).toStdString());
    if (!picture.Decoder()) return 1;
    if (QByteArray(mode) == "load") return 0;
    toolkit::DecodeJob job = picture.Decoder()->JobFor(
        QSize(picture.Width(), picture.Height()).scaled(1920, 1080, Qt::KeepAspectRatio));
    job.ColourSpace = QByteArray(mode) == "converted" ? QColorSpace(QColorSpace::SRgb) : QColorSpace();
    return job.Run().isNull() ? 1 : 0;
}

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--count")
        return countOne(argv[2], QString::fromLocal8Bit(argv[3]));
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(SORVEL_BENCH_DATA);
    auto files = [&](const char* pattern) {
        QStringList paths;
        for (const QString& name : QDir(folder).entryList({pattern}, QDir::Files, QDir::Name))
            paths << folder + '/' + name;
        return paths;
    };
    const QStringList tagged = files("pp24_*.jpg"), untagged = files("p24_*.jpg");
    if (tagged.isEmpty() || untagged.isEmpty()) {
        std::fprintf(stderr, "no pp24_*.jpg or p24_*.jpg in %s: run bench/make_data.sh\n",
                     qPrintable(folder));
        return 1;
    }
    std::printf("load average %.2f at the start\n", bench::loadAverage());
    std::printf("%-40s %12s %12s %8s %6s\n", "decode, median of files x rounds", "converted", "as decoded",
                "ratio", "goal");
    for (const auto& [name, target] : {std::pair{"fitted to 1920 x 1080", QSize(1920, 1080)},
                                       std::pair{"strip cell 116 x 80", QSize(116, 80)}}) {
        const Figures profiled = decodes(tagged, target), plain = decodes(untagged, target);
        std::printf("%-40s %9.1f ms %9.1f ms %8.3f %6s\n", (std::string("ProPhoto, ") + name).c_str(),
                    profiled.Converted, profiled.AsDecoded, profiled.Converted / profiled.AsDecoded,
                    target.width() > 200 ? "<=1.15" : "");
        std::printf("%-40s %9.1f ms %12s %8.3f\n", "  of which the conversion alone", profiled.Conversion, "",
                    1 + profiled.Conversion / profiled.AsDecoded);
        std::printf("%-40s %9.1f ms %9.1f ms %8.3f %6s\n", (std::string("no profile, ") + name).c_str(),
                    plain.Converted, plain.AsDecoded, plain.Converted / plain.AsDecoded, "1.0");
    }
    std::printf("resident memory %ld KB, at its peak %ld KB; load average %.2f at the end\n",
                bench::statusKB("VmRSS"), bench::statusKB("VmHWM"), bench::loadAverage());
    return 0;
}
