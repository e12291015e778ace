#pragma once
// What the window tests share: a recorder in place of the error box, and a shown window whose
// program folder is a fresh temporary folder.
#include "MainU.h"
#include "ThumbnailList.h"
#include "toolkit/Application.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

struct ErrorRecorder {
    std::vector<std::string> Messages;
    ErrorRecorder() {
        toolkit::setErrorBox([this](const std::string& text) { Messages.push_back(text); });
    }
    ~ErrorRecorder() { toolkit::setErrorBox({}); }
};

// A drop of local files as the desktop sends it (a URI list of percent-encoded byte paths) on
// `target`; whether the drop was taken.
inline bool dropFiles(QWidget* target, const std::vector<std::string>& paths) {
    QMimeData mime;
    QByteArray list;
    for (const std::string& p : paths)
        list += "file://" + QByteArray::fromStdString(p).toPercentEncoding("/") + "\r\n";
    mime.setData("text/uri-list", list);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    return dropped.isAccepted();
}

// Every decode under way is done and the window has painted what it shows, sharp (zoomed, a paint
// may first ask for a finer decode); false after ten seconds.
inline bool settled(TMF* w) {
    return QTest::qWaitFor(
        [w] {
            if (!w->List->Decodes()->Idle() || (w->Zoom.Factor == 0 && !w->Cache->FittedCached()))
                return false;
            w->Image->repaint();
            return w->Cache->LastPaintFinal();
        },
        10000);
}

// The selected picture is on screen, its preview at least, so that strips B and C name it (or the
// window has closed); false after ten seconds.
inline bool onScreen(TMF* w) {
    return QTest::qWaitFor([w] { return !w->isVisible() || w->Cache->Shown() == w->List->ItemIndex(); },
                           10000);
}

// Every source given so far is taken in (folders are listed on the workers), with the load timer
// stopped first, so that what was queued stays in the queue for the test to read; false after ten
// seconds.
inline bool takenIn(TMF* w) {
    w->LoadTimer->SetEnabled(false);
    return QTest::qWaitFor([w] { return !w->IntakeBusy(); }, 10000);
}

struct ShownWindow {
    QTemporaryDir Folder; // the program's folder
    std::unique_ptr<TMF> W;

    explicit ShownWindow(std::vector<std::string> args = {}) { Show(std::move(args)); }
    // For tests that put files into the program's folder before the window starts.
    ShownWindow(std::nullptr_t) {}
    void Show(std::vector<std::string> args = {}) {
        W = std::make_unique<TMF>(std::move(args), FolderPath());
        W->show();
    }
    std::string FolderPath() const { return Folder.path().toStdString() + "/"; }
    TMF* operator->() const { return W.get(); }
};
