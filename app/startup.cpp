/*
 * Opens the main window step by step inside one try block; when a step throws, the unfinished form
 * is destroyed before the error box appears.
 */
#include "startup.h"

#include <exception>

#include "message_box.h"

namespace rivarad {

std::unique_ptr<TMainForm> OpenMainWindow(MainFormParts parts) {
    try {
        auto form = std::make_unique<TMainForm>(std::move(parts));
        form->CreateSettingsDialog();
        form->LoadInitialProfile();
        form->show();
        return form;
    } catch (const std::exception& failure) {
        ShowStartupError(failure.what());
        return nullptr;
    }
}

}  // namespace rivarad
