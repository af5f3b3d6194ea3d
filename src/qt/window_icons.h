// window_icons.h
//
// The icons of the windows, drawn at each size rather than read from image
// files: the program's icon is a barcode label; the search dialog's is the
// same label under a magnifying glass. Each icon holds pixmaps from 16 to
// 256 pixels, so that title bars, task bars and switchers get a sharp one.
//
// GUI thread only (needs the QGuiApplication); the icons are made once.
#pragma once

#include <QIcon>
#include <string>

namespace tolvane {

// The icon named `name`, one of the kIcon* names of platform/form.h; a name
// that is none of them answers the program's icon.
QIcon WindowIcon(const std::string& name);

}  // namespace tolvane
