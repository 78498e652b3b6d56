#include "digital/digital_document_reader.h"

#include "core/opac_display.h"
#include "core/opac_download.h"
#include "core/opac_platform.h"
#include "digital/digital_download_name.h"
#include "plugin_registrar.h"
#include "plugins.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_page_style.h"

#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSaveFile>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace opac {

DigitalDocumentReaderPage::DigitalDocumentReaderPage(QString title, QString format, QUrl uri,
                                                     OnProgress onProgress, QWidget* parent)
    : QWidget(parent), title(std::move(title)), format(std::move(format)), uri(std::move(uri)),
      onProgress(std::move(onProgress)) {
    setObjectName(QStringLiteral("digital-document-reader"));
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    auto* bar = new QHBoxLayout;
    bar->addWidget(pagestyle::backButton(this, QStringLiteral("reader-back"), [this] { close(); }));
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("reader-title"));
    label->setTextFormat(Qt::PlainText);
    label->setText(opacOutsideText(this->title));
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setWeight(QFont::ExtraBold);
    label->setFont(font);
    bar->addWidget(label, 1);
    // Keeps the title centred between the back button and the end edge.
    bar->addSpacing(40);
    layout->addLayout(bar);
    layout->addStretch(1);
}

bool DigitalDocumentReaderPage::isPdf() const {
    return format.compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
}

void DigitalDocumentReaderPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DigitalDocumentReaderPage::close() {
    opacCloseRoute(this);
}

namespace {

// Copies a local file (a decrypted offline copy) to `target`; the target is replaced only once the
// whole copy is written.
void copyLocalFile(const QString& source, const QString& target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot read %1: %2").arg(source, in.errorString()).toStdString());
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()).toStdString());
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 16);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            throw std::runtime_error(
                QStringLiteral("Cannot read %1: %2").arg(source, in.errorString()).toStdString());
        if (out.write(chunk) != chunk.size())
            throw std::runtime_error(
                QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()).toStdString());
    }
    if (!out.commit())
        throw std::runtime_error(
            QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()).toStdString());
}

} // namespace

QCoro::Task<std::optional<QString>> saveDigitalDownload(QUrl uri, QString title, QString format,
                                                        QString failureMessage, QString fallbackName) {
    engine::PluginRegistrar* registrar = OpacPlatform::registrar();
    engine::FileSelectorPlugin* selector = registrar ? registrar->fileSelector() : nullptr;
    if (!selector)
        throw std::runtime_error("No file selector is available.");
    const QString suggested = digitalDownloadFileName(title, format, fallbackName);
    const std::optional<QString> path = co_await selector->getSavePath(suggested, QString());
    if (!path || path->isEmpty())
        co_return std::nullopt;

    if (uri.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0) {
        copyLocalFile(uri.toLocalFile(), *path);
        co_return *path;
    }
    OpacDownloadRequest request;
    request.url = uri;
    request.targetPath = *path;
    bool refused = false;
    try {
        co_await opacDownloadToFile(std::move(request));
    } catch (const OpacDownloadError& error) {
        if (error.kind() != OpacDownloadError::Kind::Status)
            throw;
        refused = true;
    }
    if (refused)
        throw DigitalDownloadError(failureMessage.toStdString());
    co_return *path;
}

} // namespace opac
