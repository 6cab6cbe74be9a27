#pragma once

#include <QString>
#include <exception>

#include "core/prompts.h"

namespace qeb::ui {

// A handler's edge: an error ends the handler's remaining steps and is shown to the user, and
// never reaches the Qt event loop.
template <typename Steps>
void ReportingErrors(core::Prompts& prompts, Steps steps) {
    try {
        steps();
    } catch (const std::exception& error) {
        prompts.ShowError(QString::fromStdString(error.what()));
    }
}

}  // namespace qeb::ui
