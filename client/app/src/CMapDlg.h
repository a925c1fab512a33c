// The Map page's stand-in until the maps and alarm views work brings it.
#ifndef DESKVIEW_CMAPDLG_H
#define DESKVIEW_CMAPDLG_H

#include "CPagePlaceholder.h"

namespace deskview {

class CMapDlg : public CTreePagePlaceholder {
    Q_OBJECT

public:
    explicit CMapDlg(QWidget *parent = nullptr) : CTreePagePlaceholder("Map", "the maps and alarm views work", parent) {}
    void UpdateTreeCtrl(int kind, int id) { Record("UpdateTreeCtrl", kind, id); }
    void SetCameraAlarmState(int channelId, int on) { Record("SetCameraAlarmState", channelId, on); }
    void SetCameraStatusIcon(int channelId, int image) { Record("SetCameraStatusIcon", channelId, image); }
};

} // namespace deskview

#endif
