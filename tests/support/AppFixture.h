#pragma once
// The program as a test sees it: a fresh program folder (also the current directory), the
// program-wide values, a scripted desktop, a recording mail component and the window registry
// with every window the program has.
#include "AppContext.h"
#include "BackForm.h"
#include "FriendForm.h"
#include "IdPassForm.h"
#include "KaoForm.h"
#include "MainForm.h"
#include "OptionForm.h"
#include "ProgramWindows.h"
#include "ScriptedDesktop.h"
#include "SetForm.h"
#include "TempProgramDir.h"
#include "WriteForm.h"
#include "TyakuForm.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>

class AppFixture : public ::testing::Test {
protected:
    AppFixture() { state.programDir = dir.path(); }
    ~AppFixture() override
    {
        windows.unloadAll(windows.existing<MainForm>());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A main window as the program builds it at start, loaded.
    std::unique_ptr<MainForm> startMainForm()
    {
        auto form = std::make_unique<MainForm>(context);
        windows.adopt(form.get());
        form->Form_Load();
        return form;
    }

    TempProgramDir dir;
    AppState state;
    ScriptedDesktop desktop;
    RecordingMailService mail;
    WindowRegistry windows;
    int processEnded = 0;
    AppContext context{state, desktop, mail, windows, [this] { ++processEnded; }};

private:
    struct Registration {
        explicit Registration(AppFixture* f)
        {
            programwindows::registerWindows(f->context);
        }
    } m_registration{this};
};
