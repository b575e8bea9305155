// A scripted user for the engine's dialogue loops, which pump messages once
// per pass: each pump runs the next step of the script; a step that answers
// false (its window is not up yet) is tried again at the next pump.
#pragma once

#include <functional>
#include <vector>

#include "host/headless/headless_host.h"
#include "shell/core/dialog_framework.h"

namespace worldtest {

struct ScriptedUser {
    std::vector<std::function<bool()>> steps;
    size_t next = 0;
    // Posts `pumps` pumps' worth of steps (the pumps left over do nothing).
    void Start(int pumps = 400) {
        for (int i = 0; i < pumps; ++i)
            HeadlessPostPerPump([this] {
                if (next < steps.size() && steps[next]()) ++next;
            });
    }
    bool Done() const { return next == steps.size(); }
    // One pump with nothing done.
    ScriptedUser& Wait(int pumps = 1) {
        for (int i = 0; i < pumps; ++i) steps.push_back([] { return true; });
        return *this;
    }
    // `action` on the visible modeless window of template `number`.
    ScriptedUser& On(int32_t number, T_DIALOGACTION action) {
        steps.push_back([number, action] {
            ScriptedModelessWindow* w = HeadlessDialogs().Modeless(number);
            if (!w || !w->Visible()) return false;
            w->Act(action);
            return true;
        });
        return *this;
    }
    // `work` once the window of template `number` is up (with no window: at once).
    ScriptedUser& Then(int32_t number, std::function<void()> work) {
        steps.push_back([number, work] {
            ScriptedModelessWindow* w = number ? HeadlessDialogs().Modeless(number) : nullptr;
            if (number && (!w || !w->Visible())) return false;
            work();
            return true;
        });
        return *this;
    }
};

}  // namespace worldtest
