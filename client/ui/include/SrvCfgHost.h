// What a tab page of a server's configuration page may ask of the page
// that hosts it. Every tab page is made with the main frame and its server
// id, is handed the host before it shows, and lives only while its tab is
// shown (the host deletes it when another tab, another server or no server
// is shown). UI thread only.
#ifndef CLIENTUI_SRVCFGHOST_H
#define CLIENTUI_SRVCFGHOST_H

namespace clientui {

class SrvCfgHost {
public:
    virtual ~SrvCfgHost() = default;

    // A field changed: the shared Apply (Save) button may be pressed.
    virtual void EnableApply(bool enable) = 0;
    // A check failed while saving: OK keeps the page open.
    virtual void ClearSaveOk() = 0;
    // A camera was edited: the Live page reopens its streams when next shown.
    virtual void RequestLiveRefresh() = 0;
};

} // namespace clientui

#endif
