#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace opac {

// A destination whose real screen is not built yet: its title, a back button when the page has a
// back callback, and room for the few controls the shell relies on. The screens that replace these
// keep the class names and constructor fields.
class OpacStandInPage : public QWidget {
    Q_OBJECT
public:
    // `objectKey` becomes the objectName; the title is the text of `titleKey` in the page's language.
    OpacStandInPage(const QString& objectKey, const QString& titleKey, std::function<void()> onBack,
                    QWidget* parent = nullptr);

    QString titleKey() const { return _titleKey; }

protected:
    // Adds a button that runs `action` below the title.
    void addAction(const QString& objectKey, const QString& textKey, std::function<void()> action);
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();

    QString _titleKey;
    QVBoxLayout* _layout;
};

} // namespace opac
