#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QLabel;
class QToolButton;

namespace opac {

class OpacSelectField;
class OpacTextField;

// The paging bar under long result lists. Keeps no paging state: it shows the owner's numbers and
// reports the member's choices; only the go-to-page text is its own.
class OpacDataPagination : public QWidget {
    Q_OBJECT
public:
    explicit OpacDataPagination(const QString& languageCode, QWidget* parent = nullptr);

    void setPaging(qint64 page, qint64 lastPage, int perPage, qint64 total, const QList<int>& perPageOptions);
    qint64 pageCount() const { return qMax<qint64>(lastPage(), 1); }
    qint64 shownPage() const { return qBound<qint64>(1, qMin(pageCount(), _page), pageCount()); }
    bool isNarrow() const { return _narrow; }

    static constexpr int kNarrowBelow = 620;

Q_SIGNALS:
    void pageChanged(qint64 page);
    void perPageChanged(int perPage);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    qint64 lastPage() const { return _lastPage; }
    void submitJump();
    void goToPage(qint64 target);
    void render();
    void relayout(bool narrow);
    void applyStyle();
    void showPerPage();

    QString _language;
    qint64 _page = 1;
    qint64 _lastPage = 1;
    int _perPage = 0;
    qint64 _total = 0;
    QList<int> _perPageOptions;
    QList<int> _shownOptions; // the choices the select holds
    // What the step buttons' chevrons were drawn for.
    struct Chevrons {
        QRgb color = 0;
        bool rtl = false;
    };
    std::optional<Chevrons> _chevrons;
    bool _narrow = false;
    bool _laidOut = false;

    QLabel* _records;
    OpacSelectField* _perPageSelect;
    OpacTextField* _jump;
    QToolButton* _go;
    QWidget* _pager;
    QToolButton* _previous;
    QLabel* _pageText;
    QToolButton* _next;
};

} // namespace opac
