#include "toolkit/Application.h"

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
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Sorvel"), QString::fromLocal8Bit(text.c_str()),
                    QMessageBox::Ok);
    box.exec();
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
