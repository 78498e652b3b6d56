#pragma once

#include <QFont>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>

namespace opac {

// The fonts of a widget that draws its texts itself, shared by every such widget drawn in the same
// font: a font made afresh looks its typeface up again the first time it is drawn, which costs more
// than drawing the widget. One table per `Fonts` type; `make` fills a new entry.
template <typename Fonts>
std::shared_ptr<const Fonts> opacSharedFonts(const QFont& font, const std::function<void(Fonts&)>& make) {
    static QHash<QString, std::shared_ptr<const Fonts>> shared;
    std::shared_ptr<const Fonts>& entry = shared[font.key()];
    if (!entry) {
        auto made = std::make_shared<Fonts>();
        make(*made);
        entry = std::move(made);
    }
    return entry;
}

} // namespace opac
