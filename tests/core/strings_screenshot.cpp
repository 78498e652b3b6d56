// Renders a sample screen with the longest texts of one language and saves it as a PNG, to look at
// shaping and right-to-left layout: strings_screenshot <language> <file.png>
#include "core/opac_strings.h"
#include "widgets/opac_snack_bar.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using opac::OpacStrings;

// Returns 2 unless exactly a language and a file name are given, 1 when the PNG can't be written
// and 0 once it is saved.
int main(int argc, char** argv) {
    // Qt picks its platform plugin while the QApplication is constructed, so this has to come
    // first. It also replaces a value set in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program name counts as an argument, so two real ones make three.
    if (args.size() != 3)
        return 2;
    const QString lang = args.at(1);
    const auto text = [&](const char* key) { return OpacStrings::get(lang, QString::fromLatin1(key)); };

    // Anything but "ar" gets the Bengali font and left-to-right layout, so an English run uses
    // that font too.
    QFont font(lang == u"ar" ? QStringLiteral("Noto Sans Arabic") : QStringLiteral("Noto Sans Bengali"));
    font.setPixelSize(15);
    app.setFont(font);
    app.setLayoutDirection(lang == u"ar" ? Qt::RightToLeft : Qt::LeftToRight);

    QWidget window;
    window.setFixedSize(560, 720);
    window.setStyleSheet(
        QStringLiteral("QWidget { background: #F6F8FB; color: #1F2937; }"
                       "QPushButton { background: #0F9D90; color: white; border-radius: 10px;"
                       " padding: 8px 16px; }"));
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    // Each label gets its own copy of the base font, so the size and weight of one text don't
    // carry over to the next.
    const auto add = [&](const QString& s, int size, bool bold = false) {
        auto* label = new QLabel(s, &window);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        QFont f = font;
        f.setPixelSize(size);
        f.setBold(bold);
        label->setFont(f);
        column->addWidget(label);
    };
    add(text("memberSignIn"), 14, true);
    add(text("loginHeroTitle"), 24, true);
    add(text("loginHeroBody"), 15);
    add(text("loginHelp"), 14);
    add(text("renewConfirmTitle"), 18, true);
    add(opac::opacFill(text("renewConfirmMessage"),
                       {{"title", text("digitalCollection")}, {"dueDate", "05/03/2026"}}),
        15);
    add(text("installUpdateConfirmation"), 14);
    add(text("deleteServiceRequestHelp"), 14);
    auto* button = new QPushButton(text("confirmRenewal"), &window);
    column->addWidget(button, 0, Qt::AlignLeading);
    column->addStretch(1);
    window.show();
    opac::opacErrorSnackBar(&window, text("libraryBrowseScopeError"), lang);
    // Lets pending layout and paint events run, so that the grab shows the finished window with
    // the notice.
    app.processEvents();
    return window.grab().save(args.at(2)) ? 0 : 1;
}
