#pragma once
// The message of the player error that an action raised, for comparing with the expected one.
#include "MPEGPlayer.h"

#include <QString>
#include <functional>

// Empty when the action raised no error.
inline QString ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const TMPEGError& e) {
        return QString::fromStdString(e.Message());
    }
    return {};
}
