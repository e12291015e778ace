// The Debian package, unpacked into a folder of its own: its command starts its program on a folder
// named relative to the shell's folder, the first picture is shown, and the program has loaded the
// package's "mpegdll.dll" from beside itself.
#include "E2E.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

class E2EPackage : public QObject {
    Q_OBJECT
private slots:
    void unpackedPackageRuns() {
        const QStringList debs = QDir(QStringLiteral(SORVEL_PACKAGE_DIR)).entryList({"*.deb"}, QDir::Files);
        QCOMPARE(debs.size(), 1);
        QTemporaryDir root;
        QProcess unpack;
        unpack.start("dpkg", {"-x", QStringLiteral(SORVEL_PACKAGE_DIR "/") + debs[0], root.path()});
        QVERIFY(unpack.waitForFinished(60000));
        QCOMPARE(unpack.exitCode(), 0);
        const QString library = QFileInfo(root.filePath("usr/lib/sorvel/mpegdll.dll")).canonicalFilePath();
        QVERIFY(!library.isEmpty());

        // The shell's folder holds the pictures; the user's own settings keep the first one on show.
        E2EProgram program;
        QVERIFY(program.WritePicture("pics/a.jpg", Qt::red, {640, 480}));
        QVERIFY(program.WritePicture("pics/b.jpg", Qt::blue, {640, 480}));
        QVERIFY(QDir(program.Folder()).mkpath("config/sorvel"));
        program.WriteFile("config/sorvel/Sorvel.ini", "[Browsing]\nStartingSpeed=0\n");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(program.Folder() + "/config"));
        program.SetProgram(root.filePath("usr/bin/sorvel"));
        program.SetWorkingFolder(program.Folder());
        QVERIFY(program.Start({"pics"}));

        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT((shot = program.Shot(), near(shot.pixelColor(320, 240), Qt::red)), 20000);
        if (qEnvironmentVariableIsSet("SORVEL_SHOTS"))
            shot.save(qEnvironmentVariable("SORVEL_SHOTS") + "/e2e-package.png");

        QFile maps(QString("/proc/%1/maps").arg(program.ProcessId()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QString mapped = QString::fromLocal8Bit(maps.readAll());
        QVERIFY2(mapped.contains(library), qPrintable(library));

        program.Key("Escape");
        QVERIFY(program.WaitForExit());
        QCOMPARE(program.ExitCode(), 0);
    }
};

QTEST_MAIN(E2EPackage)
#include "tst_package.moc"
