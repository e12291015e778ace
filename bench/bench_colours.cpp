// What showing colours as the photo means them costs, for 24 MP photos fitted to a 1920 x 1080 view
// and to a strip cell, converted to an sRGB screen; each measure interleaved in one run with what it
// is compared with, so that both meet the same machine:
// - under a ProPhoto RGB profile (pp24_*.jpg): converted by Qt, as the viewer does, against the same
//   decode converted by Little CMS, and against the decode left as decoded;
// - CMYK under the SWOP-like profile (cmyk24_*.jpg): read by our CMYK reader and converted by Little
//   CMS, against Qt's reader, whose formula knows no profile;
// - without a profile (p24_*.jpg) on an sRGB screen, which must cost nothing.
// Resident memory is printed after each. Run bench/make_data.sh first; see bench/README.md.
#include "BenchSupport.h"
#include "Picture.h"
#include "engine/ColourSpace.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>
#include <functional>
#include <vector>

using bench::medianOf;
using bench::timeMs;
using engine::ColourEngine;
using engine::ColourProfile;

namespace {

const int Rounds = 5;

struct Job {
    engine::DecodeJob Job;
    ColourProfile From; // the picture's profile
};

// The fitted decodes of the files for a target of `target`, left as decoded.
std::vector<Job> jobsFor(const QStringList& files, QSize target) {
    std::vector<Job> jobs;
    for (const QString& file : files) {
        TIPicture picture;
        picture.LoadFromFile(QFile::encodeName(file).toStdString());
        if (!picture.Decoder()) continue;
        const QSize fit = QSize(picture.Width(), picture.Height()).scaled(target, Qt::KeepAspectRatio);
        engine::DecodeJob job = picture.Decoder()->JobFor(fit);
        if (job.Buffer.isEmpty()) job.Buffer = picture.Decoder()->Buffer();
        job.ColourSpace = ColourProfile();
        jobs.push_back({job, engine::jpegProfile(job.Buffer)});
    }
    return jobs;
}

// Medians of the measures over files x rounds, the measures of one file and round taken in turn.
std::vector<double> measure(const std::vector<Job>& jobs,
                            const std::vector<std::function<void(const Job&)>>& ways) {
    std::vector<std::vector<double>> times(ways.size());
    for (const Job& job : jobs)
        for (int round = 0; round < Rounds; ++round)
            for (size_t i = 0; i < ways.size(); ++i)
                times[i].push_back(timeMs([&] { ways[i](job); }));
    std::vector<double> medians;
    for (auto& t : times)
        medians.push_back(medianOf(t));
    return medians;
}

long residentMB() {
    return bench::statusKB("VmRSS") / 1024;
}

engine::DecodeJob converted(engine::DecodeJob job) {
    job.ColourSpace = ColourProfile::SRgb();
    return job;
}

} // namespace

// For counting instructions under callgrind, where time cannot be had: loads the file and, unless
// `mode` is "load", makes its fitted decode once: "converted" (as the viewer does), "plain" (left as
// decoded) or "lcms" (left as decoded, then converted by Little CMS).
int countOne(const char* mode, const QString& file) {
    const std::vector<Job> jobs = jobsFor({file}, {1920, 1080});
    if (jobs.empty()) return 1;
    const QByteArray m(mode);
    if (m == "load") return 0;
    const Job& job = jobs.front();
    if (m == "converted") return converted(job.Job).Run().isNull() ? 1 : 0;
    QImage bitmap = job.Job.Run();
    if (m == "lcms")
        bitmap = engine::toProfile(bitmap, job.From, ColourProfile::SRgb(), ColourEngine::LittleCms);
    return bitmap.isNull() ? 1 : 0;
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
    const QStringList tagged = files("pp24_*.jpg"), cmyk = files("cmyk24_*.jpg"),
                      untagged = files("p24_*.jpg");
    if (tagged.isEmpty() || cmyk.isEmpty() || untagged.isEmpty()) {
        std::fprintf(stderr, "no pp24_*.jpg, cmyk24_*.jpg or p24_*.jpg in %s: run bench/make_data.sh\n",
                     qPrintable(folder));
        return 1;
    }
    const ColourProfile sRgb = ColourProfile::SRgb();
    std::printf("load average %.2f at the start; resident %ld MB\n", bench::loadAverage(), residentMB());
    for (const auto& [name, target] : {std::pair{"fitted to 1920 x 1080", QSize(1920, 1080)},
                                       std::pair{"strip cell 116 x 80", QSize(116, 80)}}) {
        std::printf("\n%s: medians of files x rounds, ms (ratio to the first column)\n", name);

        const std::vector<Job> rgb = jobsFor(tagged, target);
        QImage bitmap;
        const std::vector<double> r = measure(
            rgb,
            {[&](const Job& j) { converted(j.Job).Run(); },
             [&](const Job& j) { engine::toProfile(j.Job.Run(), j.From, sRgb, ColourEngine::LittleCms); },
             [&](const Job& j) { bitmap = j.Job.Run(); },
             [&](const Job& j) { engine::toProfile(bitmap, j.From, sRgb); },
             [&](const Job& j) { engine::toProfile(bitmap, j.From, sRgb, ColourEngine::LittleCms); }});
        std::printf(
            "  ProPhoto RGB: decode and Qt's conversion %.1f, with Little CMS's %.1f (%.3f), as decoded "
            "%.1f (%.3f)\n",
            r[0], r[1], r[1] / r[0], r[2], r[2] / r[0]);
        std::printf(
            "  ProPhoto RGB: the conversion alone, Qt %.2f, Little CMS %.2f (%.3f); resident %ld MB\n", r[3],
            r[4], r[4] / r[3], residentMB());

        const std::vector<Job> separations = jobsFor(cmyk, target);
        const std::vector<double> c = measure(
            separations, {[&](const Job& j) { converted(j.Job).Run(); }, [&](const Job& j) { j.Job.Run(); }});
        std::printf("  CMYK, SWOP: our reader and Little CMS %.1f, Qt's reader (no profile) %.1f (%.3f); "
                    "resident %ld MB\n",
                    c[0], c[1], c[1] / c[0], residentMB());

        const std::vector<Job> plain = jobsFor(untagged, target);
        const std::vector<double> p = measure(
            plain, {[&](const Job& j) { converted(j.Job).Run(); }, [&](const Job& j) { j.Job.Run(); }});
        std::printf("  no profile, sRGB screen: %.1f, as decoded %.1f (%.3f); resident %ld MB\n", p[0], p[1],
                    p[1] / p[0], residentMB());
    }
    std::printf("\nresident memory %ld MB, at its peak %ld MB; load average %.2f at the end\n", residentMB(),
                bench::statusKB("VmHWM") / 1024, bench::loadAverage());
    return 0;
}
