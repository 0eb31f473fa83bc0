// The wait cursor for the lifetime of a scope: shown on construction, and the previous cursor
// back on destruction, however the scope is left.
#pragma once

#include <QApplication>
#include <QCursor>

namespace vorlacue {

class CWaitCursor {
public:
    CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CWaitCursor() { QApplication::restoreOverrideCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

}  // namespace vorlacue
