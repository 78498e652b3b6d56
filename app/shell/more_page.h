#pragma once

#include <QWidget>

class QPushButton;

namespace opac {

class HomeShell;

// The shell's More destination: every further destination as a tile, grouped in three sections,
// and the sign-out button of narrow windows. Built from the shell's state when it is shown.
class MorePage : public QWidget {
    Q_OBJECT
public:
    explicit MorePage(HomeShell* shell, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyWidth();

    HomeShell* _shell;
    QWidget* _signOut;
};

} // namespace opac
