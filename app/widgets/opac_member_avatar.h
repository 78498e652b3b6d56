#pragma once

#include "core/opac_json.h"

#include <QPixmap>
#include <QWidget>

namespace opac {

// The fallback content of an avatar: the upper-cased first user-perceived character of the trimmed
// name, or empty (a person icon) when the name is blank or the text "null".
QString opacAvatarInitial(const Json& name);

// A member's circular avatar: the photo when it loads, else the initial or a person icon.
class OpacMemberAvatar : public QWidget {
    Q_OBJECT
public:
    OpacMemberAvatar(const Json& photoUrl, const Json& name, qreal radius, qreal iconSize,
                     QWidget* parent = nullptr);
    QString photoAddress() const { return _photoAddress; }
    QString initial() const { return _initial; }
    bool hasPhoto() const { return !_photo.isNull(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void loadPhoto();

    QString _photoAddress;
    QString _initial;
    qreal _radius;
    qreal _iconSize;
    QPixmap _photo;
};

} // namespace opac
