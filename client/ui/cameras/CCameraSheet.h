// The camera sheet: a server's camera pages (own protocol, ONVIF, RTSP) in a
// dialog with a page list on the left, one page shown at a time, and OK,
// Cancel and (when adding) Apply. The mode the pages read when they open
// (adding, or the camera being edited) and their "cameras changed" signal
// live here, handed to each page, not in process globals.
//
// A page is opened (OnInitDialog) the first time it is shown. OK and Apply
// ask every opened page to apply in page order; a page that refuses keeps
// the sheet open and is shown. A page acts only where its own rule says
// (the page at its index in an add sheet; always in an edit sheet), so the
// sheet asks them all. UI thread only.
#ifndef CLIENTUI_CCAMERASHEET_H
#define CLIENTUI_CCAMERASHEET_H

#include <QDialog>
#include <QList>
#include <QString>

class QListWidget;
class QPushButton;
class QStackedWidget;

namespace clientcore {
class CMainFrame;
}

namespace clientui {

class CCameraSheet;

// One page of the sheet. The host makes it with the sheet, the frame and
// the server id (the page's m_nSrvID) and hands it to CCameraSheet::AddPage.
class CCameraPage : public QWidget {
    Q_OBJECT

public:
    CCameraPage(CCameraSheet &sheet, clientcore::CMainFrame &frame, int serverId, QWidget *parent = nullptr);

    // The caption in the page list ("QMSP", "ONVIF", "RTSP").
    virtual QString Caption() const = 0;
    // Once, the first time the page is shown: reads the mode from the sheet
    // and fills the fields. false: the page has nothing to show (no
    // database object for its server).
    virtual bool OnInitDialog() = 0;
    // OK or Apply: true lets the sheet go on, false keeps it open (the page
    // has said why).
    virtual bool OnApply() = 0;

    int ServerId() const { return m_nSrvID; }
    bool IsOpened() const { return m_bOpened; }
    // A field changed: the sheet's Apply button may be pressed.
    void SetModified(bool modified = true);
    bool IsModified() const { return m_bModified; }

protected:
    CCameraSheet &m_Sheet;
    clientcore::CMainFrame &m_Frame;
    const int m_nSrvID;

private:
    friend class CCameraSheet;
    bool m_bOpened = false;
    bool m_bModified = false;
};

class CCameraSheet : public QDialog {
    Q_OBJECT

public:
    // addIpc 1: adding (editIpcId unused), 0: editing editIpcId. withApply:
    // the Apply button is there (the add sheet has it, the edit sheet not).
    CCameraSheet(const QString &title, int addIpc, int editIpcId, bool withApply, QWidget *parent = nullptr);

    // The sheet owns the page; its index is the order of the calls.
    void AddPage(CCameraPage *page);
    int PageCount() const { return m_Pages.size(); }
    CCameraPage *Page(int index) const;
    // Shows the page at index, opening it the first time.
    void SetActivePage(int index);
    int GetActiveIndex() const { return m_nActive; }

    int AddIpc() const { return m_nAddIpc; }
    int EditIpcId() const { return m_nEditIpcId; }
    // Set by a page whenever it wrote a camera row; the host reads it when
    // the sheet has closed (a Cancel after an Apply that added still counts).
    int IpcChanged() const { return m_nIpcChanged; }
    void SetIpcChanged(int changed) { m_nIpcChanged = changed; }

    // A page's modified state changed: Apply follows the pages.
    void PageModified();
    // Applies every opened page; true when none refused (Apply's and OK's step).
    bool ApplyPages();

    QListWidget *PageList() const { return m_pList; }
    QPushButton *ApplyButton() const { return m_pApply; }

    void accept() override;   // OK: apply, then close when no page refused

private:
    const int m_nAddIpc;
    const int m_nEditIpcId;
    int m_nIpcChanged = 0;
    int m_nActive = -1;
    QList<CCameraPage *> m_Pages;
    QListWidget *m_pList;
    QStackedWidget *m_pStack;
    QPushButton *m_pApply = nullptr;
};

} // namespace clientui

#endif
