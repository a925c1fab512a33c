// Until the live page's workers are built: workers that do nothing and a
// camera CGI that never answers, so the page can be made and driven.
#include "CameraHttp.h"
#include "LivePanes.h"

namespace clientcore {

namespace {
class CIdleLiveWorkers : public ILiveWorkers {
public:
    void Start() override {}
    void Stop() override {}
    void RequestLoadViews() override {}
    int GetRetryNum(int) override { return 0; }
};
} // namespace

std::unique_ptr<ILiveWorkers> MakeLiveWorkers(CMainFrame &, ILivePanes &)
{
    return std::make_unique<CIdleLiveWorkers>();
}

int CameraHttpGet(const std::string &, const std::string &, const std::string &, char *, int) { return -1; }
std::string QueryCameraModel(const IpcDevInfo &) { return std::string(); }
bool IsOwnMakerModel(const std::string &model) { return model.rfind("RE-Z", 0) == 0; }
int QueryRelayState(const IpcDevInfo &) { return -1; }
int SetRelayState(const IpcDevInfo &, int) { return -1; }

} // namespace clientcore
