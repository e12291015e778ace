#pragma once
// The application object: its title, and the one way errors reach the user, the error box.
#include <QApplication>
#include <functional>
#include <string>

namespace toolkit {

// The message as the error box shows it: a full stop added when its last character sorts after ".".
std::string errorBoxText(const std::string& message);

// Shows the error box (or whatever a test put in its place) for a message.
void reportError(const std::string& message);

// Tests swap the modal box for a recorder; an empty function restores the box.
using ErrorBox = std::function<void(const std::string& text)>;
void setErrorBox(ErrorBox box);

// Runs one event handler of ours: an error it raises ends it and is shown in the error box,
// and the program goes on with the next event. Exceptions never cross Qt's own frames.
void dispatch(const std::function<void()>& handler);

class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    // A last guard for anything that escaped a handler not run through dispatch().
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace toolkit
