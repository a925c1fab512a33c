// The Live page as its widget tests make it: the client context logged in,
// muted and on raster tiles, the page shown at 210 + 800 x 600 over workers
// that open nothing, and a fake camera per channel made on first use.
#ifndef CLIENTUI_TESTS_LIVEPAGEFAKES_H
#define CLIENTUI_TESTS_LIVEPAGEFAKES_H

#include <functional>
#include <map>
#include <memory>

#include "CClientContext.h"
#include "CLiveDlg.h"
#include "FakeTileCamera.h"
#include "IdleLiveWorkers.h"

namespace uitest {

inline void LivePageContext(clientcore::CClientContext &context)
{
    context.bLoginSuccess = 1;
    context.bMuteAll = 1;
    context.bFullScreen = 0;
    context.bDirect3D = 0;
}

class FakeCameras {
public:
    tiletest::FakeTileCamera *Get(int channelId)
    {
        auto &f = m_Fakes[channelId];
        if (!f)
            f = std::make_unique<tiletest::FakeTileCamera>();
        return f.get();
    }
    void Clear() { m_Fakes.clear(); }

private:
    std::map<int, std::unique_ptr<tiletest::FakeTileCamera>> m_Fakes;
};

inline std::unique_ptr<clientui::CLiveDlg> MakeLivePage(clientcore::CMainFrame &frame, std::function<int()> count,
                                                        FakeCameras &fakes)
{
    auto page = std::make_unique<clientui::CLiveDlg>(frame, std::move(count), nullptr, IdleWorkers());
    page->SetCameraSource([&fakes](int channelId) { return fakes.Get(channelId); });
    page->resize(210 + 800, 600);
    page->show();
    page->PositionControls();
    return page;
}

} // namespace uitest

#endif
