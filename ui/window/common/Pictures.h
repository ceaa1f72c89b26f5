// The ten 16 x 16 pictures shared by the toolbar and the main menu, by index (drawn for the
// palette, see Theme.h):
// 0 plug, 1 plug crossed out, 2 read from the module, 3 write to the module, 4 defaults,
// 5 floppy, 6 striped stick (unused), 7 open folder, 8 firmware, 9 about.
#pragma once

#include <QIcon>
#include <initializer_list>

inline constexpr int kPictureCount = 10;

// A null icon for an index outside 0 .. kPictureCount - 1.
QIcon Picture(int index);

// An SVG resource as an icon drawn at each of the sides given (in pixels), rendered here rather
// than through Qt's SVG icon plugin, which may be missing. A null icon when it does not load.
QIcon SvgIcon(const QString& resource, std::initializer_list<int> sides);
