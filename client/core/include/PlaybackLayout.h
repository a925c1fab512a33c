// The Playback page's arithmetic without windows: the areas of its fixed
// controls, the layout a day search chooses, the pane record the page reads
// and writes with its layout slot table, the slots a new play pane takes and
// the free playback id.
#ifndef CLIENTCORE_PLAYBACKLAYOUT_H
#define CLIENTCORE_PLAYBACKLAYOUT_H

#include <string>
#include <vector>

#include "PlaybackStreams.h"

namespace clientcore {

class CCameraCtrl;

#define PLAYBACK_MAX_PANES 16
#define PLAYBACK_MAX_SYNC_PANES 4
#define PLAYBACK_LAYOUT_ROWS 11

struct PageRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// The page's controls for a client area of W x H.
struct PageAreas {
    PageRect tree, searchPanel, timeAxis, timeBars, controlBar, panes;
    bool fixedShown = true;     // tree, panel, axis and list (hidden in full screen)
    bool controlBarShown = false;
};
PageAreas PlaybackPageAreas(int width, int height, bool syncMode, bool fullScreen);

// The pane count a search of n ticked items chooses; 0 and 1 keep current.
int ChooseLayout(int n, int current);

// The row of the slot table for a pane count: 2 -> 0, 6 -> 5, 8 -> 9,
// 13 -> 10, 20 -> 11, 24 -> 12, 30 -> 13, 32 -> 14, else the square root's
// integer part (single precision).
int GetLayoutIndex(int paneCount);

// Where a pane sits in each layout (m_LayoutSlots): 11 rows of 16 slots.
class PaneSlots {
public:
    PaneSlots();
    void SetLayoutSlot(int paneCount, int slot, bool on);
    // The first slot holding 1 in the row of the count, -1 when none.
    int GetLayoutSlot(int paneCount) const;
    bool IsMarked(int row, int slot) const;
    void SetMark(int row, int slot, bool on);
    void SetLayoutSlotAll(int slot, bool on);
    int CurrentSlot() const { return m_nCurrentSlot; }
    void Reset();

private:
    int m_LayoutSlots[PLAYBACK_LAYOUT_ROWS][PLAYBACK_MAX_PANES];
    int m_nCurrentSlot = -1;
};

// The members of a playback pane that the page and its threads read and
// write. The check thread reads them under the page's view lock; the window
// thread changes them under it.
struct PlayPane {
    int m_nIpcID = 0;          // server camera id, or the backup's device id; 0 idle
    int m_nPlayMode = 0;       // 0 server stream, 1 local file
    int m_nNvrID = 0;
    int m_nViewIndex = -1;     // pane index and time-bar row
    int m_nPlayID = -1;        // playback id
    int protocol = 0;          // the server camera's MProtocol (1: over TCP)
    std::string m_szPlayUrl;   // with its credentials: never logged
    bool m_bPlaying = false;
    bool m_bVideoStopped = true;
    bool m_bInUse = false;
    bool m_bMute = true;
    bool m_bCameraOpen = false;  // a camera object or a file is bound to the tile
    bool fileLoaded = false;
    std::string recordStart, recordStop;   // the loaded file's record
    // Paused or stepping on the server (operation 1 or 14 sent, or speed 0
    // reported): its silent stream is no failure.
    bool paused = false;
    bool openNow = false;      // the next check opens it whatever the back-off says
    int speedLevel = 4;        // the toolbar's level
    bool frameStep = false, speedChanged = false;
    std::string speedText;     // the speed caption (English default; the widget translates by level)
    bool clockShown = true;    // the clock caption (hidden while stepping)
    bool recording = false, soundOn = false, zoom = false;   // the toolbar's three switches
    std::string title;         // UTF-8
    PaneClock clock;
    PaneSlots layoutSlots;
    CCameraCtrl *tile = nullptr;   // the pane's video tile (its widget's); NULL without one
};

// Appends pane to playViews and gives it its slots (AddPlayView): marked at
// its index p in every row, moved in each row where another pane sits at p
// to that row's lowest free slot below paneCount, marked at p for paneCount.
// A row without a free slot is logged through log (its text) and left unmarked.
void AddPlayView(std::vector<PlayPane *> &playViews, PlayPane *pane, int paneCount,
                 void (*log)(const char *text) = nullptr);

// The lowest playback id 0 .. paneCount - 1 that no pane holds (those of the
// layout and those kept by their camera outside it); -1 when none.
int GetFreePlayIndex(const std::vector<PlayPane *> &viewList, const std::vector<PlayPane *> &playViews,
                     int paneCount);

// Pane index's place in a pane area of the layout of paneCount panes (1, 2,
// 4, 6, 9, 13 or 16); the full-screen form of 6 and 13 divides the product,
// not the width. Empty for an index outside the layout.
PageRect PaneGeometry(int paneCount, int index, const PageRect &area, bool fullScreen = false);

} // namespace clientcore

#endif
