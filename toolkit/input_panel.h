// The on-screen keyboard, for desktops and tablets that have one.
#pragma once

#include <QGuiApplication>
#include <QInputMethod>

namespace vorlacue {

// Asks for the on-screen keyboard to come up for the window that has the focus. Where the
// desktop has none this does nothing.
inline void RaiseInputPanel() {
    QGuiApplication::inputMethod()->show();
}

}  // namespace vorlacue
