#pragma once
// What the window tests share: a recorder in place of the error box, and a shown window whose
// program folder is a fresh temporary folder.
#include "MainU.h"
#include "toolkit/Application.h"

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
