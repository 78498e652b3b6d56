#pragma once

class QLayout;

namespace opac {

// Empties a layout that a render fills again: every item is taken out and deleted, and the widgets
// they held, those of nested layouts too, are hidden at once (gone from view now) and deleted later
// (a widget may still be on the stack of the event that started the render).
void opacClearLayout(QLayout* layout);

} // namespace opac
