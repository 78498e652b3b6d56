// Writes the sample PDF and EPUB that the sandbox lends (sample.pdf, sample.epub) into the folder
// given; run by the build.
#include "sample_books.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    const QList<QPair<QString, QByteArray>> books{
        {"sample.pdf", opac::test::samplePdf(12)},
        {"sample.epub", opac::test::sampleEpub(QStringLiteral("en"))}};
    for (const auto& [name, bytes] : books) {
        QFile file(folder + QLatin1Char('/') + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    return 0;
}
