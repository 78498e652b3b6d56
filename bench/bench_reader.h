#pragma once

#include "bench_env.h"
#include "feature_modules.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// Shared by the reader's benchmarks: the application in a home of its own, with the feature modules
// of this build, and a folder for the books it opens.
namespace opac::bench {

class ReaderBench {
public:
    ReaderBench(int& argc, char** argv) : _app(argc, argv) {
        engine::setFeatureModuleFolder(QStringLiteral(OPAC_BENCH_DATA_DIR));
    }
    // The path of a file `name` in the folder holding `bytes`, or empty when it could not be written.
    QString write(const QString& name, const QByteArray& bytes) const {
        const QString path = _dir.filePath(name);
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? path : QString();
    }
    QString path(const QString& name) const { return _dir.filePath(name); }

private:
    struct Home {
        Home() { isolate(); }
    };
    Home _home; // before the application
    QApplication _app;
    QTemporaryDir _dir;
};

} // namespace opac::bench
