// The carousel plan list ("Carousel Setting"): every plan with its interval
// in seconds and its enabled mark; New, Edit and Del through the set-up
// dialog; Start hands the selected plan's cameras and interval to the live
// page's carousel (without a selection the carousel runs as the toolbar
// starts it), Stop stops it.
//
// UI thread only. Modal, opened by the main window (command 32850).
#ifndef CLIENTUI_CIPCCAROUSEL_H
#define CLIENTUI_CIPCCAROUSEL_H

#include <functional>

#include <QDialog>

#include "CarouselPlans.h"

class QPushButton;

namespace clientcore {
class CMainFrame;
}

namespace clientui {

class CReportCtrl;

#define IDC_CAROUSEL_LIST 1005
#define IDC_CAROUSEL_NEW 1008
#define IDC_CAROUSEL_DEL 1009
#define IDC_CAROUSEL_EDIT 1010
#define IDC_CAROUSEL_START 1
#define IDC_CAROUSEL_STOP 1141

class CIpcCarousel : public QDialog {
    Q_OBJECT

public:
    // What Start and Stop do to the live page (the main window sets them;
    // each also relabels the live toolbar).
    struct Carousel {
        std::function<void(const clientcore::CarouselStart &plan)> startPlan;
        std::function<void()> start;
        std::function<void()> stop;
    };
    CIpcCarousel(clientcore::CMainFrame &frame, Carousel carousel, QWidget *parent = nullptr);

    CReportCtrl *List() const { return m_pList; }
    void Refill();
    void OnNew();
    // The first selected row (row -1), or the row double-clicked.
    void OnEdit(int row = -1);
    void OnDelete();
    void OnStart();
    void OnStop();

private:
    int PlanAt(int row) const;

    clientcore::CMainFrame &m_Frame;
    clientcore::CCarouselPlans m_Plans;
    Carousel m_Carousel;
    CReportCtrl *m_pList;
};

} // namespace clientui

#endif
