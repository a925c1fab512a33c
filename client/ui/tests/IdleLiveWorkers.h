// Live page workers that open nothing, for tests of the page's widgets over
// fake cameras: the real connection check would stop their panes when its
// opens of the unreachable test servers fail.
#ifndef CLIENTUI_TESTS_IDLELIVEWORKERS_H
#define CLIENTUI_TESTS_IDLELIVEWORKERS_H

#include <memory>

#include "LivePanes.h"

namespace uitest {

class IdleLiveWorkers : public clientcore::ILiveWorkers {
public:
    void Start() override {}
    void Stop() override {}
    void RequestLoadViews() override {}
    int GetRetryNum(int) override { return 0; }
};

inline clientcore::LiveWorkersFactory IdleWorkers()
{
    return [](clientcore::CMainFrame &, clientcore::ILivePanes &) -> std::unique_ptr<clientcore::ILiveWorkers> {
        return std::make_unique<IdleLiveWorkers>();
    };
}

} // namespace uitest

#endif
