#pragma once

#include <QString>
#include <QUrl>

namespace opac {

// A link of the given scheme ("tel", "mailto") whose whole path is the trimmed value: "?" or "&" in
// it stay part of the address and cannot add headers, a body or attachments. Empty for a blank value.
QUrl opacSchemeLink(const QString& scheme, const QString& value);

// Hands the URL to the platform's URL launcher without waiting; its result is not checked. Nothing
// happens for an empty URL or without a launcher.
void opacLaunchUrl(const QUrl& url);

} // namespace opac
