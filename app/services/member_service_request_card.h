#pragma once

#include "core/opac_json.h"

#include <QFrame>

#include <functional>

class QToolButton;
class QWidget;

namespace opac {

// One of the member's service requests: its title, status chip and delete button; the type, library
// and date; its message; and, collapsed at first, the library's response and the status history.
// A request without an id has no delete button (its code would be empty).
class MemberServiceRequestCard : public QFrame {
    Q_OBJECT
public:
    MemberServiceRequestCard(const Json& request, std::function<void()> onDelete, QWidget* parent);

    QToolButton* deleteButton() const { return _delete; }
    void setBusy(bool busy);

private:
    QToolButton* _delete = nullptr;
};

// The collapsible history of a request: a heading that opens and closes the entries beneath it.
class MemberServiceHistorySection : public QFrame {
    Q_OBJECT
public:
    MemberServiceHistorySection(const Json& request, QWidget* parent);
    bool isExpanded() const;
    void setExpanded(bool expanded);
    QToolButton* toggle() const { return _toggle; }

private:
    QToolButton* _toggle;
    QWidget* _entries;
};

} // namespace opac
