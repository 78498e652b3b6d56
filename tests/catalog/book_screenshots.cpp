// Writes one sheet of book cards and result rows in their states (placeholder, each pill colour,
// stars), light and dark, into docs/screenshots of the source tree. Run with QT_QPA_PLATFORM=offscreen.
#include "catalog/book_card.h"
#include "catalog/book_components.h"
#include "core/opac_platform.h"
#include "sandbox.h"
#include "test_support.h"
#include "widgets/opac_page_context.h"
#include "widgets/opac_theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace opac;

namespace {

// Keeps the event loop turning for at least ms milliseconds of wall time, so timers, network
// replies and repaints are handled while the caller waits. processEvents returns early once
// nothing is pending, hence the loop; the 20 ms limit keeps one pass over a busy queue from
// running far past the deadline.
void pump(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A null cover stays as a JSON null under coverUrl, while a null status drops the availability key
// altogether, so the widgets meet both forms of absent data.
Json item(int id, const char* title, Json authors, const char* cover, const char* status, double average,
          int count) {
    Json availability = status ? Json{{"status", status}, {"library", "Dhanmondi Branch"}} : Json();
    Json result{{"id", id},
                {"title", title},
                {"authors", std::move(authors)},
                {"coverUrl", cover ? Json(cover) : Json()},
                {"rating", {{"average", average}, {"count", count}}}};
    if (status)
        result["availability"] = availability;
    return result;
}

} // namespace

int main(int argc, char** argv) {
    test::isolateTestEnvironment();
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(out);
    sandbox::Sandbox box;
    if (!box.start())
        return 1;
    OpacPlatform::setConfig({QString::fromStdString(box.baseUrl()), QString(), QString()});
    OpacApi api;
    // The empty braces for item 3's authors make a default Json, not a list of names; item 2 has a
    // blank name between two real ones.
    const Json items = Json::array(
        {item(1, "The Salt Road to Chittagong", {"Nusrat Jahan Chowdhury"}, "storage/covers/1002.jpg",
              "available", 4.1, 5),
         item(2, "A title long enough to need an ellipsis after its second line", {"Ann Lee", " ", "Bo Chen"},
              nullptr, "checked_out", 2.5, 3),
         item(3, "Rivers of the Delta", {}, "storage/covers/1003.jpg", "reference_only", 0, 0),
         item(4, "Digital Atlas", {"K. Rahman"}, nullptr, "digital_available", 4.6, 12),
         item(5, "Unknown status", {"M. Haque"}, "storage/covers/missing.jpg", "in_transit", 3, 1),
         item(6, "No availability", {"S. Akter"}, "storage/covers/1005.jpg", nullptr, 5, 2)});
    for (const bool dark : {false, true}) {
        QWidget sheet;
        const OpacColorScheme scheme = opacColorScheme(dark);
        // The name and the dark property come before the style sheet because Qt matches selectors
        // against them when it applies the sheet; a property changed later does not restyle the
        // widget by itself.
        sheet.setObjectName(QStringLiteral("opac-root"));
        sheet.setProperty(kOpacDarkProperty, dark);
        sheet.setStyleSheet(opacStyleSheet(scheme));
        sheet.setPalette(opacPalette(scheme)); // after the style sheet, as the shell does
        sheet.setAutoFillBackground(true);
        opacSetLanguageOn(&sheet, QStringLiteral("en"));
        auto* column = new QVBoxLayout(&sheet);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(12);
        auto* cards = new QHBoxLayout;
        cards->setSpacing(12);
        for (const Json& entry : items) {
            auto* card = new BookCard(entry, &api, &sheet);
            card->setFixedSize(158, 310);
            cards->addWidget(card);
        }
        cards->addStretch(1);
        column->addLayout(cards);
        auto* rows = new QGridLayout;
        rows->setSpacing(12);
        for (size_t i = 0; i < items.size(); ++i) {
            auto* row = new BookListTile(items[i], &api, &sheet);
            // Even entries go left at 640 px and odd ones right at 420: i = 3 lands in row 1,
            // column 1. With the gap and side margins a full row needs 640 + 12 + 420 + 40 = 1112
            // px.
            row->setFixedWidth(i % 2 == 0 ? 640 : 420);
            rows->addWidget(row, int(i / 2), int(i % 2), Qt::AlignTop);
        }
        column->addLayout(rows);
        column->addWidget(new OfflineCacheNotice(QStringLiteral("en"), &sheet));
        column->addWidget(new BookSkeleton(&sheet));
        sheet.resize(1100, 1200);
        sheet.show();
        pump(800);
        // Fitted to its contents only after the first wait, which gives the covers time to arrive;
        // the second wait lets the new geometry settle before the grab.
        sheet.adjustSize();
        pump(200);
        const QString file =
            QDir(out).filePath(QStringLiteral("book-components-%1.png").arg(dark ? "dark" : "light"));
        sheet.grab().save(file);
    }
    return 0;
}
