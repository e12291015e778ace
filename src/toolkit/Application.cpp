#include "toolkit/Application.h"

#include "toolkit/Text.h"

#include <QMessageBox>
#include <exception>

namespace toolkit {

namespace {
ErrorBox& errorBox() {
    static ErrorBox box;
    return box;
}
} // namespace

std::string errorBoxText(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + ".";
    return message;
}

void setErrorBox(ErrorBox box) {
    errorBox() = std::move(box);
}

void reportError(const std::string& message) {
    const std::string text = errorBoxText(message);
    if (errorBox()) {
        errorBox()(text);
        return;
    }
    // Shown from the event loop once the failed handler has returned: a box opened inside a timer's
    // handler would hold that timer's next ticks back for as long as the box stays open.
    QMetaObject::invokeMethod(
        qApp,
        [text] {
            QMessageBox box(QMessageBox::Critical, QStringLiteral("Sorvel"), toQString(text),
                            QMessageBox::Ok);
            box.exec();
        },
        Qt::QueuedConnection);
}

void dispatch(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        reportError(e.what());
    }
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Sorvel"));
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        reportError(e.what());
    }
    return true;
}

} // namespace toolkit
