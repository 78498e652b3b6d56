// Writes screenshots of the sign-in screen (1400 and 600 px wide, three languages, light and dark)
// into docs/screenshots of the source tree, through the program's own root. Run with
// QT_QPA_PLATFORM=offscreen.
#include "shell/opac_app.h"
#include "shell/opac_login_experience.h"
#include "test_support.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

using namespace opac;

int main(int argc, char** argv) {
    test::isolateTestEnvironment();
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(out);
    struct Size {
        const char* name;
        int width;
        int height;
    };
    const Size sizes[] = {{"1400", 1400, 900}, {"600", 600, 860}};
    for (const char* language : {"en", "bn", "ar"}) {
        for (bool dark : {false, true}) {
            for (const Size& size : sizes) {
                OpacApp root;
                root.resize(size.width, size.height);
                root.show();
                root._setLocale(QString::fromLatin1(language));
                if (dark != root.showsDarkTheme())
                    root._toggleTheme();
                // Lets the sign-in screen appear: the store is empty, so no session is found.
                root.start();
                for (int i = 0; i < 50 && !qobject_cast<OpacLoginExperience*>(root.currentScreen()); ++i)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                root._setLocale(QString::fromLatin1(language));
                if (dark != root.showsDarkTheme())
                    root._toggleTheme();
                for (int i = 0; i < 10; ++i)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                const QString file =
                    QStringLiteral("%1/signin-%2-%3-%4.png")
                        .arg(out, QString::fromLatin1(size.name), QString::fromLatin1(language),
                             dark ? QStringLiteral("dark") : QStringLiteral("light"));
                root.grab().save(file);
            }
        }
    }
    return 0;
}
