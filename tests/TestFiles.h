#pragma once
// Files that the tests write: by their byte path, so that names that are not valid UTF-8 reach the
// disk as they are. A file that cannot be written fails the test that wrote it.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <string>

// `bytes` as the whole file at `path`, replacing what was there.
inline void writeFile(const std::string& path, const QByteArray& bytes = "x") {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.constData(), bytes.size());
    f.close();
    QVERIFY2(f.good(), path.c_str());
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    writeFile(QFile::encodeName(path).toStdString(), bytes);
}

// The file `name` in `dir`, written; its path.
inline std::string writeFileIn(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
    const std::string path = QFile::encodeName(dir.filePath(QLatin1String(name))).toStdString();
    writeFile(path, bytes);
    return path;
}
